// One script of the scene game (tests/fixtures/scenegame) played headless by the zarv-game program in software,
// on Direct3D 11 and on Direct3D 9 (both over Mesa's llvmpipe), chosen by Game.ini alone. The software frames are
// the reference: every device capture must match the software capture of the same frame within 2 in each channel
// at every pixel, apart from a number of pixels that the checked-in tolerance table bounds per capture (with the
// largest difference they may show and why). The three runs end in the same game state. A fourth run falls back to
// software by itself, as the default start does without a GPU, and must draw what the software run draws.
#include "game_program.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

const fs::path kSceneGame = fs::path(ZARV_BINARY_DIR) / "scenegame";
const fs::path kScenePlay = fs::path(ZARV_FIXTURES_DIR) / "scenegame";
constexpr int kFrames = 1800;
// Pictures, filters and movies shown; the message; the frozen screen going through the rule wipe (a third, two
// thirds); after it; the end.
const char* const kCaptures = "40,100,185,215,300,1800";

// Each channel may differ by this much anywhere.
constexpr int kChannelTolerance = 2;

// What the devices may draw apart from software beyond the channel tolerance, per back end and capture.
struct Allowance {
  int count = 0;  // pixels
  int maximum = kChannelTolerance;
};
// "BACKEND FRAME COUNT MAX REASON..." lines, '#' comments.
std::map<std::string, Allowance> ReadToleranceTable() {
  std::map<std::string, Allowance> table;
  std::istringstream lines(ReadBytes(kScenePlay / "tolerance.txt"));
  for (std::string line; std::getline(lines, line);) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream fields(line);
    std::string backEnd, frame, reason;
    Allowance allowance;
    fields >> backEnd >> frame >> allowance.count >> allowance.maximum;
    std::getline(fields, reason);
    EXPECT_FALSE(reason.empty()) << "an entry without its reason: " << line;
    table[backEnd + " " + frame] = allowance;
  }
  return table;
}

// The pixels of `device` that differ from `reference` by more than the channel tolerance: how many, the largest
// difference and the rectangle around them.
struct Difference {
  int count = 0, maximum = 0;
  int left = 0, top = 0, right = -1, bottom = -1;
  int tolerance = kChannelTolerance;
  std::string Text() const {
    std::ostringstream s;
    s << count << " pixels beyond ±" << tolerance << ", largest " << maximum;
    if (count > 0) s << ", within x " << left << ".." << right << " y " << top << ".." << bottom;
    return s.str();
  }
};
Difference Compare(const RunImage& reference, const RunImage& device, int tolerance = kChannelTolerance) {
  Difference d;
  d.tolerance = tolerance;
  d.left = reference.width;
  d.top = reference.height;
  for (int y = 0; y < reference.height; ++y) {
    for (int x = 0; x < reference.width; ++x) {
      const uint32_t a = reference.pixels[static_cast<size_t>(y * reference.width + x)];
      const uint32_t b = device.pixels[static_cast<size_t>(y * reference.width + x)];
      int largest = 0;
      for (int shift = 0; shift <= 16; shift += 8) {
        largest = std::max(largest, std::abs(static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF)));
      }
      if (largest <= tolerance) continue;
      ++d.count;
      d.maximum = std::max(d.maximum, largest);
      d.left = std::min(d.left, x), d.right = std::max(d.right, x);
      d.top = std::min(d.top, y), d.bottom = std::max(d.bottom, y);
    }
  }
  return d;
}

// The state dump without the lines that tell the renderers apart by design (system variable 85 answers whether
// drawing is in software).
std::string GameState(const fs::path& dump) {
  std::istringstream lines(ReadBytes(dump));
  std::string state;
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind("system 85 = ", 0) == 0) continue;
    state += line + "\n";
  }
  return state;
}

// The lines of two dumps that differ, for the failure message.
std::string DifferingLines(const std::string& a, const std::string& b) {
  std::istringstream left(a), right(b);
  std::string differing, l, r;
  while (true) {
    const bool more = static_cast<bool>(std::getline(left, l)), moreRight = static_cast<bool>(std::getline(right, r));
    if (!more && !moreRight) break;
    if (l != r) differing += "< " + l + "\n> " + r + "\n";
    l.clear(), r.clear();
  }
  return differing;
}
#define EXPECT_SAME_STATE(a, b)                  \
  do {                                           \
    const std::string left = (a), right = (b);   \
    EXPECT_TRUE(left == right) << DifferingLines(left, right); \
  } while (0)

