/*
 * Starts the library windowed with software drawing on a screen of a given size and depth, then
 * reads the main screen image back as 0x00RRGGBB pixels, or captures the frame presented into the
 * window; StartScreen must run first, since the pixel readers use the stored width_ and height_.
 */
#include "screen_test_support.h"

#include "library/graphics/screen_settings.h"
#include "library/graphics/software/soft_screen.h"
#include "library/window/window.h"

#include <cstring>

void SoftwareScreenWorld::StartScreen(int width, int height, int colorBits) {
  width_ = width;
  height_ = height;
  SetScreenModeParams(width, height, colorBits, 60);
  ASSERT_EQ(StartWindowedLibrary(title_), 0);
  ASSERT_TRUE(IsMemImgValid(&SoftScreen.mainScreen));
}

uint32_t SoftwareScreenWorld::ScreenPixel(int x, int y) const {
  const MEMIMG& m = SoftScreen.mainScreen;
  // Row offset is y times the pitch in bytes, plus x times the bytes per pixel.
  const uint8_t* p = m.pixels + y * m.body->pitch + x * m.body->format->bytesPerPixel;
  if (m.body->format->bytesPerPixel == 4) {
    uint32_t v;
    std::memcpy(&v, p, 4);
    // The top byte is masked off, leaving only RGB.
    return v & 0xFFFFFF;
  }
  uint16_t v;
  std::memcpy(&v, p, 2);
  // Layout is 5-6-5, so green 32 becomes 32*255/63 = 129.
  const uint32_t r = (v >> 11) & 31, g = (v >> 5) & 63, b = v & 31;
  // As SDL widens 5 and 6 bits when it blits the 16-bit bitmap into the window: scaled, truncated.
  return (r * 255 / 31) << 16 | (g * 255 / 63) << 8 | (b * 255 / 31);
}

std::vector<uint32_t> SoftwareScreenWorld::ScreenPixels() const {
  std::vector<uint32_t> out;
  for (int y = 0; y < height_; ++y) {
    for (int x = 0; x < width_; ++x) out.push_back(ScreenPixel(x, y));
  }
  return out;
}

PLATFORM_PRESENTED_FRAME SoftwareScreenWorld::Presented() const {
  PLATFORM_PRESENTED_FRAME frame{};
  EXPECT_TRUE(PlatformCapturePresentedFrame(GetMainWindowHwnd(), &frame));
  return frame;
}
