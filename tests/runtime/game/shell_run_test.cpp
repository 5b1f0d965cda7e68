// Runs the zarv-game program on small games that each test writes for itself (one map whose auto-run event does
// what the test needs) and on the generated test game, and checks what the runtime's start-up, frame and restart
// steps make of them: the message language of the user's locale, the volume curve of old game data, black pixels
// of images, the text icons of the first frame, the screen flash, the music after a load and a text-only download.
#include "game_program.h"
#include "loopback_http_server.h"
#include "signal_measures.h"

#include "runtime/game/game_main.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

const fs::path kTestGame = fs::path(ZARV_BINARY_DIR) / "testgame";
const fs::path kDataTool = fs::path(ZARV_BINARY_DIR) / "tools" / "zarv-data" / "zarv-data";
const fs::path kPlay = fs::path(ZARV_FIXTURES_DIR) / "testgame" / "play";

constexpr double kOutputRate = 44100;  // the disk driver's rate when the program names none

// A one-map game whose auto-run event runs `commands` (JSON objects, comma-separated) once and then erases
// itself; `version` is its data version, `sounds` and `images` add to its lists.
std::string ShellGameSource(int version, const std::string& commands, const std::string& sounds = "",
                            const std::string& images = "") {
  return R"({
  "utf8": true,
  "basic": {
    "bytes": {"0": 32, "4": 60, "14": 0, "17": 1, "20": 0, "21": 1},
    "values": {"15": )" + std::to_string(version) + R"(, "16": 640, "17": 480, "18": 312},
    "texts": {"0": "殻の試験", "3": "ＭＳ ゴシック", "7": "CharaChip/hero.bmp"}
  },
  "images": [
    {"file": "MapChip/chips.bmp", "width": 256, "height": 256, "cellWidth": 32, "cellHeight": 32, "seed": 1},
    {"file": "CharaChip/hero.bmp", "width": 96, "height": 128, "cellWidth": 32, "cellHeight": 32, "seed": 3})" +
         (images.empty() ? "" : ",\n    " + images) + R"(
  ],
  "sounds": [)" + sounds + R"(],
  "tileSets": [{"name": "試験タイル", "files": ["MapChip/chips.bmp"]}],
  "maps": [
    {
      "file": "MapData/Map000.mps", "name": "殻", "tileSet": 0, "width": 20, "height": 15,
      "fill": [9, 100000, 100000],
      "events": [{"id": 0, "name": "仕掛け", "x": 0, "y": 0,
                  "pages": [{"trigger": 1, "commands": [)" + commands + R"(, {"args": [173, -1, 0]}]}]}]
    }
  ]
})";
}

class ShellRun : public ::testing::Test {
 protected:
  void SetUp() override { folder_ = NewRunFolder("zarv_shell_run_"); }
  void TearDown() override { fs::remove_all(folder_); }

  // Writes the game of `source` into the run folder; false with the tool's output when it cannot be made.
  ::testing::AssertionResult MakeGame(const std::string& source) {
    std::ofstream(folder_ / "game.json", std::ios::binary) << source;
    const std::string command = "'" + kDataTool.string() + "' make-game '" + (folder_ / "game.json").string() +
                                "' '" + folder_.string() + "' >'" + (folder_ / "make.txt").string() + "' 2>&1";
    if (std::system(command.c_str()) != 0) return ::testing::AssertionFailure() << ReadBytes(folder_ / "make.txt");
    return ::testing::AssertionSuccess();
  }
  int Run(const std::string& environment, const std::string& arguments = "") {
    return RunGameProgram(folder_, environment, arguments);
  }
  std::string Stderr() { return ReadBytes(folder_ / "stderr.txt"); }
  // The left channel of the disk driver's output (32-bit float stereo).
  std::vector<float> LeftChannel(const fs::path& file) { return DiskAudioLeftChannel(file); }

  fs::path folder_;
};

// The strongest level of a tone over tenth-of-a-second stretches from `from` to `to` (samples): a stretch where a
// loaded machine starved the device is only weaker, never stronger.
double StrongestLevel(const std::vector<float>& left, size_t from, size_t to, double hz) {
  const auto window = static_cast<size_t>(kOutputRate / 10);
  double strongest = 0;
  for (size_t at = from; at + window <= std::min(to, left.size()); at += window / 2) {
    strongest = std::max(strongest, signal_measures::ToneAmplitude(left, at, window, hz, kOutputRate));
  }
  return strongest;
}