std::vector<std::string> CaptureNames() {
  std::vector<std::string> names;
  std::stringstream frames(kCaptures);
  for (std::string frame; std::getline(frames, frame, ',');) {
    char name[32];
    std::snprintf(name, sizeof name, "frame_%05d.png", std::stoi(frame));
    names.push_back(name);
  }
  return names;
}

// How long a play lasts and which frames it captures; a play still running after killAfterSeconds (0: no limit)
// is killed, and fails with status 137.
struct Length {
  int frames = kFrames;
  std::string captures = kCaptures;
  int killAfterSeconds = 0;
};

class CrossRendererRun : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = NewRunFolder("zarv_cross_renderer_");
    fs::copy(kSceneGame / "Data", folder_ / "Data", fs::copy_options::recursive);
  }
  void TearDown() override { fs::remove_all(folder_); }

  // Plays the script in test play (which writes the library's log) with `ini` as the whole Game.ini into the
  // run's own folder `name`: its captures, state dump and log. The devices are put back for the run (the tests take them away from every process they start).
  void Play(const std::string& name, const std::string& ini, const std::string& environment = "",
            const Length& length = {}) {
    std::ofstream(folder_ / "Game.ini", std::ios::binary) << ini;
    fs::remove(folder_ / "Log.txt");
    fs::remove(folder_ / "Game_ErrorLog.txt");
    fs::create_directories(folder_ / name);
    ASSERT_EQ(RunGameProgram(folder_,
                             "ZARV_NO_DIRECT3D11=0 ZARV_NO_DIRECT3D9=0 ZARV_GAME_FRAMES=" +
                                 std::to_string(length.frames) + " ZARV_GAME_INPUT='" +
                                 (kScenePlay / "play_keys.txt").string() +
                                 "' ZARV_GAME_FIXED_TIME=1700000000 ZARV_DUMP_VARIABLES=" + name +
                                 "/state.txt ZARV_GAME_CAPTURE_DIR=" + name + " ZARV_GAME_CAPTURE=" + length.captures +
                                 " " + environment,
                             "Test_Of_Main", length.killAfterSeconds),
              0)
        << ReadBytes(folder_ / "stderr.txt");
    fs::copy_file(folder_ / "Log.txt", folder_ / name / "Log.txt");
    ExpectNoErrorLines(name);
    EXPECT_FALSE(fs::exists(folder_ / "Game_ErrorLog.txt")) << name << ": " << ReadBytes(folder_ / "Game_ErrorLog.txt");
  }
  std::string Log(const std::string& name) { return ReadBytes(folder_ / name / "Log.txt"); }
  // No error line in the run's log but the sound open that every movie tries: the scene's movies have no sound
  // stream, and the library logs that failure as it is told to.
  void ExpectNoErrorLines(const std::string& name) {
    std::istringstream lines(Log(name));
    for (std::string line; std::getline(lines, line);) {
      if (line.find("rror") == std::string::npos && line.find("エラー") == std::string::npos) continue;
      const bool movieSound = line.find("音声データのオープンに失敗しました") != std::string::npos &&
                              (line.find("clip.ogv") != std::string::npos || line.find("clip.mp4") != std::string::npos);
      EXPECT_TRUE(movieSound) << name << ": " << line;
    }
  }

  // Every capture of run `name` (from frame `from` on) against run `reference`'s, each channel within
  // `tolerance`, the rest within the table.
  void ExpectLike(const std::string& name, const std::string& referenceRun, int tolerance, int from,
                  const std::map<std::string, Allowance>& table) {
    for (const std::string& capture : CaptureNames()) {
      if (std::stoi(capture.substr(6, 5)) < from) continue;
      SCOPED_TRACE(name + " " + capture);
      const RunImage reference = DecodeRunImage(folder_ / referenceRun / capture);
      const RunImage device = DecodeRunImage(folder_ / name / capture);
      ASSERT_FALSE(reference.pixels.empty());
      ASSERT_EQ(device.width, reference.width);
      ASSERT_EQ(device.height, reference.height);
      const Difference d = Compare(reference, device, tolerance);
      const auto entry = table.find(name + " " + capture);
      const Allowance allowed = entry == table.end() ? Allowance{0, tolerance} : entry->second;
      // Every difference is reported, so that one the table allows still shows where it lies.
      std::printf("%s %s: %s\n", name.c_str(), capture.c_str(), d.Text().c_str());
      EXPECT_LE(d.count, allowed.count) << d.Text();
      EXPECT_LE(d.maximum, allowed.maximum) << d.Text();
    }
  }
  void ExpectLikeSoftware(const std::string& name, const std::map<std::string, Allowance>& table) {
    ExpectLike(name, "software", kChannelTolerance, 0, table);
  }

  fs::path folder_;
};

