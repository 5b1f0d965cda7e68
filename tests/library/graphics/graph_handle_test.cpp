// Graph handles: the creation options, the transparent colour, the lost notifier, the colour-format table, the
// queued set-up, the size queries, and the tiles and draw information of device graphs (made here with the
// hardware flag raised over the do-nothing back end, so that only the front end's bookkeeping runs).
#include "graph_test_support.h"

#include "library/core/handle.h"
#include "library/core/system_base.h"
#include "library/core/tracked_memory.h"
#include "library/graphics/graph_handle.h"
#include "library/graphics/graph_load.h"
#include "library/graphics/graphics_api.h"
#include "library/graphics/shader_handle.h"
#include "library/graphics/shape_draw.h"
#include "library/image/base_image.h"
#include "library/image/base_image_pixel.h"
#include "library/image/base_image_shape.h"
#include "library/image/image_savers.h"
#include "library/image/pixel_format.h"
#include "library/window/graphics_settings.h"

#include <algorithm>
#include <string>

namespace {

// Fixture for device graphs. PretendDevice raises the hardware flag over the do-nothing back end
// and rewrites the capabilities that decide tiling. TearDown undoes both, so each test starts
// again with software graphs.
class GraphHandle : public GraphWorld {
 protected:
  // The flag is lowered and the capabilities are put back before the base teardown runs. A graph
  // made in a later test then sees neither the raised flag nor the altered limits.
  void TearDown() override {
    GraphicsModule.hardwareRenderingActive = 0;
    GraphicsDeviceCaps = savedCaps_;
    GraphWorld::TearDown();
  }
  // Device graphs from here on: the tiles follow the given capabilities.
  void PretendDevice(int maxTextureSize, int powerOfTwoOnly, int squareOnly) {
    // The capabilities are saved before they are changed, so TearDown can restore exactly what the
    // device reported.
    savedCaps_ = GraphicsDeviceCaps;
    GraphicsModule.hardwareRenderingActive = 1;
    GraphicsDeviceCaps.maxTextureSize = GraphicsDeviceCaps.maxTextureWidth = GraphicsDeviceCaps.maxTextureHeight =
        maxTextureSize;
    GraphicsDeviceCaps.powerOfTwoOnly = powerOfTwoOnly;
    // The conditional non-power-of-two case is switched off, so powerOfTwoOnly alone decides
    // whether sizes are rounded up.
    GraphicsDeviceCaps.nonPowerOfTwoConditional = 0;
    GraphicsDeviceCaps.squareOnly = squareOnly;
  }
  // The default member initializer copies the capabilities when the fixture is built. TearDown
  // therefore has real values to restore even in tests that never call PretendDevice.
  GRAPHICS_DEVICE_INFO savedCaps_ = GraphicsDeviceCaps;
};

TEST_F(GraphHandle, CreateOptionsAreStoredInvertedAndDecideTheAlphaFileLookUp) {
  BASEIMAGE body{}, alpha{};
  ASSERT_EQ(AllocXRGB8BaseImage(4, 4, &body), 0);
  FillBaseImage(&body, 255, 0, 0, 255);
  ASSERT_EQ(SaveBaseImageToPng(u"pic.png", &body, -1), 0);
  ASSERT_EQ(AllocXRGB8BaseImage(4, 4, &alpha), 0);
  FillBaseImage(&alpha, 0, 0, 0, 255);  // every pixel fully transparent
  ASSERT_EQ(SaveBaseImageToPng(u"pic_a.png", &alpha, -1), 0);
  ReleaseBaseImage(&body);
  ReleaseBaseImage(&alpha);
  // The lambda reports false when the handle has no data or no image, so an invalid handle fails
  // the check instead of crashing it.
  auto hasAlpha = [](int graph) {
    GRAPH_HANDLE_DATA* g = GetGraphHandleData(graph);
    return g && g->image && g->image->format.alphaChannel != 0;
  };
  GRAPH_CREATE_PARAM p;
  ASSERT_EQ(SetGraphCreateOption1(1), 0);
  ASSERT_EQ(SetGraphCreateOption2(1), 0);
  Graphics_InitGraphCreateParam(&p);
  EXPECT_EQ(p.noAlphaFile, 0);
  EXPECT_EQ(p.noPaletteGraphs, 0);
  const int withAlpha = LoadGraphFromFile("pic.png", 0);
  ASSERT_GE(withAlpha, 0);
  EXPECT_TRUE(hasAlpha(withAlpha));
  ASSERT_EQ(SetGraphCreateOption1(0), 0);
  ASSERT_EQ(SetGraphCreateOption2(0), 0);
  Graphics_InitGraphCreateParam(&p);
  EXPECT_EQ(p.noAlphaFile, 1);
  EXPECT_EQ(p.noPaletteGraphs, 1);
  const int without = LoadGraphFromFile("pic.png", 0);
  ASSERT_GE(without, 0);
  EXPECT_FALSE(hasAlpha(without));
  // Both options are set back to 1 before the test ends, which is the state in which the alpha
  // file is looked up.
  SetGraphCreateOption1(1);
  SetGraphCreateOption2(1);
}

// Each component keeps only its low byte: 300 & 0xFF = 44 = 0x2C. A graph made afterwards packs
// the colour as 0xRRGGBB, giving 0x2C0102. On an 8-bit screen, Get refuses with -1. Set still
// returns 0 there, but the later read of 0x2C shows that 9, 9, 9 was not stored.
TEST_F(GraphHandle, TransparentColourIsABytePerComponentAndRefusedOnAn8BitScreen) {
  ASSERT_EQ(SetTransparentColorRGB(300, 1, 2), 0);
  int r = -1, g = -1, b = -1;
  ASSERT_EQ(GetTransparentColor(&r, &g, &b), 0);
  EXPECT_EQ(r, 300 & 0xFF);
  EXPECT_EQ(g, 1);
  EXPECT_EQ(b, 2);
  const int graph = MakeEmptyGraph(4, 4, 0);
  ASSERT_GE(graph, 0);
  EXPECT_EQ(GetGraphHandleData(graph)->image->transparentColor, 0x2C0102u);
  // The screen depth is saved so that the 8-bit case can be undone before the final read.
  const int bits = GraphicsSettings.screenColorBits;
  GraphicsSettings.screenColorBits = 8;
  EXPECT_EQ(GetTransparentColor(&r, &g, &b), -1);
  EXPECT_EQ(SetTransparentColorRGB(9, 9, 9), 0);
  GraphicsSettings.screenColorBits = bits;
  ASSERT_EQ(GetTransparentColor(&r, &g, &b), 0);
  EXPECT_EQ(r, 0x2C);
  // The transparent colour is reset to black so that later tests make graphs with the usual key.
  SetTransparentColorRGB(0, 0, 0);
}

// Registration overwrites the notifier with 0 (7 becomes 0), and deleting the graph writes 1. Once
// the handle is gone, registering on it fails with -1.
TEST_F(GraphHandle, LostNotifierIsClearedAtRegistrationAndSetWhenTheGraphGoes) {
  const int graph = MakeEmptyGraph(4, 4, 0);
  int lost = 7;
  ASSERT_EQ(RegisterGraphLostNotifier(graph, &lost), 0);
  EXPECT_EQ(lost, 0);
  DeleteGraphHandle(graph);
  EXPECT_EQ(lost, 1);
  EXPECT_EQ(RegisterGraphLostNotifier(graph, &lost), -1);
}

TEST_F(GraphHandle, ColourFormatTableGivesEachIndexItsPixelFormat) {
  // Each case gives an index into the table, the expected colour bits, the red and alpha masks,
  // the kind, the channel count, the bits per channel and a float flag. A channel count of 0 marks
  // a format described by masks, and only those cases compare the masks.
  struct Case {
    int index;
    int colorBits;
    uint32_t red, alpha;
    int kind, channels, channelBits, isFloat;
  } cases[] = {
      {6, 16, 0xF800, 0, 0, 0, 0, 0},       {7, 32, 0xFF0000, 0, 0, 0, 0, 0},
      {8, 16, 0x0F00, 0xF000, 0, 0, 0, 0},  {10, 16, 0x7C00, 0x8000, 0, 0, 0, 0},
      {11, 32, 0xFF0000, 0xFF000000, 0, 0, 0, 0},
      {12, 4, 0xFF0000, 0xFF000000, 1, 0, 0, 0},  {22, 8, 0xFF0000, 0xFF000000, 11, 0, 0, 0},
      {24, 0, 0, 0, 0, 4, 16, 0},           {30, 0, 0, 0, 0, 1, 32, 1},
      {33, 0, 0, 0, 0, 2, 16, 1},           {37, 32, 0xFF0000, 0xFF000000, 0, 0, 0, 0},
      {41, 0, 0, 0, 0, 1, 8, 0},            {48, 0, 0, 0, 0, 2, 32, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.index);
    const PIXELFORMAT* f = GetTextureColorFormatByIndex(c.index);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->kind, c.kind);
    EXPECT_EQ(f->channelCount, c.channels);
    EXPECT_EQ(f->channelBits, c.channelBits);
    EXPECT_EQ(f->isFloat, c.isFloat);
    if (c.channels == 0) {
      EXPECT_EQ(f->colorBits, c.colorBits);
      EXPECT_EQ(f->redMask, c.red);
      EXPECT_EQ(f->alphaMask, c.alpha);
    }
  }
  // Index 1 has an entry whose colorBits is 0. Index 49 and index -1 give null, so the indices
  // tested here run from 1 to 48.
  ASSERT_NE(GetTextureColorFormatByIndex(1), nullptr);
  EXPECT_EQ(GetTextureColorFormatByIndex(1)->colorBits, 0);  // palette indices: left empty
  EXPECT_EQ(GetTextureColorFormatByIndex(49), nullptr);
  EXPECT_EQ(GetTextureColorFormatByIndex(-1), nullptr);
  // The font module's choices: 16 bits with the one-bit alpha test, 32 bits with an alpha channel.
  EXPECT_EQ(GetTextureColorFormat(0, 1, 0, 0), GetTextureColorFormatByIndex(10));
  // The results are compared as pointers, so GetTextureColorFormat hands back entries of the same
  // table that the index lookup uses.
  EXPECT_EQ(GetTextureColorFormat(1, 0, 1, 0), GetTextureColorFormatByIndex(9));
  EXPECT_EQ(GetTextureColorFormat(0, 0, 1, 1), GetTextureColorFormatByIndex(36));
}

