// Graph loading: failures leave no handle behind, the alpha file beside a picture, refills, divided loads and
// their cell positions (also mirrored), and names that grow past the conversion buffer.
#include "graph_test_support.h"

#include "library/core/char_code.h"
#include "library/graphics/graph_draw.h"
#include "library/core/system_base.h"
#include "library/graphics/graph_handle.h"
#include "library/graphics/graph_load.h"
#include "library/image/base_image.h"
#include "library/image/base_image_pixel.h"

#include "library/image/gif_file_reader.h"

#include <sys/stat.h>

#include <fstream>
#include <iterator>
#include <vector>

namespace {

using GraphLoad = GraphWorld;

TEST_F(GraphLoad, FailedLoadsLeaveTheHandleCountUnchanged) {
  std::ofstream("notes.png") << "not a picture";
  const int before = GetGraphHandleCount();
  EXPECT_EQ(LoadGraphFromFile("missing.png", 1), -1);
  EXPECT_EQ(LoadGraphFromFile("notes.png", 1), -1);
  const char junk[] = "junk bytes";
  EXPECT_EQ(MakeGraphFromMemoryImage(junk, sizeof junk, nullptr, 0, 1, 0), -1);
  int cells[4] = {7, 7, 7, 7};
  EXPECT_EQ(MakeDivGraphsFromMemoryImage(junk, sizeof junk, 4, 2, 2, 4, 4, cells, 1, 0, nullptr, 0), -1);
  EXPECT_EQ(GetGraphHandleCount(), before);
  bool missingLogged = false;
  for (const std::string& line : LogLines()) missingLogged |= line.find("missing.png がありません") != std::string::npos;
  EXPECT_TRUE(missingLogged);
}

TEST_F(GraphLoad, FileMemoryAndBaseImageGiveTheSamePixels) {
  const std::string bytes = WriteQuadrantPng("pic.png", 8, 6);
  BASEIMAGE image = QuadrantImage(8, 6);
  const int graphs[] = {LoadGraphFromFile("pic.png", 1),
                        MakeGraphFromMemoryImage(bytes.data(), static_cast<int32_t>(bytes.size()), nullptr, 0, 1, 0),
                        MakeGraphFromImageDataDefault(&image)};
  ReleaseBaseImage(&image);
  for (int graph : graphs) {
    ASSERT_GE(graph, 0);
    int w = 0, h = 0;
    QueryGraphSize(graph, &w, &h);
    EXPECT_EQ(w, 8);
    EXPECT_EQ(h, 6);
    EXPECT_EQ(GraphPixel(graph, 0, 0), kRed);
    EXPECT_EQ(GraphPixel(graph, 7, 0), kGreen);
    EXPECT_EQ(GraphPixel(graph, 0, 5), kBlue);
    EXPECT_EQ(GraphPixel(graph, 7, 5), kWhite);
  }
}

TEST_F(GraphLoad, MirroredLoadSwapsLeftAndRight) {
  WriteQuadrantPng("pic.png", 8, 6);
  const int graph = LoadGraphFromFileWithFlags("pic.png", 1, 1, 0);
  ASSERT_GE(graph, 0);
  EXPECT_EQ(GraphPixel(graph, 0, 0), kGreen);
  EXPECT_EQ(GraphPixel(graph, 7, 0), kRed);
}

TEST_F(GraphLoad, RefillNeedsTheGraphsSize) {
  WriteQuadrantPng("pic.png", 8, 6);
  WriteQuadrantPng("big.png", 10, 6);
  const int graph = MakeEmptyGraph(8, 6, 0);
  ASSERT_GE(graph, 0);
  EXPECT_EQ(RefillGraphFromFile("big.png", graph, 0), -1);
  EXPECT_EQ(RefillGraphFromFile("pic.png", graph, 0), 0);
  EXPECT_EQ(GraphPixel(graph, 7, 5), kWhite);
  EXPECT_EQ(RefillGraphFromFile("pic.png", -1, 0), -1);
}

TEST_F(GraphLoad, DividedLoadPositionsAndMirroring) {
  const std::string bytes = WriteQuadrantPng("grid.png", 8, 8);
  struct Case {
    int mirror;
    uint32_t colours[4];
    int sourceX[4];
  };
  const Case cases[] = {{0, {kRed, kGreen, kBlue, kWhite}, {0, 4, 0, 4}},
                        {1, {kRed, kGreen, kBlue, kWhite}, {4, 0, 4, 0}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mirror);
    const int before = GetGraphHandleCount();
    int cells[4];
    ASSERT_EQ(MakeDivGraphsFromMemoryImage(bytes.data(), static_cast<int32_t>(bytes.size()), 4, 2, 2, 4, 4, cells,
                                           1, c.mirror, nullptr, 0),
              0);
    // The whole-image graph made on the way is gone again.
    EXPECT_EQ(GetGraphHandleCount(), before + 4);
    for (int i = 0; i < 4; ++i) {
      GRAPH_HANDLE_DATA* g = GetGraphHandleData(cells[i]);
      ASSERT_NE(g, nullptr);
      EXPECT_EQ(g->width, 4);
      EXPECT_EQ(GraphPixel(cells[i], 0, 0), c.colours[i]) << i;
      EXPECT_EQ(GraphPixel(cells[i], 3, 3), c.colours[i]) << i;
      // Mirrored, the image is mirrored before cutting and the first graph takes the rightmost cell.
      EXPECT_EQ(g->sourceX, c.sourceX[i]) << i;
      EXPECT_EQ(g->sourceY, i < 2 ? 0 : 4) << i;
      EXPECT_EQ(g->restoreData, GetGraphHandleData(cells[0])->restoreData);
    }
    for (int cell : cells) DeleteGraphHandle(cell);
  }
}

TEST_F(GraphLoad, DividedLoadLargerThanTheImageFailsWhole) {
  const std::string bytes = WriteQuadrantPng("grid.png", 8, 8);
  const int before = GetGraphHandleCount();
  int cells[6] = {0, 0, 0, 0, 0, 0};
  EXPECT_EQ(MakeDivGraphsFromMemoryImage(bytes.data(), static_cast<int32_t>(bytes.size()), 6, 3, 2, 4, 4, cells, 1,
                                         0, nullptr, 0),
            -1);
  for (int cell : cells) EXPECT_EQ(cell, -1);
  EXPECT_EQ(GetGraphHandleCount(), before);
  bool logged = false;
  for (const std::string& line : LogLines()) logged |= line.find("グラフィックの分割に失敗しました。") != std::string::npos;
  EXPECT_TRUE(logged);
}

TEST_F(GraphLoad, AlphaFileBesideThePictureGivesAlpha) {
  WriteQuadrantPng("pic.png", 8, 6);
  WriteQuadrantPng("pic_a.png", 8, 6);
  const int kept = GraphCreateSettings.noAlphaFile;
  GraphCreateSettings.noAlphaFile = 0;
  const int graph = LoadGraphFromFile("pic.png", 1);
  GraphCreateSettings.noAlphaFile = kept;
  ASSERT_GE(graph, 0);
  GRAPH_HANDLE_DATA* g = GetGraphHandleData(graph);
  ASSERT_NE(g, nullptr);
  EXPECT_NE(g->image->format.alphaChannel, 0);
}

TEST_F(GraphLoad, BlendDrawGraphIsABlendImageAndTheSettingComesBack) {
  WriteQuadrantPng("mask.png", 8, 6);
  const int graph = LoadGraphForBlendDraw("mask.png");
  ASSERT_GE(graph, 0);
  EXPECT_EQ(GetGraphHandleData(graph)->image->format.blendImage, 1);
  EXPECT_EQ(GraphCreateSettings.blendImage, 0);
  EXPECT_EQ(LoadGraphForBlendDraw("missing.png"), -1);
  EXPECT_EQ(GraphCreateSettings.blendImage, 0);
}

// A name of 300 narrow bytes takes 602 bytes once wide: more than the 512-byte buffer of the conversion.
TEST_F(GraphLoad, LongNameThatOutgrowsTheConversionBuffer) {
  std::string path;
  for (int i = 0; i < 5; ++i) {
    path += std::string(50, static_cast<char>('a' + i)) + "/";
    ASSERT_EQ(mkdir(path.c_str(), 0700), 0);
  }
  path += std::string(40, 'z') + ".png";
  ASSERT_GT(path.size(), 256u);
  WriteQuadrantPng(path, 8, 6);
  const int graph = LoadGraphFromFile(path.c_str(), 1);
  ASSERT_GE(graph, 0);
  EXPECT_EQ(GraphPixel(graph, 7, 5), kWhite);
}

// A GIF that other programs write, whose first image (16 x 16, a full table of 256 colours and no transparent
// one) lies at (10, 7) on a 40 x 30 screen, loads as a graph of the image's size through the platform loader and
// draws on the screen in the colours of the file's table at the indices that giflib reads.
TEST_F(GraphLoad, GifFirstImageShowsAtItsOwnSize) {
  const std::string path = std::string(ZARV_FIXTURES_DIR) + "/gif/256-colours-image-at-offset.gif";
  std::ifstream in(path, std::ios::binary);
  const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ASSERT_GT(bytes.size(), size_t(13 + 768));
  codec_files::GifFile f;
  ASSERT_TRUE(codec_files::ReadGifFirstImage(bytes, &f));
  ASSERT_EQ(f.left, 10);
  ASSERT_EQ(f.top, 7);
  ASSERT_TRUE(f.localPalette.empty());
  const uint8_t* table = bytes.data() + 13;  // the global table follows the header and the screen descriptor
  const int graph = LoadGraphFromFile(path.c_str(), 1);
  ASSERT_GE(graph, 0);
  int w = 0, h = 0;
  QueryGraphSize(graph, &w, &h);
  ASSERT_EQ(w, 16);
  ASSERT_EQ(h, 16);
  ASSERT_EQ(DrawGraphAt(0, 0, graph, 1), 0);
  int wrong = 0;
  for (int y = 0; y < 16; ++y) {
    for (int x = 0; x < 16; ++x) {
      const uint8_t* rgb = table + size_t(f.indices[size_t(y) * 16 + size_t(x)]) * 3;
      const uint32_t want = uint32_t(rgb[0]) << 16 | uint32_t(rgb[1]) << 8 | rgb[2];
      const uint32_t got = ScreenPixel(x, y);
      if (got != want && wrong++ < 3) ADD_FAILURE() << x << "," << y << ": " << std::hex << got << ", not " << want;
    }
  }
  EXPECT_EQ(wrong, 0);
  EXPECT_EQ(ScreenPixel(16, 0), 0u);
  EXPECT_EQ(ScreenPixel(0, 16), 0u);
}

}  // namespace