TEST_F(CrossRendererRun, SoftwareAndDirect3D11DrawTheSceneAlike) {
  const auto table = ReadToleranceTable();
  Play("software", "SoftModeFlag=1\r\n");
  for (const std::string& capture : CaptureNames()) ASSERT_TRUE(fs::exists(folder_ / "software" / capture)) << capture;
  const std::string state = GameState(folder_ / "software" / "state.txt");
  ASSERT_FALSE(state.empty());
  // Both movies play: the middle of each picture is another grey at frame 100 than at frame 40, so that a device
  // that showed a movie's wrong frame, or lost its time, differs from software there.
  const RunImage early = DecodeRunImage(folder_ / "software" / "frame_00040.png");
  const RunImage later = DecodeRunImage(folder_ / "software" / "frame_00100.png");
  ASSERT_EQ(early.pixels.size(), later.pixels.size());
  for (const int middle : {216 * early.width + 432, 216 * early.width + 528}) {
    EXPECT_NE(early.pixels[static_cast<size_t>(middle)], later.pixels[static_cast<size_t>(middle)]) << middle;
  }

  Play("d3d11", "");
  const std::string d3d11 = Log("d3d11");
  EXPECT_NE(d3d11.find("使用する機能レベル:D3D_FEATURE_LEVEL_11_0"), std::string::npos) << d3d11;
  EXPECT_NE(d3d11.find("Direct3D11 のオブジェクト合計数 : 0"), std::string::npos) << d3d11;
  EXPECT_SAME_STATE(GameState(folder_ / "d3d11" / "state.txt"), state);
  ExpectLikeSoftware("d3d11", table);
}

TEST_F(CrossRendererRun, Direct3D9DrawsTheSceneAsSoftwareDoes) {
  const auto table = ReadToleranceTable();
  // One frame first: a machine whose start cannot make the Direct3D 9 device falls back to another back end, and
  // there is nothing to compare.
  std::ofstream(folder_ / "Game.ini", std::ios::binary) << "Old_DirectX_Use=1\r\n";
  ASSERT_EQ(RunGameProgram(folder_, "ZARV_NO_DIRECT3D11=0 ZARV_NO_DIRECT3D9=0 ZARV_GAME_FRAMES=1", "Test_Of_Main"), 0);
  if (ReadBytes(folder_ / "Log.txt").find("IDirect3DDevice9 オブジェクトを取得します") == std::string::npos) {
    GTEST_SKIP() << "the start did not draw through Direct3D 9";
  }
  Play("d3d9", "Old_DirectX_Use=1\r\n");
  Play("software", "SoftModeFlag=1\r\n");
  EXPECT_SAME_STATE(GameState(folder_ / "d3d9" / "state.txt"), GameState(folder_ / "software" / "state.txt"));
  const std::string log = Log("d3d9");
  EXPECT_NE(log.find("d3d9.dll の解放"), std::string::npos) << log;

  // The same play with the device lost at poll 120 (the message is up, one movie plays, the other has ended): the
  // window is deactivated and activated again, the back end makes its device anew and the runtime loads its
  // graphics again and seeks its movies to the times it keeps of them; the game goes on, and from the next capture
  // on its frames are those of the play without the loss, byte for byte, and it ends in the same state, its play
  // time included (the restore costs the frame clock no time).
  Play("d3d9_loss", "Old_DirectX_Use=1\r\n", "ZARV_GAME_SCRIPT=120:lose-d3d9,121:deactivate,124:activate");
  const std::string lossLog = Log("d3d9_loss");
  const size_t released = lossLog.find("d3d9.dll の解放");
  ASSERT_NE(released, std::string::npos) << lossLog;
  EXPECT_NE(lossLog.find("IDirect3DDevice9 オブジェクトを取得します", released), std::string::npos)
      << "no new device after the loss: " << lossLog;
  EXPECT_SAME_STATE(GameState(folder_ / "d3d9_loss" / "state.txt"), GameState(folder_ / "d3d9" / "state.txt"));
  ExpectLike("d3d9_loss", "d3d9", 0, 125, {});
  ExpectLikeSoftware("d3d9", table);
}

