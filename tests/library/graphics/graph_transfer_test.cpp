// Transfers into graphs, derived graphs, copies, fills and saving: the clipping of a transfer to a tile, the
// divided refill positions, derived rectangles at and past the edges, and the PNG round trip.
#include "graph_test_support.h"

#include "library/graphics/derived_graph.h"
#include "library/graphics/graph_draw.h"
#include "library/graphics/graph_handle.h"
#include "library/graphics/graph_load.h"
#include "library/graphics/graph_save.h"
#include "library/graphics/graph_transfer.h"
#include "library/graphics/draw_settings.h"
#include "library/graphics/shape_draw.h"
#include "library/graphics/graphics_api.h"
#include "library/image/base_image.h"
#include "library/image/pixel_format.h"

#include <sys/stat.h>

#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

namespace {

using GraphTransfer = GraphWorld;

TEST(GraphTransferClip, TransferRectangleAgainstOneTile) {
  // A tile at (16, 8) whose used part is 16 x 8; the source origin moves the source rectangle.
  const GRAPH_TEXTURE_TILE tile{nullptr, 16, 8, 16, 8, 16, 8};
  struct Case {
    int x, y, width, height, compressed, result;
    RECT texture, source;
  };
  const Case cases[] = {
      {0, 0, 40, 20, 0, 0, {0, 0, 16, 8}, {116, 208, 132, 216}},     // covers the tile and more
      {20, 10, 4, 3, 0, 0, {4, 2, 8, 5}, {100, 200, 104, 203}},      // inside it
      {10, 5, 10, 5, 0, 0, {0, 0, 4, 2}, {106, 203, 110, 205}},      // over its top-left corner
      {30, 14, 10, 10, 0, 0, {14, 6, 16, 8}, {100, 200, 102, 202}},  // over its bottom-right corner
      {10, 5, 10, 5, 1, 0, {0, 0, 4, 4}, {108, 204, 112, 208}},      // rounded up to blocks of 4
      {32, 8, 5, 5, 0, -1, {}, {}},                                  // right of it
      {0, 0, 16, 8, 0, -1, {}, {}},                                  // touches its corner only
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.x << "," << c.y << " " << c.width << "x" << c.height);
    RECT texture{}, source{};
    ASSERT_EQ(Graphics_ClipTransferRectToTile(&tile, POINT{100, 200}, c.width, c.height, c.x, c.y, &texture,
                                              &source, c.compressed),
              c.result);
    if (c.result < 0) continue;
    EXPECT_EQ(texture.left, c.texture.left);
    EXPECT_EQ(texture.top, c.texture.top);
    EXPECT_EQ(texture.right, c.texture.right);
    EXPECT_EQ(texture.bottom, c.texture.bottom);
    EXPECT_EQ(source.left, c.source.left);
    EXPECT_EQ(source.top, c.source.top);
    EXPECT_EQ(source.right, c.source.right);
    EXPECT_EQ(source.bottom, c.source.bottom);
  }
}

TEST_F(GraphTransfer, PngSaveThenLoadGivesTheSamePixels) {
  BASEIMAGE image = QuadrantImage(16, 12);
  const int graph = MakeGraphFromImageDataDefault(&image);
  ReleaseBaseImage(&image);
  ASSERT_GE(graph, 0);
  ASSERT_EQ(SaveGraphAsPng(0, 0, 16, 12, graph, "whole.png", -1), 0);
  ASSERT_EQ(SaveGraphAsPng(4, 3, 12, 9, graph, "part.png", 9), 0);
  const int whole = LoadGraphFromFile("whole.png", 1);
  const int part = LoadGraphFromFile("part.png", 1);
  ASSERT_GE(whole, 0);
  ASSERT_GE(part, 0);
  for (int y = 0; y < 12; ++y) {
    for (int x = 0; x < 16; ++x) ASSERT_EQ(GraphPixel(whole, x, y), GraphPixel(graph, x, y)) << x << "," << y;
  }
  int w = 0, h = 0;
  QueryGraphSize(part, &w, &h);
  EXPECT_EQ(w, 8);
  EXPECT_EQ(h, 6);
  EXPECT_EQ(GraphPixel(part, 0, 0), kRed);
  EXPECT_EQ(GraphPixel(part, 7, 5), kWhite);
}

