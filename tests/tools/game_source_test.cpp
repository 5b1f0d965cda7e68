// The readable source of test games: the small JSON reader, and a game built from a source in code page 932
// that loads with the same texts as its UTF-8 twin.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "library/image/base_image.h"
#include "library/image/base_image_pixel.h"
#include "library/image/image_load.h"
#include "runtime/data/database_model.h"
#include "tools/zarv-data/kit/game_dump.h"
#include "tools/zarv-data/kit/game_source.h"
#include "tools/zarv-data/kit/json_value.h"
#include "tools/zarv-data/kit/zarv_data_command.h"

namespace fs = std::filesystem;

namespace {

TEST(JsonReader, ValuesOfEveryKind) {
  JsonValue v;
  std::string error;
  ASSERT_TRUE(ParseJson(R"( // a comment line
    {"a": [1, -20, 3000000000], "b": {"c": true, "d": false, "e": null},
     "s": "x\"y\\z\n\u3042\ud83d\ude00", "empty": [], "o": {}} )",
                        v, error))
      << error;
  EXPECT_EQ(v["a"].items.size(), 3u);
  EXPECT_EQ(v["a"].items[1].Int(), -20);
  EXPECT_EQ(v["a"].items[2].Int(), 3000000000LL);
  EXPECT_EQ(v["b"]["c"].Int(), 1);
  EXPECT_TRUE(v["b"]["e"].IsNull());
  EXPECT_FALSE(v.Has("missing"));
  EXPECT_EQ(v["missing"]["deeper"].Int(7), 7);
  EXPECT_EQ(v["s"].Text(), "x\"y\\z\nあ\xF0\x9F\x98\x80");
  EXPECT_TRUE(v["empty"].items.empty());
  EXPECT_EQ(v["o"].kind, JsonValue::Kind::Object);
  EXPECT_EQ(v.members[0].first, "a");  // source order kept
}

TEST(JsonReader, MalformedSourcesAreRefusedWithTheirLine) {
  const char* cases[] = {"", "{", "[1,]", "{\"a\" 1}", "{\"a\": 1,}", "\"open", "tru", "[1] 2", "{1: 2}",
                         "[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[1]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]"};
  for (const char* source : cases) {
    SCOPED_TRACE(source);
    JsonValue v;
    std::string error;
    EXPECT_FALSE(ParseJson(source, v, error));
    EXPECT_EQ(error.rfind("line ", 0), 0u);
  }
  JsonValue v;
  std::string error;
  EXPECT_FALSE(ParseJson("{\n\"a\": 1,\n\"b\": ?}", v, error));
  EXPECT_EQ(error.rfind("line 3:", 0), 0u) << error;
}

class GameSource : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = fs::temp_directory_path() / ("zarv_game_source_" + std::to_string(::getpid()));
    fs::create_directories(folder_);
  }
  void TearDown() override {
    fs::remove_all(folder_);
    UserDatabase = Game_Database();
    VariableDatabase = Game_Database();
    SystemDatabase = Game_Database();
  }
  std::string Dump(const fs::path& game, bool& ok) {
    const fs::path previous = fs::current_path();
    fs::current_path(game);
    ::testing::internal::CaptureStderr();
    std::string listing = DumpGameInCurrentFolder(ok);
    ::testing::internal::GetCapturedStderr();
    fs::current_path(previous);
    return listing;
  }
  // Builds the game of `json` into game/ (replacing what was there) and lists it as the dump command does.
  void BuildAndList(const std::string& json, std::string& listing) {
    JsonValue source;
    std::string error;
    ASSERT_TRUE(ParseJson(json, source, error)) << error;
    fs::remove_all(folder_ / "game");
    ASSERT_TRUE(BuildGameFromSource(source, (folder_ / "game").string(), error)) << error;
    bool ok = false;
    listing = Dump(folder_ / "game", ok);
    ASSERT_TRUE(ok) << listing;
  }
  fs::path folder_;
};

