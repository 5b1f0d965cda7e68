// A small game for the save tests: a temporary game folder with the three databases (the system database
// naming one map), the map entered, a live player, start-up values of a game titled in Japanese, the save clock
// fixed and every error message recorded.
#pragma once

#include "../map/map_test_world.h"

#include <fstream>
#include <iterator>

#include "runtime/data/broken_file.h"
#include "runtime/interpreter/variable_store.h"
#include "runtime/save/save_database.h"
#include "runtime/save/save_manager.h"
#include "runtime/save/save_slot_variables.h"
#include "runtime/shell/game_replay.h"
#include "tools/zarv-data/kit/database_writer.h"

namespace save_test {

using map_test::Messages;

// Six Japanese characters, 18 bytes in UTF-8; tests that build title records by hand depend on
// this size.
inline const std::string kTitle = "テストゲーム";

class SaveWorld : public map_test::MapWorld {
 protected:
  // ExeFolder is the temporary folder with a trailing slash, so every full path is ExeFolder plus
  // a relative name. The databases are written before they are reloaded, and the player is
  // installed before the map's events are set up.
  void SetUp() override {
    MapWorld::SetUp();
    ExeFolder = folder_.string() + "/";
    TestPlay = 0;
    ReplayPlaying = 0;
    ReplayFinished = 0;
    GameBasicInfo.settingTexts.assign(BasicInfoTexts::Count, "");
    GameBasicInfo.settingTexts[BasicInfoTexts::GameTitle] = kTitle;
    SaveServices = SaveServiceHooks();
    // A fixed clock keeps two saves of the same state byte-identical.
    SaveServices.clockSeconds = [] { return 1700000000u; };
    // Resets the player through LivePlayer, which InstallPlayer points at player_.
    SaveServices.resetPlayer = [] { *LivePlayer = Game_Character(); };
    SaveManager = Game_SaveManager();
    WriteDatabases();
    ReloadGameDatabases();
    VariableStore = Game_VariableStore();
    VariableStore.Reset();
    SystemState = Game_SystemState();
    PictureTable.Reset(false);
    player_ = Game_Player();
    InstallPlayer(&player_);
    GameReplay.MoveAssign(Game_Replay());
    EnterWorldMap();
  }
  // The installed player pointer is cleared before player_ goes away with the fixture.
  void TearDown() override {
    SaveManager = Game_SaveManager();
    SaveServices = SaveServiceHooks();
    VariableStore = Game_VariableStore();
    SystemState = Game_SystemState();
    PictureTable.Reset(false);
    InstallPlayer(nullptr);
    ReplayPlaying = 0;
    TestPlay = 0;
    MapWorld::TearDown();
  }

  void WriteDatabases() {
    DatabaseBuilder system = StartSystemDatabase(20, 5);
    // The single map settings row names MapData/Map000.mps, the file EnterWorldMap writes.
    system.Type(kMapSettingsType, "マップ設定")
        .StringItem("マップファイル名")
        .IntItem("BGM", -2)
        .IntItem("BGS", -2)
        .IntItem("ループ", 0)
        .Row("map", {std::string("MapData/Map000.mps"), -2, -2, 0});
    DatabaseBuilder user(DatabaseKind::User);
    user.Type(0, "u").IntItem("a").Rows(1);
    DatabaseBuilder variable(DatabaseKind::Variable);
    // The variable database starts with two rows of type 0; PlaySomeGame grows it to five.
    variable.Type(0, "v").IntItem("hp", 7).StringItem("name").Rows(2);
    ASSERT_TRUE(WriteGameDatabases("Data/", user.Build(), variable.Build(), system.Build()));
  }

  void EnterWorldMap() {
    Game_MapData map;
    map.header.name = "save";
    map.header.width = 8;
    map.header.height = 6;
    map.ResizeLayers();
    // Only layers 1 and 2 are filled; layer 0 keeps what ResizeLayers gave it.
    for (size_t layer = 1; layer < 3; ++layer) {
      for (auto& column : map.layers[layer]) column.assign(column.size(), 100000);
    }
    map.events = {map_test::EventAt(0, 1, 1, "a.png"), map_test::EventAt(1, 3, 2)};
    ASSERT_TRUE(WriteMapFile((folder_ / "Data" / "MapData" / "Map000.mps").string(), map));
    Game_TileSet tileSet;
    tileSet.flags.assign(40, 0);
    tileSet.tags.assign(40, 0);
    MapState.tileSets = {tileSet};
    MapState.SetupEvents(0);
    ASSERT_EQ(MapState.GetWidth(), 8);
  }

  // A state taken mid-game: moved events, string variables, grown database rows, followers, a picture.
  void PlaySomeGame() {
    SetVariable(kVariableBase + 3, 42);
    SetStringVariable(kStringVariableBase + 1, "こんにちは");
    ASSERT_GE(MapState.events.size(), 2u);
    MapState.events[1].x = 6;
    MapState.events[1].fineX = 6 * 64;
    player_.x = 4;
    player_.y = 2;
    player_.followers[1].x = 5;
    player_.stepHistory = {2, 2, 6};
    player_.pixelHistoryX = {1, 2};
    player_.pixelHistoryY = {3, 4};
    ASSERT_TRUE(VariableDatabase.SetRowCount(0, 5));
    SetVariable(kVariableDatabaseBase + 4 * 100 + 0, 99);  // type 0, row 4, item 0
    Game_PictureEntry picture;
    picture.pictureNumber = 12;
    picture.fileName = "pic.png";
    PictureTable.entries.push_back(picture);
    SystemState.playTimeSeconds = 321;
  }

  // A missing file gives an empty vector.
  std::vector<uint8_t> FileBytes(const std::string& name) {
    std::ifstream in(folder_ / name, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
  }
  // Parent folders are created first, so names such as Other/Slot02.sav can be written.
  void WriteBytes(const std::string& name, const std::vector<uint8_t>& bytes) {
    std::filesystem::create_directories((folder_ / name).parent_path());
    std::ofstream out(folder_ / name, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  }
  bool Exists(const std::string& name) { return std::filesystem::exists(folder_ / name); }

  Game_Player player_;
};

}  // namespace save_test