TEST_F(GraphTransfer, SavesThatCannotBeMadeFail) {
  const int graph = MakeEmptyGraph(8, 8, 0);
  ASSERT_GE(graph, 0);
  EXPECT_EQ(SaveGraphAsPng(0, 0, 9, 8, graph, "wide.png", -1), -1);
  EXPECT_EQ(SaveGraphAsPng(0, 0, 8, 8, -1, "none.png", -1), -1);
  // A folder that does not exist: the saver fails and so does the save.
  for (int type : {GRAPH_SAVE_BMP, GRAPH_SAVE_JPEG, GRAPH_SAVE_PNG}) {
    SCOPED_TRACE(type);
    EXPECT_EQ(SaveGraphToFile(graph, 0, 0, 8, 8, "no/such/folder/x.img", type, 80, 1, -1), -1);
    EXPECT_EQ(SaveDrawTargetToFile(0, 0, 8, 8, "no/such/folder/x.img", type, 80, 1, -1), -1);
  }
  EXPECT_EQ(SaveGraphToFile(graph, 0, 0, 8, 8, "other.img", 7, 80, 1, -1), 0);
  struct stat st;
  EXPECT_NE(stat("other.img", &st), 0);
  EXPECT_EQ(SaveDrawTargetAsJpeg(0, 0, 160, 121, "tall.jpg", 80, 1), -1);
  EXPECT_EQ(SaveDrawTargetAsJpeg(0, 0, 160, 120, "screen.jpg", 80, 1), 0);
  EXPECT_EQ(stat("screen.jpg", &st), 0);
}

// A screen saved with the upside-down flag comes out bottom row first, and upright without it.
TEST_F(GraphTransfer, AScreenSaveIsFlippedOnlyWhenAsked) {
  BASEIMAGE image = QuadrantImage(16, 12);
  const int graph = MakeGraphFromImageDataDefault(&image);
  ReleaseBaseImage(&image);
  ASSERT_GE(graph, 0);
  ASSERT_EQ(DrawGraphAt(0, 0, graph, 0), 0);
  ASSERT_EQ(SaveDrawTargetToFile(0, 0, 16, 12, "upright.png", GRAPH_SAVE_PNG, 80, 1, -1), 0);
  SaveScreenFlippedVertically = 1;
  const int saved = SaveDrawTargetToFile(0, 0, 16, 12, "flipped.png", GRAPH_SAVE_PNG, 80, 1, -1);
  SaveScreenFlippedVertically = 0;
  ASSERT_EQ(saved, 0);
  const int upright = LoadGraphFromFile("upright.png", 1), flipped = LoadGraphFromFile("flipped.png", 1);
  ASSERT_GE(upright, 0);
  ASSERT_GE(flipped, 0);
  for (int y = 0; y < 12; ++y) {
    for (int x = 0; x < 16; ++x) {
      ASSERT_EQ(GraphPixel(upright, x, y), GraphPixel(graph, x, y)) << x << "," << y;
      ASSERT_EQ(GraphPixel(flipped, x, 11 - y), GraphPixel(graph, x, y)) << x << "," << y;
    }
  }
}

TEST_F(GraphTransfer, DerivedRectanglesAtAndPastTheEdges) {
  BASEIMAGE image = QuadrantImage(16, 12);
  const int source = MakeGraphFromImageDataDefault(&image);
  ReleaseBaseImage(&image);
  ASSERT_GE(source, 0);
  const int count = GetGraphHandleCount();
  struct Case {
    int x, y, width, height;
    int expectWidth, expectHeight;  // 0: refused
  };
  const Case cases[] = {{8, 0, 8, 6, 8, 6},   {12, 6, 10, 10, 4, 6}, {16, 0, 1, 1, 0, 0}, {0, 12, 1, 1, 0, 0},
                        {-1, 0, 4, 4, 0, 0},  {0, 0, 0, 4, 0, 0},    {0, 0, 4, -2, 0, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.x << "," << c.y << " " << c.width << "x" << c.height);
    const int derived = DeriveGraphFromRect(c.x, c.y, c.width, c.height, source);
    if (c.expectWidth == 0) {
      EXPECT_EQ(derived, -1);
      EXPECT_EQ(GetGraphHandleCount(), count);
      continue;
    }
    ASSERT_GE(derived, 0);
    int w = 0, h = 0;
    QueryGraphSize(derived, &w, &h);
    EXPECT_EQ(w, c.expectWidth);
    EXPECT_EQ(h, c.expectHeight);
    DeleteGraphHandle(derived);
  }
  // The derived graph keeps the image when its source goes.
  const int derived = DeriveGraphFromRect(8, 6, 8, 6, source);
  ASSERT_GE(derived, 0);
  DeleteGraphHandle(source);
  ASSERT_TRUE(IsValidGraphHandle(derived));
  EXPECT_EQ(GraphPixel(derived, 0, 0), kWhite);
  EXPECT_EQ(DrawGraphAt(0, 0, derived, 0), 0);
  EXPECT_EQ(ScreenPixel(7, 5), kWhite);
}