TEST_F(GameSource, TheTestGameInCodePage932ReadsLikeItsUtf8Twin) {
  std::ifstream in(fs::path(ZARV_FIXTURES_DIR) / "testgame" / "game.json", std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  JsonValue source;
  std::string error;
  ASSERT_TRUE(ParseJson(text.str(), source, error)) << error;
  ASSERT_TRUE(BuildGameFromSource(source, (folder_ / "utf8").string(), error)) << error;
  for (auto& member : source.members) {
    if (member.first == "utf8") member.second.number = 0, member.second.kind = JsonValue::Kind::Number;
  }
  ASSERT_TRUE(BuildGameFromSource(source, (folder_ / "cp932").string(), error)) << error;

  bool ok = false;
  std::string utf8 = Dump(folder_ / "utf8", ok);
  ASSERT_TRUE(ok) << utf8;
  std::string cp932 = Dump(folder_ / "cp932", ok);
  ASSERT_TRUE(ok) << cp932;
  EXPECT_NE(cp932.find("テストゲーム"), std::string::npos);
  EXPECT_NE(cp932.find("はじまりの村"), std::string::npos);
  // The only differences: the UTF-8 mark and the behaviour version that a game not in UTF-8 falls back to.
  const auto replace = [](std::string& s, const std::string& from, const std::string& to) {
    const size_t at = s.find(from);
    ASSERT_NE(at, std::string::npos) << from;
    s.replace(at, from.size(), to);
  };
  replace(cp932, "basic: utf8 0", "basic: utf8 1");
  replace(cp932, " 64 64 229 640", " 64 64 10000 640");
  EXPECT_EQ(cp932, utf8);
}

TEST_F(GameSource, MakeGameCommandReportsBadSources) {
  const fs::path source = folder_ / "bad.json";
  std::ofstream(source) << "{\"maps\": [{\"name\": \"no file\"}]}";
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(ZarvDataCommand({"make-game", source.string(), (folder_ / "game").string()}), 1);
  EXPECT_EQ(ZarvDataCommand({"make-game", (folder_ / "none.json").string(), (folder_ / "game").string()}), 1);
  std::ofstream(source) << "{";
  EXPECT_EQ(ZarvDataCommand({"make-game", source.string(), (folder_ / "game").string()}), 1);
  const std::string messages = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(messages.find("a map without \"file\""), std::string::npos) << messages;
  EXPECT_NE(messages.find("line 1"), std::string::npos) << messages;
}

// The runtime reads the start position (system type 7, row 0) at every title restart. A source that names none
// gets the one the editor writes for a new game, the top-left cell of map 0; a source's own start is kept.
TEST_F(GameSource, ASourceWithoutAStartPositionStartsAtTheFirstMapsCorner) {
  const char* const map = R"("maps": [{"file": "MapData/Map000.mps", "name": "m", "width": 20, "height": 15}])";
  struct Case {
    std::string source;
    const char* type7;
  } cases[] = {
      {std::string("{") + map + "}", "type 7 \"初期位置\" name mode 0, marker -2, 3 items, 1 rows\n"
                                     "  item 0 \"マップ\" code 1000 int initial 0\n"
                                     "  item 1 \"X\" code 1001 int initial 0\n"
                                     "  item 2 \"Y\" code 1002 int initial 0\n"
                                     "  row 0 \"主人公\": 0 0 0\n"},
      {std::string(R"({"databases": {"system": [{"number": 7, "name": "開始", "items": [["M", "int"]],
                    "rows": [["A", 3]]}]}, )") + map + "}",
       "type 7 \"開始\" name mode 0, marker -2, 1 items, 1 rows\n  item 0 \"M\" code 1000 int initial 0\n"
       "  row 0 \"A\": 3\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.source);
    std::string listing;
    ASSERT_NO_FATAL_FAILURE(BuildAndList(c.source, listing));
    EXPECT_NE(listing.find(c.type7), std::string::npos) << listing;
  }
}

// Areas fill rectangles of one layer before the single cells go over them; what lies outside the map (or names a
// layer other than 0-2) is left out, however far out it reaches.
TEST_F(GameSource, MapAreasFillRectanglesClippedToTheMapAndCellsGoOverThem) {
  std::string listing;
  ASSERT_NO_FATAL_FAILURE(BuildAndList(R"({"maps": [{"file": "MapData/Map000.mps", "name": "m", "width": 4,
      "height": 3, "fill": [0, 100000, 100000],
      "areas": [[0, 1, 0, 2, 3, 5], [0, -2, 2, 3, 9, 7], [0, 3, 1, 1, 9223372036854775807, 8],
                [3, 0, 0, 4, 3, 9], [1, 0, 0, 0, 3, 9]],
      "tiles": [[0, 2, 1, 6], [0, 9, 9, 9]]}]})",
                                       listing));
  EXPECT_NE(listing.find("    layer 0\n"
                         "      0 5 5 0\n"
                         "      0 5 6 8\n"
                         "      7 5 5 8\n"
                         "    layer 1\n"
                         "      100000 100000 100000 100000\n"),
            std::string::npos)
      << listing;
}

