// Screen modes and displays: the full-screen mode choice over a display list, the scaling rectangle, the
// position conversions, the settings' refusals, and a screen-mode change after start restarting graphics.
#include "screen_test_support.h"

#include "library/font/default_font.h"
#include "library/font/font_handle.h"
#include "library/graphics/draw_settings.h"
#include "library/graphics/graph_handle.h"
#include "library/graphics/screen_settings.h"
#include "library/window/graphics_settings.h"
#include "library/window/window.h"

#include <string>
#include <vector>

namespace {

class ScreenMode_ : public SoftwareScreenWorld {
 protected:
  // One display of the given size at the desktop origin, with these modes, in place of the enumeration.
  static void UseDisplay(int width, int height, std::vector<DISPLAY_MODE> modes) {
    DISPLAY_INFO d{};
    d.desktopRect = RECT{0, 0, width, height};
    d.desktopWidth = d.changedWidth = width;
    d.desktopHeight = d.changedHeight = height;
    d.colorBits = 32;
    d.refreshRate = 60;
    d.primary = 1;
    GraphicsSettings.displays = {d};
    GraphicsSettings.displayModes = {modes};
    GraphicsSettings.displayListBuilt = 1;
    GraphicsSettings.primaryDisplayIndex = 0;
  }
  static void Screen(int width, int height, int bits, int refresh) {
    ASSERT_EQ(SetScreenModeParams(width, height, bits, refresh), 0);
  }
  static RECT ScalingRect() {
    Graphics_SetupFullScreenScalingRect();
    return ScreenMode.scalingRect;
  }
};

bool Same(const RECT& a, const RECT& b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

TEST_F(ScreenMode_, ScalingRectangleAndPositionConversions) {
  struct Case {
    int screenW, screenH, displayW, displayH;
    RECT expected;
  } cases[] = {
      {640, 480, 1920, 1080, {240, 0, 1680, 1080}},   // pillar boxes
      {800, 600, 1280, 720, {160, 0, 1120, 720}},
      {640, 480, 640, 480, {0, 0, 640, 480}},
      {1280, 480, 1280, 1024, {0, 272, 1280, 752}},   // letter boxes
  };
  for (const Case& c : cases) {
    UseDisplay(c.displayW, c.displayH, {});
    Screen(c.screenW, c.screenH, 32, 60);
    DISPLAY_MODE chosen{};
    ASSERT_EQ(Graphics_SelectFullScreenDisplayMode(&chosen), 0);
    EXPECT_EQ(QueryFullScreenResolutionMode(), 0);
    EXPECT_EQ(chosen.width, c.displayW);
    EXPECT_TRUE(Same(ScalingRect(), c.expected)) << c.screenW << "x" << c.screenH;
  }
  UseDisplay(1280, 720, {});
  Screen(800, 600, 32, 60);
  int x = 0, y = 0;
  ASSERT_EQ(ConvertDisplayPosToScreenPos(640, 360, &x, &y), 0);
  EXPECT_EQ(x, 400);
  EXPECT_EQ(y, 300);
  ASSERT_EQ(ConvertScreenPosToDisplayPos(400, 300, &x, &y), 0);
  EXPECT_EQ(x, 640);
  EXPECT_EQ(y, 360);
  // Left of the rectangle truncates toward zero; the display origin is taken off first.
  ASSERT_EQ(ConvertDisplayPosToScreenPos(161, 0, &x, &y), 0);
  EXPECT_EQ(x, 0);
  ScreenMode.displayOrigin = RECT{100, 50, 1380, 770};
  ASSERT_EQ(ConvertDisplayPosToScreenPos(740, 410, &x, &y), 0);
  EXPECT_EQ(x, 400);
  EXPECT_EQ(y, 300);
}

TEST_F(ScreenMode_, ResolutionModeChoices) {
  Screen(640, 480, 32, 60);
  // Mode 2 without an exact mode takes the smallest whole multiple, shown scaled (mode 3).
  UseDisplay(1920, 1080, {{1920, 1080, 32, 60}, {1280, 960, 32, 60}, {1920, 1440, 32, 60}});
  ChangeFullScreenResolutionMode(2);
  DISPLAY_MODE chosen{};
  Graphics_SelectFullScreenDisplayMode(&chosen);
  EXPECT_EQ(chosen.width, 1280);
  EXPECT_EQ(chosen.height, 960);
  EXPECT_EQ(QueryFullScreenResolutionMode(), 3);
  // An exact mode in the screen's depth and refresh stays mode 2, shown 1:1.
  UseDisplay(1920, 1080, {{640, 480, 16, 60}, {640, 480, 32, 75}, {640, 480, 32, 60}, {1280, 960, 32, 60}});
  Graphics_SelectFullScreenDisplayMode(&chosen);
  EXPECT_EQ(QueryFullScreenResolutionMode(), 2);
  EXPECT_EQ(chosen.colorBits, 32);
  EXPECT_EQ(chosen.refreshRate, 60);
  int x = 0, y = 0;
  ConvertDisplayPosToScreenPos(123, 45, &x, &y);
  EXPECT_EQ(x, 123);
  EXPECT_EQ(y, 45);
  // No multiple at all: mode 1, and a desktop smaller than the screen makes that mode 3, the largest mode.
  UseDisplay(600, 400, {{600, 400, 32, 60}, {800, 600, 16, 60}, {700, 500, 32, 60}});
  Graphics_SelectFullScreenDisplayMode(&chosen);
  EXPECT_EQ(QueryFullScreenResolutionMode(), 3);
  EXPECT_EQ(chosen.width, 800);  // larger than any mode in the screen's depth
  UseDisplay(600, 400, {{600, 400, 32, 60}, {800, 600, 32, 60}, {800, 600, 16, 60}});
  ChangeFullScreenResolutionMode(1);
  Graphics_SelectFullScreenDisplayMode(&chosen);
  EXPECT_EQ(chosen.colorBits, 32);  // equal areas: the screen's depth
  // Mode 1 on a large enough desktop is mode 0's choice, and stays 1.
  UseDisplay(1920, 1080, {});
  Graphics_SelectFullScreenDisplayMode(&chosen);
  EXPECT_EQ(QueryFullScreenResolutionMode(), 1);
  EXPECT_EQ(chosen.width, 1920);
  // Mode 3 on a display without modes gives the invalid mode.
  ChangeFullScreenResolutionMode(3);
  Graphics_SelectFullScreenDisplayMode(&chosen);
  EXPECT_EQ(chosen.width, -1);
  EXPECT_EQ(chosen.refreshRate, -1);
}

TEST_F(ScreenMode_, SettingsRefusalsAndDisplayQueries) {
  EXPECT_EQ(SetScreenModeParams(0, 480, 16, 0), -1);
  EXPECT_EQ(SetScreenModeParams(640, 480, 24, 0), -1);
  EXPECT_EQ(SetScreenModeParams(640, 480, 0, 0), 0);
  EXPECT_EQ(GetScreenColorBitDepth(), 16);
  int w = 0, h = 0, bits = 0;
  QueryScreenState(&w, &h, &bits);
  EXPECT_EQ(w, 640);
  EXPECT_EQ(bits, 16);
  // 320 x 240 emulation forces the size and the nearest-point scaling.
  EXPECT_EQ(Use320x240ScreenEmulation(1), 0);
  EXPECT_EQ(SetScreenModeParams(1000, 1000, 32, 0), 0);
  GetGraphModeSize(&w, &h);
  EXPECT_EQ(w, 320);
  EXPECT_EQ(h, 240);
  EXPECT_EQ(ScreenMode.scalingFilter, 1);
  // The mode already requested changes nothing.
  EXPECT_EQ(ChangeFullScreenResolutionMode(0), 0);
  EXPECT_EQ(QueryFullScreenResolutionMode(), 0);

  UseDisplay(1024, 768, {{1024, 768, 32, 60}});
  EXPECT_EQ(GetDisplayCount(), 1);
  EXPECT_EQ(GetDisplayModeCount(0), 1);
  EXPECT_EQ(GetDisplayModeCount(1), -1);
  DISPLAY_MODE m{};
  EXPECT_EQ(ReadDisplayModeEntry(&m, 0, 0), 0);
  EXPECT_EQ(m.width, 1024);
  EXPECT_EQ(ReadDisplayModeEntry(&m, 1, 0), -1);
  EXPECT_EQ(m.width, -1);
  EXPECT_EQ(m.colorBits, -1);
  EXPECT_EQ(SelectScreenDisplay(1), -1);
  EXPECT_EQ(SelectScreenDisplay(0), 0);
  EXPECT_EQ(GraphicsSettings.displayChosen, 1);
  EXPECT_NE(Graphics_GetColorFormatByType(4), nullptr);
  EXPECT_EQ(Graphics_GetColorFormatByType(5), nullptr);
}

TEST_F(ScreenMode_, RealEnumerationListsEachModeOnceAndNoneBelowSixteenBits) {
  ASSERT_EQ(Graphics_EnumerateDisplays(), 0);
  ASSERT_GE(GetDisplayCount(), 1);
  // The platform lists one display device per monitor, of the monitor's name: every monitor finds its modes.
  const std::string count = std::to_string(GetDisplayCount());
  EXPECT_GE(FindLine("モニターの数：" + count + "  ディスプレイデバイスの数：" + count), 0);
  EXPECT_EQ(std::u16string(GraphicsSettings.displays[0].deviceName), u"\\\\.\\DISPLAY1");
  for (int d = 0; d < GetDisplayCount(); ++d) EXPECT_GE(GetDisplayModeCount(d), 1);
  // With the per-monitor DPI query each monitor's line ends with its DPI.
  EXPECT_GT(GraphicsSettings.displays[0].dpiX, 0);
  bool dpiLine = false;
  for (const std::string& line : LogLines()) dpiLine = dpiLine || line.find("dpi") != std::string::npos;
  EXPECT_TRUE(dpiLine);
  for (int d = 0; d < GetDisplayCount(); ++d) {
    const int n = GetDisplayModeCount(d);
    for (int i = 0; i < n; ++i) {
      DISPLAY_MODE a{};
      ReadDisplayModeEntry(&a, i, d);
      EXPECT_GE(a.colorBits, 16);
      for (int j = i + 1; j < n; ++j) {
        DISPLAY_MODE b{};
        ReadDisplayModeEntry(&b, j, d);
        EXPECT_FALSE(a.width == b.width && a.height == b.height && a.colorBits == b.colorBits &&
                     a.refreshRate == b.refreshRate);
      }
    }
  }
}

TEST_F(ScreenMode_, ChangeAfterStartRestartsGraphicsAtTheNewSize) {
  StartScreen(160, 120, 32);
  const int graph = MakeEmptyGraph(8, 8, 0);
  ASSERT_GE(graph, 0);
  EXPECT_EQ(SetScreenModeParams(200, 150, 32, 60), 0);
  int w = 0, h = 0;
  GetGraphModeSize(&w, &h);
  EXPECT_EQ(w, 200);
  EXPECT_EQ(h, 150);
  EXPECT_EQ(ScreenMode.previousWidth, 160);
  EXPECT_EQ(IsValidGraphHandle(graph), 0);  // the restart deleted every graph
  EXPECT_EQ(DrawSettings.drawTargetWidth, 200);
  EXPECT_EQ(GraphicsSettings.screenModeChanging, 0);
  // The same settings again change nothing.
  const int again = MakeEmptyGraph(8, 8, 0);
  EXPECT_EQ(SetScreenModeParams(200, 150, 32, 60), 0);
  EXPECT_EQ(IsValidGraphHandle(again), 1);
  // A switch to window mode forces a restart; the screen keeps its size.
  EXPECT_EQ(ChangeScreenModeBase(-1, -1, -1, 1, -1, 0), 0);
  EXPECT_EQ(IsValidGraphHandle(again), 0);
  GetGraphModeSize(&w, &h);
  EXPECT_EQ(w, 200);
  EXPECT_EQ(IsFullScreenResolutionChanged(), 0);
}

// The restart ends the font module; the default font's settings and spacing come back with it.
TEST_F(ScreenMode_, TheDefaultFontKeepsItsSettingsThroughAChange) {
  StartScreen(160, 120, 32);
  ASSERT_EQ(SetDefaultFontSize(30), 0);
  ASSERT_EQ(SetDefaultFontThickness(3), 0);
  ASSERT_EQ(SetDefaultFontSpace(4), 0);
  ASSERT_EQ(GetFontSize(FONT_DEFAULT_HANDLE), 30);
  ASSERT_EQ(SetScreenModeParams(200, 150, 32, 60), 0);
  EXPECT_EQ(GetFontSize(FONT_DEFAULT_HANDLE), 30);
  int size = 0, thickness = 0;
  ASSERT_EQ(GetFontState(FONT_DEFAULT_HANDLE, nullptr, &size, &thickness, nullptr, nullptr, nullptr, nullptr), 0);
  EXPECT_EQ(thickness, 3);
  EXPECT_EQ(GetFontSpace(FONT_DEFAULT_HANDLE), 4);
}

}  // namespace