// Started full screen on Direct3D 11, the game is switched to a window by F11 (Shift+F11 in test play) (a restart of the graphics, after
// which the runtime loads its graphics again) and its window scaled by F4 (the present resizes its buffers); the
// captures after the keys match the software run's after the same keys, and the game goes on as it did.
TEST_F(CrossRendererRun, F11AndF4OnDirect3D11MatchSoftwareAfterTheSameKeys) {
  const auto table = ReadToleranceTable();
  const std::string keys = "ZARV_GAME_SCRIPT=60:SHIFT+F11,120:F4";
  Play("software", "SoftModeFlag=1\r\nWindowModeFlag=0\r\n", keys);
  Play("d3d11_keys", "WindowModeFlag=0\r\n", keys);
  const std::string log = Log("d3d11_keys");
  EXPECT_NE(log.find("Direct3D11 のオブジェクト合計数 : 0"), std::string::npos) << log;
  EXPECT_SAME_STATE(GameState(folder_ / "d3d11_keys" / "state.txt"), GameState(folder_ / "software" / "state.txt"));
  EXPECT_NE(ReadBytes(folder_ / "Game.ini").find("WindowModeFlag=1\r\n"), std::string::npos)
      << "F11 left full screen";
  ExpectLikeSoftware("d3d11_keys", table);
}

// The devices' restarts again, in short plays with freed memory filled (MALLOC_PERTURB_) and a preload that holds
// llvmpipe's rasteriser thread inside each fence it signals (fence_signal_window_preload.c): the Direct3D 9 loss
// and Direct3D 11's F11 and F4 make and drop many scenes, and a game whose rasteriser thread raced its drawing
// thread freed a fence under that thread, once in a few hundred whole plays unheld, within seconds held. Each play
// must end by itself within the time limit, every frame played, its device made twice and no error line in its
// log. Under the sanitised program (ZARV_GAME_PROGRAM) the preload is left out: the address checker loads first.
TEST_F(CrossRendererRun, DeviceRestartsSurviveTheRasteriserHeldInItsFences) {
  struct Restart {
    const char* name;
    const char* ini;
    const char* script;
    const char* deviceMade;  // the log line of each start of the device
    int plays;
  };
  const Restart restarts[] = {
      {"d3d9_loss", "Old_DirectX_Use=1\r\n", "40:lose-d3d9,41:deactivate,44:activate",
       "IDirect3DDevice9 オブジェクトを取得します", 2},
      {"d3d11_keys", "WindowModeFlag=0\r\n", "20:SHIFT+F11,40:F4", "使用する機能レベル", 1},
  };
  const Length length{50, "50", 120};
  const char* sanitised = std::getenv("ZARV_GAME_PROGRAM");
  const std::string preload = sanitised && *sanitised ? "" : " LD_PRELOAD=" ZARV_FENCE_SIGNAL_WINDOW_PRELOAD;
  for (const Restart& restart : restarts) {
    for (int play = 0; play < restart.plays; ++play) {
      const std::string name = restart.name + std::to_string(play);
      SCOPED_TRACE(name);
      Play(name, restart.ini, std::string("MALLOC_PERTURB_=165 ZARV_GAME_SCRIPT=") + restart.script + preload, length);
      EXPECT_TRUE(fs::exists(folder_ / name / "frame_00050.png"));
      const std::string log = Log(name);
      const size_t first = log.find(restart.deviceMade);
      EXPECT_TRUE(first != std::string::npos && log.find(restart.deviceMade, first + 1) != std::string::npos) << log;
    }
  }
}

