// The Windows player's Media Foundation branch on the FFmpeg stand-in, with MP4 and AVI movies written at test
// time: timing on the fake clock, seeks, loops, the sample rules, archived movies and their temporary copies.
#include "movie_fakes.h"
#include "movie_test_support.h"

#include "library/core/handle.h"
#include "library/core/winapi_table.h"
#include "library/file/archive_cache.h"
#include "library/file/file_system.h"
#include "library/movie/windows/movie_win.h"
#include "platform/include/platform_modules.h"
#include "platform/include/win_file.h"
#include "tools/zarv-archive/archive_writer.h"
#include "tools/zarv-movie/ffmpeg_writer.h"

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

namespace {

std::vector<uint8_t> ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The grey the table conversion makes of luma y, as the frame images hold it.
int GreyOf(int y) { return static_cast<int>(std::lround(1.164 * (y - 16))); }

class MediaFoundationMovies : public MovieWorld {
 protected:
  void SetUp() override {
    MovieWorld::SetUp();
    tmp_ = fs::current_path() / "tmpdir";
    fs::create_directories(tmp_);
    const char* old = std::getenv("TMPDIR");
    oldTmp_ = old ? old : "";
    setenv("TMPDIR", tmp_.c_str(), 1);
  }
  void TearDown() override {
    MovieWorld::TearDown();
    if (oldTmp_.empty()) unsetenv("TMPDIR");
    else setenv("TMPDIR", oldTmp_.c_str(), 1);
    std::error_code e;
    fs::remove_all(tmp_, e);
  }
  std::u16string WriteMovie(const std::string& name, const FFMPEG_WRITER_OPTIONS& options) {
    EXPECT_TRUE(WriteFFmpegMovie(name, options)) << name;
    return std::u16string(name.begin(), name.end());
  }
  int OpenPath(const std::u16string& path) {
    return OpenMovieFile(1, nullptr, path.c_str(), nullptr, 0, nullptr, nullptr, 0, 0, nullptr);
  }
  int TempFiles() const {
    int n = 0;
    for (const auto& e : fs::directory_iterator(tmp_)) n += e.path().filename().string().rfind("tmp", 0) == 0 ? 1 : 0;
    return n;
  }
  // The grey of the frame image's first pixel.
  int ShownGrey(int movie) {
    const MOVIE_HANDLE_DATA* m = Record(movie);
    return static_cast<const uint8_t*>(m->frameImage.pixels)[1];
  }
  fs::path tmp_;
  std::string oldTmp_;
};

FFMPEG_WRITER_OPTIONS Mp4(int frames = 60) {
  FFMPEG_WRITER_OPTIONS o;
  o.frameCount = frames;
  o.soundSeconds = frames / 30.0;
  return o;
}

TEST_F(MediaFoundationMovies, OgvAndMp4ReachTheirFrameAfterOneSecond) {
  THEORA_WRITER_OPTIONS theora;
  theora.frameCount = 14;
  const int ogv = OpenPath(WriteFile("clip.ogv", WriteTheoraMovie(theora)));
  const int mp4 = OpenPath(WriteMovie("clip.mp4", Mp4()));
  ASSERT_NE(ogv, -1);
  ASSERT_NE(mp4, -1);
  EXPECT_EQ(Record(ogv)->theora, 1);
  MOVIE_HANDLE_DATA* m = Record(mp4);
  ASSERT_NE(m->mediaFoundation.sourceReader, nullptr);
  EXPECT_EQ(m->width, 32);
  EXPECT_EQ(m->mediaFoundation.frameCount, 60);
  EXPECT_EQ(m->frameTime, 333333);
  EXPECT_EQ(GetMovieHandleFrameTime(mp4), 33333);
  EXPECT_EQ(sound.skipFlags, -65);
  EXPECT_EQ(ShownGrey(mp4), GreyOf(FFmpegFixtureLuma(0)));
  PlayMovieHandle(ogv, 1, 0);
  PlayMovieHandle(mp4, 1, 0);
  AdvanceMs(1000);
  UpdateMovieFrame(ogv);
  UpdateMovieFrame(mp4);
  EXPECT_EQ(TheoraMovie_GetTimeFrame(Record(ogv)->decoder), 10);
  EXPECT_EQ(m->mediaFoundation.currentFrame, 30);
  EXPECT_NEAR(ShownGrey(mp4), GreyOf(FFmpegFixtureLuma(30)), 4);
  EXPECT_EQ(GetMovieHandleTime(mp4), 1000);
}

TEST_F(MediaFoundationMovies, SeeksLandOnTheirFrame) {
  const int mp4 = OpenPath(WriteMovie("clip.mp4", Mp4()));
  ASSERT_NE(mp4, -1);
  MOVIE_HANDLE_DATA* m = Record(mp4);
  const struct {
    int ms, result, frame;
  } cases[] = {{500, 0, 15}, {1990, 0, 59}, {100, 0, 3}, {2000, -1, 3}, {-5, -1, 3}, {1234, 0, 37}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.ms);
    EXPECT_EQ(SeekMovieHandle(mp4, c.ms), c.result);
    EXPECT_EQ(m->mediaFoundation.currentFrame, c.frame);
    EXPECT_NEAR(ShownGrey(mp4), GreyOf(FFmpegFixtureLuma(c.frame)), 4);
  }
}

