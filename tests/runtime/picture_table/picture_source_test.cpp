// Picture sources on a started software screen: the file cache, its pieces, its reports and its reset; the
// pictures' records read with their graphics.
#include "picture_record_builder.h"
#include "picture_test_support.h"

#include "library/graphics/graph_handle.h"
#include "runtime/data/data_stream.h"
#include "runtime/picture/graphic_table.h"
#include "runtime/picture_table/picture_file_cache.h"
#include "runtime/picture_table/picture_services.h"
#include "runtime/picture_table/picture_source.h"
#include "runtime/picture_table/picture_table.h"
#include "runtime/picture/system_state.h"
#include "runtime/services/runtime_globals.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

class PictureSourceTest : public PictureGraphWorld {};

// The fixture adds nothing to PictureGraphWorld, whose setup starts the screen, catches reports,
// empties the live table and file cache, points the data folder at "Data/" in normal play and
// creates that folder, so each test begins with an empty cache.
TEST_F(PictureSourceTest, TwoPicturesShareOneLoadAndItsPiecesInRowOrder) {
  // A 64 x 32 quadrant image split 2 x 2 must give four 32 x 16 pieces, each lying wholly inside
  // one colour quadrant, so the colour sampled at (5, 5) tells which piece came from where.
  WriteDataImage("a.png", 64, 32);
  Game_PictureEntry first, second;
  ASSERT_TRUE(LoadPictureSourceCached(first, 2, 2, "a.png"));
  // The second show of the same file and split opens nothing: the file can even be gone.
  ASSERT_EQ(std::remove("Data/a.png"), 0);
  // The graph count is taken after the file is deleted, so an equal count after the second load
  // shows the hit created no graph at all.
  const int graphs = GetGraphHandleCount();
  ASSERT_TRUE(LoadPictureSourceCached(second, 2, 2, "a.png"));
  EXPECT_EQ(GetGraphHandleCount(), graphs);
  EXPECT_TRUE(CaughtReports().empty());

  ASSERT_EQ(PictureFileCache.Count(), 1);
  // Both pictures hold the very same handles, not copies, because one cache position serves them.
  EXPECT_EQ(first.graphHandle, second.graphHandle);
  EXPECT_EQ(first.splitHandles, second.splitHandles);
  ASSERT_EQ(first.splitHandles.size(), 4u);
  // Top-left, top-right, bottom-left, bottom-right.
  const uint32_t colours[4] = {kRed, kGreen, kBlue, kWhite};
  for (int i = 0; i < 4; ++i) {
    int w = 0, h = 0;
    ASSERT_EQ(QueryGraphSize(first.splitHandles[i], &w, &h), 0);
    EXPECT_EQ(w, 32);
    EXPECT_EQ(h, 16);
    EXPECT_EQ(GraphPixel(first.splitHandles[i], 5, 5), colours[i]) << "piece " << i;
  }
  // The entry's width and height are those of one piece: 64 / 2 = 32 and 32 / 2 = 16, not the
  // image's size.
  EXPECT_EQ(first.width, 32);
  EXPECT_EQ(first.height, 16);
  EXPECT_EQ(first.splitX, 2);
  EXPECT_EQ(first.shapeKind, -1);
}

// The cache position is chosen by the name as given together with the split counts, so three loads
// of one file give three positions and three separate graphs.
TEST_F(PictureSourceTest, SplitsAndNameSpellingsArePositionsApart) {
  WriteDataImage("a.png", 16, 16);
  Game_PictureEntry p;
  ASSERT_TRUE(LoadPictureSourceCached(p, 1, 1, "a.png"));
  ASSERT_TRUE(LoadPictureSourceCached(p, 2, 2, "a.png"));
  // The file layer finds a.png under either spelling; the cache compares names byte for byte.
  ASSERT_TRUE(LoadPictureSourceCached(p, 1, 1, "A.png"));
  EXPECT_EQ(PictureFileCache.cachedFileNames, (std::vector<std::string>{"a.png", "a.png", "A.png"}));
  EXPECT_NE(PictureFileCache.cachedGraphHandles[0], PictureFileCache.cachedGraphHandles[1]);
  EXPECT_NE(PictureFileCache.cachedGraphHandles[0], PictureFileCache.cachedGraphHandles[2]);
  EXPECT_EQ(PictureFileCache.cachedSplitHandles[1].size(), 4u);
  // Each load into the same entry moves its current pieces to previousSplitHandles, so after the
  // third load they are the pieces of the 2 x 2 position.
  EXPECT_EQ(p.previousSplitHandles, PictureFileCache.cachedSplitHandles[1]) << "the last source's pieces";

  // A game's path with a backslash and another letter case reaches the file; the cache keeps the name it got.
  ASSERT_EQ(mkdir("Data/pics", 0755), 0);
  WriteDataImage("pics/b.png", 8, 8);
  ASSERT_TRUE(LoadPictureSourceCached(p, 1, 1, "Pics\\B.png"));
  EXPECT_EQ(PictureFileCache.cachedFileNames.back(), "Pics\\B.png");
  // In the 8 x 8 quadrant image, (7, 7) lies in the bottom-right quadrant, which is white, so this
  // shows the file really was read.
  EXPECT_EQ(GraphPixel(p.graphHandle, 7, 7), kWhite);
}

