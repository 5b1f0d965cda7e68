// The movie handles over Ogg Theora movies, with a fake clock and sound: play types, speed, pausing and resuming
// all movies, seeks, the end of a movie and its loop, and the failed opens.
#include "movie_fakes.h"
#include "movie_test_support.h"

#include "library/core/handle.h"

#include <list>

namespace {

// 12 frames at 10 frames a second: 1.2 s.
std::vector<uint8_t> Movie12() { return WriteTheoraMovie(THEORA_WRITER_OPTIONS{}); }

class MovieHandles : public MovieWorld {
 protected:
  // A movie over a memory image that the fixture keeps: the decoding thread reads the image until the library
  // closes the movie at the world's end, after the test body.
  int Open(const std::vector<uint8_t>& bytes, int graph = 5) {
    const std::vector<uint8_t>& image = images_.emplace_back(bytes);
    return OpenMovieFile(graph, nullptr, nullptr, image.data(), static_cast<int64_t>(image.size()), nullptr, nullptr, 0,
                         0, nullptr);
  }
  int Frame(int movie) { return TheoraMovie_GetTimeFrame(Record(movie)->decoder); }
  std::vector<uint8_t> bytes_;
  std::list<std::vector<uint8_t>> images_;
};

TEST_F(MovieHandles, AnOpenedMovieIsPausedWithItsSizeTimeAndSound) {
  sound.lengthMs = 900;
  int width = 0, height = 0;
  bytes_ = Movie12();
  const int movie = OpenMovieFile(5, nullptr, nullptr, bytes_.data(), static_cast<int64_t>(bytes_.size()), &width,
                                  &height, 0, 0, nullptr);
  ASSERT_NE(movie, -1);
  MOVIE_HANDLE_DATA* m = Record(movie);
  EXPECT_EQ(width, 32);
  EXPECT_EQ(height, 32);
  EXPECT_EQ(m->graph, 5);
  EXPECT_EQ(m->totalTime, 1200);
  EXPECT_EQ(m->frameCount, 12);
  EXPECT_EQ(m->paused, 1);
  EXPECT_EQ(m->playing, 0);
  EXPECT_EQ(m->playType, 1);
  EXPECT_EQ(m->sound, FakeMovieSound::kHandle);
  EXPECT_EQ(sound.loadKind, 2);
  EXPECT_EQ(sound.skipFlags, -3);
  EXPECT_EQ(m->soundLonger, 0);
  EXPECT_EQ(GetMovieHandleFrameCount(movie), 12);
  EXPECT_EQ(GetMovieHandleFrameTime(movie), 100000);
  EXPECT_EQ(GetMovieHandleState(movie), 0);
  EXPECT_EQ(HandleDelete(movie), 0);
  EXPECT_EQ(sound.Count("delete"), 1);
}

TEST_F(MovieHandles, PlayTypesZeroAndMinusOneAndLoop) {
  const int movie = Open(Movie12());
  ASSERT_NE(movie, -1);
  MOVIE_HANDLE_DATA* m = Record(movie);
  const struct {
    int given, stored;
  } cases[] = {{0, 1}, {-1, 1}, {3, 3}, {-1, 3}, {0, 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.given);
    EXPECT_EQ(PlayMovieHandle(movie, c.given, 0), 0);
    EXPECT_EQ(m->playType, c.stored);
    EXPECT_EQ(m->playing, 1);
    EXPECT_EQ(m->paused, 0);
    // Playing an already playing movie changes nothing, not even its play type.
    EXPECT_EQ(PlayMovieHandle(movie, 3 - c.stored + 1, 0), 0);
    EXPECT_EQ(m->playType, c.stored);
    EXPECT_EQ(PauseMovieHandle(movie, 0), 0);
  }
}

TEST_F(MovieHandles, AMovieThatIsNotDrawnStaysWhereItIs) {
  const int movie = Open(Movie12());
  ASSERT_NE(movie, -1);
  PlayMovieHandle(movie, 1, 0);
  AdvanceMs(500);
  EXPECT_EQ(Frame(movie), 0);
  UpdateMovieFrame(movie);
  EXPECT_EQ(Frame(movie), 5);
  EXPECT_EQ(GetMovieHandleTime(movie), 500);
}

TEST_F(MovieHandles, SpeedScalesTheElapsedTimeAndTheSoundFrequency) {
  sound.frequency = 22050;
  const int movie = Open(Movie12());
  ASSERT_NE(movie, -1);
  EXPECT_EQ(ScaleMovieElapsed(1000, 2.0), 2000u);  // rate16 131072
  EXPECT_EQ(SetMovieHandleSpeed(movie, 2.0), 0);
  EXPECT_EQ(sound.Count("frequency 44100"), 1);
  PlayMovieHandle(movie, 1, 0);
  AdvanceMs(300);
  UpdateMovieFrame(movie);
  EXPECT_EQ(Frame(movie), 6);
  // Within 1e-9 of 1 the time is not scaled at all; 1.5 counts half as much again.
  const struct {
    double speed;
    uint64_t elapsed;
  } cases[] = {{1.0000000001, 999999}, {0.999999999, 999999}, {1.5, 1499998}, {0.5, 499999}};
  for (const auto& c : cases) EXPECT_EQ(ScaleMovieElapsed(999999, c.speed), c.elapsed) << c.speed;
}

TEST_F(MovieHandles, ASpeedOutsideZeroToSixtyFourIsClamped) {
  const int movie = Open(Movie12());
  ASSERT_NE(movie, -1);
  const struct {
    double given, kept;
  } cases[] = {{-2.0, 0.0}, {100.0, 64.0}, {0.25, 0.25}};
  for (const auto& c : cases) {
    EXPECT_EQ(SetMovieHandleSpeed(movie, c.given), 0);
    EXPECT_EQ(Record(movie)->speed, c.kept) << c.given;
  }
  // A clamped negative speed holds the picture instead of racing it through a huge unsigned factor.
  SetMovieHandleSpeed(movie, -2.0);
  PlayMovieHandle(movie, 1, 0);
  AdvanceMs(500);
  UpdateMovieFrame(movie);
  EXPECT_EQ(Frame(movie), 0);
}

TEST_F(MovieHandles, PauseAllAndResumeAllRestartOnlyPlayingMovies) {
  const int a = Open(Movie12());
  const int b = Open(Movie12(), 6);
  ASSERT_NE(a, -1);
  ASSERT_NE(b, -1);
  PlayMovieHandle(a, 1, 0);
  PlayMovieHandle(b, 1, 0);
  PauseMovieHandle(b, 0);
  EXPECT_EQ(PauseAllMovies(), 0);
  EXPECT_EQ(Record(a)->paused, 1);
  EXPECT_EQ(Record(a)->playing, 1);
  EXPECT_EQ(ResumeAllMovies(), 0);
  EXPECT_EQ(Record(a)->paused, 0);
  EXPECT_EQ(Record(b)->paused, 1);
  EXPECT_EQ(Record(b)->playing, 0);
}

TEST_F(MovieHandles, AMovieHeldOnItsLastFrameByItsSoundResumesAfterPauseAll) {
  sound.lengthMs = 5000;  // the sound outlasts the picture
  const int movie = Open(Movie12());
  ASSERT_NE(movie, -1);
  PlayMovieHandle(movie, 1, 0);
  AdvanceMs(1150);
  UpdateMovieFrame(movie);
  EXPECT_EQ(Frame(movie), 11);
  AdvanceMs(100);
  // The picture is brought up to the pause before the sound stops: the sound still plays, so it has not ended.
  EXPECT_EQ(PauseAllMovies(), 0);
  EXPECT_EQ(Record(movie)->playing, 1);
  EXPECT_EQ(ResumeAllMovies(), 0);
  EXPECT_EQ(Record(movie)->paused, 0);
  // Once the sound has ended, the movie ends at the next update.
  sound.playing = 0;
  UpdateMovieFrame(movie);
  EXPECT_EQ(GetMovieHandleState(movie), 0);
  EXPECT_EQ(Record(movie)->paused, 1);
}

TEST_F(MovieHandles, AMovieWithoutSoundEndsOnItsLastFrame) {
  sound.loadFails = true;
  const int movie = Open(Movie12());
  ASSERT_NE(movie, -1);
  EXPECT_EQ(Record(movie)->sound, -1);
  PlayMovieHandle(movie, 1, 0);
  AdvanceMs(5000);
  UpdateMovieFrame(movie);
  EXPECT_EQ(Frame(movie), 11);
  EXPECT_EQ(GetMovieHandleState(movie), 1);
  UpdateMovieFrame(movie);
  EXPECT_EQ(GetMovieHandleState(movie), 0);
}

TEST_F(MovieHandles, ALoopRestartsTheSoundAtTheWrapOnlyWhenItIsNotLonger) {
  const struct {
    int64_t soundMs;
    int startType;    // the play type the sound starts with
    int restarts;     // sound restarts at the wrap
  } cases[] = {{1000, 1, 1}, {3000, 3, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.soundMs);
    sound.calls.clear();
    sound.lengthMs = c.soundMs;
    const int movie = Open(Movie12());
    ASSERT_NE(movie, -1);
    PlayMovieHandle(movie, 3, 0);
    EXPECT_EQ(sound.Count("play " + std::to_string(c.startType) + " 0"), 1);
    AdvanceMs(1100);
    UpdateMovieFrame(movie);
    EXPECT_EQ(Frame(movie), 11);
    AdvanceMs(300);  // 1.4 s: frame 14 mod 12
    UpdateMovieFrame(movie);
    EXPECT_EQ(Frame(movie), 2);
    EXPECT_EQ(sound.Count("play 1 1"), c.restarts);
    EXPECT_EQ(GetMovieHandleState(movie), 1);
    HandleDelete(movie);
  }
}

TEST_F(MovieHandles, SeeksInsideTheMovieOnlyAndMoveTheSound) {
  const int movie = Open(Movie12());
  ASSERT_NE(movie, -1);
  PlayMovieHandle(movie, 1, 0);
  const struct {
    int ms, result, frame;
  } cases[] = {{1199, 0, 11}, {1200, -1, 11}, {-1, -1, 11}, {300, 0, 3}, {99999, -1, 3}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.ms);
    sound.calls.clear();
    EXPECT_EQ(SeekMovieHandle(movie, c.ms), c.result);
    EXPECT_EQ(Frame(movie), c.frame);
    if (c.result == 0) {
      EXPECT_EQ(sound.calls, (std::vector<std::string>{"stop", "time " + std::to_string(c.ms), "play 1 0"}));
    } else {
      EXPECT_TRUE(sound.calls.empty());
    }
  }
}