TEST_F(GraphHandle, AnEmptyGraphHasTheAlphaChannelItsParametersAskFor) {
  // A font's smoothed glyph cache is such a graph: a device graph without the alpha channel draws its glyphs as
  // solid boxes. Directly and through the queued set-up, with and without the channel.
  PretendDevice(2048, 0, 0);
  // All four combinations run. The trace value 10 * async + alpha names the failing case; for
  // example, 11 is the queued set-up with the alpha channel.
  for (int async : {0, 1}) {
    for (int alpha : {0, 1}) {
      SCOPED_TRACE(async * 10 + alpha);
      GRAPH_CREATE_PARAM param;
      Graphics_InitGraphCreateParamDefault(&param, 32, alpha, 0);
      const int graph = MakeEmptyGraphWithParam(&param, 16, 8, 0, 0, 0, async, nullptr);
      ASSERT_GE(graph, 0);
      GRAPH_HANDLE_DATA* g = GetGraphHandleData(graph);
      ASSERT_NE(g, nullptr);
      EXPECT_EQ(g->image->format.alphaChannel, alpha);
      EXPECT_EQ(DeleteGraphHandle(graph), 0);
    }
  }
}

// With the switch on, MakeEmptyGraph returns a handle at once. The switch is turned off straight
// after the call, so only that one creation is queued. QueryGraphSize is the first use: it
// completes the job, and afterwards the handle no longer reports loading.
TEST_F(GraphHandle, QueuedSetUpCompletesWhenTheGraphIsFirstUsed) {
  ASSERT_EQ(SetASyncLoadSwitch(1), 0);
  const int graph = MakeEmptyGraph(12, 10, 0);
  SetASyncLoadSwitch(0);
  ASSERT_GE(graph, 0);
  int w = 0, h = 0;
  ASSERT_EQ(QueryGraphSize(graph, &w, &h), 0);
  EXPECT_EQ(w, 12);
  EXPECT_EQ(h, 10);
  EXPECT_EQ(HandleIsASyncLoading(graph), 0);
  ASSERT_EQ(FillGraphRectWithColor(graph, 0, 0, 12, 10, 0, 0, 255, 255), 0);
  EXPECT_EQ(GraphPixel(graph, 11, 9), kBlue);
  // A size the set-up refuses: the handle goes away with the failed job.
  ASSERT_EQ(SetASyncLoadSwitch(1), 0);
  // A width of 0 is refused when the queued set-up runs, and the handle is removed together with
  // the failed job.
  const int refused = MakeEmptyGraph(0, 10, 0);
  SetASyncLoadSwitch(0);
  EXPECT_EQ(IsValidGraphHandle(refused), 0);
}

