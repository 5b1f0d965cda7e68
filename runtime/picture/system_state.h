// The live system state as far as the shell reads and writes it: the frame-skip step, the frame counters and the
// map-visible flag. The pictures-and-screen area owns the whole record (tone, filter, flash, captures) and takes
// this one over when it is built.
#pragma once

#include <cstdint>

struct Game_SystemState {
  float frameSkipStep = 1.0f;   // 1.0, 0.5 or 0.25 for frame-skip level 0, 1, 2
  int32_t ClampedFrameSkip = 0;  // the frame-skip level 0-2 that exit stores in "Game.ini"
  int32_t MeasuredFps = 0;      // frames counted in the last second
  int32_t FrameNumber = 0;      // frames since the title restart, modulo 10,000,000
  int32_t playSeconds = 0;
  int32_t playMilliseconds = 0;  // into the current second
  bool MapVisible = true;       // the map is drawn (else the frozen-screen graph)
  int32_t currentMusic = -1;    // background music and sound numbers the sound manager keeps
  int32_t currentBackgroundSound = -1;
  // The key configuration of the decide, cancel and sub keys: keyboard key codes (100 to 355: Z, X, C) and pad
  // button masks (buttons 1, 2, 3), written only through SetKeyConfigCode. Saved with the game.
  int32_t keyboardKeyCodes[3] = {144, 145, 146};
  uint32_t padKeyMasks[3] = {16, 32, 64};
  // Key repeat in frames at 60 frames per second.
  int32_t keyRepeatDelay = 16;
  int32_t keyRepeatInterval = 5;
  uint8_t povMovesDirections = 1;    // the pad's POV hat acts as directions
  uint8_t stickMovesDirections = 1;  // the analog stick acts as directions
  uint8_t cursorVisible = 1;
  // The panorama layer's number (-1 none), x speed and y speed, as the map's settings and commands set them.
  int32_t panoramaSettings[3] = {-1, 0, 0};
};

extern Game_SystemState SystemState;

inline constexpr int32_t kFrameNumberWrap = 10000000;

// The frame-skip step of a clamped level: 1.0, 0.5, 0.25.
float FrameSkipStepOf(int clampedLevel);