// The time a movie reports for its frame, sought again, shows that frame again on both players: the runtime seeks
// its movie pictures to the times it keeps of them after a device restore or a load. A frame whose start is no
// whole millisecond (30 frames a second: 59 starts at 1966.67 ms) reports the first millisecond inside it.
TEST_F(MediaFoundationMovies, ASeekToTheReportedTimeShowsTheSameFrame) {
  THEORA_WRITER_OPTIONS theora;
  theora.frameCount = 60;
  theora.fpsNumerator = 30;
  const int ogv = OpenPath(WriteFile("clip.ogv", WriteTheoraMovie(theora)));
  const int mp4 = OpenPath(WriteMovie("clip.mp4", Mp4()));
  ASSERT_NE(ogv, -1);
  ASSERT_NE(mp4, -1);
  MOVIE_HANDLE_DATA* m = Record(mp4);
  THEORA_MOVIE_DECODER* decoder = Record(ogv)->decoder;
  for (const int frame : {1, 2, 29, 30, 31, 58, 59}) {
    SCOPED_TRACE(frame);
    ASSERT_EQ(Movie_Win_SeekFrame(m, frame), 0);
    ASSERT_EQ(TheoraMovie_SeekTimeFrame(decoder, frame), 0);
    for (const int movie : {mp4, ogv}) {
      const int time = GetMovieHandleTime(movie);
      // Inside the frame: at or after its start (frame / 30 s), before the next frame's.
      EXPECT_GE(time * 30, frame * 1000) << movie;
      EXPECT_LT(time * 30, (frame + 1) * 1000) << movie;
      ASSERT_EQ(SeekMovieHandle(movie, time), 0);
    }
    EXPECT_EQ(m->mediaFoundation.currentFrame, frame);
    EXPECT_NEAR(ShownGrey(mp4), GreyOf(FFmpegFixtureLuma(frame)), 4);
    EXPECT_EQ(TheoraMovie_GetTimeFrame(decoder), frame);
  }
}

TEST_F(MediaFoundationMovies, AviMoviesPlayThroughTheSameReader) {
  FFMPEG_WRITER_OPTIONS avi = Mp4(20);
  avi.container = "avi";
  const int movie = OpenPath(WriteMovie("clip.avi", avi));
  ASSERT_NE(movie, -1);
  EXPECT_EQ(Record(movie)->mediaFoundation.frameCount, 20);
  EXPECT_EQ(SeekMovieHandle(movie, 400), 0);
  EXPECT_NEAR(ShownGrey(movie), GreyOf(FFmpegFixtureLuma(12)), 4);
}

