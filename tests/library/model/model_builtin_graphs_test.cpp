// The built-in graphs of the model renderers, made on a software screen (they need no device) and read back:
// their pixels follow the rules they are made by, and each is made again once a device loss deleted it.
#include "graph_test_support.h"
#include "library/graphics/graph_handle.h"
#include "library/graphics/graph_restore.h"
#include "library/image/base_image.h"
#include "library/image/image_load.h"
#include "library/model/model_builtin_graphs.h"
#include "library/model/model_system.h"

#include <gtest/gtest.h>

namespace {

class ModelBuiltInGraphs : public GraphWorld {};

TEST_F(ModelBuiltInGraphs, GradationColumnsAreTheirOwnGreyLevel) {
  const int graph = MDL_GetBuiltInToonGraph(-2);
  ASSERT_GE(graph, 0);
  EXPECT_EQ(ModelSystem.gradationGraph, graph);
  EXPECT_EQ(GetGraphHandleData(graph)->width, 256);
  EXPECT_EQ(GetGraphHandleData(graph)->height, 8);
  for (int y : {0, 7}) {
    for (int x = 0; x < 256; ++x) {
      const uint32_t v = static_cast<uint32_t>(x);
      ASSERT_EQ(GraphPixel(graph, x, y), v << 16 | v << 8 | v) << x << "," << y;
    }
  }
  EXPECT_EQ(MDL_GetBuiltInToonGraph(-2), graph);  // kept, not made again
}

TEST_F(ModelBuiltInGraphs, DefaultToonTextureHasFourBandsOf64Pixels) {
  const int graph = MDL_GetBuiltInToonGraph(-1);
  ASSERT_GE(graph, 0);
  EXPECT_EQ(GetGraphHandleData(graph)->width, 256);
  EXPECT_EQ(GetGraphHandleData(graph)->height, 8);
  const uint32_t bands[4] = {0x000000, 0x555555, 0xAAAAAA, 0xFFFFFF};
  for (int y = 0; y < 8; ++y) {
    for (int x = 0; x < 256; ++x) ASSERT_EQ(GraphPixel(graph, x, y), bands[x / 64]) << x << "," << y;
  }
}

TEST_F(ModelBuiltInGraphs, OtherToonIndicesGiveMinusOneAndMakeNothing) {
  const int before = HandleTypeTables[HANDLE_TYPE_GRAPH].liveCount;
  for (int index : {-3, 0, 1, 100}) EXPECT_EQ(MDL_GetBuiltInToonGraph(index), -1);
  EXPECT_EQ(HandleTypeTables[HANDLE_TYPE_GRAPH].liveCount, before);
}

TEST_F(ModelBuiltInGraphs, NoTextureGraphsAreWhiteAndBlackWithMagentaAsTransparentColour) {
  EXPECT_EQ(MDL_CreateNoTextureGraphs(), 0);
  const int white = ModelSystem.whiteGraph, black = ModelSystem.blackGraph;
  ASSERT_GE(white, 0);
  ASSERT_GE(black, 0);
  for (int graph : {white, black}) {
    const GRAPH_HANDLE_DATA* g = GetGraphHandleData(graph);
    EXPECT_EQ(g->width, 8);
    EXPECT_EQ(g->height, 8);
    EXPECT_EQ(g->image->transparentColor, 0xFF00FFu);
    EXPECT_EQ(g->deleteOnLost, 1);
  }
  for (int y = 0; y < 8; ++y) {
    for (int x = 0; x < 8; ++x) {
      EXPECT_EQ(GraphPixel(white, x, y), 0xFFFFFFu);
      EXPECT_EQ(GraphPixel(black, x, y), 0u);
    }
  }
}

TEST_F(ModelBuiltInGraphs, EachIsMadeAgainAfterADeviceLoss) {
  const int gradation = MDL_GetBuiltInToonGraph(-2);
  const int toon = MDL_GetBuiltInToonGraph(-1);
  MDL_CreateNoTextureGraphs();
  ASSERT_GE(gradation, 0);
  ASSERT_GE(toon, 0);
  EXPECT_EQ(DeleteUnrestorableGraphs(), 0);
  // The handle manager set the module's handles back to -1 as it deleted the graphs.
  EXPECT_EQ(ModelSystem.gradationGraph, -1);
  EXPECT_EQ(ModelSystem.defaultToonGraph, -1);
  EXPECT_EQ(ModelSystem.whiteGraph, -1);
  EXPECT_EQ(ModelSystem.blackGraph, -1);
  const int again = MDL_GetBuiltInToonGraph(-2);
  ASSERT_GE(again, 0);
  EXPECT_NE(again, gradation);
  EXPECT_EQ(GraphPixel(again, 200, 3), 0xC8C8C8u);
  const int toonAgain = MDL_GetBuiltInToonGraph(-1);
  ASSERT_GE(toonAgain, 0);
  EXPECT_EQ(GraphPixel(toonAgain, 100, 0), 0x555555u);
  EXPECT_EQ(MDL_CreateNoTextureGraphs(), 0);
  EXPECT_EQ(GraphPixel(ModelSystem.whiteGraph, 0, 0), 0xFFFFFFu);
}

// The embedded images as files: run-length coded true colour (type 10), runs within a row, the version 2 footer.
TEST(ModelBuiltInImages, AreRunLengthTgaFilesWithTheVersion2Footer) {
  struct Case {
    const std::vector<uint8_t>* image;
    int width, height, bits, descriptor;
    size_t packets;  // one run per row, or per band
  };
  const Case cases[] = {
      {&MDL_WhiteTextureImage(), 8, 8, 32, 0x28, 8},
      {&MDL_BlackTextureImage(), 8, 8, 24, 0x20, 8},
      {&MDL_DefaultToonImage(), 256, 8, 24, 0x20, 32},
  };
  for (const Case& c : cases) {
    const std::vector<uint8_t>& f = *c.image;
    ASSERT_GT(f.size(), 18u + 26u);
    EXPECT_EQ(f[2], 10);
    EXPECT_EQ(f[12] | f[13] << 8, c.width);
    EXPECT_EQ(f[14] | f[15] << 8, c.height);
    EXPECT_EQ(f[16], c.bits);
    EXPECT_EQ(f[17], c.descriptor);
    EXPECT_EQ(f.size(), 18 + c.packets * (1 + c.bits / 8) + 26);
    const std::string footer(f.end() - 18, f.end() - 1);
    EXPECT_EQ(footer, "TRUEVISION-XFILE.");
    EXPECT_EQ(f.back(), 0);
  }
}

}  // namespace