TEST_F(GraphTransfer, DividedRefillPositions) {
  BASEIMAGE image = QuadrantImage(8, 8);
  struct Case {
    int mirror;
    int x[4];
    uint32_t colour[4];
  };
  const Case cases[] = {{0, {0, 4, 0, 4}, {kRed, kGreen, kBlue, kWhite}},
                        {1, {4, 0, 4, 0}, {kGreen, kRed, kWhite, kBlue}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mirror);
    int graphs[4];
    for (int& g : graphs) g = MakeEmptyGraph(4, 4, 0);
    ASSERT_EQ(Graphics_TransferImageToDivGraphs(&image, nullptr, 4, 2, 2, 4, 4.0f, 4, 4.0f, graphs, c.mirror, 0,
                                                nullptr),
              0);
    for (int i = 0; i < 4; ++i) {
      GRAPH_HANDLE_DATA* g = GetGraphHandleData(graphs[i]);
      EXPECT_EQ(g->sourceX, c.x[i]) << i;
      EXPECT_EQ(g->sourceY, i < 2 ? 0 : 4) << i;
      EXPECT_EQ(GraphPixel(graphs[i], 2, 2), c.colour[i]) << i;
    }
    EXPECT_EQ(Graphics_TransferImageToDivGraphs(&image, nullptr, 5, 2, 2, 4, 4.0f, 4, 4.0f, graphs, 0, 0, nullptr),
              -1);
    for (int g : graphs) DeleteGraphHandle(g);
  }
  ReleaseBaseImage(&image);
}

// The screen's draw area (160 x 120 here, narrowed further) belongs to the draw target, not to the graph.
TEST_F(GraphTransfer, FillReachesEveryPixelOfAGraphLargerThanTheScreen) {
  const int graph = MakeEmptyGraph(300, 200, 0);
  ASSERT_GE(graph, 0);
  SetDrawClipRect(10, 10, 20, 20);
  ASSERT_EQ(FillGraphWithColor(graph, 0, 255, 0, 255), 0);
  for (const POINT p : {POINT{0, 0}, POINT{299, 0}, POINT{0, 199}, POINT{299, 199}, POINT{200, 150}}) {
    EXPECT_EQ(GraphPixel(graph, p.x, p.y), kGreen) << p.x << "," << p.y;
  }
  // The rectangle fill of the whole graph takes the same path.
  ASSERT_EQ(FillGraphRectWithColor(graph, 0, 0, 300, 200, 255, 0, 0, 255), 0);
  EXPECT_EQ(GraphPixel(graph, 299, 199), kRed);
  ASSERT_EQ(FillGraphRectWithColor(graph, 250, 150, 50, 50, 0, 0, 255, 255), 0);
  EXPECT_EQ(GraphPixel(graph, 299, 199), kBlue);
  EXPECT_EQ(GraphPixel(graph, 249, 199), kRed);
  DeleteGraphHandle(graph);
}

TEST_F(GraphTransfer, EmptyTransferCopyAndFill) {
  BASEIMAGE image = QuadrantImage(8, 8);
  const int graph = MakeEmptyGraph(8, 8, 0);
  ASSERT_EQ(FillGraphWithColor(graph, 0, 0, 300, 0), 0);
  EXPECT_EQ(GraphPixel(graph, 3, 3), kBlue);
  const RECT empty{2, 2, 2, 6};
  EXPECT_EQ(Graphics_TransferBaseImageToGraph(&empty, 0, 0, graph, &image, nullptr, 0, 0, 0, nullptr), 0);
  EXPECT_EQ(GraphPixel(graph, 0, 0), kBlue);
  EXPECT_EQ(TransferImageIntoGraph(nullptr, nullptr, nullptr, 0, &image, nullptr, 0, 0, graph), 0);
  EXPECT_EQ(GraphPixel(graph, 7, 7), kWhite);
  ReleaseBaseImage(&image);
  // From the screen: only into a graph of the rectangle's size.
  DrawGraphAt(40, 30, graph, 0);
  const int copy = MakeEmptyGraph(8, 8, 0);
  EXPECT_EQ(CopyDrawTargetToGraph(40, 30, 49, 38, copy), -1);
  EXPECT_EQ(CopyDrawTargetToGraph(40, 30, 48, 38, copy), 0);
  EXPECT_EQ(GraphPixel(copy, 0, 0), kRed);
  EXPECT_EQ(GraphPixel(copy, 7, 7), kWhite);
}

}  // namespace