// For a plain software graph, the texture size equals the graph size of 30 x 20. An invalid handle
// makes the texture-size query return -1 and the multi-sample check return 0.
TEST_F(GraphHandle, SizeQueriesCoverScreensGraphsAndShadowMaps) {
  const int graph = MakeEmptyGraph(30, 20, 0);
  int w = 0, h = 0;
  ASSERT_EQ(QueryGraphTextureSize(graph, &w, &h), 0);
  EXPECT_EQ(w, 30);
  EXPECT_EQ(h, 20);
  EXPECT_EQ(IsGraphMultiSampleTexture(graph), 0);
  EXPECT_EQ(IsGraphMultiSampleTexture(-1), 0);
  EXPECT_EQ(QueryGraphTextureSize(-1, &w, &h), -1);
  // The shadow map is made directly as a handle, and its width and height are set by hand. Both
  // size queries read them back, and a null height pointer is accepted.
  const int shadow = HandleNew(SHADOWMAP_HANDLE_TYPE, 0, -1);
  ASSERT_GE(shadow, 0);
  SHADOWMAP_HANDLE_DATA* m = GetShadowMapHandleData(shadow);
  ASSERT_NE(m, nullptr);
  m->width = 64;
  m->height = 32;
  ASSERT_EQ(QueryGraphSize(shadow, &w, &h), 0);
  EXPECT_EQ(w, 64);
  EXPECT_EQ(h, 32);
  ASSERT_EQ(QueryGraphTextureSize(shadow, &w, nullptr), 0);
  EXPECT_EQ(w, 64);
  HandleDelete(shadow);
}