// The default start on a machine whose only OpenGL is a software rasteriser: the devices refuse it (the test
// binary's ZARV_ALLOW_SOFTWARE_GL is switched off for this run) and the game falls back to software by itself,
// with the settings file's software mode off, as it stays. Every road that differs between a device and software
// (the filtered pictures' private copies above all) follows the renderer that really draws, so the run's frames
// are those of a start that asked for software, byte for byte, and it ends in the same state.
TEST_F(CrossRendererRun, TheFallBackToSoftwareDrawsWhatAskedForSoftwareDraws) {
  Play("software", "SoftModeFlag=1\r\n");
  Play("fallback", "", "ZARV_ALLOW_SOFTWARE_GL=0");
  const std::string err = ReadBytes(folder_ / "stderr.txt");
  EXPECT_NE(err.find("OpenGL renderer is a software rasteriser"), std::string::npos) << err;
  EXPECT_NE(err.find("): drawing in software\n"), std::string::npos) << err;
  const std::string log = Log("fallback");
  // Neither device was made: no Direct3D 11 feature level, no Direct3D 9 vertex processing.
  EXPECT_EQ(log.find("使用する機能レベル"), std::string::npos) << log;
  EXPECT_EQ(log.find("頂点演算を使用します"), std::string::npos) << log;
  EXPECT_EQ(ReadBytes(folder_ / "Game.ini").rfind("Start=0\r\nSoftModeFlag=0\r\n", 0), 0u) << ReadBytes(folder_ / "Game.ini");
  EXPECT_SAME_STATE(ReadBytes(folder_ / "fallback" / "state.txt"), ReadBytes(folder_ / "software" / "state.txt"));
  for (const std::string& capture : CaptureNames()) {
    SCOPED_TRACE(capture);
    const RunImage asked = DecodeRunImage(folder_ / "software" / capture);
    const RunImage fallen = DecodeRunImage(folder_ / "fallback" / capture);
    ASSERT_FALSE(asked.pixels.empty());
    ASSERT_EQ(fallen.width, asked.width);
    ASSERT_EQ(fallen.height, asked.height);
    const Difference d = Compare(asked, fallen, 0);
    EXPECT_EQ(d.count, 0) << d.Text();
    EXPECT_TRUE(fallen.pixels == asked.pixels);
  }
}

// The software frames are the reference of the device runs, so two of their rules are checked here against the
// game's own images: the fog, of drawing type 3 (a road to the library's multiply mode that no picture blend
// offers), multiplies the top tile row by its band, (fog × tile) >> 8 in each channel; and the 24-bit BMP is drawn
// whole, its magenta cells included, since the runtime loads every graph with the transparent colour switched off.
TEST_F(CrossRendererRun, SoftwareMultipliesByTheFogAndKeepsTheMagentaCells) {
  Play("software", "SoftModeFlag=1\r\n");
  const RunImage frame = DecodeRunImage(folder_ / "software" / "frame_00040.png");
  const RunImage fog = DecodeRunImage(folder_ / "Data" / "Fog" / "band.png");
  const RunImage tiles = DecodeRunImage(folder_ / "Data" / "MapChip" / "base.png");
  const RunImage cells = DecodeRunImage(folder_ / "Data" / "Picture" / "cells24.bmp");
  ASSERT_EQ(frame.width, 640);
  ASSERT_EQ(fog.width, 640);
  ASSERT_GE(tiles.width, 64);
  ASSERT_FALSE(cells.pixels.empty());
  const auto at = [](const RunImage& image, int x, int y) {
    return image.pixels[static_cast<size_t>(y * image.width + x)];
  };

  int unlike = 0;
  for (int y = 0; y < fog.height; ++y) {
    for (int x = 0; x < fog.width; ++x) {
      // The top row's tile is the second cell of the tile sheet.
      const uint32_t f = at(fog, x, y), t = at(tiles, 32 + x % 32, y);
      uint32_t product = 0;
      for (int shift = 0; shift <= 16; shift += 8) {
        product |= ((((f >> shift) & 0xFF) * ((t >> shift) & 0xFF)) >> 8) << shift;
      }
      if (at(frame, x, y) != product && ++unlike <= 3) {
        ADD_FAILURE() << "fog at " << x << ", " << y << ": " << std::hex << at(frame, x, y) << " instead of "
                      << product;
      }
    }
  }
  EXPECT_EQ(unlike, 0);

  // The BMP is picture 7, at (272, 192), opaque in the normal blend.
  int magenta = 0, lost = 0;
  for (int y = 0; y < cells.height; ++y) {
    for (int x = 0; x < cells.width; ++x) {
      magenta += at(cells, x, y) == 0xFF00FFu;
      lost += at(frame, 272 + x, 192 + y) != at(cells, x, y);
    }
  }
  EXPECT_GT(magenta, 0);
  EXPECT_EQ(lost, 0);
}

}  // namespace
