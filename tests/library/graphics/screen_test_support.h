// A started library drawing in software onto a screen of a chosen size and depth, with the screen image's
// pixels and the presented frame read back as 0x00RRGGBB.
#pragma once

#include "library/window/window_test_support.h"

#include "platform/include/win_gdi.h"

#include <cstdint>
#include <vector>

class SoftwareScreenWorld : public WindowWorld {
 protected:
  // Starts the library in window mode on a width x height screen of colorBits (16 or 32).
  void StartScreen(int width, int height, int colorBits);
  // The main screen image's pixel, 0x00RRGGBB (16-bit pixels widened as the window surface widens them).
  uint32_t ScreenPixel(int x, int y) const;
  std::vector<uint32_t> ScreenPixels() const;
  // The frame last presented into the main window; fails the test when there is none.
  PLATFORM_PRESENTED_FRAME Presented() const;

  int width_ = 0, height_ = 0;
};
