// Movies shown in graphs on a started software screen, with the fake clock and sound: a movie file loads as a
// graph, each draw brings its frame up to date, the graph's movie controls reach the movie, and the graph's
// delete deletes the movie.
#include "library/core/handle.h"
#include "library/graphics/graph_draw.h"
#include "library/graphics/graph_handle.h"
#include "library/graphics/graph_load.h"
#include "library/graphics/graph_transfer.h"
#include "library/graphics/screen_test_support.h"
#include "library/movie/graph_movie.h"
#include "library/movie/movie_system.h"
#include "movie_fakes.h"
#include "movie_test_support.h"
#include "tools/zarv-movie/ffmpeg_writer.h"

#include <fstream>

namespace {

class GraphMovies : public SoftwareScreenWorld {
 protected:
  void SetUp() override {
    SoftwareScreenWorld::SetUp();
    StartScreen(64, 64, 32);
    CurrentFakeSound = &sound_;
    MovieServices = FakeMovieServices();
  }
  void TearDown() override {
    SoftwareScreenWorld::TearDown();
    MovieServices = DefaultMovieServices();
    CurrentFakeSound = nullptr;
  }
  static void Write(const std::string& name, const std::vector<uint8_t>& bytes) {
    std::ofstream(name, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  }
  // The luma of a graph's pixel, weighted from its blue, green and red bytes.
  static int GraphLuma(int graph, int x, int y) {
    GRAPH_HANDLE_DATA* data = GetGraphHandleData(graph);
    if (!data) return -1;
    const int bytesPerPixel = data->softImage.body->format->bytesPerPixel;
    const uint8_t* p = data->softImage.pixels + static_cast<ptrdiff_t>(y) * data->softImage.body->pitch + x * bytesPerPixel;
    return static_cast<int>(0.114 * p[0] + 0.587 * p[1] + 0.299 * p[2] + 0.5);
  }
  static int MovieOf(int graph) { return GetGraphHandleData(graph)->image->movieHandle; }
  FakeMovieSound sound_;
};

TEST_F(GraphMovies, AnOgvFileLoadsAsAGraphThatPlaysWhenItIsDrawn) {
  Write("clip.ogv", WriteTheoraMovie(THEORA_WRITER_OPTIONS{}));
  const int graph = LoadGraphFromWideFile(u"clip.ogv", 1, 0, 0);
  ASSERT_NE(graph, -1);
  const int movie = MovieOf(graph);
  ASSERT_NE(movie, -1);
  EXPECT_EQ(GetGraphHandleData(graph)->width, 32);
  EXPECT_EQ(GetGraphMovieInfo(graph), 12);
  EXPECT_EQ(GetGraphMovieFrameTime(graph), 100000);
  EXPECT_EQ(PlayGraphMovie(graph, 1, 0), 0);
  EXPECT_EQ(GetGraphMovieState(graph), 1);
  EXPECT_EQ(DrawGraphAt(0, 0, graph, 0), 0);
  EXPECT_NEAR(GraphLuma(graph, 3, 3), FixtureGrey(0), 3);
  sound_.now += 500000;
  // Undrawn, the movie stays; a draw brings it to 0.5 s.
  EXPECT_NEAR(GraphLuma(graph, 3, 3), FixtureGrey(0), 3);
  EXPECT_EQ(DrawGraphAt(0, 0, graph, 0), 0);
  EXPECT_NEAR(GraphLuma(graph, 3, 3), FixtureGrey(5), 3);
  EXPECT_EQ(GetGraphMovieTime(graph), 500);
  EXPECT_EQ(SeekGraphMovie(graph, 800), 0);
  EXPECT_EQ(SetGraphMovieVolume(9000, graph), 0);
  EXPECT_EQ(sound_.Count("volume 9000"), 1);
  EXPECT_EQ(SetGraphMoviePlaySpeed(graph, 2.0), 0);
  EXPECT_EQ(PauseGraphMovie(graph, 0), 0);
  EXPECT_EQ(GetGraphMovieState(graph), 0);
  // The last graph that shows the movie takes it along.
  EXPECT_EQ(DeleteGraphHandle(graph), 0);
  EXPECT_EQ(GetMovieHandleData(movie), nullptr);
  EXPECT_EQ(sound_.Count("delete"), 1);
}

TEST_F(GraphMovies, AnMp4FileLoadsAsAGraph) {
  FFMPEG_WRITER_OPTIONS options;
  options.frameCount = 60;
  ASSERT_TRUE(WriteFFmpegMovie("clip.mp4", options));
  const int graph = LoadGraphFromWideFile(u"clip.mp4", 1, 0, 0);
  ASSERT_NE(graph, -1);
  EXPECT_EQ(GetGraphMovieInfo(graph), 60);
  EXPECT_EQ(GetGraphMovieFrameTime(graph), 33333);
  PlayGraphMovie(graph, 1, 0);
  sound_.now += 1000000;
  EXPECT_EQ(DrawGraphAt(0, 0, graph, 0), 0);
  EXPECT_EQ(GetGraphMovieTime(graph), 1000);
  EXPECT_NEAR(GraphLuma(graph, 3, 3), static_cast<int>(1.164 * (FFmpegFixtureLuma(30) - 16) + 0.5), 4);
}

// A device loss gives the movie's graph back empty; a paused movie decodes nothing new, so its current frame has
// to reach the graph again at the next draw once the device release has marked the movie.
TEST_F(GraphMovies, AMarkedMovieBringsItsFrameBackWithoutANewOne) {
  Write("clip.ogv", WriteTheoraMovie(THEORA_WRITER_OPTIONS{}));
  const int graph = LoadGraphFromWideFile(u"clip.ogv", 1, 0, 0);
  ASSERT_NE(graph, -1);
  const int movie = MovieOf(graph);
  ASSERT_EQ(PlayGraphMovie(graph, 1, 0), 0);
  sound_.now += 500000;
  ASSERT_EQ(DrawGraphAt(0, 0, graph, 0), 0);
  ASSERT_NEAR(GraphLuma(graph, 3, 3), FixtureGrey(5), 3);
  ASSERT_EQ(PauseGraphMovie(graph, 0), 0);
  ASSERT_EQ(FillGraphWithColor(graph, 0, 0, 0, 255), 0);  // what the lost device leaves
  ASSERT_EQ(DrawGraphAt(0, 0, graph, 0), 0);
  ASSERT_EQ(GraphLuma(graph, 3, 3), 0);  // nothing new: an unmarked movie leaves the graph alone
  EXPECT_EQ(InvalidateMovieSurface(movie), 0);
  EXPECT_EQ(DrawGraphAt(0, 0, graph, 0), 0);
  EXPECT_NEAR(GraphLuma(graph, 3, 3), FixtureGrey(5), 3);
  EXPECT_EQ(GetGraphMovieTime(graph), 500);  // the movie keeps its time
  EXPECT_EQ(InvalidateMovieSurface(-1), -1);
}

TEST_F(GraphMovies, ControlsOfAGraphWithoutAMovieAndOfNoGraph) {
  const int image = MakeEmptyGraph(8, 8, 0);
  ASSERT_NE(image, -1);
  EXPECT_EQ(PlayGraphMovie(image, 1, 0), -1);  // the pictures tell movies from images by it
  EXPECT_EQ(SeekGraphMovie(image, 0), 0);
  EXPECT_EQ(GetGraphMovieState(image), 0);
  EXPECT_EQ(GetGraphMovieInfo(image), 0);
  EXPECT_EQ(PlayGraphMovie(-1, 1, 0), -1);
  EXPECT_EQ(SeekGraphMovie(-1, 0), -1);
  EXPECT_EQ(GetGraphMovieTime(-1), -1);
}

TEST_F(GraphMovies, AFileThatIsNeitherImageNorMovieFails) {
  Write("junk.png", std::vector<uint8_t>(200, 0x11));
  EXPECT_EQ(LoadGraphFromWideFile(u"junk.png", 1, 0, 0), -1);
  EXPECT_NE(ReadLogText().find("Image File Load Error : junk.png"), std::string::npos);
}

}  // namespace
