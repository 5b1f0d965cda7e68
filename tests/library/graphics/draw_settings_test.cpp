// Draw settings on a started library (software drawing): the draw area, backup and restore, the draw target
// with its default camera, copying the draw target into an image, and the tile sizes of graphs.
#include "library/window/window_test_support.h"

#include "library/graphics/camera.h"
#include "library/graphics/draw_settings.h"
#include "library/graphics/shape_draw.h"
#include "library/graphics/graph_handle.h"
#include "library/graphics/graphics_api.h"
#include "library/graphics/software/soft_screen.h"
#include "library/image/mem_img_state.h"
#include "library/image/base_image.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

namespace {

// Every test in this fixture starts on a started windowed library, and a failed start stops the
// test before any setting is touched. The cases below take that screen to be 640 x 480.
class DrawSettingsWorld : public WindowWorld {
 protected:
  void SetUp() override {
    WindowWorld::SetUp();
    ASSERT_EQ(StartWindowedLibrary(title_), 0);
  }
};

// One clip case: the rectangle passed, the rectangle QueryDrawClipRect should return after sorting
// and clamping, and whether drawing is switched off afterwards.
struct ClipCase {
  const char* name;
  RECT requested;
  RECT stored;
  bool suppressed;
};

// Each case goes through SetDrawClipRect and is then read back from three places. For example,
// {700, 10, 800, 20} clamps both left and right to 640, which leaves zero width, so drawing is
// suppressed. In the "zero height" case the top -50 and the bottom -5 both clamp to 0. The last
// case shows that suppression is lifted again once the area has size.
TEST_F(DrawSettingsWorld, ClipRectangleIsNormalisedClampedAndSuppressesDrawingWhenEmpty) {
  const ClipCase cases[] = {
      {"swapped corners", {100, 100, 50, 20}, {50, 20, 100, 100}, false},
      {"beyond the screen", {-10, -20, 700, 500}, {0, 0, 640, 480}, false},
      {"wholly outside", {700, 10, 800, 20}, {640, 10, 640, 20}, true},
      {"zero width", {30, 10, 30, 90}, {30, 10, 30, 90}, true},
      {"zero height after clamping", {10, -50, 90, -5}, {10, 0, 90, 0}, true},
      {"whole screen again", {0, 0, 640, 480}, {0, 0, 640, 480}, false},
  };
  for (const ClipCase& c : cases) {
    EXPECT_EQ(SetDrawClipRect(c.requested.left, c.requested.top, c.requested.right, c.requested.bottom), 0) << c.name;
    RECT got;
    QueryDrawClipRect(&got);
    EXPECT_EQ(std::memcmp(&got, &c.stored, sizeof(RECT)), 0)
        << c.name << ": " << got.left << "," << got.top << "," << got.right << "," << got.bottom;
    EXPECT_EQ(DrawSettings.drawingSuppressed, c.suppressed ? 1 : 0) << c.name;
    // The software renderer draws within the same area.
    EXPECT_EQ(std::memcmp(&MemImgDrawArea, &c.stored, sizeof(RECT)), 0) << c.name;
    // The requested rectangle is kept exactly as passed, unsorted and unclamped, next to the
    // clamped one.
    EXPECT_EQ(std::memcmp(&DrawSettings.requestedDrawArea, &c.requested, sizeof(RECT)), 0) << c.name;
  }
}

// Unlike SetDrawClipRect, this does not swap corners. Tracing {-5, 50, 200, 40}: left rises to 10,
// right falls to 100, top stays 50, and bottom 40 is raised to the top, giving zero height.
TEST_F(DrawSettingsWorld, ClipRectToRectClampsInPlace) {
  RECT clip{10, 10, 100, 100};
  RECT a{-5, 50, 200, 40};  // bottom above top becomes empty
  ClipRectToRect(&a, &clip);
  EXPECT_EQ(a.left, 10);
  EXPECT_EQ(a.top, 50);
  EXPECT_EQ(a.right, 100);
  EXPECT_EQ(a.bottom, 50);
}

// Out-of-range values are clamped, not refused. The parameter 999 becomes 255. The brightness
// (300, -5, 128) becomes 255, 0 and 0x80, packed as 0xFF0080. Stage 16 lands in the last of the 16
// slots, and stage -1 sets every slot.
TEST_F(DrawSettingsWorld, ScalarSettersClampAndReachTheSoftwareRenderer) {
  EXPECT_EQ(SelectDrawBlendMode(1, 999), 0);
  EXPECT_EQ(DrawSettings.blendParam, 255);
  EXPECT_EQ(MemImgBlendParam, 255);
  EXPECT_EQ(SetDrawBrightness(300, -5, 128), 0);
  EXPECT_EQ(DrawSettings.bright, 0xFF0080);
  EXPECT_EQ(MemImgDrawBright, 0xFF0080u);
  EXPECT_EQ(SelectTextureAddressModes(1, 1, 16), 0);
  EXPECT_EQ(DrawSettings.addressModeU[15], 3);
  EXPECT_EQ(SelectTextureAddressModes(1, 2, -1), 0);
  for (int i = 0; i < 16; ++i) EXPECT_EQ(DrawSettings.addressModeV[i], 2);
  EXPECT_EQ(SelectBlendGraph(5, 3), -1);
  EXPECT_EQ(SelectBlendGraph(0, 1, 10, 20), 0);
  EXPECT_EQ(DrawSettings.blendGraph, -1);
}

// The snapshot is taken before anything changes. Then the draw target, blend, filter, clip,
// address modes and world matrix all change, and a restore followed by a second backup must match
// the first snapshot field by field.
TEST_F(DrawSettingsWorld, BackupThenRestoreGivesTheSameSettings) {
  int graph = MakeDrawableGraph(200, 100, 0);
  ASSERT_GE(graph, 0);
  GRAPHICS_SETTINGS_SNAPSHOT before;
  BackupGraphicsSettings(&before);

  ASSERT_EQ(SelectDrawTarget(graph), 0);
  SelectDrawBlendMode(2, 77);
  SetDrawFilterMode(1);
  SetDrawClipRect(5, 6, 50, 60);
  SelectTextureAddressModes(1, 2, 4);
  DMATRIX4 world;
  InitIdentityMatrixD(&world);
  // Setting a translation term makes the world matrix differ from the identity held in the
  // snapshot.
  world.m[3][0] = 12;
  StoreWorldMatrixD(&world);

  RestoreGraphicsSettings(&before);
  GRAPHICS_SETTINGS_SNAPSHOT after;
  BackupGraphicsSettings(&after);
  // The fixture was drawing on the front screen, handle -4, when the first snapshot was taken.
  EXPECT_EQ(after.drawTarget, -4);
  EXPECT_EQ(after.blendMode, before.blendMode);
  EXPECT_EQ(after.blendParam, before.blendParam);
  EXPECT_EQ(after.drawMode, before.drawMode);
  EXPECT_EQ(std::memcmp(&after.drawArea, &before.drawArea, sizeof(RECT)), 0);
  EXPECT_EQ(std::memcmp(after.addressModeU, before.addressModeU, sizeof(after.addressModeU)), 0);
  EXPECT_EQ(std::memcmp(after.addressModeV, before.addressModeV, sizeof(after.addressModeV)), 0);
  for (int r = 0; r < 4; ++r) {
    for (int c = 0; c < 4; ++c) {
      EXPECT_DOUBLE_EQ(after.world.m[r][c], before.world.m[r][c]);
      EXPECT_DOUBLE_EQ(after.view.m[r][c], before.view.m[r][c]);
      EXPECT_NEAR(after.projection.m[r][c], before.projection.m[r][c], 1e-12);
      EXPECT_DOUBLE_EQ(after.postProjection.m[r][c], before.postProjection.m[r][c]);
    }
  }
  EXPECT_EQ(after.nearZ, before.nearZ);
  EXPECT_EQ(after.farZ, before.farZ);
  EXPECT_EQ(after.fov, before.fov);
}

struct ProjectCase {
  const char* name;
  int width, height;  // 0: the screen
};

// Selecting a target sets a default camera that maps world units one to one onto its pixels. For
// the 320 x 200 graph, the point (80, 150) is projected from world (80, 50, 0) and must land back
// on (80, 150) within 0.001.
TEST_F(DrawSettingsWorld, AfterSelectingADrawTargetAWorldPointAtDepthZeroLandsOnItsPixel) {
  const ProjectCase cases[] = {{"front screen", 0, 0}, {"graph 320 x 200", 320, 200}, {"graph 100 x 58", 100, 58}};
  for (const ProjectCase& c : cases) {
    int target = -4;
    if (c.width) {
      target = MakeDrawableGraph(c.width, c.height, 0);
      ASSERT_GE(target, 0) << c.name;
    }
    ASSERT_EQ(SelectDrawTarget(target), 0) << c.name;
    int w = c.width ? c.width : 640, h = c.height ? c.height : 480;
    const std::array<double, 2> points[] = {{0, 0}, {w * 0.25, h * 0.75}, {double(w), double(h)}};
    for (const auto& point : points) {
      // World y points up: the screen point (x, y) lies at world (x, h - y) on the plane z = 0, one unit a pixel.
      DVECTOR3 s;
      ProjectWorldPointToScreen(&s, point[0], h - point[1], 0.0);
      EXPECT_NEAR(s.x, point[0], 1e-3) << c.name;
      EXPECT_NEAR(s.y, point[1], 1e-3) << c.name;
    }
  }
}

// Each refused selection returns -1 and leaves the current target in place. Here that is the 64 x
// 32 graph, whose width the settings also record.
TEST_F(DrawSettingsWorld, SelectDrawTargetRefusesWhatCannotBeDrawnOnAndKeepsTheSlot) {
  int graph = MakeDrawableGraph(64, 32, 0);
  ASSERT_EQ(SelectDrawTarget(graph), 0);
  EXPECT_EQ(GetDrawTargetHandle(), graph);
  EXPECT_EQ(DrawSettings.drawTargetWidth, 64);
  EXPECT_EQ(SelectDrawTarget(-7), -1);
  EXPECT_EQ(SelectDrawTarget(graph + 1), -1);  // no such graph
  // The flag is set only around this one creation and cleared at once, so later graphs are made as
  // ordinary graphs.
  GraphCreateSettings.blendImage = 1;  // a blend image is never a draw target
  int blend = MakeEmptyGraph(16, 16, 0);
  GraphCreateSettings.blendImage = 0;
  ASSERT_GE(blend, 0);
  EXPECT_EQ(SelectDrawTarget(blend), -1);
  EXPECT_EQ(GetDrawTargetHandle(), graph);
  // Deleting the draw target's graph puts the front screen back.
  EXPECT_EQ(DeleteGraphHandle(graph), 0);
  EXPECT_EQ(GetDrawTargetHandle(), -4);
  // The software renderer also falls back to its main screen.
  EXPECT_EQ(SoftScreen.drawTarget, &SoftScreen.mainScreen);
}

// Every pixel of the 8 x 8 image starts as a marker value, so any write shows. The background is
// erased to red 0xF8, which reads back as 0xFF in the low 24 bits; alpha is masked off because the
// format is XRGB.
TEST_F(DrawSettingsWorld, CopyingTheDrawTargetRefusesBadRectanglesAndOffsets) {
  std::vector<uint32_t> pixels(8 * 8, 0xDEADBEEF);
  BASEIMAGE image{};
  SetPixelFormatXRGB8(&image.format);
  image.width = image.height = 8;
  image.pitch = 8 * 4;
  image.pixels = pixels.data();
  BackgroundColorRGBA[0] = 0xF8, BackgroundColorRGBA[1] = 0, BackgroundColorRGBA[2] = 0;
  EraseDrawTargetRect(nullptr);
  EXPECT_EQ(CopyDrawTargetToImageAt(0, 0, 4, 4, &image, -1, 0), -1);
  EXPECT_EQ(CopyDrawTargetToImageAt(0, 0, 4, 4, &image, 0, -2), -1);
  EXPECT_EQ(CopyDrawTargetToImageAt(-1, 0, 4, 4, &image, 0, 0), -1);
  // Left 4 with right 4 is an empty rectangle.
  EXPECT_EQ(CopyDrawTargetToImageAt(4, 0, 4, 4, &image, 0, 0), -1);
  EXPECT_EQ(CopyDrawTargetToImageAt(0, 0, 4, 4, &image, 5, 0), -1);  // 4 + 5 > 8
  // The refused calls wrote nothing at all.
  for (uint32_t p : pixels) ASSERT_EQ(p, 0xDEADBEEFu);
  // This copies 4 x 4 pixels into the corner from (4, 4) to (7, 7). The pixel at (3, 3) lies
  // outside that corner and keeps its marker.
  EXPECT_EQ(CopyDrawTargetToImageAt(0, 0, 4, 4, &image, 4, 4), 0);
  EXPECT_EQ(pixels[4 * 8 + 4] & 0xFFFFFFu, 0xFF0000u);
  EXPECT_EQ(pixels[7 * 8 + 7] & 0xFFFFFFu, 0xFF0000u);
  EXPECT_EQ(pixels[3 * 8 + 3], 0xDEADBEEFu);
}

// The inputs for one axis: its length, the device limits, and the split flags and limits passed to
// Graphics_ListTextureSizes, along with the tile sizes it should list.
struct SizeListCase {
  const char* name;
  int size;
  int maxTexture;
  bool powerOfTwoOnly;
  int allowSingle, forceSplit, userMax, compressed;
  std::vector<int> expected;
};

// Worked traces: 5000 takes one 4096 tile, and the remaining 904 is covered by 1024. In the forced
// split of 600 with a user maximum of 256, two 256 tiles leave 88, which is covered by 64 + 16 +
// 8. 768 with a maximum of 512 lists 512 and 256. With compression, 301 rounds up to the multiple
// of 4 at 304, and 3 rises to 4.
TEST(TextureSizeList, CutsAnAxisIntoTextureSizes) {
  const SizeListCase cases[] = {
      {"fits, any size", 300, 4096, false, 1, 0, 0, 0, {300}},
      {"fits, powers of two", 300, 4096, true, 1, 0, 0, 0, {512}},
      {"exact power of two", 256, 4096, true, 1, 0, 0, 0, {256}},
      {"compressed rounds up to 4", 301, 4096, false, 1, 0, 0, 1, {304}},
      {"at most the minimum", 3, 4096, true, 1, 0, 0, 1, {4}},
      {"wider than the device: remainder doubled", 5000, 4096, false, 1, 0, 0, 0, {4096, 1024}},
      {"forced split, remainder halved down", 600, 4096, false, 0, 1, 256, 0, {256, 256, 64, 16, 8}},
      {"last two equal are merged", 768, 4096, false, 0, 1, 512, 0, {512, 256}},
  };
  for (const SizeListCase& c : cases) {
    // The device caps are a global, so they are reset for each case and again after the loop to
    // keep later tests clear of them.
    GraphicsDeviceCaps = GRAPHICS_DEVICE_INFO{};
    GraphicsDeviceCaps.maxTextureSize = c.maxTexture;
    GraphicsDeviceCaps.powerOfTwoOnly = c.powerOfTwoOnly;
    int list[GRAPH_TILE_LIST_MAX];
    int n = Graphics_ListTextureSizes(c.size, list, c.allowSingle, c.forceSplit, c.userMax, c.compressed);
    EXPECT_EQ(std::vector<int>(list, list + std::max(n, 0)), c.expected) << c.name;
  }
  GraphicsDeviceCaps = GRAPHICS_DEVICE_INFO{};
}

TEST(TextureSizeList, RefusesAnAxisNeedingMoreThanThirtyTwoTiles) {
  GraphicsDeviceCaps = GRAPHICS_DEVICE_INFO{};
  GraphicsDeviceCaps.maxTextureSize = 16;
  int list[GRAPH_TILE_LIST_MAX];
  // An axis of 640 with tiles of at most 16 needs 40 tiles, which is more than the list may hold,
  // so the call returns -1.
  EXPECT_EQ(Graphics_ListTextureSizes(16 * 40, list, 0, 1, 0, 0), -1);
  GraphicsDeviceCaps = GRAPHICS_DEVICE_INFO{};
}

}  // namespace
