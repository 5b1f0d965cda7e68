// The program-wide screen values the runtime's drawing reads (screen size, magnification, tile size, frame time
// unit), kept when the scope is made and put back when it ends, so that a test that sets them leaves nothing
// behind.
#pragma once

#include "runtime/services/runtime_globals.h"

class ScreenGlobalsScope {
 public:
  ScreenGlobalsScope() = default;
  ScreenGlobalsScope(const ScreenGlobalsScope&) = delete;
  ScreenGlobalsScope& operator=(const ScreenGlobalsScope&) = delete;
  ~ScreenGlobalsScope() {
    ScreenWidth = width_, ScreenHeight = height_, ScreenScale = scale_, TileSize = tileSize_;
    FrameTimeUnit = frameTimeUnit_;
  }

  // A width x height screen at magnification `scale` with tiles of `tileSize`.
  static void UseScreen(int width, int height, int scale, int tileSize) {
    ScreenWidth = width, ScreenHeight = height, ScreenScale = scale, TileSize = tileSize;
  }

 private:
  int width_ = ScreenWidth, height_ = ScreenHeight, scale_ = ScreenScale, tileSize_ = TileSize;
  int frameTimeUnit_ = FrameTimeUnit;
};