// The settings' array is copied into a fresh allocation: the pointer differs while the three
// values match. That is why the settings can be cleared right after the call. The test owns the
// copy and frees it with TrackedFree.
TEST_F(GraphHandle, DividedHandleValuesAreCopiedIntoEachParameterBlock) {
  int values[3] = {0x01000010, 0x01000011, 0x01000012};
  GraphCreateSettings.dividedHandles = values;
  GraphCreateSettings.dividedHandleCount = 3;
  GRAPH_CREATE_PARAM p;
  Graphics_InitGraphCreateParam(&p);
  GraphCreateSettings.dividedHandles = nullptr;
  GraphCreateSettings.dividedHandleCount = 0;
  ASSERT_NE(p.dividedHandles, nullptr);
  EXPECT_NE(p.dividedHandles, values);
  EXPECT_EQ(p.dividedHandleCount, 3);
  EXPECT_TRUE(std::equal(values, values + 3, p.dividedHandles));
  TrackedFree(p.dividedHandles);
}

// Each call appends a dump line to the log. Any one line containing the 4x4 size and the file name
// counts for the loaded graph. A line containing "File:None" counts for the empty graph.
TEST_F(GraphHandle, DumpLineNamesTheFileTheGraphCameFrom) {
  WriteQuadrantPng("dumped.png", 4, 4);
  const int graph = LoadGraphFromFile("dumped.png", 0);
  ASSERT_GE(graph, 0);
  const int plain = MakeEmptyGraph(4, 4, 0);
  GraphHandleDumpLine(&GetGraphHandleData(graph)->head);
  GraphHandleDumpLine(&GetGraphHandleData(plain)->head);
  bool named = false, none = false;
  for (const std::string& line : LogLines()) {
    named = named || (line.find("Size:4x4") != std::string::npos && line.find("File:") != std::string::npos &&
                      line.find("dumped.png") != std::string::npos);
    none = none || line.find("File:None") != std::string::npos;
  }
  EXPECT_TRUE(named);
  EXPECT_TRUE(none);
}

