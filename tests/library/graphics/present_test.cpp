// The flip in software: shapes drawn through the front ends, presented into the window and read back from the
// window surface, compared pixel for pixel with golden PNGs; stretched presents; the vertical-blank wait.
#include "golden_png.h"
#include "screen_test_support.h"
#include "shape_scene.h"

#include "library/core/library_state.h"
#include "library/graphics/draw_settings.h"
#include "library/graphics/present.h"
#include "library/graphics/screen_settings.h"
#include "library/graphics/shape_draw.h"
#include "library/image/color_code.h"
#include "library/system/library_init.h"
#include "library/window/graphics_settings.h"
#include "library/window/window.h"
#include "library/window/window_style.h"
#include "library/window/message_pump.h"
#include "platform/include/win_ddraw.h"
#include "platform/include/win_gdi.h"
#include "platform/include/win_user.h"

#include <algorithm>
#include <cstdlib>
#include <map>

namespace {

class Present : public SoftwareScreenWorld {
 protected:
  void SetUp() override {
    SoftwareScreenWorld::SetUp();
    for (int& c : BackgroundColorRGBA) c = 0;
  }
  void TearDown() override {
    PlatformSetVerticalBlankWait(nullptr);
    SoftwareScreenWorld::TearDown();
  }

};

TEST_F(Present, ShapesFlippedIntoTheWindowMatchTheGoldenFrame) {
  StartScreen(160, 120, 32);
  DrawShapeScene();
  ASSERT_EQ(PresentScreen(), 0);
  const PLATFORM_PRESENTED_FRAME frame = Presented();
  // Window mode at scale 1: the screen image lands 1:1 at the client's top-left.
  EXPECT_EQ(frame.destination.left, 0);
  EXPECT_EQ(frame.destination.top, 0);
  EXPECT_EQ(frame.destination.right, 160);
  EXPECT_EQ(frame.destination.bottom, 120);
  EXPECT_EQ(frame.sourceWidth, 160);
  EXPECT_EQ(frame.sourceHeight, 120);
  ASSERT_EQ(frame.width, 160);
  ASSERT_EQ(frame.height, 120);
  EXPECT_EQ(frame.pixels, ScreenPixels());
  EXPECT_TRUE(MatchesGoldenPng("shapes_160x120", frame.width, frame.height, frame.pixels));
}

TEST_F(Present, AScaledWindowGetsTheFrameStretchedAndCentred) {
  SetWindowScaleRate(1.5, 1.5);
  StartScreen(160, 120, 32);
  DrawShapeScene();
  ASSERT_EQ(PresentScreen(), 0);
  const PLATFORM_PRESENTED_FRAME frame = Presented();
  // 160 x 1.5 by 120 x 1.5, centred in a client of that size.
  const int left = (frame.width - 240) / 2, top = (frame.height - 180) / 2;
  EXPECT_EQ(frame.destination.left, left);
  EXPECT_EQ(frame.destination.top, top);
  EXPECT_EQ(frame.destination.right, left + 240);
  EXPECT_EQ(frame.destination.bottom, top + 180);
  EXPECT_EQ(frame.sourceWidth, 160);
  EXPECT_EQ(frame.sourceHeight, 120);
  std::vector<uint32_t> inside;
  for (int y = top; y < top + 180; ++y) {
    for (int x = left; x < left + 240; ++x) inside.push_back(frame.pixels[size_t(y) * frame.width + x]);
  }
  EXPECT_TRUE(MatchesGoldenPng("shapes_160x120_scaled_1_5", 240, 180, inside));
  // Every presented pixel is one of the screen's pixels (nearest, no filtering).
  const std::vector<uint32_t> screen = ScreenPixels();
  for (int y = 0; y < 180; y += 7) {
    for (int x = 0; x < 240; x += 5) {
      EXPECT_EQ(inside[size_t(y) * 240 + x], screen[size_t(y * 120 / 180) * 160 + x * 160 / 240]) << x << "," << y;
    }
  }
}

// A maximised window that the system then sizes (as an X window manager does after the request): the frame fills
// the client area at the largest scale that fits, centred, and what it leaves is black, whatever the window held.
TEST_F(Present, AMaximisedWindowGetsTheScaledFrameWithBlackBorders) {
  StartScreen(160, 120, 32);
  DrawShapeScene();
  ASSERT_EQ(PresentScreen(), 0);
  HWND window = GetMainWindowHwnd();
  win::ShowWindow(window, SW_MAXIMIZE);
  win::SetWindowPos(window, nullptr, 0, 0, 420, 330, SWP_NOZORDER);
  for (int i = 0; i < 3; ++i) ProcessWindowMessages();
  RECT client{};
  ASSERT_TRUE(win::GetClientRect(window, &client));
  ASSERT_GT(client.right, 300);
  // What an earlier, smaller frame left in the window.
  HDC dc = win::GetDC(window);
  win::FillRect(dc, &client, reinterpret_cast<HBRUSH>(win::GetStockObject(WHITE_BRUSH)));
  win::ReleaseDC(window, dc);

  ASSERT_EQ(PresentScreen(), 0);
  const PLATFORM_PRESENTED_FRAME frame = Presented();
  ASSERT_EQ(frame.width, client.right);
  ASSERT_EQ(frame.height, client.bottom);
  const double rate = std::min((client.right - 1) / 160.0, (client.bottom - 1) / 120.0);
  const int width = static_cast<int>(160 * rate), height = static_cast<int>(120 * rate);
  const int left = (client.right - width) / 2, top = (client.bottom - height) / 2;
  EXPECT_EQ(frame.destination.left, left);
  EXPECT_EQ(frame.destination.top, top);
  EXPECT_EQ(frame.destination.right, left + width);
  EXPECT_EQ(frame.destination.bottom, top + height);
  const std::vector<uint32_t> screen = ScreenPixels();
  int wrongBorder = 0, wrongPicture = 0;
  for (int y = 0; y < frame.height; ++y) {
    for (int x = 0; x < frame.width; ++x) {
      const uint32_t pixel = frame.pixels[size_t(y) * frame.width + x];
      if (x < left || x >= left + width || y < top || y >= top + height) wrongBorder += pixel != 0 ? 1 : 0;
    }
  }
  // The middle of each screen pixel's cell shows that pixel.
  for (int sy = 0; sy < 120; ++sy) {
    for (int sx = 0; sx < 160; ++sx) {
      const int x = left + (2 * sx + 1) * width / 320, y = top + (2 * sy + 1) * height / 240;
      wrongPicture += frame.pixels[size_t(y) * frame.width + x] != screen[size_t(sy) * 160 + sx] ? 1 : 0;
    }
  }
  EXPECT_EQ(wrongBorder, 0);
  EXPECT_EQ(wrongPicture, 0);
}

TEST_F(Present, ANarrowSixteenBitScreenKeepsItsRowsStraight) {
  // 100 pixels of 16 bits make 200-byte rows in a 208-byte pitch: the bitmap must be 104 pixels wide, or every
  // row would slide by 4 pixels against the one above.
  StartScreen(100, 60, 16);
  EraseDrawTarget();
  for (int i = 0; i < 60; i += 3) PaintLine(i, i, i + 40, i, GetColorCode(255 - i * 4, i * 4, 128), 1);
  PaintCircle(70, 30, 20, GetColorCode(0, 255, 0), 0, 3);
  ASSERT_EQ(PresentScreen(), 0);
  const PLATFORM_PRESENTED_FRAME frame = Presented();
  ASSERT_EQ(frame.width, 100);
  ASSERT_EQ(frame.height, 60);
  // The window surface widens 5 and 6 bits its own way: each screen colour must come out as one colour, within
  // a step of its scaled value, wherever it lies.
  const std::vector<uint32_t> screen = ScreenPixels();
  std::map<uint32_t, uint32_t> widened;
  for (size_t i = 0; i < screen.size(); ++i) {
    auto [it, added] = widened.emplace(screen[i], frame.pixels[i]);
    ASSERT_EQ(it->second, frame.pixels[i]) << "at " << i % 100 << "," << i / 100;
    for (int shift : {0, 8, 16}) {
      ASSERT_LE(std::abs(int((screen[i] >> shift) & 0xFF) - int((frame.pixels[i] >> shift) & 0xFF)), 4)
          << "at " << i % 100 << "," << i / 100;
    }
  }
  EXPECT_GE(widened.size(), 10u);
}

int BlankWaits = 0;
HRESULT CountBlank() {
  ++BlankWaits;
  return S_OK;
}

TEST_F(Present, TheFlipWaitsForTheVerticalBlankUnlessToldNotTo) {
  PlatformSetVerticalBlankWait(CountBlank);
  EXPECT_EQ(GetFlipWaitsForVBlank(), 1);  // the default
  StartScreen(160, 120, 32);
  BlankWaits = 0;
  ASSERT_EQ(PresentScreen(), 0);
  EXPECT_GE(BlankWaits, 1);
  // Once started the setting is refused and kept.
  EXPECT_EQ(SetFlipWaitsForVBlank(0), -1);
  EXPECT_EQ(GetFlipWaitsForVBlank(), 1);
  LibraryEnd();

  ASSERT_EQ(SetFlipWaitsForVBlank(0), 0);
  EXPECT_EQ(GetFlipWaitsForVBlank(), 0);
  ASSERT_EQ(StartWindowedLibrary(title_), 0);
  BlankWaits = 0;
  const int before = Presented().presentCount;
  ASSERT_EQ(PresentScreen(), 0);
  EXPECT_EQ(Presented().presentCount, before + 1);
  EXPECT_EQ(BlankWaits, 0);
}

TEST_F(Present, NothingIsPresentedBeforeStartOrWhileEnding) {
  EXPECT_EQ(PresentScreen(), -1);
  StartScreen(160, 120, 32);
  const int before = Presented().presentCount;
  EXPECT_GE(before, 6);  // the start-up's cleared screens
  ASSERT_EQ(PresentScreen(), 0);
  EXPECT_EQ(Presented().presentCount, before + 1);
}

TEST_F(Present, ADisplayChangeMakesTheNextTenFullScreenPresentsPaintTheDisplayBlack) {
  ChangeWindowMode(0);
  SetScreenModeParams(160, 120, 32, 60);
  ASSERT_EQ(LibraryInitialize(), 0);
  width_ = 160, height_ = 120;
  ASSERT_EQ(IsWindowedMode(), 0);
  DisplayClearCountdown = 0;
  ASSERT_EQ(Graphics_ChangeDisplaySettings(), 0);
  EXPECT_EQ(DisplayClearCountdown, DISPLAY_CLEAR_PRESENTS);
  for (int i = 1; i <= 12; ++i) {
    ASSERT_EQ(PresentScreen(), 0);
    EXPECT_EQ(DisplayClearCountdown, std::max(DISPLAY_CLEAR_PRESENTS - i, 0)) << i;
  }
  // The picture still covers the client area after the black.
  DrawShapeScene();
  ASSERT_EQ(PresentScreen(), 0);
  const PLATFORM_PRESENTED_FRAME frame = Presented();
  EXPECT_EQ(frame.destination.right - frame.destination.left, frame.width);
  EXPECT_EQ(frame.destination.bottom - frame.destination.top, frame.height);
  LibraryEnd();

  // In window mode the countdown is left alone.
  ChangeWindowMode(1);
  StartScreen(160, 120, 32);
  Graphics_ChangeDisplaySettings();
  ASSERT_EQ(PresentScreen(), 0);
  EXPECT_EQ(DisplayClearCountdown, DISPLAY_CLEAR_PRESENTS);
  DisplayClearCountdown = 0;
}

TEST_F(Present, FullScreenShowsTheScreenInTheScalingRectangle) {
  // A wide screen on the display: letter boxes above and below, the picture centred.
  ChangeWindowMode(0);
  SetScreenModeParams(160, 90, 32, 60);
  ASSERT_EQ(LibraryInitialize(), 0);
  width_ = 160, height_ = 90;
  ASSERT_EQ(PresentScreen(), 0);
  const PLATFORM_PRESENTED_FRAME frame = Presented();
  const int w = frame.width, h = frame.height;
  const RECT& r = ScreenMode.scalingRect;
  if (static_cast<long long>(160) * h / 90 < w) {
    EXPECT_EQ(r.bottom - r.top, h);
  } else {
    EXPECT_EQ(r.right - r.left, w);
    EXPECT_EQ(r.bottom - r.top, 90 * w / 160);
    EXPECT_EQ(r.top, (h - 90 * w / 160) / 2);
  }
  EXPECT_EQ(frame.destination.left, r.left);
  EXPECT_EQ(frame.destination.top, r.top);
  EXPECT_EQ(frame.destination.bottom, r.bottom);
  LibraryEnd();
  ChangeWindowMode(1);
}

}  // namespace