TEST_F(MovieHandles, ASeekBeyondThirtyFiveMinutesComputesItsPositionIn64Bits) {
  // 1 frame every 1000 s: 12 frames are 12000 s; 3,000,000 ms × 1000 does not fit 32 bits.
  THEORA_WRITER_OPTIONS options;
  options.fpsNumerator = 1;
  options.fpsDenominator = 1000;
  const int movie = Open(WriteTheoraMovie(options));
  ASSERT_NE(movie, -1);
  EXPECT_EQ(SeekMovieHandle(movie, 3000000), 0);
  EXPECT_EQ(Frame(movie), 3);
}

TEST_F(MovieHandles, AMemoryImageThatIsNotOggFailsAndLeavesNoHandle) {
  const std::vector<uint8_t> notOgg(64, 0x41);
  const int before = LiveMovies();
  EXPECT_EQ(OpenMovieFile(1, nullptr, nullptr, notOgg.data(), 64, nullptr, nullptr, 0, 0, nullptr), -1);
  EXPECT_EQ(LiveMovies(), before);
  EXPECT_NE(ReadLogText().find("ムービーファイルオープン処理時に失敗しました"), std::string::npos);
}

TEST_F(MovieHandles, AnOggFileOpensByPathAndItsSoundReadsTheSameFile) {
  const std::u16string path = WriteFile("clip.ogv", Movie12());
  const int movie = OpenMovieFile(1, nullptr, path.c_str(), nullptr, 0, nullptr, nullptr, 0, 0, nullptr);
  ASSERT_NE(movie, -1);
  EXPECT_EQ(sound.loadKind, 3);
  EXPECT_EQ(sound.loadPath, path);
  EXPECT_EQ(Record(movie)->memoryStream, 0);
}

TEST_F(MovieHandles, InvalidHandlesAreRefused) {
  EXPECT_EQ(PlayMovieHandle(-1, 1, 0), -1);
  EXPECT_EQ(PauseMovieHandle(12345, 0), -1);
  EXPECT_EQ(SeekMovieHandle(-1, 0), -1);
  EXPECT_EQ(UpdateMovieFrame(-1), -1);
  EXPECT_EQ(GetMovieHandleData(-1), nullptr);
  EXPECT_EQ(SetMovieHandleSpeed(-1, 1.0), -1);
}

}  // namespace