namespace {

// A device back end that answers only the read-back lock: each face and mip level reads as one colour, so the
// saved file shows which level and face each block came from.
struct LevelLockDevice {
  static inline std::vector<uint32_t> pixels;
  static inline int locks = 0, unlocks = 0;
  static uint32_t Colour(int face, int level) { return 0xFF000007u | uint32_t(face * 40) << 16 | uint32_t(level * 60) << 8; }
  static int Lock(const RECT* r, BASEIMAGE* image, GRAPH_HANDLE_DATA*, int, int surface, int mip, int, int) {
    const int w = r->right - r->left, h = r->bottom - r->top;
    pixels.assign(static_cast<size_t>(w) * h, Colour(surface, mip));
    *image = BASEIMAGE{};
    SetPixelFormatARGB8(&image->format);
    image->width = w;
    image->height = h;
    image->pitch = w * 4;
    image->pixels = pixels.data();
    ++locks;
    return 0;
  }
  static int Unlock() {
    ++unlocks;
    return 0;
  }
};

TEST_F(GraphTransfer, DdsSaveOfADeviceGraphWritesEveryMipLevelOfEveryCubeFace) {
  GRAPHICS_API_BACK_END device{};
  device.name = "level lock";
  device.LockDrawTarget = LevelLockDevice::Lock;
  device.UnlockDrawTarget = LevelLockDevice::Unlock;
  const GRAPHICS_API_BACK_END* kept = GraphicsApiBackEnds[GRAPHICS_API_D3D11];
  const int keptKind = GraphicsApiKind;
  GraphicsApiBackEnds[GRAPHICS_API_D3D11] = &device;
  GraphicsApiKind = GRAPHICS_API_D3D11;
  GraphicsModule.hardwareRenderingActive = 1;
  const GRAPHICS_DEVICE_INFO keptCaps = GraphicsDeviceCaps;
  GraphicsDeviceCaps.maxTextureSize = GraphicsDeviceCaps.maxTextureWidth = GraphicsDeviceCaps.maxTextureHeight = 4096;
  GRAPH_CREATE_PARAM param;
  Graphics_InitGraphCreateParam(&param);
  param.cubeMap = 1;
  param.mipCount = -1;  // the full chain: 8, 4, 2, 1
  param.alphaChannel = 1;
  const int graph = MakeEmptyGraphWithParam(&param, 8, 8, 0, 0, 0, 0, nullptr);
  ASSERT_GE(graph, 0);
  EXPECT_EQ(GetGraphHandleData(graph)->image->mipCount, 4);
  const int result = SaveGraphToWideFile(graph, 0, 0, 8, 8, u"cube.dds", GRAPH_SAVE_DDS, 0, 0, 0);
  DeleteGraphHandle(graph);
  GraphicsDeviceCaps = keptCaps;
  GraphicsModule.hardwareRenderingActive = 0;
  GraphicsApiKind = keptKind;
  GraphicsApiBackEnds[GRAPHICS_API_D3D11] = kept;
  ASSERT_EQ(result, 0);
  EXPECT_EQ(LevelLockDevice::locks, 24);
  EXPECT_EQ(LevelLockDevice::unlocks, 24);
  std::ifstream in("cube.dds", std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  auto word = [&](size_t at) {
    uint32_t v = 0;
    for (int i = 3; i >= 0; --i) v = v << 8 | static_cast<uint8_t>(bytes[at + i]);
    return v;
  };
  ASSERT_GE(bytes.size(), 128u);
  EXPECT_EQ(bytes.substr(0, 4), "DDS ");
  EXPECT_EQ(word(28), 4u);                // mip levels
  EXPECT_EQ(word(112) & 0xFE00u, 0xFE00u);  // a cube with all six faces
  // Faces one after the other, each from the top level down: the runs of level colours in the pixel data (any
  // row padding the writer adds is not a level colour) come in exactly that order, each at least a level long.
  std::vector<std::pair<uint32_t, size_t>> runs;
  for (size_t at = 128; at + 4 <= bytes.size(); at += 4) {
    const uint32_t w = word(at);
    if ((w >> 24) != 0xFF) continue;
    if (runs.empty() || runs.back().first != w) runs.push_back({w, 0});
    ++runs.back().second;
  }
  ASSERT_EQ(runs.size(), 24u);
  for (int face = 0; face < 6; ++face) {
    for (int level = 0, side = 8; level < 4; ++level, side /= 2) {
      SCOPED_TRACE(face * 10 + level);
      const auto& run = runs[static_cast<size_t>(face) * 4 + level];
      EXPECT_EQ(run.first, LevelLockDevice::Colour(face, level));
      EXPECT_GE(run.second, static_cast<size_t>(side) * side);
    }
  }
}

}  // namespace