// A map's music and background sound are items 1 and 2 of its map settings row, written when some map names one;
// a map that names none keeps what plays (-2).
TEST_F(GameSource, MapsNameTheirMusicAndBackgroundSoundInTheMapSettings) {
  std::string listing;
  ASSERT_NO_FATAL_FAILURE(BuildAndList(R"({"maps": [
      {"file": "MapData/Map000.mps", "name": "村", "music": 0, "backgroundSound": -1},
      {"file": "MapData/Map001.mps", "name": "洞窟"}]})",
                                       listing));
  EXPECT_NE(listing.find("type 0 \"マップ設定\" name mode 0, marker -2, 3 items, 2 rows\n"
                         "  item 0 \"マップファイル名\" code 2000 string\n"
                         "  item 1 \"BGM\" code 1000 int initial -2\n"
                         "  item 2 \"BGS\" code 1001 int initial -2\n"
                         "  row 0 \"村\": \"MapData/Map000.mps\" 0 -1\n"
                         "  row 1 \"洞窟\": \"MapData/Map001.mps\" -2 -2\n"),
            std::string::npos)
      << listing;
}

// Generated images: cells in their colours (box edges darker, ovals leaving the corners clear), read back through
// the library's PNG reader; bad descriptions are refused with what was wrong and write nothing.
TEST_F(GameSource, GeneratedImagesArePaintedCellsAndBadOnesAreRefused) {
  JsonValue source;
  std::string error;
  ASSERT_TRUE(ParseJson(R"({"images": [
      {"file": "Data/a.png", "width": 8, "height": 4, "cell": [4, 4], "colors": ["#102030", "#80FF0000"]},
      {"file": "Data/b.png", "width": 8, "height": 8, "cell": [8, 8], "shape": "oval", "colors": ["#00FF00"]},
      {"file": "Data/c.png", "width": 16, "height": 16, "cell": [16, 16], "shape": "shadow", "colors": ["#60000000"]}]})",
                        source, error))
      << error;
  ASSERT_TRUE(BuildGameFromSource(source, folder_.string(), error)) << error;
  auto pixel = [](const fs::path& file, int x, int y) {
    BASEIMAGE image{};
    const std::string path = file.string();
    const std::u16string wide(path.begin(), path.end());
    EXPECT_EQ(LoadBaseImageOrDIBDefault(wide.c_str(), nullptr, 0, 0, 0, 0, 0, &image, nullptr, nullptr), 0) << path;
    int r = 0, g = 0, b = 0, a = 0;
    GetBaseImagePixel(&image, x, y, &r, &g, &b, &a);
    ReleaseBaseImage(&image);
    return static_cast<uint32_t>(a) << 24 | static_cast<uint32_t>(r) << 16 | static_cast<uint32_t>(g) << 8 |
           static_cast<uint32_t>(b);
  };
  EXPECT_EQ(pixel(folder_ / "Data" / "a.png", 1, 1), 0xFF102030u);     // inside the first cell
  EXPECT_EQ(pixel(folder_ / "Data" / "a.png", 0, 0), 0xFF09131Cu);     // its edge, at 60 %
  EXPECT_EQ(pixel(folder_ / "Data" / "a.png", 5, 3), 0x80990000u);     // the second cell's edge keeps its alpha
  EXPECT_EQ(pixel(folder_ / "Data" / "b.png", 0, 0), 0u);              // outside the oval
  EXPECT_EQ(pixel(folder_ / "Data" / "b.png", 4, 7), 0xFF00FF00u);     // inside it
  EXPECT_EQ(pixel(folder_ / "Data" / "c.png", 1, 14), 0x60000000u);    // a shadow: across the lowest quarter
  EXPECT_EQ(pixel(folder_ / "Data" / "c.png", 8, 11), 0u);             // and nothing above it
  EXPECT_EQ(pixel(folder_ / "Data" / "c.png", 0, 12), 0u);             // its corners clear

  const struct {
    const char* json;
    const char* message;
  } bad[] = {
      {R"({"images": [{"file": "../x.png", "width": 4, "height": 4}]})", "inside the game folder"},
      {R"({"images": [{"file": "Data/x.png", "width": 0, "height": 4}]})", "bad size"},
      {R"({"images": [{"file": "Data/x.png", "width": 4, "height": 4, "colors": ["red"]}]})", "bad colour \"red\""},
      {R"({"images": [{"file": "Data/x.png", "width": 4, "height": 4, "shape": "star"}]})", "unknown shape \"star\""},
  };
  for (const auto& c : bad) {
    SCOPED_TRACE(c.json);
    ASSERT_TRUE(ParseJson(c.json, source, error)) << error;
    error.clear();
    EXPECT_FALSE(BuildGameFromSource(source, (folder_ / "bad").string(), error));
    EXPECT_NE(error.find(c.message), std::string::npos) << error;
    EXPECT_FALSE(fs::exists(folder_ / "bad" / "Data" / "x.png"));
  }
}

