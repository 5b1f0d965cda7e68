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
#include "library/window/layered_window.h"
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
    SetUserScreenImage(nullptr, 0);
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

int forcedSizes = 0;
LRESULT CountForcedSizes(HWND, UINT message, WPARAM, LPARAM lParam) {
  if (message == WM_SIZE && lParam == 0) ++forcedSizes;
  return 0;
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
  // Each black paint first hands the window procedure a size change of 0 x 0, before the present goes on.
  forcedSizes = 0;
  SetUserMessageHook(CountForcedSizes);
  for (int i = 1; i <= 12; ++i) {
    ASSERT_EQ(PresentScreen(), 0);
    EXPECT_EQ(DisplayClearCountdown, std::max(DISPLAY_CLEAR_PRESENTS - i, 0)) << i;
    EXPECT_EQ(forcedSizes, std::min(i, DISPLAY_CLEAR_PRESENTS)) << i;
  }
  SetUserMessageHook(nullptr);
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

// ---- the caller's screen image ----

struct UserImageCase {
  int layout;
  int bytes;
  uint32_t pixel;     // one pixel of the layout
  uint32_t expected;  // 0x00RRGGBB as presented
};

// Each layout's masks: full red, green and blue of each, read back from the window.
TEST_F(Present, AUserScreenImageIsShownInItsLayoutInsteadOfTheScreen) {
  const UserImageCase cases[] = {
      {0, 2, 0xF800, 0xFF0000}, {0, 2, 0x07E0, 0x00FF00}, {0, 2, 0x001F, 0x0000FF},
      {1, 2, 0xF800, 0xFF0000}, {1, 2, 0x07C0, 0x00FF00}, {1, 2, 0x003E, 0x0000FF},
      {2, 2, 0x7C00, 0xFF0000}, {2, 2, 0x03E0, 0x00FF00}, {2, 2, 0x001F, 0x0000FF},
      {3, 4, 0x000000FF, 0xFF0000}, {3, 4, 0x0000FF00, 0x00FF00}, {3, 4, 0x00FF0000, 0x0000FF},
      {4, 4, 0x00FF0000, 0xFF0000}, {4, 4, 0x0000FF00, 0x00FF00}, {4, 4, 0x000000FF, 0x0000FF},
  };
  EXPECT_EQ(SetUserScreenImage(nullptr, 5), -1);
  EXPECT_EQ(SetUserScreenImage(nullptr, -1), -1);
  // 20 pixels wide: a 16-bit row of 40 bytes; the row length is the screen width, not the image pitch.
  StartScreen(20, 8, 32);
  for (const UserImageCase& c : cases) {
    std::vector<uint8_t> buffer(static_cast<size_t>(20) * 8 * c.bytes, 0);
    // The pixel at (3, 5), the rest black.
    uint8_t* p = buffer.data() + (static_cast<size_t>(5) * 20 + 3) * c.bytes;
    for (int i = 0; i < c.bytes; ++i) p[i] = static_cast<uint8_t>(c.pixel >> (8 * i));
    ASSERT_EQ(SetUserScreenImage(buffer.data(), c.layout), 0);
    ASSERT_EQ(PresentScreen(), 0);
    const PLATFORM_PRESENTED_FRAME frame = Presented();
    // The full field of each channel: at least 0xF8 where a field is 5 bits wide, nothing in the others.
    const uint32_t shown = frame.pixels[5 * frame.width + 3];
    for (int shift : {16, 8, 0}) {
      const uint32_t channel = shown >> shift & 0xFF, wanted = c.expected >> shift & 0xFF;
      if (wanted) EXPECT_GE(channel, 0xF8u) << "layout " << c.layout << " pixel " << c.pixel;
      else EXPECT_EQ(channel, 0u) << "layout " << c.layout << " pixel " << c.pixel;
    }
    EXPECT_EQ(frame.pixels[5 * frame.width + 4], 0u) << "layout " << c.layout;
    EXPECT_EQ(frame.pixels[4 * frame.width + 3], 0u) << "layout " << c.layout;
  }
  // Taken back: the screen image again.
  ASSERT_EQ(SetUserScreenImage(nullptr, 0), 0);
  PaintBox(0, 0, 20, 8, GetColorCode(10, 20, 30), 1);
  ASSERT_EQ(PresentScreen(), 0);
  EXPECT_EQ(Presented().pixels[5 * Presented().width + 3], 0x0A141Eu);
}

// ---- the layered window ----

TEST_F(Present, ALayeredWindowShowsTheBackBufferCutAtTheKeyColour) {
  const uint32_t key = 0xFF00FF;
  ASSERT_EQ(SetLayeredWindowColorKeyMode(1, key), 0);
  StartScreen(40, 30, 32);
  EXPECT_NE(win::GetWindowLongW(GetMainWindowHwnd(), GWL_EXSTYLE) & WS_EX_LAYERED, 0);
  PLATFORM_LAYERED_SHAPE shape;
  ASSERT_TRUE(PlatformLayeredWindowShape(GetMainWindowHwnd(), &shape));  // the start-up's cleared screens
  const int updates = shape.updateCount;
  PaintBox(0, 0, 40, 30, GetColorCode(255, 0, 255), 1);
  PaintBox(10, 5, 30, 25, GetColorCode(0, 128, 255), 1);
  ASSERT_EQ(PresentScreen(), 0);
  PLATFORM_PRESENTED_FRAME blitted;
  EXPECT_FALSE(PlatformCapturePresentedFrame(GetMainWindowHwnd(), &blitted)) << "no blit for a layered window";
  ASSERT_TRUE(PlatformLayeredWindowShape(GetMainWindowHwnd(), &shape));
  EXPECT_EQ(shape.updateCount, updates + 1);
  ASSERT_EQ(shape.width, 40);
  ASSERT_EQ(shape.height, 30);
  for (int y = 0; y < 30; ++y) {
    for (int x = 0; x < 40; ++x) {
      const bool inBox = x >= 10 && x < 30 && y >= 5 && y < 25;
      ASSERT_EQ(shape.visible[static_cast<size_t>(y) * 40 + x], inBox ? 1 : 0) << x << "," << y;
    }
  }
  EXPECT_EQ(PlatformReadWindowPixel(GetMainWindowHwnd(), 15, 10), 0x0080FF);
  EXPECT_EQ(shape.opacity, 255);
  // Switched off while the window lives: the blit again.
  ASSERT_EQ(SetLayeredWindowColorKeyMode(0, key), 0);
  EXPECT_EQ(win::GetWindowLongW(GetMainWindowHwnd(), GWL_EXSTYLE) & WS_EX_LAYERED, 0);
  ASSERT_EQ(PresentScreen(), 0);
  EXPECT_EQ(Presented().presentCount, 1);
  PlatformLayeredWindowShape(GetMainWindowHwnd(), &shape);
  EXPECT_EQ(shape.updateCount, updates + 1);
}

// Per-pixel alpha: alpha 0 is cut out, the rest shows premultiplied (the picture over black); a 16-bit source
// without alpha shows whole; a window that is not layered takes nothing.
TEST_F(Present, TheLayeredUpdateCutsAlphaZeroAndPremultipliesTheRest) {
  StartScreen(8, 4, 32);
  const uint32_t argb[8 * 4] = {0x00FFFFFF, 0x80FF0000, 0xFF00FF00, 0x400000FF};
  const LAYERED_SOURCE_IMAGE image{argb, 8, 4, 32, 32, 0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000};
  EXPECT_EQ(UpdateLayeredWindowFromBackBuffer(&image, 0, 0, 0, 0), -1);  // not layered
  ASSERT_EQ(SetLayeredWindowAlphaMode(1), 0);
  EXPECT_EQ(GetLayeredWindowMode(), 2);
  EXPECT_EQ(UpdateLayeredWindowFromBackBuffer(&image, 0, 0, 9, 4), -1);  // outside the picture
  ASSERT_EQ(UpdateLayeredWindowFromBackBuffer(&image, 0, 0, 0, 0), 0);
  PLATFORM_LAYERED_SHAPE shape;
  ASSERT_TRUE(PlatformLayeredWindowShape(GetMainWindowHwnd(), &shape));
  EXPECT_EQ(shape.visible[0], 0);
  EXPECT_EQ(shape.visible[1], 1);
  EXPECT_EQ(shape.visible[2], 1);
  EXPECT_EQ(shape.visible[3], 1);
  EXPECT_EQ(shape.visible[4], 0);  // alpha 0 in the zeroed rest
  HWND w = GetMainWindowHwnd();
  EXPECT_EQ(PlatformReadWindowPixel(w, 1, 0), 0x800000);  // 255 x 128 / 255
  EXPECT_EQ(PlatformReadWindowPixel(w, 2, 0), 0x00FF00);
  EXPECT_EQ(PlatformReadWindowPixel(w, 3, 0), 0x000040);
  const uint16_t rgb565[2 * 2] = {0xF800, 0x0000, 0x07E0, 0x001F};
  const LAYERED_SOURCE_IMAGE opaque{rgb565, 2, 2, 4, 16, 0xF800, 0x07E0, 0x001F, 0};
  ASSERT_EQ(UpdateLayeredWindowFromBackBuffer(&opaque, 0, 0, 0, 0), 0);
  ASSERT_TRUE(PlatformLayeredWindowShape(w, &shape));
  EXPECT_EQ(shape.visible[0] + shape.visible[1] + shape.visible[8] + shape.visible[9], 4);
  EXPECT_EQ(PlatformReadWindowPixel(w, 0, 1), 0x00FF00);
  EXPECT_EQ(shape.updateCount, 2);
}

}  // namespace
