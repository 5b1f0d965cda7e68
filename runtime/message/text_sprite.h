// The record through which the runtime shows a text that carries internal markers: the message window, the
// choice window and each string picture own one. The owner writes the source text and the base position, runs a
// layout pass to measure the text and a draw pass every frame to draw what has been revealed so far.
//
// A sprite is copied member by member (CopyConstruct, CopyAssign): its texts, lists and settings. It owns no graph
// or font handle of its own (the icons and fonts it draws with belong to the text resources, images to the
// graphic table), so a copy shares nothing with its original. There is no move: a move of the owner copies it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct Game_TextSprite {
  std::string text;         // working copy the passes read, markers included
  std::string sourceText;   // what the owner wants shown; owners write only this (a string picture's text)
  std::string laidOutText;  // the source text at the last layout; emptied to force a new layout
  float baseX = 0;          // device pixels: the text's top-left corner on the screen
  float baseY = 0;
  int32_t penX = 0;         // device pixels, relative to the base
  int32_t penY = 0;
  int32_t line = 0;
  int32_t position = 0;     // byte index of the next character to read
  int32_t colorIndex = 0;
  int32_t fontSize = 24;    // logical pixels
  int32_t edgeSize = 0;
  double revealSpeed = 240.0;  // reveal units per second
  double revealCount = 0.0;
  double previousRevealCount = 0.0;  // the revealed count before the last frame's step
  uint8_t showAll = 0;         // a new layout reveals the whole text at once
  std::vector<int32_t> lineWidths;        // logical pixels
  std::vector<int32_t> lineTops;          // logical pixels, relative to the base
  std::vector<int32_t> lineHeights;       // logical pixels; 0 marks an empty line
  std::vector<int32_t> lineDeviceWidths;  // pen x at each line's widest point
  int32_t fontSlot = 0;
  uint8_t choiceMode = 0;
  uint8_t waitingForKey = 0;
  uint8_t autoClose = 0;
  int32_t pausePosition = 0;
  int32_t pauseFrames = 0;
  int32_t keyWaitPosition = 0;
  int32_t widestDeviceLine = 0;
  int32_t markerAllowance = 0;  // bytes read so far that take no reveal time
  int32_t unitFactor = 1;       // twice the device pixels per logical pixel
  uint8_t firstUse = 1;
  int32_t edgeColorIndex = -1;
  int32_t shadowColorIndex = -1;
  std::vector<int32_t> colorTable;
  int32_t nearestFilter = 0;

  // The initial values above; constructing calls no library function, Init also sets the library's default font
  // type and thickness.
  Game_TextSprite() = default;
  void Init();
  // Also named CopyConstruct and CopyAssign. Declared, so that no move is generated: moving copies.
  Game_TextSprite(const Game_TextSprite& other) = default;
  Game_TextSprite& operator=(const Game_TextSprite& other) = default;

  // Frees the colour table, the line lists and the texts, leaving the texts empty.
  void Release();
  // Lays the text out (a layout pass) and gives the width of the widest line and the bottom of the lowest line,
  // in logical pixels; 0 and 0 for an empty source text or a text without lines.
  void MeasureText(int32_t& width, int32_t& height);
  // The colour code of a text colour; black for an index outside the table.
  uint32_t GetTextColor(int32_t index) const;
  // Records the current line's width (never lowered), top and height.
  void RecordLineMetrics(int32_t height);
  // draw 0: the layout pass; 1: the draw pass. angle in radians, clockwise; scales 1.0 for the windows.
  void RenderTextWithCodes(int32_t draw, double angle, double xScale, double yScale);
};

// The font size actually used for a requested one, by screen scale and the game data's version.
int32_t ClampFontSize(int32_t size, int32_t screenScale, int32_t version);
// The same with the running game's screen scale and version.
int32_t ClampFontSize(int32_t size);