// Pixels of a frame whose colour lies within `tolerance` of (r, g, b), inside the rectangle [x0, x1) x [y0, y1).
int CountColour(const RunImage& image, int r, int g, int b, int tolerance, int x0 = 0, int y0 = 0, int x1 = 1 << 20,
                int y1 = 1 << 20) {
  int count = 0;
  for (int y = std::max(0, y0); y < std::min(image.height, y1); ++y) {
    for (int x = std::max(0, x0); x < std::min(image.width, x1); ++x) {
      const uint32_t p = image.pixels[static_cast<size_t>(y) * static_cast<size_t>(image.width) + static_cast<size_t>(x)];
      const int pr = static_cast<int>((p >> 16) & 0xFF), pg = static_cast<int>((p >> 8) & 0xFF),
                pb = static_cast<int>(p & 0xFF);
      count += std::abs(pr - r) <= tolerance && std::abs(pg - g) <= tolerance && std::abs(pb - b) <= tolerance;
    }
  }
  return count;
}

double MeanLevel(const RunImage& image) {
  double sum = 0;
  for (uint32_t p : image.pixels) sum += ((p >> 16) & 0xFF) + ((p >> 8) & 0xFF) + (p & 0xFF);
  return image.pixels.empty() ? 0.0 : sum / (3.0 * static_cast<double>(image.pixels.size()));
}

// The first message language follows the user's locale: the start-up's first message (no game data here) is the
// catalogue's Japanese text under a Japanese locale and its English text otherwise.
TEST_F(ShellRun, TheFirstMessagesFollowTheUsersLocale) {
  struct Case {
    const char* locale;
    const char* expected;
    const char* absent;
  } cases[] = {
      {"LC_ALL= LC_MESSAGES= LANG=ja_JP.UTF-8", "以下のゲームデータのフォルダが見つかりませんでした",
       "The following game data folder could not be found"},
      {"LC_ALL= LC_MESSAGES= LANG=C", "The following game data folder could not be found",
       "以下のゲームデータのフォルダが見つかりませんでした"},
      {"LC_ALL=ja_JP.UTF-8 LANG=C", "以下のゲームデータのフォルダが見つかりませんでした",
       "The following game data folder could not be found"},
      {"LC_ALL= LC_MESSAGES=en_US.UTF-8 LANG=ja_JP.UTF-8", "The following game data folder could not be found",
       "以下のゲームデータのフォルダが見つかりませんでした"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.locale);
    EXPECT_EQ(Run(std::string(c.locale) + " ZARV_GAME_FRAMES=5"), kFailedStartExitCode);
    EXPECT_NE(Stderr().find(c.expected), std::string::npos) << Stderr();
    EXPECT_EQ(Stderr().find(c.absent), std::string::npos) << Stderr();
  }
}

// A game of data version 210 or older plays its volumes on the library's old curve (10 x log10 of the level, the
// percentage unscaled); a newer game on the new one (50 x log10, the percentage times 2.5). The same background
// sound at list volume 100 therefore sounds 10 log10 (100 / 255) - 50 log10 (250 / 255) = -3.64 dB quieter in the
// old game, not the 20 dB that the new curve would give its unscaled level.
TEST_F(ShellRun, OldAndNewGameDataPlayOnTheirVolumeCurves) {
  const std::string hum =
      R"({"file": "BGS/hum.wav", "list": 2, "name": "うなり", "volume": 100, "tempo": 100, "loop": 0,
          "format": "wave", "rate": 22050, "channels": 2, "amplitude": 40, "tones": [[220, 22050]],
          "loopStart": 0, "loopLength": 22050})";
  double level[2] = {};
  const int versions[2] = {200, 10000};
  for (int i = 0; i < 2; ++i) {
    SCOPED_TRACE(versions[i]);
    fs::remove_all(folder_ / "Data");
    ASSERT_TRUE(MakeGame(ShellGameSource(versions[i], R"({"args": [140, 16, 0, 0, 0]}, {"args": [180, 600]})", hum)));
    const fs::path output = folder_ / "mix.raw";
    fs::remove(output);
    ASSERT_EQ(Run("SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE='" + output.string() + "' ZARV_GAME_FRAMES=90"), 0)
        << Stderr();
    const std::vector<float> left = LeftChannel(output);
    level[i] = StrongestLevel(left, 0, left.size(), 220);
    ASSERT_GT(level[i], 0.001) << "no background sound in the output";
  }
  const double expected = 10.0 * std::log10(100.0 / 255.0) - 50.0 * std::log10(250.0 / 255.0);
  EXPECT_NEAR(20.0 * std::log10(level[0] / level[1]), expected, 0.5);
}

