// Masked drawing on a started 32-bit software screen: the mask shows and hides, patterns stamp (and clip),
// nested brackets combine once, the mask screen grows with the draw target and a growth that fails keeps it.
#include "graph_test_support.h"

#include "library/core/system_base.h"
#include "library/graphics/draw_settings.h"
#include "library/graphics/graphics_api.h"
#include "library/graphics/graph_handle.h"
#include "library/graphics/mask.h"
#include "library/graphics/shape_draw.h"
#include "library/image/base_image.h"
#include "library/image/base_image_pixel.h"
#include "library/image/base_image_shape.h"
#include "library/image/color_code.h"
#include "library/image/image_savers.h"

#include <cstring>

namespace {

class Mask : public GraphWorld {
 protected:
  void SetUp() override {
    GraphWorld::SetUp();
    ASSERT_EQ(SetupMaskScreen(), 0);
    ASSERT_EQ(IsMaskDrawingActive(), 1);
  }
  void Box(int x1, int y1, int x2, int y2, uint32_t rgb) {
    PaintBoxFilled(x1, y1, x2, y2, GetColorCode((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF));
  }
  // An 8 x 8 pattern file: the left half white (hides), the right half black (shows).
  int HalfWhitePattern() {
    BASEIMAGE image{};
    EXPECT_EQ(AllocXRGB8BaseImage(8, 8, &image), 0);
    FillBaseImageRect(&image, 0, 0, 4, 8, 255, 255, 255, 255);
    FillBaseImageRect(&image, 4, 0, 4, 8, 0, 0, 0, 255);
    EXPECT_EQ(SaveBaseImageToPng(u"pattern.png", &image, -1), 0);
    ReleaseBaseImage(&image);
    const int mask = MakeMaskFromImageFile("pattern.png");
    EXPECT_GE(mask, 0);
    return mask;
  }
  static uint8_t MaskByte(int x, int y) { return MaskScreen.bytes[y * MaskScreen.pitch + x]; }
};

TEST_F(Mask, ClearedToZeroShowsEverythingAndToFFNothing) {
  ASSERT_EQ(ClearMaskScreenTo(0), 0);
  Box(10, 10, 20, 20, kRed);
  EXPECT_EQ(ScreenPixel(15, 15), kRed);
  ASSERT_EQ(ClearMaskScreenTo(1), 0);
  Box(10, 10, 20, 20, kBlue);
  EXPECT_EQ(ScreenPixel(15, 15), kRed);
  // Switched off, drawing ignores the mask; the request is remembered.
  SwitchMaskDrawing(0);
  EXPECT_EQ(IsMaskDrawingRequested(), 0);
  Box(10, 10, 20, 20, kGreen);
  EXPECT_EQ(ScreenPixel(15, 15), kGreen);
  SwitchMaskDrawing(1);
  Box(10, 10, 20, 20, kBlue);
  EXPECT_EQ(ScreenPixel(15, 15), kGreen);
  // Without a mask screen there is nothing to clear.
  ReleaseMaskScreen();
  EXPECT_EQ(ClearMaskScreenTo(0), -1);
  EXPECT_EQ(IsMaskDrawingActive(), 0);
}

TEST_F(Mask, LinesFromTheIntLimitsDrawUnderTheMask) {
  // The masked draw's rectangle around a line reaches one pixel past its ends: at the int limits it must not
  // wrap around to an empty rectangle, which drew nothing.
  ASSERT_EQ(ClearMaskScreenTo(0), 0);
  const unsigned red = GetColorCode(255, 0, 0);
  PaintLine(INT32_MIN, 10, INT32_MAX, 10, red, 1);
  PaintLine(20, INT32_MAX, 20, INT32_MIN, red, 1);
  PaintThickLine(30, INT32_MIN, 30, INT32_MAX, red, 3);
  PaintThickLine(INT32_MAX, 40, INT32_MAX, 40, red, 5);
  for (int x = 0; x < 40; ++x) EXPECT_EQ(ScreenPixel(x, 10), kRed) << x;
  for (int y = 0; y < 40; ++y) EXPECT_EQ(ScreenPixel(20, y), kRed) << y;
  for (int y = 0; y < 40; ++y) EXPECT_EQ(ScreenPixel(30, y), kRed) << y;
}

TEST_F(Mask, StampedPatternHidesItsWhiteHalfAndClipsToTheDrawArea) {
  const int mask = HalfWhitePattern();
  int w = 0, h = 0;
  ASSERT_EQ(GetMaskHandleSize(&w, &h, mask), 0);
  EXPECT_EQ(w, 8);
  EXPECT_EQ(h, 8);
  ClearMaskScreenTo(0);
  ASSERT_EQ(StampMaskOnMaskScreen(0, 0, mask, 2), 0);
  Box(0, 0, 8, 8, kRed);
  EXPECT_EQ(ScreenPixel(1, 1), 0x000000u);
  EXPECT_EQ(ScreenPixel(6, 6), kRed);
  // AND with the pattern keeps only what both hide; OR adds the pattern.
  ClearMaskScreenTo(1);
  StampMaskOnMaskScreen(20, 0, mask, 0);
  EXPECT_EQ(MaskByte(21, 0), 0xFF);
  EXPECT_EQ(MaskByte(26, 0), 0x00);
  ClearMaskScreenTo(0);
  StampMaskOnMaskScreen(20, 0, mask, 1);
  EXPECT_EQ(MaskByte(21, 0), 0xFF);
  EXPECT_EQ(MaskByte(26, 0), 0x00);
  // Partly outside the draw area: clipped; wholly outside, or an unknown mode: nothing changes.
  ClearMaskScreenTo(0);
  SetDrawClipRect(0, 0, 100, 100);
  EXPECT_EQ(StampMaskOnMaskScreen(98, -2, mask, 2), 0);
  EXPECT_EQ(MaskByte(98, 0), 0xFF);
  EXPECT_EQ(MaskByte(100, 0), 0x00);
  EXPECT_EQ(StampMaskOnMaskScreen(100, 100, mask, 2), 0);
  EXPECT_EQ(StampMaskOnMaskScreen(0, 50, mask, 7), 0);
  EXPECT_EQ(MaskByte(0, 50), 0x00);
  EXPECT_EQ(MaskByte(100, 100), 0x00);
  // A deleted mask is refused.
  EXPECT_EQ(DeleteMaskHandle(mask), 0);
  EXPECT_EQ(StampMaskOnMaskScreen(0, 0, mask, 2), -1);
  EXPECT_EQ(MakeMaskFromImageFile("missing.png"), -1);
}

TEST_F(Mask, NestedDrawsCombineOnlyAtTheOutermostEnd) {
  ClearMaskScreenTo(0);
  std::memset(MaskScreen.bytes, 0xFF, static_cast<size_t>(MaskScreen.pitch) * 5);  // rows 0..4 hidden
  const RECT area{0, 0, 40, 40};
  Mask_DrawBegin(&area);
  Box(0, 0, 40, 40, kRed);  // its own bracket nests inside
  EXPECT_EQ(ScreenPixel(10, 10), 0x000000u);  // still in the work copy
  Mask_DrawBegin(&area);
  Box(0, 0, 20, 20, kBlue);
  Mask_DrawEnd(&area);
  EXPECT_EQ(ScreenPixel(10, 10), 0x000000u);
  Mask_DrawEnd(&area);
  EXPECT_EQ(ScreenPixel(10, 10), kBlue);
  EXPECT_EQ(ScreenPixel(30, 30), kRed);
  EXPECT_EQ(ScreenPixel(10, 2), 0x000000u);  // under the hidden rows
  EXPECT_EQ(MaskScreen.nesting, 0);
  // A stray end does not unbalance the next bracket.
  Mask_DrawEnd(&area);
  Box(0, 10, 4, 14, kGreen);
  EXPECT_EQ(ScreenPixel(1, 11), kGreen);
}

TEST_F(Mask, LargerTargetGrowsTheMaskKeepingItAndAFailedGrowthKeepsEverything) {
  ClearMaskScreenTo(0);
  MaskScreen.bytes[3 * MaskScreen.pitch + 7] = 0xFF;
  const int graph = MakeDrawableGraph(300, 200, 0);
  ASSERT_GE(graph, 0);
  ASSERT_EQ(SelectDrawTarget(graph), 0);
  EXPECT_EQ(MaskScreen.width, 300);
  EXPECT_EQ(MaskScreen.height, 200);
  EXPECT_EQ(MaskByte(7, 3), 0xFF);
  EXPECT_EQ(MaskByte(8, 3), 0x00);
  EXPECT_EQ(MaskByte(299, 199), 0x00);
  // Masked drawing goes on into the graph.
  EXPECT_EQ(IsMaskDrawingActive(), 1);
  Box(0, 0, 300, 200, kRed);
  EXPECT_EQ(GraphPixel(graph, 250, 150), kRed);
  EXPECT_EQ(GraphPixel(graph, 7, 3), 0x000000u);
  SelectDrawTarget(-2);

  uint8_t* before = MaskScreen.bytes;
  EXPECT_EQ(Mask_CreateScreen(1, 40000, 40000), -1);  // more than an image may hold
  EXPECT_EQ(MaskScreen.bytes, before);
  EXPECT_EQ(MaskScreen.width, 300);
  EXPECT_EQ(MaskByte(7, 3), 0xFF);
  EXPECT_EQ(IsMaskDrawingActive(), 1);
  Box(0, 0, 20, 20, kBlue);
  EXPECT_EQ(ScreenPixel(7, 3), 0x000000u);
  EXPECT_EQ(ScreenPixel(8, 3), kBlue);
}

TEST_F(Mask, DeviceRecreationLeavesAClearedMaskAtTheTargetSize) {
  ClearMaskScreenTo(1);
  FreeMaskScreenBuffers();
  EXPECT_EQ(MaskScreen.bytes, nullptr);
  ASSERT_EQ(RestoreMaskScreen(), 0);
  ASSERT_NE(MaskScreen.bytes, nullptr);
  EXPECT_EQ(MaskScreen.width, 160);
  EXPECT_EQ(MaskScreen.height, 120);
  for (int y = 0; y < 120; ++y) {
    for (int x = 0; x < 160; ++x) ASSERT_EQ(MaskByte(x, y), 0) << x << "," << y;
  }
  EXPECT_EQ(IsMaskDrawingActive(), 1);
}

// Under an active mask the renderer draws into the mask's work copy; clearing, reading a pixel and copying a
// rectangle are not draws and act on the target itself.
TEST_F(Mask, EraseReadAndCopyActOnTheTargetNotTheWorkImage) {
  ASSERT_EQ(ClearMaskScreenTo(0), 0);
  Box(10, 10, 20, 20, kRed);
  ASSERT_EQ(ScreenPixel(15, 15), kRed);
  EXPECT_EQ(ReadDrawTargetPixel(15, 15) & 0xFFFFFF, static_cast<int>(kRed));
  BASEIMAGE copy{};
  ASSERT_EQ(AllocXRGB8BaseImage(6, 6, &copy), 0);
  FillBaseImage(&copy, 0, 0, 0, 255);
  ASSERT_EQ(CopyDrawTargetToImageAt(14, 14, 18, 18, &copy, 2, 2), 0);
  int r = 0, g = 0, b = 0, a = 0;
  GetBaseImagePixel(&copy, 3, 3, &r, &g, &b, &a);
  EXPECT_EQ((r << 16) | (g << 8) | b, static_cast<int>(kRed));
  GetBaseImagePixel(&copy, 1, 1, &r, &g, &b, &a);
  EXPECT_EQ((r << 16) | (g << 8) | b, 0);  // outside the copied rectangle
  ReleaseBaseImage(&copy);
  const RECT part{12, 12, 16, 16};
  ASSERT_EQ(EraseDrawTargetRect(&part), 0);
  EXPECT_EQ(ScreenPixel(13, 13), 0u);
  EXPECT_EQ(ScreenPixel(17, 17), kRed);
  ASSERT_EQ(EraseDrawTarget(), 0);
  EXPECT_EQ(ScreenPixel(17, 17), 0u);
  EXPECT_EQ(IsMaskDrawingActive(), 1);
}

}  // namespace

namespace {

// Loaded in the background: the handle comes back at once and the first use completes the load.
TEST_F(Mask, QueuedLoadCompletesAtTheFirstUse) {
  BASEIMAGE image{};
  ASSERT_EQ(AllocXRGB8BaseImage(6, 5, &image), 0);
  FillBaseImageRect(&image, 0, 0, 6, 5, 0, 0, 0x80, 255);
  ASSERT_EQ(SaveBaseImageToPng(u"queued.png", &image, -1), 0);
  ReleaseBaseImage(&image);
  SetASyncLoadSwitch(1);
  const int mask = MakeMaskFromImageFile("queued.png");
  const int missing = MakeMaskFromImageFile("missing.png");
  SetASyncLoadSwitch(0);
  ASSERT_GE(mask, 0);
  int w = 0, h = 0;
  ASSERT_EQ(GetMaskHandleSize(&w, &h, mask), 0);
  EXPECT_EQ(w, 6);
  EXPECT_EQ(h, 5);
  EXPECT_EQ(GetMaskHandleData(mask)->pattern[4 * GetMaskHandleData(mask)->pitch + 5], 0x80);
  EXPECT_EQ(GetMaskHandleSize(&w, &h, missing), -1);
}

// The masked draw reaches the software back end's entries through the dispatch table; a back end without mask
// entries leaves the target alone.
TEST_F(Mask, MaskedDrawGoesThroughTheBackEndsEntries) {
  ASSERT_EQ(ClearMaskScreenTo(1), 0);  // everything hidden
  GRAPHICS_API_BACK_END bare = SoftwareBackEnd;
  bare.MaskDrawBegin = nullptr;
  bare.MaskDrawEnd = nullptr;
  bare.MaskSwitchDrawing = nullptr;
  GraphicsApiBackEnds[GRAPHICS_API_NONE] = &bare;
  Box(10, 10, 20, 20, kRed);  // drawn into the work copy, never combined
  GraphicsApiBackEnds[GRAPHICS_API_NONE] = &SoftwareBackEnd;
  EXPECT_EQ(ScreenPixel(15, 15), 0u);
  ASSERT_EQ(ClearMaskScreenTo(0), 0);
  Box(10, 10, 20, 20, kRed);
  EXPECT_EQ(ScreenPixel(15, 15), kRed);
}

}  // namespace