// The drawn forms: a figure sheet (rows facing down, left, right and up; its outer columns walking), a window skin
// and a wait cursor.
TEST_F(GameSource, FiguresWindowsAndArrowsAreDrawnInTheirCells) {
  JsonValue source;
  std::string error;
  ASSERT_TRUE(ParseJson(R"({"images": [
      {"file": "Data/f.png", "width": 96, "height": 128, "cell": [32, 32], "shape": "figure",
       "colors": ["#C83838", "#5A3418", "#34345A"]},
      {"file": "Data/w.png", "width": 48, "height": 48, "shape": "window", "colors": ["#D8182858", "#FFE8ECF8", "#FF39457A"]},
      {"file": "Data/a.png", "width": 16, "height": 32, "cell": [16, 16], "shape": "arrow", "colors": ["#FFF8F0C0"]}]})",
                        source, error))
      << error;
  ASSERT_TRUE(BuildGameFromSource(source, folder_.string(), error)) << error;
  BASEIMAGE image{};
  auto load = [&](const char* name) {
    ReleaseBaseImage(&image);
    const std::string path = (folder_ / "Data" / name).string();
    const std::u16string wide(path.begin(), path.end());
    ASSERT_EQ(LoadBaseImageOrDIBDefault(wide.c_str(), nullptr, 0, 0, 0, 0, 0, &image, nullptr, nullptr), 0) << path;
  };
  auto pixel = [&](int x, int y) {
    int r = 0, g = 0, b = 0, a = 0;
    GetBaseImagePixel(&image, x, y, &r, &g, &b, &a);
    return static_cast<uint32_t>(a) << 24 | static_cast<uint32_t>(r) << 16 | static_cast<uint32_t>(g) << 8 |
           static_cast<uint32_t>(b);
  };
  constexpr uint32_t eyes = 0xFF202028u, hair = 0xFF5A3418u, clothes = 0xFFC83838u;
  load("f.png");
  // The standing frame (middle column) of each row: two eyes facing down, one on the left or right side, none
  // from behind.
  EXPECT_EQ(pixel(32 + 13, 10), eyes);
  EXPECT_EQ(pixel(32 + 18, 10), eyes);
  EXPECT_EQ(pixel(32 + 11, 32 + 10), eyes);
  EXPECT_NE(pixel(32 + 20, 32 + 10), eyes);
  EXPECT_EQ(pixel(32 + 20, 64 + 10), eyes);
  EXPECT_NE(pixel(32 + 11, 64 + 10), eyes);
  EXPECT_EQ(pixel(32 + 13, 96 + 10), hair);
  EXPECT_EQ(pixel(32 + 15, 20), clothes);
  EXPECT_EQ(pixel(0, 0), 0u) << "clear around the figure";
  // Walking down: the left leg reaches lower on the first frame, the right one on the third.
  EXPECT_NE(pixel(12, 30), 0u);
  EXPECT_EQ(pixel(64 + 12, 30), 0u);
  EXPECT_EQ(pixel(18, 30), 0u);
  EXPECT_NE(pixel(64 + 18, 30), 0u);
  load("w.png");
  EXPECT_EQ(pixel(0, 0), 0u) << "a rounded corner";
  EXPECT_EQ(pixel(24, 0), 0xFFE8ECF8u) << "the border";
  EXPECT_EQ(pixel(24, 2), 0xFF39457Au) << "the line inside it";
  EXPECT_EQ(pixel(24, 24), 0xD8182858u) << "the fill keeps its alpha";
  load("a.png");
  EXPECT_NE(pixel(8, 4), 0u) << "the first frame's triangle starts a quarter down";
  EXPECT_EQ(pixel(8, 16 + 4), 0u) << "the second frame's a pixel lower";
  EXPECT_NE(pixel(8, 16 + 5), 0u);
  EXPECT_EQ(pixel(8, 12), 0u) << "its point";
  ReleaseBaseImage(&image);
}

}  // namespace
