// The layer graphs on a started software screen whose back end claims shader model 2: the Y graph and the UV
// graph hold the current frame's planes, follow a seek, and go back to -1 when deleted.
#include "library/graphics/graph_handle.h"
#include "library/graphics/graphics_api.h"
#include "library/graphics/screen_test_support.h"
#include "library/movie/theora_movie_internal.h"
#include "movie_test_support.h"

#include <gtest/gtest.h>

namespace {

int ShaderModel200() { return 200; }

class TheoraMovieLayers : public SoftwareScreenWorld {
 protected:
  void SetUp() override {
    SoftwareScreenWorld::SetUp();
    StartScreen(64, 64, 32);
    withShaders_ = *GraphicsApiBackEnds[GRAPHICS_API_NONE];
    withShaders_.GetShaderModelVersion = ShaderModel200;
    saved_ = GraphicsApiBackEnds[GRAPHICS_API_NONE];
    GraphicsApiBackEnds[GRAPHICS_API_NONE] = &withShaders_;
  }
  void TearDown() override {
    GraphicsApiBackEnds[GRAPHICS_API_NONE] = saved_;
    SoftwareScreenWorld::TearDown();
  }

  // The first `channels` bytes of each of the first `count` pixels of a graph's row y (the software graph may
  // keep its pixels wider than the layer's channels).
  static std::vector<uint8_t> GraphRow(int graph, int y, int count, int channels) {
    GRAPH_HANDLE_DATA* data = GetGraphHandleData(graph);
    if (!data) return {};
    const int bytesPerPixel = data->softImage.body->format->bytesPerPixel;
    const uint8_t* row = data->softImage.pixels + static_cast<ptrdiff_t>(y) * data->softImage.body->pitch;
    std::vector<uint8_t> out;
    for (int x = 0; x < count; ++x) out.insert(out.end(), row + x * bytesPerPixel, row + x * bytesPerPixel + channels);
    return out;
  }

  GRAPHICS_API_BACK_END withShaders_{};
  const GRAPHICS_API_BACK_END* saved_ = nullptr;
};

TEST_F(TheoraMovieLayers, LayerGraphsHoldTheCurrentFramesPlanes) {
  OpenMovie movie(WriteTheoraMovie(THEORA_WRITER_OPTIONS{}));
  ASSERT_NE(movie.get(), nullptr);
  const int y = TheoraMovie_GetYGraph(movie.get()), uv = TheoraMovie_GetUVGraph(movie.get());
  ASSERT_NE(y, -1);
  ASSERT_NE(uv, -1);
  int w = 0, h = 0;
  QueryGraphSize(y, &w, &h);
  EXPECT_EQ(w, 32);
  EXPECT_EQ(h, 32);
  QueryGraphSize(uv, &w, &h);
  EXPECT_EQ(w, 16);
  EXPECT_EQ(h, 16);
  EXPECT_EQ(movie->layersValid, 1);
  for (int frame : {0, 7}) {
    SCOPED_TRACE(frame);
    if (frame != 0) {
      TheoraMovie_SeekTimeFrame(movie.get(), frame);
      EXPECT_EQ(movie->layersValid, 0);
      ASSERT_EQ(TheoraMovie_ConvertFrame(movie.get(), 0, 1, 0, nullptr), 1);
      EXPECT_EQ(movie->layersValid, 1);
      EXPECT_EQ(movie->imageValid, 0);  // only what was asked for
    }
    for (int row : {0, 13, 31}) {
      for (uint8_t luma : GraphRow(y, row, 32, 1)) EXPECT_NEAR(luma, MovieFixtureLuma(frame), 3);
    }
    // The UV graph holds the decoder's U and V, interleaved, U first: the stock entry of the frame, byte for byte
    // (the conversion tests hold the stock to libtheora's own planes).
    SectionLockEnter(&movie->lock, __FILE__, __LINE__);
    const int entry = TheoraMovieFindStock(movie.get(), frame);
    SectionLockLeave(&movie->lock);
    ASSERT_GE(entry, 0);
    const THEORA_STOCK_FRAME& e = movie->stock[entry];
    for (int row = 0; row < 16; ++row) {
      const std::vector<uint8_t> expected(e.uvBuffer + row * e.uvPitch, e.uvBuffer + row * e.uvPitch + 32);
      EXPECT_EQ(GraphRow(uv, row, 16, 2), expected) << row;
    }
  }
  DeleteGraphHandle(y);
  EXPECT_EQ(TheoraMovie_GetYGraph(movie.get()), -1);
}

TEST_F(TheoraMovieLayers, TheNoLayersSettingKeepsThemAway) {
  const std::vector<uint8_t> file = WriteTheoraMovie(THEORA_WRITER_OPTIONS{});
  MEMORY_STREAM* stream = CreateMemStream(file.data(), file.size());
  THEORA_MOVIE_DECODER* d = TheoraMovie_Open(GetMemStreamFunctions(), stream, kTheoraStockSize, 1, 1, nullptr);
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(TheoraMovie_GetYGraph(d), -1);
  EXPECT_EQ(TheoraMovie_GetUVGraph(d), -1);
  EXPECT_EQ(d->imageValid, 1);
  TheoraMovie_Close(d);
  MemStream_Close(stream);
}

}  // namespace
