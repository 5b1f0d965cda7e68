// The pure geometry of the window: styles, DPI-scaled rates, the creation rectangle, placement around a task
// bar, desktop-to-graph positions, and the platform's frame, depth and DPI models.
#include "library/window/window_style.h"
#include "platform/include/win_user.h"

#include <gtest/gtest.h>

namespace {

// Gives the frame margins around an empty client rect at the origin: left and top come out
// negative and right and bottom positive, so right - left is the width the frame adds and bottom -
// top the height.
RECT Frame(DWORD style, DWORD exStyle) {
  RECT r{0, 0, 0, 0};
  win::AdjustWindowRectEx(&r, style, 0, exStyle);
  return r;
}

TEST(WindowStyleTable, ModesGiveTheirStylesPlusFrameAndVisibility) {
  struct Case {
    int mode, resizable, visible;
    DWORD style;
  } cases[] = {
      {0, 0, 0, 0x80CA0000u},
      {0, 1, 0, 0x80CA0000u | WS_THICKFRAME},
      {0, 0, 1, 0x80CA0000u | WS_VISIBLE},
      {2, 0, 0, 0x80080000u},
      {7, 0, 0, WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | WS_MAXIMIZEBOX},
      {8, 1, 1, 0x81CB0000u | WS_THICKFRAME | WS_VISIBLE},
      {11, 0, 0, WS_POPUP | WS_CAPTION},
  };
  // Each expected style is the mode's base style, with WS_THICKFRAME added only for a resizable
  // window and WS_VISIBLE only for a visible one; mode 8 has both added.
  for (const Case& c : cases) EXPECT_EQ(WindowModeStyle(c.mode, c.resizable, c.visible), c.style) << "mode " << c.mode;
  // Besides the style, table rows carry a show command and an extended style: row 8 opens
  // maximised, row 3 is a tool window and row 2 has no extended style.
  EXPECT_EQ(WindowStyleTable[8].show, SW_MAXIMIZE);
  EXPECT_EQ(WindowStyleTable[3].exStyle, WS_EX_TOOLWINDOW);
  EXPECT_EQ(WindowStyleTable[2].exStyle, 0u);
}

TEST(WindowScaleRates, DpiScalingAndItsMatch) {
  struct Case {
    double rx, ry;
    int dpiX, dpiY;
    double wantX, wantY;
  } cases[] = {
      {1.0, 1.0, 96, 96, 1.0, 1.0},
      {1.0, 1.0, 144, 144, 1.5, 1.5},
      {1.0, 1.0, 120, 120, 1.25, 1.25},
      {2.0, 2.0, 144, 144, 3.0, 3.0},
      {0.0, -1.0, 192, 192, 2.0, 2.0},  // rates of 0 or less read as 1.0
  };
  for (const Case& c : cases) {
    double rx = c.rx, ry = c.ry;
    // Each rate is multiplied in place by dpi / 96, so 1.0 at 120 DPI gives 1.25 and 2.0 at 144
    // DPI gives 3.0.
    ScaleRatesForDpi(&rx, &ry, c.dpiX, c.dpiY);
    EXPECT_DOUBLE_EQ(rx, c.wantX);
    EXPECT_DOUBLE_EQ(ry, c.wantY);
  }
  // A rate pair matches when it is 1.0 or dpi / 96, within a small tolerance: 1.5 fits 144 DPI but
  // not 96, and 2.0 does not fit 144.
  EXPECT_TRUE(ScaleRatesMatchDpi(1.0, 1.0, 144, 144));
  EXPECT_TRUE(ScaleRatesMatchDpi(1.5, 1.5, 144, 144));
  EXPECT_FALSE(ScaleRatesMatchDpi(1.5, 1.5, 96, 96));
  EXPECT_FALSE(ScaleRatesMatchDpi(2.0, 2.0, 144, 144));
  EXPECT_TRUE(ScaleRatesMatchDpi(1.0 + 1e-9, 1.0, 96, 96));
}

TEST(WindowCreationRect, ClientAreaIsCentredOnItsDisplay) {
  RECT frame = Frame(WindowModeStyle(0, 0, 0), WindowStyleTable[0].exStyle);
  EXPECT_EQ(frame.left, -3);
  EXPECT_EQ(frame.top, -26);
  struct Case {
    RECT display;
    int cw, ch;
    RECT want;
  } cases[] = {
      {{0, 0, 1024, 768}, 640, 480, {186, 103, 832, 612}},
      {{0, 0, 1920, 1080}, 960, 720, {474, 139, 1440, 888}},
      {{1920, 0, 3840, 1080}, 640, 480, {2554, 259, 3200, 768}},  // a secondary display keeps the window
      {{0, 0, 640, 480}, 640, 480, {-6, -40, 640, 469}},          // as large as the display
  };
  for (const Case& c : cases) {
    // The window is the client plus the frame, centred with truncating division and then shifted
    // by the frame's left and top: 640 x 480 on 1024 x 768 gives a 646 x 509 window, (1024 - 646)
    // / 2 - 3 = 186 and (768 - 509) / 2 - 26 = 103; on a 640 x 480 display (480 - 509) / 2
    // truncates to -14, giving -40.
    RECT r = CentredCreationRect(c.display, c.cw, c.ch, frame);
    EXPECT_EQ(r.left, c.want.left);
    EXPECT_EQ(r.top, c.want.top);
    EXPECT_EQ(r.right, c.want.right);
    EXPECT_EQ(r.bottom, c.want.bottom);
  }
}

TEST(WindowPlacement, CentresInTheAreaTheTaskBarLeavesFree) {
  const RECT display{0, 0, 1920, 1080};
  const POINT fallback{-7, -7};
  struct Case {
    const char* name;
    RECT display;
    bool hasBar;
    RECT bar;
    POINT want;
  } cases[] = {
      {"no bar", display, false, {}, {637, 285}},
      {"bottom", display, true, {0, 1040, 1920, 1080}, {637, 265}},
      {"top", display, true, {0, 0, 1920, 40}, {637, 305}},
      {"left", display, true, {0, 0, 60, 1080}, {667, 285}},
      {"right", display, true, {1860, 0, 1920, 1080}, {607, 285}},
      {"a bar over part of an edge", display, true, {200, 1040, 900, 1080}, fallback},
      {"bar of another display", {1920, 0, 3840, 1080}, true, {0, 1040, 1920, 1080}, {2557, 285}},
      {"bar on a secondary display", {1920, 0, 3840, 1080}, true, {1920, 1040, 3840, 1080}, {2557, 265}},
  };
  for (const Case& c : cases) {
    // The 646 x 509 window is centred in what a full-edge bar leaves, with no frame shift: a
    // 40-high bottom bar leaves 1040, so y = (1040 - 509) / 2 = 265, and a 60-wide left bar gives
    // x = 60 + (1860 - 646) / 2 = 667. A partial-edge bar yields the fallback, and a bar outside
    // the display is ignored.
    POINT p = PlaceAvoidingTaskBar(c.display, c.hasBar ? &c.bar : nullptr, 646, 509, fallback);
    EXPECT_EQ(p.x, c.want.x) << c.name;
    EXPECT_EQ(p.y, c.want.y) << c.name;
  }
}

TEST(WindowGraphPosition, DesktopToGraphUndoesScaleAndLetterbox) {
  GRAPH_POS_PARAMS p{};
  p.clientScreen = RECT{100, 50, 1380, 1010};
  p.rateX = p.rateY = 2.0;
  p.graphWidth = 640;
  p.graphHeight = 480;
  POINT a = DesktopToGraph(p, 100, 50);
  EXPECT_EQ(a.x, 0);
  EXPECT_EQ(a.y, 0);
  // Points are taken from the client's screen origin and divided by the rate: (1379 - 100) / 2 =
  // 639.5 truncates to 639, the last graph column.
  POINT b = DesktopToGraph(p, 1379, 1009);
  EXPECT_EQ(b.x, 639);
  EXPECT_EQ(b.y, 479);
  // Maximised with the aspect kept: a 1920 x 1000 client shows the 640 x 480 graph at 2.0 with side margins.
  p.maximisedAspect = 1;
  p.recordedClientWidth = 1920;
  p.recordedClientHeight = 1000;
  p.clientScreen = RECT{0, 0, 1920, 1000};
  POINT c = DesktopToGraph(p, 320, 20);  // margins (1920 - 1280) / 2 = 320 and (1000 - 960) / 2 = 20
  EXPECT_EQ(c.x, 0);
  EXPECT_EQ(c.y, 0);
  // (1599 - 320) / 2 = 639.5 and (979 - 20) / 2 = 479.5 truncate to the last column and row.
  POINT d = DesktopToGraph(p, 320 + 1279, 20 + 959);
  EXPECT_EQ(d.x, 639);
  EXPECT_EQ(d.y, 479);
}

TEST(PlatformWindowModel, FramesDepthsAndDpi) {
  struct FrameCase {
    DWORD style, exStyle;
    RECT want;
  } frames[] = {
      {WS_POPUP, 0, {0, 0, 0, 0}},
      {WS_POPUP | WS_CAPTION, 0, {-3, -26, 3, 3}},
      {WS_POPUP | WS_CAPTION | WS_THICKFRAME, 0, {-8, -31, 8, 8}},
      {WS_POPUP | WS_CAPTION, WS_EX_TOOLWINDOW, {-3, -20, 3, 3}},
      {WS_POPUP | WS_BORDER, 0, {-1, -1, 1, 1}},
  };
  // A caption adds 3 on each side and 26 on top, a thick frame raises that to 8 and 31, and a tool
  // window's caption gives 20 on top.
  for (const FrameCase& f : frames) {
    RECT r = Frame(f.style, f.exStyle);
    EXPECT_EQ(r.left, f.want.left);
    EXPECT_EQ(r.top, f.want.top);
    EXPECT_EQ(r.right, f.want.right);
    EXPECT_EQ(r.bottom, f.want.bottom);
  }
  // An X11 desktop of depth 24 keeps its pixels in 32 bits: Windows would call that 32.
  EXPECT_EQ(PlatformDepthOfPixelBytes(4), 32);
  EXPECT_EQ(PlatformDepthOfPixelBytes(3), 24);
  EXPECT_EQ(PlatformDepthOfPixelBytes(2), 16);
  EXPECT_EQ(PlatformDepthOfPixelBytes(0), 32);
  struct DpiCase {
    float measured;
    int want;
  } dpis[] = {{0.0f, 96}, {72.0f, 96}, {96.0f, 96}, {101.6f, 96}, {110.0f, 120}, {141.2f, 144}, {192.0f, 192}};
  // The expectations fit rounding to the nearest multiple of 24 with 96 as the least: 110 becomes
  // 120, 101.6 becomes 96, 141.2 becomes 144, and 72 and 0 rise to 96.
  for (const DpiCase& d : dpis) EXPECT_EQ(PlatformSnapDpi(d.measured), d.want) << d.measured;
}

}  // namespace
