// The restore after device loss: the callback and its run with asynchronous loading off, the reload of every
// graph from its file, memory image or base image (one read for graphs of one source), and the graphs that are
// deleted instead.
#include "graph_test_support.h"

#include "library/core/handle.h"
#include "library/core/system_base.h"
#include "library/graphics/graph_handle.h"
#include "library/graphics/graph_load.h"
#include "library/graphics/graph_restore.h"
#include "library/graphics/graph_transfer.h"
#include "library/graphics/graphics_api.h"
#include "library/graphics/graphics_restore.h"
#include "library/image/base_image.h"
#include "library/image/image_load.h"

namespace {

int LoaderCalls = 0;
// Counts every image read and leaves the reading to the built-in loaders.
int CountingLoader(STREAM_DATA*, BASEIMAGE*) {
  ++LoaderCalls;
  return -1;
}

int AsyncSwitchSeen = -1;
void RecordingCallback() { AsyncSwitchSeen = GetASyncLoadSwitch(); }

class GraphRestore : public GraphWorld {
 protected:
  void TearDown() override {
    ClearUserImageLoaders();
    SetGraphicsRestoreCallback(nullptr);
    GraphWorld::TearDown();
  }
  // What a lost device leaves: every pixel of the graph blackened.
  static void Lose(int graph) { FillGraphWithColor(graph, 0, 0, 0, 0); }
};

TEST_F(GraphRestore, EveryGraphIsReloadedFromItsSource) {
  const std::string bytes = WriteQuadrantPng("pic.png", 8, 8);
  BASEIMAGE image = QuadrantImage(8, 8);
  const int fromFile = LoadGraphFromFile("pic.png", 1);
  const int fromMemory = MakeGraphFromMemoryImage(bytes.data(), static_cast<int32_t>(bytes.size()), nullptr, 0, 1, 0);
  const int fromImage = MakeGraphFromImageDataDefault(&image);
  ReleaseBaseImage(&image);  // the record keeps its own copy
  int cells[4];
  ASSERT_EQ(MakeDivGraphsFromMemoryImage(bytes.data(), static_cast<int32_t>(bytes.size()), 4, 2, 2, 4, 4, cells, 1,
                                         0, nullptr, 0),
            0);
  const int plain = MakeEmptyGraph(8, 8, 0);
  FillGraphWithColor(plain, 0, 0, 255, 255);
  for (int g : {fromFile, fromMemory, fromImage, cells[0], cells[1], cells[2], cells[3]}) {
    ASSERT_GE(g, 0);
    Lose(g);
  }
  EXPECT_EQ(Graphics_ReloadAllGraphs(), 0);
  for (int g : {fromFile, fromMemory, fromImage}) {
    EXPECT_EQ(GraphPixel(g, 0, 0), kRed) << g;
    EXPECT_EQ(GraphPixel(g, 7, 7), kWhite) << g;
  }
  const uint32_t cellColours[4] = {kRed, kGreen, kBlue, kWhite};
  for (int i = 0; i < 4; ++i) EXPECT_EQ(GraphPixel(cells[i], 1, 1), cellColours[i]) << i;
  // A graph made empty has nothing to be reloaded from and keeps what it holds.
  EXPECT_EQ(GraphPixel(plain, 0, 0), kBlue);
}

TEST_F(GraphRestore, GraphsOfOneFileAreReloadedWithOneRead) {
  WriteQuadrantPng("pic.png", 8, 8);
  WriteQuadrantPng("other.png", 8, 8);
  const int a = LoadGraphFromFile("pic.png", 1);
  const int b = LoadGraphFromFile("pic.png", 1);
  const int c = LoadGraphFromFile("other.png", 1);
  ASSERT_GE(a, 0);
  ASSERT_GE(b, 0);
  ASSERT_GE(c, 0);
  ASSERT_EQ(AddUserImageLoader(CountingLoader), 0);
  LoaderCalls = 0;
  Graphics_ReloadAllGraphs();
  // pic.png once (its alpha file is looked for and not found) and other.png once.
  EXPECT_EQ(LoaderCalls, 2);
  bool logged = false;
  for (const std::string& line : LogLines()) logged |= line == "グラフィックの復帰が完了しました";
  EXPECT_TRUE(logged);
}

TEST_F(GraphRestore, DeleteOnLostGraphsGoAndTellTheirNotifier) {
  BASEIMAGE image = QuadrantImage(4, 4);
  const int kept = MakeGraphFromImageDataDefault(&image);
  const int lost = MakeGraphFromImageDataDefault(&image);
  ReleaseBaseImage(&image);
  int lostFlag = 0;
  ASSERT_NE(GetGraphHandleData(lost), nullptr);
  GetGraphHandleData(lost)->lostNotifier = &lostFlag;
  ASSERT_EQ(SetGraphDeleteOnLost(lost, 1), 0);
  EXPECT_EQ(DeleteUnrestorableGraphs(), 0);
  EXPECT_FALSE(IsValidGraphHandle(lost));
  EXPECT_EQ(lostFlag, 1);
  EXPECT_TRUE(IsValidGraphHandle(kept));
}

TEST_F(GraphRestore, CallbackRunsWithAsynchronousLoadingOff) {
  EXPECT_EQ(IsGraphRestoreCallbackSet(), 1);  // the library start installed the built-in reloader
  SetGraphicsRestoreCallback(RecordingCallback);
  SetASyncLoadSwitch(1);
  AsyncSwitchSeen = -1;
  EXPECT_EQ(Graphics_RunRestoreCallback(), 0);
  EXPECT_EQ(AsyncSwitchSeen, 0);
  EXPECT_EQ(GetASyncLoadSwitch(), 1);
  SetASyncLoadSwitch(0);
}

TEST_F(GraphRestore, SoftwareRecreationInWindowModeLeavesGraphsAlone) {
  BASEIMAGE image = QuadrantImage(4, 4);
  const int graph = MakeGraphFromImageDataDefault(&image);
  ReleaseBaseImage(&image);
  SetGraphicsRestoreCallback(RecordingCallback);
  AsyncSwitchSeen = -1;
  EXPECT_EQ(Graphics_Api_RecreateDevice(0, -1, -1, -1, -1), 0);
  EXPECT_EQ(Graphics_RestoreGraphicsSystem(), 0);
  // Software graphs keep their pixels in memory: no restore is needed and none runs.
  EXPECT_EQ(AsyncSwitchSeen, -1);
  EXPECT_EQ(GraphPixel(graph, 3, 3), kWhite);
}

TEST_F(GraphRestore, AuxiliaryWhiteGraphIsMadeAgainAfterDeviceLoss) {
  const int white = Graphics_GetWhiteTextureGraph();
  ASSERT_GE(white, 0);
  EXPECT_EQ(Graphics_GetWhiteTextureGraph(), white);
  EXPECT_EQ(GraphPixel(white, 7, 7), kWhite);
  EXPECT_EQ(DeleteUnrestorableGraphs(), 0);
  EXPECT_FALSE(IsValidGraphHandle(white));
  const int again = Graphics_GetWhiteTextureGraph();
  EXPECT_GE(again, 0);
  EXPECT_NE(again, white);
  // The noise graph's float channels end as a 4 x 4 software graph here, marked like the white one.
  const int noise = Graphics_GetNoiseTextureGraph();
  ASSERT_GE(noise, 0);
  EXPECT_EQ(GetGraphHandleData(noise)->deleteOnLost, 1);
  EXPECT_EQ(GetGraphHandleData(noise)->width, 4);
}

}  // namespace