// A 24-bit BMP of one colour (bottom-up rows of 4-byte multiples).
std::string PlainBmp(int width, int height, uint8_t r, uint8_t g, uint8_t b) {
  const int stride = (width * 3 + 3) / 4 * 4;
  const uint32_t pixelBytes = static_cast<uint32_t>(stride * height), fileBytes = 54 + pixelBytes;
  std::string bmp(fileBytes, '\0');
  auto put32 = [&](size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) bmp[at + static_cast<size_t>(i)] = static_cast<char>(v >> (8 * i));
  };
  bmp[0] = 'B', bmp[1] = 'M';
  put32(2, fileBytes);
  put32(10, 54);
  put32(14, 40);
  put32(18, static_cast<uint32_t>(width));
  put32(22, static_cast<uint32_t>(height));
  bmp[26] = 1, bmp[28] = 24;
  put32(34, pixelBytes);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const size_t at = 54 + static_cast<size_t>(y * stride + x * 3);
      bmp[at] = static_cast<char>(b), bmp[at + 1] = static_cast<char>(g), bmp[at + 2] = static_cast<char>(r);
    }
  }
  return bmp;
}

// Black is a colour of the game's images, never their transparent colour: a black picture (an image without an
// alpha channel, where a transparent colour would apply) drawn over the map covers it.
TEST_F(ShellRun, APicturesBlackPixelsStayBlackOverTheMap) {
  ASSERT_TRUE(MakeGame(ShellGameSource(
      10000, R"({"args": [150, 0, 1, 0, 1, 1, 1, 255, 100, 100, 100, 0, 0], "texts": ["Picture/black.bmp"]})")));
  fs::create_directories(folder_ / "Data" / "Picture");
  std::ofstream(folder_ / "Data" / "Picture" / "black.bmp", std::ios::binary) << PlainBmp(128, 128, 0, 0, 0);
  ASSERT_EQ(Run("ZARV_GAME_FIXED_TIME=1700000000 ZARV_GAME_FRAMES=6 ZARV_GAME_CAPTURE=5"), 0) << Stderr();
  const RunImage frame = DecodeRunImage(folder_ / "frame_00005.png");
  ASSERT_EQ(frame.width, 640);
  // The picture at (100, 100) to (228, 228): black throughout; the map around it is not.
  EXPECT_EQ(CountColour(frame, 0, 0, 0, 0, 100, 100, 228, 228), 128 * 128);
  EXPECT_LT(CountColour(frame, 0, 0, 0, 0, 400, 300, 528, 428), 128 * 128 / 4) << "the map is drawn";
}