TEST_F(MediaFoundationMovies, ALoopingMp4RestartsItsSoundAtTheWrap) {
  const int mp4 = OpenPath(WriteMovie("clip.mp4", Mp4()));
  ASSERT_NE(mp4, -1);
  MOVIE_HANDLE_DATA* m = Record(mp4);
  PlayMovieHandle(mp4, 3, 0);
  AdvanceMs(1900);
  UpdateMovieFrame(mp4);
  EXPECT_EQ(m->mediaFoundation.currentFrame, 57);
  sound.calls.clear();
  AdvanceMs(300);  // 2.2 s: frame 66 of 60
  UpdateMovieFrame(mp4);
  EXPECT_EQ(m->mediaFoundation.currentFrame, 6);
  EXPECT_EQ(sound.Count("play 1 1"), 1);
  EXPECT_EQ(GetMovieHandleState(mp4), 1);
  // The last picture stays until the first advance after the wrap reads a new sample.
  EXPECT_NEAR(ShownGrey(mp4), GreyOf(FFmpegFixtureLuma(57)), 4);
  AdvanceMs(34);
  UpdateMovieFrame(mp4);
  EXPECT_NEAR(ShownGrey(mp4), GreyOf(FFmpegFixtureLuma(7)), 4);
}

TEST_F(MediaFoundationMovies, ANonLoopingMovieEndsWhenItsSoundHasEnded) {
  const int mp4 = OpenPath(WriteMovie("clip.mp4", Mp4()));
  ASSERT_NE(mp4, -1);
  PlayMovieHandle(mp4, 1, 0);
  AdvanceMs(3000);
  UpdateMovieFrame(mp4);
  EXPECT_EQ(Record(mp4)->mediaFoundation.currentFrame, 59);
  EXPECT_EQ(GetMovieHandleState(mp4), 1);  // the sound still plays
  sound.playing = 0;
  UpdateMovieFrame(mp4);
  EXPECT_EQ(GetMovieHandleState(mp4), 0);
}

TEST(MediaFoundationSamples, ASampleAQuarterFrameBeforeABoundaryCountsForTheNextFrame) {
  const int64_t frameTime = 333333;  // 30 frames a second
  const struct {
    int64_t time;
    int frame;
  } cases[] = {{0, 0}, {583334, 2}, {583333, 1}, {666666, 2}, {333333 * 29 + 1, 29}};
  for (const auto& c : cases) EXPECT_EQ(MovieMFSampleFrame(c.time, frameTime, 30, 1), c.frame) << c.time;
}

TEST(MediaFoundationSamples, PlaneLayoutsAreTriedInOrder) {
  MOVIE_PLANE_LAYOUT layout{};
  // 320 x 240 with 76,800 + 2 x 19,200 bytes: try 1 needs 256 luma rows, try 2 fits.
  EXPECT_EQ(MovieMFFindLayout(320, 240, 115200, &layout), 2);
  EXPECT_EQ(layout.yStride, 320);
  EXPECT_EQ(layout.yRows, 240);
  EXPECT_EQ(layout.chromaStride, 160);
  EXPECT_EQ(layout.chromaRows, 120);
  EXPECT_EQ(MovieMFFindLayout(320, 240, 320 * 256 + 2 * 160 * 128, &layout), 1);
  EXPECT_EQ(MovieMFFindLayout(30, 30, 30 * 30 + 2 * 15 * 15, &layout), 5);
  EXPECT_EQ(MovieMFFindLayout(320, 240, 115199, &layout), 0);
}

class ArchivedMovies : public MediaFoundationMovies {
 protected:
  void SetUp() override {
    MediaFoundationMovies::SetUp();
    InitializeArchive();  // -1 when an earlier library start left it initialised
    SetUseArchive(1);
    SetFileSystemFunctions(nullptr);
    SetArchiveExtension("zarv");
  }
  void TearDown() override {
    MediaFoundationMovies::TearDown();
    TerminateArchive();
    SetArchiveExtension(nullptr);
    RegisterArchiveFileSystemFunctions(nullptr);
    SetFileSystemFunctions(nullptr);
  }
  // "Movies.zarv" holding the file under that name.
  void WriteArchive(const std::string& name, const std::vector<uint8_t>& contents) {
    ArchiveWriterEntry root;
    bool fit = true;
    ArchiveWriterEntry& file = ArchiveTreeAddFile(&root, name, 932, 0, &fit);
    file.contents = contents;
    file.storage = ArchiveStorage::Plain;
    std::string error;
    ASSERT_TRUE(ArchiveWriteFile(root, ArchiveWriterOptions{}, "Movies.zarv", &error)) << error;
  }
};