// A 4 x 6 image cut 5 x 1 would give pieces under one pixel wide, so the split is refused with one
// report and the picture falls back to a single 4 x 6 piece.
TEST_F(PictureSourceTest, ASplitLargerThanTheImageGivesOnePieceAndTheCacheKeepsTheCounts) {
  WriteDataImage("thin.png", 4, 6);
  Game_PictureEntry p;
  ASSERT_TRUE(LoadPictureSourceCached(p, 5, 1, "thin.png"));
  ASSERT_EQ(CaughtReports().size(), 1u);
  EXPECT_EQ(CaughtReports()[0][0], "分割数が画像サイズより大きすぎます！ 横5分割 縦1分割  サイズX=4 Y=6");
  EXPECT_EQ(CaughtReports()[0][2], "");
  EXPECT_EQ(p.splitX, 1);
  EXPECT_EQ(p.splitY, 1);
  EXPECT_EQ(p.splitHandles.size(), 1u);
  EXPECT_EQ(p.width, 4);
  // The cache stores the split that was asked for, not the one used, so the next request for 5 x 1
  // finds this position.
  EXPECT_EQ(PictureFileCache.cachedSplitX[0], 5);

  Game_PictureEntry again;
  ASSERT_TRUE(LoadPictureSourceCached(again, 5, 1, "thin.png"));
  EXPECT_EQ(CaughtReports().size(), 1u) << "a hit makes no second report";
  // On the hit the entry takes the cache's counts, so it says 5 even though only one piece exists,
  // unlike the first load, which got 1.
  EXPECT_EQ(again.splitX, 5);
  EXPECT_EQ(again.splitHandles, p.splitHandles);
}

// Sizes are cut by integer division: 100 / 3 = 33 with one pixel dropped and 50 / 2 = 25, and the
// last of the six pieces (bottom-right) is the same 33 x 25.
TEST_F(PictureSourceTest, PieceSizesTruncate) {
  WriteDataImage("wide.png", 100, 50);
  Game_PictureEntry p;
  ASSERT_TRUE(LoadPictureSourceCached(p, 3, 2, "wide.png"));
  EXPECT_EQ(p.width, 33);
  EXPECT_EQ(p.height, 25);
  ASSERT_EQ(p.splitHandles.size(), 6u);
  int w = 0, h = 0;
  ASSERT_EQ(QueryGraphSize(p.splitHandles[5], &w, &h), 0);
  EXPECT_EQ(w, 33);
  EXPECT_EQ(h, 25);
}

