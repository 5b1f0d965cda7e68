// STAND-IN: the text sprite as far as the pictures hold, copy and read it. The text renderer replaces this file
// with the whole sprite (line metrics, colour table, the layout and draw passes); until then no text is laid out
// and a measured text has no size.
//
// A sprite is copied member by member: its texts, lists and settings. It owns no graph or font handle of its
// own (the icons and fonts it draws with belong to the text resources), so a copy shares nothing with its
// original. There is no move: a move of the owner copies the sprite.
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
  int32_t penX = 0;
  int32_t penY = 0;
  int32_t line = 0;
  int32_t position = 0;     // byte index of the next character to read
  int32_t colorIndex = 0;
  int32_t fontSize = 24;
  int32_t edgeSize = 0;
  double revealSpeed = 240.0;  // reveal units per second
  double revealCount = 0.0;
  uint8_t showAll = 0;         // a new layout reveals the whole text at once
  std::vector<int32_t> lineWidths;
  std::vector<int32_t> lineTops;
  std::vector<int32_t> lineHeights;
  std::vector<int32_t> lineDeviceWidths;
  int32_t fontSlot = 0;
  uint8_t choiceMode = 0;
  uint8_t waitingForKey = 0;
  uint8_t autoClose = 0;
  int32_t pausePosition = 0;
  int32_t pauseFrames = 0;
  int32_t keyWaitPosition = 0;
  int32_t widestDeviceLine = 0;
  int32_t markerAllowance = 0;
  int32_t unitFactor = 1;
  uint8_t firstUse = 1;
  int32_t edgeColorIndex = -1;
  int32_t shadowColorIndex = -1;
  std::vector<int32_t> colorTable;
  int32_t nearestFilter = 0;

  Game_TextSprite() = default;
  // Also named CopyConstruct and CopyAssign. Declared, so that no move is generated: moving copies.
  Game_TextSprite(const Game_TextSprite& other) = default;
  Game_TextSprite& operator=(const Game_TextSprite& other) = default;

  // Frees the texts and lists, leaving the texts empty.
  void Release();
  // Width of the widest line and bottom of the lowest line of the text, in logical pixels; 0 and 0 when there
  // is no line. STAND-IN: nothing is laid out yet, so every text measures 0 x 0.
  void MeasureText(int32_t& width, int32_t& height);
};