TEST_F(ArchivedMovies, AnArchivedMp4PlaysFromATemporaryCopyDeletedWithTheMovie) {
  ASSERT_TRUE(WriteFFmpegMovie("source.mp4", Mp4()));
  WriteArchive("clip.mp4", ReadAll("source.mp4"));
  fs::remove("source.mp4");
  const int movie = OpenPath(u"Movies/clip.mp4");
  ASSERT_NE(movie, -1);
  MOVIE_HANDLE_DATA* m = Record(movie);
  EXPECT_EQ(m->temporaryCopy, 1);
  ASSERT_EQ(TempFiles(), 1);
  const std::string copy = fs::directory_iterator(tmp_)->path().filename().string();
  EXPECT_EQ(copy.rfind("tmp", 0), 0u) << copy;
  EXPECT_EQ(copy.find(".mp4"), std::string::npos) << copy;  // Media Foundation's copy takes no extension
  // The sound reads the copy too.
  EXPECT_NE(sound.loadPath.find(u"tmp"), std::u16string::npos);
  EXPECT_EQ(SeekMovieHandle(movie, 500), 0);
  EXPECT_NEAR(ShownGrey(movie), GreyOf(FFmpegFixtureLuma(15)), 4);
  HandleDelete(movie);
  EXPECT_EQ(TempFiles(), 0);
  // The sound that reads the copy went first.
  EXPECT_TRUE(sound.fileExistedAtDelete);
}

TEST_F(ArchivedMovies, AFailedOpenLeavesNoTemporaryCopy) {
  // One frame at 30 frames a second: the duration is a hair short of a frame, so the frame count is 0.
  ASSERT_TRUE(WriteFFmpegMovie("source.mp4", Mp4(1)));
  WriteArchive("short.mp4", ReadAll("source.mp4"));
  EXPECT_EQ(OpenPath(u"source.mp4"), -1);
  EXPECT_EQ(OpenPath(u"Movies/short.mp4"), -1);
  EXPECT_EQ(TempFiles(), 0);
  const std::string log = ReadLogText();
  EXPECT_NE(log.find("CoCreateInstance Error : CLSID_FilterGraph\r\n"), std::string::npos);
  EXPECT_NE(log.find("ムービーファイルオープン処理時にエラーが発生しました"), std::string::npos);
  EXPECT_EQ(LiveMovies(), 0);
}

// Writes at most half of what it is asked to, as a full disk would.
BOOL HalfWriteFile(HANDLE file, LPCVOID data, DWORD bytes, DWORD* written, OVERLAPPED* overlapped) {
  return win::WriteFile(file, data, bytes > 1 ? bytes / 2 : bytes, written, overlapped);
}

TEST_F(ArchivedMovies, AShortWriteOfTheCopyFailsTheOpenAndDeletesTheCopy) {
  ASSERT_TRUE(WriteFFmpegMovie("source.mp4", Mp4()));
  WriteArchive("clip.mp4", ReadAll("source.mp4"));
  static const PLATFORM_EXPORT kShort[] = {{"WriteFile", reinterpret_cast<FARPROC>(&HalfWriteFile)}};
  static const PLATFORM_EXPORT_LIST kList{kShort, 1};
  PlatformSetTestExports("kernel32.dll", &kList);
  WinAPI_FreeAll();
  WinAPI_LoadAll();
  const int movie = OpenPath(u"Movies/clip.mp4");
  PlatformSetTestExports("kernel32.dll", nullptr);
  WinAPI_FreeAll();
  WinAPI_LoadAll();
  EXPECT_EQ(movie, -1);
  EXPECT_EQ(TempFiles(), 0);
}

}  // namespace