namespace {

// The load option that turns the transparent colour into alpha: alpha 0 exactly at the key, and the key pixel
// takes an opaque neighbour's colour (below before right, left and above).
TEST_F(GraphLoad, TransparentColourBecomesAlphaZeroExactlyAtTheKey) {
  constexpr int kW = 4, kH = 3;
  BASEIMAGE image{};
  ASSERT_EQ(AllocXRGB8BaseImage(kW, kH, &image), 0);
  for (int y = 0; y < kH; ++y) {
    for (int x = 0; x < kW; ++x) SetBaseImagePixel(&image, x, y, 10 + x * 40, 20 + y * 60, 30, 255);
  }
  SetBaseImagePixel(&image, 1, 1, 255, 0, 255, 255);  // key, with an opaque pixel below
  SetBaseImagePixel(&image, 3, 0, 255, 0, 255, 255);  // key in the top-right corner
  SetBaseImagePixel(&image, 0, 2, 255, 0, 254, 255);  // one step off the key: stays opaque
  SetTransparentColorRGB(255, 0, 255);
  GraphLoadSettings.convertTransparentColorToAlpha = 1;
  const int graph = MakeGraphFromImageDataDefault(&image);
  GraphLoadSettings.convertTransparentColorToAlpha = 0;
  SetTransparentColorRGB(0, 0, 0);
  ASSERT_GE(graph, 0);
  const GRAPH_HANDLE_DATA* g = GetGraphHandleData(graph);
  ASSERT_NE(g->softImage.body, nullptr);
  ASSERT_NE(g->softImage.body->hasAlpha, 0);
  auto raw = [&](int x, int y) {
    return reinterpret_cast<const uint32_t*>(g->softImage.pixels + static_cast<ptrdiff_t>(y) *
                                                                       g->softImage.body->pitch)[x];
  };
  for (int y = 0; y < kH; ++y) {
    for (int x = 0; x < kW; ++x) {
      const bool key = (x == 1 && y == 1) || (x == 3 && y == 0);
      EXPECT_EQ(raw(x, y) >> 24, key ? 0u : 255u) << x << "," << y;
    }
  }
  auto colour = [](int x, int y) { return static_cast<uint32_t>((10 + x * 40) << 16 | (20 + y * 60) << 8 | 30); };
  EXPECT_EQ(raw(1, 1) & 0xFFFFFF, colour(1, 2));
  EXPECT_EQ(raw(3, 0) & 0xFFFFFF, colour(3, 1));
  EXPECT_EQ(raw(0, 2) & 0xFFFFFF, 0xFF00FEu);
  ReleaseBaseImage(&image);
}

}  // namespace