// A device of square power-of-two textures: the 512 x 128 tile of a 300 x 100 graph becomes four 128 x 128
// squares side by side; the last lies wholly outside the image and gets no draw information.
TEST_F(GraphHandle, SquareTexturesOnlySplitAnOblongTileIntoSquares) {
  // Power-of-two sizes round 300 up to 512 and 100 up to 128. Square-only textures then split the
  // 512 x 128 tile into 512 / 128 = 4 squares. The third square uses 300 - 256 = 44 columns and
  // the fourth uses none.
  PretendDevice(4096, 1, 1);
  const int graph = MakeEmptyGraph(300, 100, 0);
  ASSERT_GE(graph, 0);
  GRAPH_HANDLE_DATA* g = GetGraphHandleData(graph);
  ASSERT_EQ(g->image->tileCount, 4);
  const int xs[4] = {0, 128, 256, 384}, used[4] = {128, 128, 44, 0};
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    const GRAPH_TEXTURE_TILE& t = g->image->tiles[i];
    EXPECT_EQ(t.x, xs[i]);
    EXPECT_EQ(t.y, 0);
    EXPECT_EQ(t.textureWidth, 128);
    EXPECT_EQ(t.textureHeight, 128);
    EXPECT_EQ(t.usedWidth, used[i]);
    EXPECT_EQ(t.usedHeight, 100);
  }
  // Only tiles that overlap the image get draw information, so the count is 3 and not 4.
  ASSERT_EQ(g->drawInfoCount, 3);
  EXPECT_EQ(g->drawInfo[2].destX, 256);
  EXPECT_EQ(g->drawInfo[2].width, 44);
  int w = 0, h = 0;
  // The query reports a single tile's texture of 128 x 128, not the graph's 300 x 100.
  ASSERT_EQ(QueryGraphTextureSize(graph, &w, &h), 0);
  EXPECT_EQ(w, 128);
  EXPECT_EQ(h, 128);
  DeleteGraphHandle(graph);
}

// Float draw information: the integer offsets truncate, the integer size covers every texel the float
// rectangle touches.
TEST_F(GraphHandle, FloatDrawInformationCoversEveryTouchedTexel) {
  // Non-power-of-two sizes are allowed here, so the 64 x 32 graph is one texture 64 wide. That
  // width is the divisor in the u check below.
  PretendDevice(4096, 0, 0);
  const int graph = MakeEmptyGraph(64, 32, 0);
  ASSERT_GE(graph, 0);
  GRAPH_HANDLE_DATA* g = GetGraphHandleData(graph);
  // The integer and float fields are set by hand as pairs, so the two set-up modes read different
  // values.
  g->imageX = 10, g->imageXF = 10.5f;
  g->imageY = 4, g->imageYF = 4.0f;
  g->width = 20, g->widthF = 20.25f;
  g->height = 8, g->heightF = 8.0f;
  // A second argument of 1 builds the draw information from the float fields.
  ASSERT_EQ(Graphics_SetupGraphDrawInfo(graph, 1, nullptr), 0);
  g = GetGraphHandleData(graph);
  ASSERT_EQ(g->drawInfoCount, 1);
  const GRAPH_TILE_DRAW_INFO& d = g->drawInfo[0];
  EXPECT_FLOAT_EQ(d.srcXF, 10.5f);
  EXPECT_EQ(d.srcX, 10);
  EXPECT_EQ(d.width, 21);  // 10.5 + 20.25 - 10 = 20.75: one more than the truncation
  EXPECT_EQ(d.height, 8);
  // The right vertex's u is the float right edge over the texture width: 30.75 / 64 = 0.48046875.
  EXPECT_FLOAT_EQ(d.vertex[1].u, (10.5f + 20.25f) / 64.0f);
  // With 0, the integer fields are used, and the width is the plain 20.
  ASSERT_EQ(Graphics_SetupGraphDrawInfo(graph, 0, nullptr), 0);
  EXPECT_EQ(GetGraphHandleData(graph)->drawInfo[0].width, 20);
  DeleteGraphHandle(graph);
}

}  // namespace
