// A movie shown as a picture, on a started software screen through the library's graph movie controls, with the
// movie module's clock and sound faked: it plays at once, takes the music volume, and a "_loop" movie starts again
// when it has ended.
#include "picture_test_support.h"

#include "library/movie/movie_fakes.h"  // the movie tests' fake clock and sound
#include "runtime/picture/system_state.h"
#include "runtime/picture_table/picture_entry.h"
#include "runtime/picture_table/picture_movie_hooks.h"
#include "runtime/picture_table/picture_services.h"
#include "runtime/picture_table/picture_source.h"
#include "tools/zarv-movie/theora_writer.h"

#include <gtest/gtest.h>

#include <fstream>

namespace {

class PictureMovieTest : public PictureGraphWorld {
 protected:
  void SetUp() override {
    PictureGraphWorld::SetUp();
    saved_ = PictureServices;
    CurrentFakeSound = &sound_;
    MovieServices = FakeMovieServices();
    InstallPictureMovieHooks();
  }
  void TearDown() override {
    PictureGraphWorld::TearDown();
    PictureServices = saved_;
    MovieServices = DefaultMovieServices();
    CurrentFakeSound = nullptr;
  }
  static void WriteMovie(const std::string& name) {
    const std::vector<uint8_t> bytes = WriteTheoraMovie(THEORA_WRITER_OPTIONS{});  // 12 frames, 1.2 s
    std::ofstream("Data/" + name, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  }
  PictureServiceTable saved_;
  FakeMovieSound sound_;
};

TEST_F(PictureMovieTest, ALoopMoviePlaysAtTheMusicVolumeAndStartsAgainAtItsEnd) {
  WriteMovie("clip_loop.ogv");
  SystemState.musicVolume = 50;
  Game_PictureEntry p;
  ASSERT_TRUE(LoadPictureSourceCached(p, 1, 1, "clip_loop.ogv"));
  EXPECT_EQ(p.isMovie, 1);
  EXPECT_EQ(p.movieLoop, 1);
  EXPECT_EQ(p.movieState, 1);
  // Music at 50 %: 10000 - (50^3) / 100.
  EXPECT_EQ(sound_.Count("volume 8750"), 1);
  sound_.now += 600000;
  p.Update();
  EXPECT_EQ(p.movieTimeMs, 600);
  EXPECT_EQ(p.movieState, 1);
  // Past the end, once the sound is silent, the movie ends and the picture starts it again.
  sound_.now += 1000000;
  sound_.playing = 0;
  p.Update();
  p.Update();
  EXPECT_EQ(p.movieState, 1);
  EXPECT_EQ(p.movieTimeMs, 0);
  EXPECT_EQ(PictureServiceMovieState(p.graphHandle), 1);
}

TEST_F(PictureMovieTest, AnImagePictureIsNoMovie) {
  WriteDataImage("a.png", 8, 8);
  Game_PictureEntry p;
  ASSERT_TRUE(LoadPictureSourceCached(p, 1, 1, "a.png"));
  EXPECT_EQ(p.isMovie, 0);
  EXPECT_EQ(p.movieLoop, 0);
  EXPECT_TRUE(sound_.calls.empty());
}

}  // namespace