// Each case must fail with the same two-line report naming "Data/" plus the name, whether the file
// is absent, the name is empty, or an angle-bracket keyword is unknown, and in both play modes.
TEST_F(PictureSourceTest, MissingFilesAndUnknownKeywordsAreReported) {
  struct Case {
    const char* what;
    int testPlay;
    std::string name;
  };
  const Case cases[] = {
      {"missing, normal play", 0, "none.png"},
      {"missing, test play", 1, "none.png"},
      {"the empty name", 0, ""},
      {"an unknown keyword", 0, "<NOTHING>"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CaughtReports().clear();
    TestPlay = c.testPlay;
    Game_PictureEntry p;
    // The preset handle shows that a failed load leaves the entry untouched.
    p.graphHandle = 77;
    EXPECT_FALSE(LoadPictureSourceCached(p, 1, 1, c.name));
    ASSERT_EQ(CaughtReports().size(), 1u);
    EXPECT_EQ(CaughtReports()[0][0], "【ピクチャ表示】ファイル読み込みエラー");
    EXPECT_EQ(CaughtReports()[0][1], "Data/" + c.name + " が見つかりません");
    EXPECT_EQ(p.graphHandle, 77) << "the picture is left as it was";
    // A failed load adds no cache position, so a later retry goes to the file again.
    EXPECT_EQ(PictureFileCache.Count(), 0);
  }
  // A path far longer than any fixed buffer is reported whole.
  CaughtReports().clear();
  // The 600-character name checks that the report carries the full path rather than a cut copy.
  const std::string longName(600, 'x');
  Game_PictureEntry p;
  EXPECT_FALSE(LoadPictureSourceCached(p, 1, 1, longName));
  ASSERT_EQ(CaughtReports().size(), 1u);
  EXPECT_EQ(CaughtReports()[0][1], "Data/" + longName + " が見つかりません");
}

// The file exists but holds plain text under an image name, so the failure must come from
// decoding, not from the lookup, and it must be reported the same way in both play modes.
TEST_F(PictureSourceTest, AFileThatIsNoImage) {
  FILE* f = std::fopen("Data/text.png", "wb");
  ASSERT_NE(f, nullptr);
  std::fputs("not an image", f);
  std::fclose(f);
  for (int testPlay : {0, 1}) {
    SCOPED_TRACE(testPlay);
    CaughtReports().clear();
    TestPlay = testPlay;
    Game_PictureEntry p;
    EXPECT_FALSE(LoadPictureSourceCached(p, 1, 1, "text.png"));
    ASSERT_EQ(CaughtReports().size(), 1u);
    EXPECT_EQ(CaughtReports()[0][1],
              "Data/text.png を読み込みましたが画像データにできませんでした。メモリ不足の疑いがあります。");
  }
}

// In test play the bytes go through the in-memory path; white at (7, 7) shows the decode gave the
// right image.
TEST_F(PictureSourceTest, TestPlayLoadsFromMemory) {
  TestPlay = 1;
  WriteDataImage("a.png", 8, 8);
  Game_PictureEntry p;
  ASSERT_TRUE(LoadPictureSourceCached(p, 1, 1, "a.png"));
  EXPECT_EQ(GraphPixel(p.graphHandle, 7, 7), kWhite);
}

// Before any capture exists the keyword still succeeds and takes a cache position with no pieces,
// a handle of -1 and a width of 0, and no split report is made because no size is known yet.
TEST_F(PictureSourceTest, ACaptureNotTakenYetGetsAPositionWithoutPieces) {
  Game_PictureEntry p;
  ASSERT_TRUE(LoadPictureSourceCached(p, 2, 2, "<MAP_SCREENSHOT>"));
  EXPECT_TRUE(CaughtReports().empty()) << "no split report for a size nobody knows";
  ASSERT_EQ(PictureFileCache.Count(), 1);
  EXPECT_TRUE(PictureFileCache.cachedSplitHandles[0].empty());
  EXPECT_EQ(p.graphHandle, -1);
  EXPECT_EQ(p.width, 0);
}

// A movie stand-in: every graph plays, and the calls are noted.
std::vector<std::string> MovieCalls;

// Each movie name must set the movie fields and make the service calls in this order: play, seek
// to 0, play again, then volume 10000 for the entry's volume of 100.
TEST_F(PictureSourceTest, MoviesStartAndLoopByName) {
  PictureServices.playGraphMovie = [](int, int, int) {
    MovieCalls.push_back("play");
    return 0;
  };
  PictureServices.seekGraphMovie = [](int, int ms) {
    MovieCalls.push_back("seek " + std::to_string(ms));
    return 0;
  };
  PictureServices.setGraphMovieVolume = [](int volume, int) {
    MovieCalls.push_back("volume " + std::to_string(volume));
    return 0;
  };
  // The graph loader reads the picture's bytes whatever the name says; a movie name is loaded by name.
  TestPlay = 1;
  struct Case {
    const char* name;
    int loop;
  };
  // The loop mark is found in "_loop" and "_LOOP" but not in the mixed-case "_Loop".
  const Case cases[] = {{"clip_loop.ogv", 1}, {"clip_Loop.ogv", 0}, {"CLIP_LOOP.MP4", 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteDataImage(c.name, 8, 8);
    MovieCalls.clear();
    Game_PictureEntry p;
    ASSERT_TRUE(LoadPictureSourceCached(p, 1, 1, c.name));
    EXPECT_EQ(p.isMovie, 1);
    EXPECT_EQ(p.movieLoop, c.loop);
    EXPECT_EQ(p.movieState, 1);
    EXPECT_EQ(p.movieTimeMs, 0);
    EXPECT_EQ(p.movieVolume, 100);
    EXPECT_EQ(MovieCalls, (std::vector<std::string>{"play", "seek 0", "play", "volume 10000"}));
    // The cache flags hold bit 0 for a movie and bit 1 for looping: a looping movie gives 1 * 2 +
    // 1 = 3, a plain one 1.
    EXPECT_EQ(PictureFileCache.cachedFlags.back(), c.loop * 2 + 1);
  }
  // The service table is a global, so it is put back to its defaults for later tests.
  PictureServices = PictureServiceTable{};
}

// A name counts as a movie only if it ends in a dot and one of avi, mp4, mpg or ogv, in any letter
// case; "avi" and "xavi" fail for lack of the dot, while ".avi" alone passes.
TEST(MovieFileName, Cases) {
  struct Case {
    const char* name;
    bool movie;
  };
  const Case cases[] = {{".avi", true}, {".AvI", true}, {"x.Mp4", true}, {"dir/x.mpg", true}, {"x.ogv", true},
                        {"x.mp3", false}, {"avi", false}, {"xavi", false}, {"x.png", false}, {"", false}};
  for (const Case& c : cases) EXPECT_EQ(IsMovieFileName(c.name), c.movie) << c.name;
}

// The uncached loader makes its own graph instead of using the cache's position, yet the cached
// pieces the entry held still move to previousSplitHandles.
TEST_F(PictureSourceTest, TheUncachedLoaderGivesTheCallerItsOwnGraphs) {
  WriteDataImage("a.png", 32, 32);
  Game_PictureEntry p;
  ASSERT_TRUE(LoadPictureSourceCached(p, 2, 2, "a.png"));
  const std::vector<int32_t> cachedPieces = p.splitHandles;
  ASSERT_TRUE(LoadPictureSourceUncached(p, 2, 2, "a.png"));
  EXPECT_EQ(PictureFileCache.Count(), 1);
  EXPECT_NE(p.graphHandle, PictureFileCache.cachedGraphHandles[0]);
  EXPECT_EQ(p.previousSplitHandles, cachedPieces);
  EXPECT_EQ(p.splitHandles.size(), 4u);
  // After a refused split the picture's own counts become 1 x 1.
  ASSERT_TRUE(LoadPictureSourceUncached(p, 50, 1, "a.png"));
  EXPECT_EQ(p.splitX, 1);
  EXPECT_EQ(p.splitHandles.size(), 1u);
}

// Reset(false) clears only the table and leaves the cache's graphs alive; Reset(true) also deletes
// the whole graph and every piece and empties the cache.
TEST_F(PictureSourceTest, ResetWithTheCacheDeletesItsGraphs) {
  WriteDataImage("a.png", 16, 16);
  Game_PictureEntry p;
  ASSERT_TRUE(LoadPictureSourceCached(p, 2, 2, "a.png"));
  PictureTable.Reset(false);
  EXPECT_TRUE(IsValidGraphHandle(p.graphHandle));
  EXPECT_EQ(PictureFileCache.Count(), 1);
  PictureTable.Reset(true);
  EXPECT_FALSE(IsValidGraphHandle(p.graphHandle));
  for (int32_t piece : p.splitHandles) EXPECT_FALSE(IsValidGraphHandle(piece));
  EXPECT_EQ(PictureFileCache.Count(), 0);
}

// Writes in two passes like the save writer: the measuring pass leaves the needed size in
// position, which sizes the buffer for the second pass, and the bytes are then put in a fresh read
// stream at the current save version.
Game_SaveStream SavedTable(const Game_PictureTable& table) {
  Game_SaveStream s;
  s.BeginWrite(true);
  table.WriteState(s);
  s.BeginWrite(false, s.position);
  table.WriteState(s);
  Game_SaveStream in;
  in.Fill(s.buffer);
  in.saveFormatVersion = kPictureSaveFormatVersion;
  return in;
}

// Four records cover the kinds a load treats differently: a split image, a window whose split
// fields hold its size, a text picture with no file, and an image whose file is gone.
TEST_F(PictureSourceTest, RecordsReadWithGraphicsGetTheirImages) {
  WriteDataImage("a.png", 64, 64);
  WriteDataImage("skin.png", 48, 48);
  Game_PictureTable saved;
  Game_PictureEntry image;
  image.pictureNumber = 1;
  image.fileName = "a.png";
  image.splitX = image.splitY = 2;
  Game_PictureEntry window;
  window.pictureNumber = 2;
  window.isWindowPicture = 1;
  window.fileName = "skin.png";
  // For a window picture the two split fields hold its size, and they must survive the read
  // unchanged.
  window.splitX = 300;  // a window's size
  window.splitY = 200;
  Game_PictureEntry text;
  text.pictureNumber = 3;
  text.isTextPicture = 1;
  text.textSprite.sourceText = "Hello";
  Game_PictureEntry missing = image;
  missing.pictureNumber = 4;
  missing.fileName = "gone.png";
  saved.entries = {image, window, text, missing};

  // The first read, into a separate table without graphics, must load and report nothing, and the
  // handle stays 0.
  Game_SaveStream withoutGraphs = SavedTable(saved);
  Game_PictureTable plain;
  ASSERT_TRUE(plain.ReadState(withoutGraphs, false));
  EXPECT_EQ(PictureFileCache.Count(), 0) << "nothing is loaded without graphics";
  EXPECT_EQ(plain.entries[0].graphHandle, 0);
  EXPECT_TRUE(CaughtReports().empty());

  // A second stream is built because the first was read to its end.
  Game_SaveStream withGraphs = SavedTable(saved);
  ASSERT_TRUE(PictureTable.ReadState(withGraphs, true));
  ASSERT_EQ(PictureTable.entries.size(), 4u);
  const Game_PictureEntry& readImage = PictureTable.entries[0];
  EXPECT_NE(readImage.graphHandle, 0);
  EXPECT_EQ(readImage.graphicsMissing, 0);
  EXPECT_EQ(readImage.width, 32);
  // Width is one piece of the 2 x 2 split (64 / 2 = 32) while previousWidth keeps the image's full
  // 64.
  EXPECT_EQ(readImage.previousWidth, 64);
  EXPECT_EQ(readImage.splitHandles.size(), 4u);
  const Game_PictureEntry& readWindow = PictureTable.entries[1];
  EXPECT_EQ(readWindow.splitX, 300);
  EXPECT_EQ(readWindow.splitY, 200);
  EXPECT_EQ(readWindow.splitHandles.size(), 9u) << "the skin is cut 3 x 3";
  EXPECT_EQ(readWindow.graphicsMissing, 0);
  const Game_PictureEntry& readText = PictureTable.entries[2];
  EXPECT_EQ(readText.graphicsMissing, 0);
  // A text picture comes back with revealSpeed 1000000.0 after the read.
  EXPECT_EQ(readText.textSprite.revealSpeed, 1000000.0);
  const Game_PictureEntry& readMissing = PictureTable.entries[3];
  // The missing file does not fail the read: only its entry is marked with graphicsMissing and one
  // report is made.
  EXPECT_EQ(readMissing.graphicsMissing, 1);
  EXPECT_EQ(readMissing.graphHandle, 0);
  ASSERT_EQ(CaughtReports().size(), 1u);
  EXPECT_EQ(CaughtReports()[0][1], "Data/gone.png が見つかりません");
}

// 32769 pictures exceed the 16-bit count, so 32767 are written and the log names the real number.
TEST_F(PictureSourceTest, MoreThanAnInt16OfPicturesSavesTheFirst32767AndSaysSo) {
  Game_PictureTable table;
  Game_PictureEntry e;
  e.fileName = "a.png";
  table.entries.assign(32769, e);
  for (int32_t n = 0; n < 32769; ++n) table.entries[n].pictureNumber = n;
  Game_SaveStream s = SavedTable(table);
  // The count is stored little-endian in the first two bytes: 0xFF | 0x7F << 8 = 32767.
  EXPECT_EQ(s.buffer[0] | (s.buffer[1] << 8), 32767);
  Game_PictureTable read;
  ASSERT_TRUE(read.ReadState(s, false));
  EXPECT_FALSE(s.overflow);
  ASSERT_EQ(read.entries.size(), 32767u);
  // The kept pictures are the first ones, numbered 0 to 32766.
  EXPECT_EQ(read.entries.back().pictureNumber, 32766);
  bool logged = false;
  for (const std::string& line : LogLines()) logged |= line.find("32769 pictures shown") != std::string::npos;
  EXPECT_TRUE(logged);
}

}  // namespace

namespace {

// A 160 x 120 capture split 2 x 2 gives 80-pixel pieces; removing the position must delete those
// pieces but leave the capture graph, which the system state still owns.
TEST_F(PictureSourceTest, CapturesAreSharedAndGiveUpOnlyTheirPieces) {
  // The capture graphs belong to the system state, which keeps using them and replaces them at the next capture.
  ScreenWidth = 160;
  ScreenHeight = 120;
  // CaptureScreen(1) must return 1 and leave a live graph in mapCaptureGraph.
  ASSERT_EQ(SystemState.CaptureScreen(1), 1);
  const int32_t capture = SystemState.mapCaptureGraph;
  ASSERT_TRUE(IsValidGraphHandle(capture));
  Game_PictureEntry p;
  ASSERT_TRUE(LoadPictureSourceCached(p, 2, 2, "<MAP_SCREENSHOT>"));
  EXPECT_EQ(p.graphHandle, capture);
  EXPECT_EQ(p.width, 80);
  EXPECT_EQ(p.splitHandles.size(), 4u);
  const std::vector<int32_t> pieces = p.splitHandles;
  PictureFileCache.RemovePosition(0);
  EXPECT_TRUE(IsValidGraphHandle(capture));
  for (int32_t piece : pieces) EXPECT_FALSE(IsValidGraphHandle(piece));
  EXPECT_EQ(PictureFileCache.Count(), 0);

  // The same for the reset of the table with its cache: the next picture of the capture shows it again.
  ASSERT_TRUE(LoadPictureSourceCached(p, 1, 1, "<MAP_SCREENSHOT>"));
  PictureTable.Reset(true);
  EXPECT_TRUE(IsValidGraphHandle(capture));
  for (int32_t piece : p.splitHandles) EXPECT_FALSE(IsValidGraphHandle(piece));
  Game_PictureEntry again;
  ASSERT_TRUE(LoadPictureSourceCached(again, 1, 1, "<MAP_SCREENSHOT>"));
  EXPECT_EQ(again.graphHandle, capture);
  // After the reset a new load takes the same capture whole, so its width is the full 160.
  EXPECT_EQ(again.width, 160);
}

}  // namespace

namespace {

// For each listed save version, the built record must be read with graphics to its last byte, with
// the image loaded and split 2 x 2 as saved.
TEST_F(PictureSourceTest, RecordsOfEveryVersionReadWithTheirGraphics) {
  WriteDataImage("a.png", 64, 64);
  for (int version : {104, 105, 107, 114, 124, 125, 134, 137, 139}) {
    SCOPED_TRACE(version);
    Game_SaveStream s;
    s.Fill(picture_records::BuildRecord(version, "a.png", false));
    s.saveFormatVersion = static_cast<int16_t>(version);
    Game_PictureEntry e;
    ASSERT_TRUE(e.ReadState(s, true));
    EXPECT_EQ(s.position, s.size);
    EXPECT_NE(e.graphHandle, 0);
    EXPECT_EQ(e.graphicsMissing, 0);
    EXPECT_EQ(e.splitHandles.size(), 4u) << "split 2 x 2 as saved";
    EXPECT_EQ(e.width, 32);
    EXPECT_EQ(e.previousWidth, 64);
    // 1000 + 11 * 7 = 1077 only comes out right if every value after the load step was read from
    // its own place.
    EXPECT_EQ(e.angleTarget, 1000 + 11 * 7) << "the items after the load are read in their places";
  }
  // All versions name the same file and split, so they all hit the one position made by the first
  // load.
  EXPECT_EQ(PictureFileCache.Count(), 1) << "every version found the one cached load";
  EXPECT_TRUE(CaughtReports().empty());
}

}  // namespace