namespace {

// With the asynchronous switch on, loads come back at once and the first use of a handle completes its job.
TEST_F(GraphLoad, QueuedLoadsCompleteAtTheFirstUse) {
  WriteQuadrantPng("queued.png", 8, 6);
  SetASyncLoadSwitch(1);
  const int single = LoadGraphFromFile("queued.png", 0);
  int cells[4] = {-1, -1, -1, -1};
  const int divided = LoadDivGraphFromWideFile(u"queued.png", 4, 2, 2, 4, 3, cells, 1, 0);
  const int missing = LoadGraphFromFile("missing.png", 0);
  SetASyncLoadSwitch(0);
  ASSERT_GE(single, 0);
  ASSERT_EQ(divided, 0);
  EXPECT_EQ(GraphPixel(single, 0, 0), kRed);
  EXPECT_EQ(GraphPixel(single, 7, 5), kWhite);
  const uint32_t expected[4] = {kRed, kGreen, kBlue, kWhite};
  for (int i = 0; i < 4; ++i) {
    ASSERT_EQ(IsValidGraphHandle(cells[i]), 1) << i;
    int w = 0, h = 0;
    QueryGraphSize(cells[i], &w, &h);
    EXPECT_EQ(w, 4);
    EXPECT_EQ(h, 3);
    EXPECT_EQ(GraphPixel(cells[i], 1, 1), expected[i]) << i;
  }
  // A file that is not there: the queued job fails and takes its handle with it.
  EXPECT_EQ(IsValidGraphHandle(missing), 0);
}

}  // namespace
