// The screen size and frame timing that "Game.dat" asks for.
#pragma once

struct ScreenSize {
  int width;   // window pixels
  int height;
  int scale;   // 1, or 2 for a 320x240 game
};

// The game's width and height (settings words 16 and 17); `snap` (settings byte 21 >= 1) replaces them by the
// nearest standard size (sum of the width and height differences; the first of equal distances wins).
ScreenSize ChooseScreenSize(int width, int height, bool snap);

// Sixtieths of a second per frame for a frames-per-second setting (settings byte 4, signed): 60 / max(1, fps),
// and at least 1, since frame counters advance by it and pacing divides by it.
int ComputeFrameTimeUnit(int framesPerSecond);
