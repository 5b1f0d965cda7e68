// Headless runs of small games made with `zarv-data make-game` for a test each: one 20 x 15 map, the player on
// tile (10, 7) and an auto-run event whose commands the case gives. A case is one or more runs in the same
// folder (a later run's game replaces the earlier one's data and keeps its saves), and a check of the frames,
// dumps and files they leave: the character's colour flash and fade-out, a message whose choices are all empty,
// saves that leave the tile layers to the map file, a damaged save's checksum, a panorama named through a text
// code, and the per-tile drawing mode, which only a loaded save turns on.
#include "game_program.h"

#include "runtime/data/basic_info.h"
#include "runtime/data/data_stream.h"
#include "runtime/data/envelope.h"
#include "runtime/data/game_folders.h"
#include "runtime/save/save_database.h"
#include "runtime/save/save_manager.h"
#include "runtime/services/runtime_globals.h"
#include "tools/zarv-data/kit/save_body_writer.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

const fs::path kDataTool = fs::path(ZARV_BINARY_DIR) / "tools" / "zarv-data" / "zarv-data";

// The game's source with the event's commands (JSON array elements). `emptyMap`: every layer holds the empty
// chip, so that only the panorama shows.
std::string GameSource(const std::string& commands, bool emptyMap) {
  std::string flags;
  for (int i = 0; i < 80; ++i) flags += (i ? ", " : "") + std::string("0");
  return R"({
  "utf8": true,
  "basic": {"bytes": {"0": 32, "1": 4, "4": 60, "17": 1, "20": 0, "21": 1},
            "values": {"15": 10000, "16": 640, "17": 480, "18": 312},
            "texts": {"0": "修正試験", "3": "ＭＳ ゴシック", "7": "CharaChip/hero.png"}},
  "tileSets": [{"name": "試験", "files": ["MapChip/base.png"], "flags": [)" +
         flags + R"(]}],
  "databases": {
    "system": [{"number": 7, "name": "初期位置", "items": [["マップ", "int"], ["X", "int"], ["Y", "int"]],
                "rows": [["主人公", 0, 10, 7]]}],
    "variable": [{"number": 0, "name": "記録", "items": [["値", "int"]], "rows": [["最初", 0]]}]
  },
  "images": [
    {"file": "Data/MapChip/base.png", "width": 256, "height": 64, "cell": [32, 32],
     "colors": ["#4C9A3C", "#7A7A7A", "#2E6B2A", "#8C5A2B", "#B0843C", "#6A4A8C", "#5A5A6A", "#3A3A48"]},
    {"file": "Data/CharaChip/hero.png", "width": 96, "height": 128, "cell": [32, 32], "shape": "oval",
     "colors": ["#D04040", "#E05050", "#C03030"]},
    {"file": "Data/Picture/far.png", "width": 640, "height": 480, "cell": [640, 480], "colors": ["#3050C0"]}
  ],
  "maps": [{"file": "MapData/Map000.mps", "name": "広場", "tileSet": 0, "width": 20, "height": 15,
            "fill": )" +
         std::string(emptyMap ? "[100000, 100000, 100000]" : "[0, 100000, 100000]") + R"(,
            "events": [{"id": 0, "name": "仕掛け", "x": 0, "y": 0,
                        "pages": [{"trigger": 1, "commands": [)" +
         commands + R"(]}]}]}]
})";
}

uint32_t Pixel(const RunImage& image, int x, int y) { return image.pixels[static_cast<size_t>(y * image.width + x)]; }
int Channel(uint32_t pixel, int channel) { return static_cast<int>(pixel >> (16 - 8 * channel)) & 0xFF; }

// The player's tile on the screen, and the same place two tiles to the left, where the ground shows alone.
constexpr int kPlayerLeft = 320, kPlayerTop = 224, kTile = 32, kGroundShift = 64;

struct GameRunPlan {
  std::string commands;
  std::string environment;  // beyond the fixed clock
  int frames;
  bool emptyMap = false;
};

class CorrectionRun : public ::testing::Test {
 protected:
  void SetUp() override { folder_ = NewRunFolder("zarv_correction_run_"); }
  void TearDown() override { fs::remove_all(folder_); }

  // Makes the run's game over the folder's data and plays it; false with the reason when either fails.
  ::testing::AssertionResult Play(const GameRunPlan& run) {
    std::ofstream(folder_ / "game.json") << GameSource(run.commands, run.emptyMap);
    fs::remove_all(folder_ / "Data");
    const std::string make = "'" + kDataTool.string() + "' make-game '" + (folder_ / "game.json").string() + "' '" +
                             folder_.string() + "' >/dev/null 2>&1";
    if (std::system(make.c_str()) != 0) return ::testing::AssertionFailure() << "make-game failed";
    for (const auto& entry : fs::directory_iterator(folder_)) {
      if (entry.path().filename().string().rfind("frame_", 0) == 0) fs::remove(entry.path());
    }
    const int status = RunGameProgram(folder_, "ZARV_GAME_FIXED_TIME=1700000000 ZARV_GAME_FRAMES=" +
                                                   std::to_string(run.frames) + " " + run.environment);
    if (status != 0) {
      return ::testing::AssertionFailure() << "exit status " << status << "\n" << ReadBytes(folder_ / "stderr.txt");
    }
    return ::testing::AssertionSuccess();
  }
  RunImage Frame(int frame) {
    char name[32];
    std::snprintf(name, sizeof name, "frame_%05d.png", frame);
    return DecodeRunImage(folder_ / name);
  }
  std::string Captures(int first, int last) {
    std::string list = "ZARV_GAME_CAPTURE=";
    for (int f = first; f <= last; ++f) list += (f > first ? "," : "") + std::to_string(f);
    return list;
  }

  fs::path folder_;
};

// The player's pixels: those of its tile that differ from the ground two tiles to the left.
struct PlayerPixel {
  int x, y;
};
std::vector<PlayerPixel> PlayerPixels(const RunImage& full) {
  std::vector<PlayerPixel> found;
  for (int y = kPlayerTop; y < kPlayerTop + kTile; ++y) {
    for (int x = kPlayerLeft; x < kPlayerLeft + kTile; ++x) {
      if (Pixel(full, x, y) != Pixel(full, x - kGroundShift, y)) found.push_back({x, y});
    }
  }
  return found;
}
bool SameOverPlayer(const RunImage& a, const RunImage& b, const std::vector<PlayerPixel>& pixels) {
  for (const PlayerPixel& p : pixels) {
    if (Pixel(a, p.x, p.y) != Pixel(b, p.x, p.y)) return false;
  }
  return true;
}

// A red flash raises the red of the player's pixels and leaves green and blue alone.
TEST_F(CorrectionRun, ARedFlashRaisesRed) {
  ASSERT_TRUE(Play({R"({"args": [180, 10]}, {"args": [290, 1, 30, -2, 0, 100, 0, 0]}, {"args": [180, 200]})",
                    Captures(5, 16), 16}));
  const RunImage before = Frame(5);
  ASSERT_FALSE(before.pixels.empty());
  const std::vector<PlayerPixel> player = PlayerPixels(before);
  ASSERT_GT(player.size(), 300u);
  int flashed = 0;
  for (int f = 6; f <= 16 && flashed == 0; ++f) {
    if (!SameOverPlayer(Frame(f), before, player)) flashed = f;
  }
  ASSERT_NE(flashed, 0) << "no flash was drawn";
  const RunImage during = Frame(flashed);
  int raised = 0;
  for (const PlayerPixel& p : player) {
    const uint32_t was = Pixel(before, p.x, p.y), is = Pixel(during, p.x, p.y);
    EXPECT_GE(Channel(is, 0), Channel(was, 0));
    EXPECT_EQ(Channel(is, 1), Channel(was, 1));
    EXPECT_EQ(Channel(is, 2), Channel(was, 2)) << "blue changed at " << p.x << "," << p.y;
    if (Channel(is, 0) > Channel(was, 0)) ++raised;
  }
  EXPECT_GT(raised, 100);
}

// A fade-out over 60 frames shows the player at half opacity 30 frames in, and invisible after its end.
TEST_F(CorrectionRun, ASixtyFrameFadeOutIsHalfWayAtThirtyAndStaysInvisible) {
  ASSERT_TRUE(Play({R"({"args": [180, 10]}, {"args": [290, 65, 60, -2, 0, -255]}, {"args": [180, 200]})",
                    Captures(5, 16) + "," + Captures(36, 46).substr(18) + ",120", 120}));
  const RunImage full = Frame(5);
  ASSERT_FALSE(full.pixels.empty());
  const std::vector<PlayerPixel> player = PlayerPixels(full);
  ASSERT_GT(player.size(), 300u);
  // The change starts in the last frame that still shows the player whole.
  int start = 0;
  for (int f = 6; f <= 16; ++f) {
    if (SameOverPlayer(Frame(f), full, player)) start = f;
  }
  ASSERT_GE(start, 6);
  ASSERT_LE(start, 16);
  const RunImage half = Frame(start + 30);
  double sum = 0;
  int counted = 0;
  for (const PlayerPixel& p : player) {
    const int ground = Channel(Pixel(full, p.x - kGroundShift, p.y), 1);
    const int whole = Channel(Pixel(full, p.x, p.y), 1);
    if (std::abs(whole - ground) < 40) continue;
    sum += double(Channel(Pixel(half, p.x, p.y), 1) - ground) / (whole - ground);
    ++counted;
  }
  ASSERT_GT(counted, 100);
  EXPECT_NEAR(sum / counted, 127.0 / 255.0, 0.04);
  const RunImage end = Frame(120);
  for (const PlayerPixel& p : player) {
    EXPECT_EQ(Pixel(end, p.x, p.y), Pixel(full, p.x - kGroundShift, p.y)) << "seen at " << p.x << "," << p.y;
  }
}

// A message followed by choices that are all empty shows the message alone and the event goes on at once.
TEST_F(CorrectionRun, AMessageWithEmptyChoicesDoesNotHoldTheEvent) {
  ASSERT_TRUE(Play({R"({"args": [101], "texts": ["こんにちは"]}, {"args": [102, 50], "texts": ["", ""]},
                       {"args": [121, 2000000, 7, 0, 0]}, {"args": [180, 200]})",
                    "ZARV_DUMP_VARIABLES=variables.txt ZARV_GAME_CAPTURE=6", 6}));
  const std::string dump = ReadBytes(folder_ / "variables.txt");
  EXPECT_NE(dump.find("variable 0 0 = 7\n"), std::string::npos) << dump;
  // The message is still on the screen: its text covers the ground where the window's first line stands (the
  // ground repeats every tile, so the same place two tiles lower shows what lies under the text).
  const RunImage frame = Frame(6);
  ASSERT_FALSE(frame.pixels.empty());
  int covered = 0;
  for (int y = 300; y < 328; ++y) {
    for (int x = 16; x < 120; ++x) covered += Pixel(frame, x, y) != Pixel(frame, x, y + 2 * kTile) ? 1 : 0;
  }
  EXPECT_GT(covered, 50);
}

// With system variable 127 at 1 a save leaves the tile layers to the map file: the dump says so, and loading it
// shows the map file's tiles, not the ones an event changed before saving.
TEST_F(CorrectionRun, ASaveWithoutTileLayersKeepsTheMapFilesLayersWhenLoaded) {
  // Chip 11 is base chip 3, brown, on tiles (2, 2) to (4, 3).
  ASSERT_TRUE(Play({R"({"args": [121, 9000127, 1, 0, 0]}, {"args": [242, 1, 2, 2, 3, 2, 11]}, {"args": [180, 2]},
                       {"args": [220, 0, 1]}, {"args": [180, 200]})",
                    "ZARV_GAME_CAPTURE=10", 10}));
  const RunImage changed = Frame(10);
  ASSERT_FALSE(changed.pixels.empty());
  EXPECT_GT(Channel(Pixel(changed, 80, 80), 0), Channel(Pixel(changed, 80, 80), 1)) << "the tiles were changed";
  ASSERT_TRUE(fs::exists(folder_ / "Save" / "SaveData01.sav"));
  const std::string dump = folder_.string() + "/dump.txt";
  const std::string command = "'" + kDataTool.string() + "' dump-save '" + (folder_ / "Save" / "SaveData01.sav").string() +
                              "' '" + folder_.string() + "' >'" + dump + "' 2>&1";
  EXPECT_EQ(std::system(command.c_str()), 0);
  EXPECT_NE(ReadBytes(dump).find("tile layers left to the map file\n"), std::string::npos) << ReadBytes(dump);

  ASSERT_TRUE(Play({R"({"args": [220, 1, 1]}, {"args": [180, 200]})", "ZARV_GAME_CAPTURE=20", 20}));
  const RunImage loaded = Frame(20);
  ASSERT_FALSE(loaded.pixels.empty());
  EXPECT_EQ(Pixel(loaded, 80, 80), Pixel(loaded, 80 + 8 * kTile, 80)) << "the map file's ground";
}

// A save whose checksum does not hold is renamed ".broken" with the message of an altered file, and the game goes
// on with the event that asked for the load.
TEST_F(CorrectionRun, ADamagedSavesChecksumIsReportedAndTheGameGoesOn) {
  ASSERT_TRUE(Play({R"({"args": [220, 0, 1]}, {"args": [180, 200]})", "", 5}));
  const fs::path save = folder_ / "Save" / "SaveData01.sav";
  ASSERT_TRUE(fs::exists(save));
  {
    std::fstream file(save, std::ios::in | std::ios::out | std::ios::binary);
    file.seekg(2);
    const char checksum = static_cast<char>(file.get());
    file.seekp(2);
    file.put(static_cast<char>(checksum ^ 0x5A));
  }
  ASSERT_TRUE(Play({R"({"args": [220, 1, 1]}, {"args": [121, 2000000, 9, 0, 0]}, {"args": [180, 200]})",
                    "ZARV_DUMP_VARIABLES=variables.txt ZARV_GAME_KEYS=4:28,6:28,8:28,10:28", 30}));
  const std::string log = ReadBytes(folder_ / "Game_ErrorLog.txt");
  EXPECT_NE(log.find("ファイル Save/SaveData01.sav が改竄されたか、破損している可能性があります。"), std::string::npos) << log;
  EXPECT_NE(log.find("ファイル名を変更しました。"), std::string::npos) << log;
  EXPECT_TRUE(fs::exists(folder_ / "Save" / "SaveData01.sav.broken"));
  EXPECT_NE(ReadBytes(folder_ / "variables.txt").find("variable 0 0 = 9\n"), std::string::npos);
}

// A panorama named by a system string whose text writes a path's backslash with the text code "\\" loads that
// path: the code's marker becomes a backslash again.
TEST_F(CorrectionRun, APanoramaNameWithATextCodeLoadsTheExpandedName) {
  GameRunPlan run{R"({"args": [122, 9900030, 0, 0], "texts": ["Picture\\\\far.png"]}, {"args": [180, 200]})",
          "ZARV_GAME_CAPTURE=8", 8, true};
  ASSERT_TRUE(Play(run));
  const RunImage frame = Frame(8);
  ASSERT_FALSE(frame.pixels.empty());
  // The far view's colour, drawn as software draws a panorama: blended at 254 over the black screen, so each
  // channel a shade darker at most.
  const uint32_t shown = Pixel(frame, 5, 5);
  for (int channel = 0; channel < 3; ++channel) {
    EXPECT_LE(Channel(shown, channel), Channel(0x3050C0u, channel)) << std::hex << shown;
    EXPECT_GE(Channel(shown, channel), Channel(0x3050C0u, channel) - 3) << std::hex << shown;
  }
  EXPECT_FALSE(fs::exists(folder_ / "Game_ErrorLog.txt")) << ReadBytes(folder_ / "Game_ErrorLog.txt");
}

// Sets the tile mode (system variable 121) in a save of the game in `folder`: the save is read and written again
// by the runtime's own readers and writers, as only a loaded save carries that mode.
::testing::AssertionResult SetTileModeInSave(const fs::path& folder, const fs::path& save) {
  const fs::path previous = fs::current_path();
  fs::current_path(folder);
  ExeFolder = folder.string() + "/";
  struct Back {
    fs::path to;
    ~Back() { fs::current_path(to); }
  } back{previous};
  if (LoadBasicInfoFile(GameBasicInfo, DataFolderPath + "BasicData/Game.dat", false) != 1) {
    return ::testing::AssertionFailure() << "Game.dat does not load";
  }
  ReloadGameDatabases();
  const std::string bytes = ReadBytes(save);
  Game_SaveStream& s = GameSaveStream;
  s.Fill(std::vector<uint8_t>(bytes.begin(), bytes.end()));
  uint8_t marker = 0;
  if (!OpenSaveEnvelope(s) || !s.ReadByte(marker) || !SaveManager.CheckSaveHeader()) {
    s.Release();
    return ::testing::AssertionFailure() << "the save does not open";
  }
  Game_SaveState state;
  state.ReadSaveBody();
  const bool read = !s.overflow;
  s.Release();
  if (!read) return ::testing::AssertionFailure() << "the save does not read";
  state.system.tileValue = 1;
  const std::vector<uint8_t> file = MakeSaveFile(state, "修正試験", 139);
  std::ofstream(save, std::ios::binary).write(reinterpret_cast<const char*>(file.data()),
                                               static_cast<std::streamsize>(file.size()));
  return ::testing::AssertionSuccess();
}

// In the per-tile drawing mode the map's tiles come from the pictures of the system command's per-tile table:
// entry 32 (tile 31 + 1) is plain chip 0, the ground. Naming the chip's own cell of the tile set's image draws
// the same ground as the normal drawing; naming another cell draws that one instead. The first run saves with
// variable 0 at 1; the later run's auto-run event loads that save while variable 0 is 0, and once the loaded
// game starts the event again it fills the table.
TEST_F(CorrectionRun, ThePerTileModeDrawsTheTilesFromTheirPictures) {
  ASSERT_TRUE(Play({R"({"args": [121, 2000000, 1, 0, 0]}, {"args": [220, 0, 1]}, {"args": [180, 200]})",
                    "ZARV_GAME_CAPTURE=12", 12}));
  const RunImage normal = Frame(12);
  ASSERT_FALSE(normal.pixels.empty());
  const fs::path save = folder_ / "Save" / "SaveData01.sav";
  ASSERT_TRUE(SetTileModeInSave(folder_, save));
  const std::string tileMode = save.string() + ".tilemode";
  fs::copy_file(save, tileMode);
  struct Case {
    const char* entry;
    bool sameAsNormal;
  };
  for (const Case& c : {Case{"MapChip/base.png=>31,0,1/8,2", true}, Case{"MapChip/base.png=>31,1,1/8,2", false}}) {
    SCOPED_TRACE(c.entry);
    fs::copy_file(tileMode, save, fs::copy_options::overwrite_existing);
    const std::string commands = std::string(R"({"args": [111, 1, 2000000, 1, 18]}, {"args": [401, 1]},
        {"args": [10001, 20], "texts": [")") + c.entry + R"("], "indent": 1}, {"args": [180, 200], "indent": 1},
        {"args": [420, 0]}, {"args": [220, 1, 1], "indent": 1}, {"args": [499]})";
    ASSERT_TRUE(Play({commands, "ZARV_GAME_CAPTURE=20", 20}));
    const RunImage drawn = Frame(20);
    ASSERT_FALSE(drawn.pixels.empty());
    // The ground of a screen row away from the player.
    int same = 0;
    for (int x = 0; x < 640; ++x) same += Pixel(drawn, x, 100) == Pixel(normal, x, 100) ? 1 : 0;
    if (c.sameAsNormal) {
      EXPECT_EQ(same, 640);
    } else {
      EXPECT_EQ(Pixel(drawn, 100, 100), 0x7A7A7Au) << "cell 1 of the tile set's image";
    }
  }
}

}  // namespace