// The game's text icons are loaded by the title restart itself, so that a message of the very first frames
// shows its icon (before, only a load of a save brought them).
TEST_F(ShellRun, TheFirstFramesMessageShowsItsTextIcon) {
  ASSERT_TRUE(MakeGame(ShellGameSource(10000, R"({"args": [101], "texts": ["\\i[1]アイコン"]})", "",
                                       R"({"file": "Data/BasicData/icon001.png", "width": 24, "height": 24,
                                           "cell": [24, 24], "colors": ["#FF00FF"]})")));
  ASSERT_EQ(Run("ZARV_GAME_FIXED_TIME=1700000000 ZARV_GAME_FRAMES=31 ZARV_GAME_CAPTURE=30"), 0) << Stderr();
  const RunImage frame = DecodeRunImage(folder_ / "frame_00030.png");
  ASSERT_EQ(frame.width, 640);
  EXPECT_GT(CountColour(frame, 255, 0, 255, 24), 24 * 24 / 3) << "no icon in the message";
}

// A flash command lays its colour over the whole screen and lets it fade over its frames.
TEST_F(ShellRun, AFlashChangesTheDrawnFrames) {
  ASSERT_TRUE(MakeGame(ShellGameSource(10000, R"({"args": [180, 10]}, {"args": [151, 29935816, 60]})")));
  ASSERT_EQ(Run("ZARV_GAME_FIXED_TIME=1700000000 ZARV_GAME_FRAMES=80 ZARV_GAME_CAPTURE=8,14,40,79"), 0) << Stderr();
  const RunImage before = DecodeRunImage(folder_ / "frame_00008.png");
  const RunImage flash = DecodeRunImage(folder_ / "frame_00014.png");
  const RunImage fading = DecodeRunImage(folder_ / "frame_00040.png");
  const RunImage after = DecodeRunImage(folder_ / "frame_00079.png");
  ASSERT_EQ(flash.width, 640);
  // White at nearly full strength first, about half of it half-way, none once the flash has run out.
  EXPECT_GT(CountColour(flash, 255, 255, 255, 24), 640 * 480 * 9 / 10);
  EXPECT_GT(MeanLevel(fading), MeanLevel(before) + 40);
  EXPECT_LT(MeanLevel(fading), 235);
  EXPECT_NEAR(MeanLevel(after), MeanLevel(before), 1.0);
}

// The village's music (two tones, 392 and 524 Hz) plays on after the load book has loaded a save made while it
// played: the frame that completes the load requests the saved music again. Real time, so that the disk
// driver's output covers the frames.
TEST_F(ShellRun, TheMusicPlaysOnAfterALoad) {
  fs::copy_file(kTestGame / "whole" / "Data.zarv", folder_ / "Data.zarv");
  ASSERT_EQ(Run("ZARV_GAME_FRAMES=800 ZARV_GAME_FIXED_TIME=1700000000 ZARV_GAME_INPUT='" +
                    (kPlay / "play_keys.txt").string() + "'",
                "Test_Of_Main"),
            0)
      << Stderr();
  ASSERT_TRUE(fs::exists(folder_ / "Save" / "SaveData01.sav"));
  const fs::path output = folder_ / "mix.raw";
  // The load is applied at frame 62; the run goes on for three seconds after it.
  ASSERT_EQ(Run("SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE='" + output.string() +
                    "' ZARV_GAME_FRAMES=240 ZARV_GAME_INPUT='" + (kPlay / "load_keys.txt").string() + "'",
                "Test_Of_Main"),
            0)
      << Stderr();
  const std::vector<float> left = LeftChannel(output);
  const auto second = static_cast<size_t>(kOutputRate);
  ASSERT_GT(left.size(), 3 * second);
  // The last two seconds but the run's end: both tones of the music, at its level.
  const size_t from = left.size() - 2 * second - second / 4, to = left.size() - second / 4;
  EXPECT_GT(StrongestLevel(left, from, to, 392), 0.02);
  EXPECT_GT(StrongestLevel(left, from, to, 524), 0.02);
}

// A text-only download writes no file and hands the response to its string variable.
TEST_F(ShellRun, ATextOnlyDownloadLandsInItsStringVariable) {
  LoopbackHttpServer server({{"/hello.txt", LoopbackRoute{200, "ダウンロードした文"}}});
  const std::string url = "http://localhost:" + std::to_string(server.Port()) + "/hello.txt";
  ASSERT_TRUE(MakeGame(ShellGameSource(
      10000, R"({"args": [260, 3, 3000005, 256], "texts": [")" + url + R"(", "", ""]}, {"args": [180, 600]})")));
  ASSERT_EQ(Run("ZARV_GAME_FRAMES=150 ZARV_DUMP_VARIABLES=variables.txt"), 0) << Stderr();
  ASSERT_EQ(server.Requests().size(), 1u);
  const std::string dump = ReadBytes(folder_ / "variables.txt");
  EXPECT_NE(dump.find("ダウンロードした文"), std::string::npos) << dump;
  EXPECT_FALSE(fs::exists(folder_ / "hello.txt"));
  EXPECT_FALSE(fs::exists(folder_ / "hello.txt_tmp"));
}

// In test play the download itself refuses a target holding ".." (here one that the command's own path guard lets
// through, a folder name that begins with two dots) with the two texts of its refusal; nothing is fetched.
TEST_F(ShellRun, ADownloadOutsideTheGameFolderIsRefusedInTestPlay) {
  LoopbackHttpServer server({{"/hello.txt", LoopbackRoute{200, "外へ"}}});
  const std::string url = "http://localhost:" + std::to_string(server.Port()) + "/hello.txt";
  ASSERT_TRUE(MakeGame(ShellGameSource(10000, R"({"args": [260, 0, 0, 0], "texts": [")" + url +
                                                  R"(", "..x/", ""]})")));
  ASSERT_EQ(Run("ZARV_GAME_FRAMES=30", "Test_Of_Main"), 0) << Stderr();
  EXPECT_TRUE(server.Requests().empty());
  const std::string log = ReadBytes(folder_ / "Game_ErrorLog.txt");
  EXPECT_NE(log.find("[ダウンロード] ﾃｽﾄ専用ｴﾗｰ:絶対ｱﾄﾞﾚｽ指定か上位ﾌｫﾙﾀﾞ指定(..)が行われています。"), std::string::npos) << log;
  EXPECT_NE(log.find("エラー：ゲームフォルダ外部にはファイル出力/読込はできません([./]も使えません)"), std::string::npos)
      << log;
  EXPECT_FALSE(fs::exists(folder_ / "..x"));
}

}  // namespace
