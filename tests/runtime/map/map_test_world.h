// A small world for the map and character tests: default basic game information (T = 32, 60 frames per
// second), a fresh map state and no seams filled, error messages recorded, and maps made with the data kit:
// a map file written below a temporary game folder, the system database's map settings naming it, and the map
// entered through the map state as the game enters it.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "runtime/data/basic_info.h"
#include "runtime/data/database_model.h"
#include "runtime/data/game_folders.h"
#include "runtime/data/loader_support.h"
#include "runtime/map/game_character.h"
#include "runtime/map/map_services.h"
#include "runtime/map/map_state.h"
#include "runtime/services/error_output.h"
#include "runtime/screen_globals_test_support.h"
#include "runtime/services/runtime_globals.h"
#include "tools/zarv-data/kit/database_builder.h"
#include "tools/zarv-data/kit/map_file_writer.h"

namespace map_test {

struct Message {
  std::string line1, line2, line3;
};

inline std::vector<Message>& Messages() {
  static std::vector<Message> messages;
  return messages;
}

// One map as a test describes it: size, a fill value per layer, single cells, events, loop flags and the flag
// table of its tile set (index 0-31 autotiles, 32 and up base chips).
struct MapPlan {
  int32_t width = 6;
  int32_t height = 4;
  int32_t fill[3] = {0, 100000, 100000};  // base chip 0 (flag index 32) under empty chips
  struct Cell {
    int32_t layer, x, y, value;
  };
  std::vector<Cell> cells;
  std::vector<Game_MapEventData> events;
  std::vector<int32_t> flags = std::vector<int32_t>(40, 0);
  std::vector<uint8_t> tags = std::vector<uint8_t>(40, 0);
  int32_t loop = 0;  // map settings item 3: 1 horizontal, 2 vertical, 3 both
};

// An event definition at tile (x, y) with one page.
inline Game_MapEventData EventAt(int32_t id, int32_t x, int32_t y, const std::string& graphic = "",
                                 uint8_t routeFlags = 0x02) {
  Game_MapEventData event;
  event.id = id;
  event.name = "ev" + std::to_string(id);
  event.x = x;
  event.y = y;
  event.pages[0].graphicName = graphic;
  event.pages[0].route.flags = routeFlags;
  return event;
}

class MapWorld : public ::testing::Test {
 protected:
  void SetUp() override {
    std::random_device random;
    folder_ = std::filesystem::temp_directory_path() /
              ("zarv_map_" + std::to_string(getpid()) + "_" + std::to_string(random()));
    std::filesystem::create_directories(folder_ / "Data" / "MapData");
    previous_ = std::filesystem::current_path();
    std::filesystem::current_path(folder_);
    DataFolderPath = "Data/";
    DataFolderFullPath = "Data/";
    GameBasicInfo = Game_BasicInfo();
    FrameTimeUnit = 1;
    ScreenGlobalsScope::UseScreen(640, 480, 1, 32);
    MapServices = MapServiceHooks();
    MapSound = MapSoundHooks();
    LivePlayer = nullptr;
    TileRowsDrawn = TileRowRange();
    ResetAnimationIntervals();
    MapState = Game_MapState();
    SystemDatabase = Game_Database();
    Messages().clear();
    previousReport_ = ErrorOutput.report;
    ErrorOutput.report = [](const std::string& a, const std::string& b, const std::string& c) {
      Messages().push_back({a, b, c});
    };
    previousBox_ = SetLoaderMessageBoxObserver([](const std::string&, const std::string& text, unsigned) {
      Messages().push_back({"box", text, ""});
    });
    ::testing::internal::CaptureStderr();  // message boxes without a display print there
  }
  void TearDown() override {
    ::testing::internal::GetCapturedStderr();
    ErrorOutput.report = previousReport_;
    SetLoaderMessageBoxObserver(previousBox_);
    MapState = Game_MapState();
    MapServices = MapServiceHooks();
    MapSound = MapSoundHooks();
    LivePlayer = nullptr;
    SystemDatabase = Game_Database();
    GameBasicInfo = Game_BasicInfo();
    std::filesystem::current_path(previous_);
    std::filesystem::remove_all(folder_);
  }

  // Map settings of maps 0..n-1 named by `files`, with the items the map state reads (music -2 and
  // background sound -2 leave the sounds alone).
  void SetMapSettings(const std::vector<std::string>& files, const std::vector<int32_t>& loops) {
    DatabaseBuilder system(DatabaseKind::System);
    DatabaseTypeBuilder type = system.Type(kMapSettingsType, "マップ設定");
    type.StringItem("マップファイル名").IntItem("BGM", -2).IntItem("BGS", -2).IntItem("ループ", 0);
    for (size_t i = 0; i < files.size(); ++i) type.Row("map", {files[i], -2, -2, loops[i]});
    SystemDatabase = system.Build();
  }

  // Writes the map with the data kit and enters it as map 0.
  void EnterMap(const MapPlan& plan) {
    Game_MapData map;
    map.header.name = "test";
    map.header.tileSetId = 0;
    map.header.width = plan.width;
    map.header.height = plan.height;
    map.ResizeLayers();
    for (size_t layer = 0; layer < 3; ++layer) {
      for (auto& column : map.layers[layer]) column.assign(column.size(), plan.fill[layer]);
    }
    for (const MapPlan::Cell& cell : plan.cells) {
      map.layers[static_cast<size_t>(cell.layer)][static_cast<size_t>(cell.x)][static_cast<size_t>(cell.y)] = cell.value;
    }
    map.events = plan.events;
    ASSERT_TRUE(WriteMapFile((folder_ / "Data" / "MapData" / "Map000.mps").string(), map));
    SetMapSettings({"MapData/Map000.mps"}, {plan.loop});
    Game_TileSet tileSet;
    tileSet.flags = plan.flags;
    tileSet.tags = plan.tags;
    MapState.tileSets = {tileSet};
    MapState.SetupEvents(0);
    ASSERT_EQ(MapState.GetWidth(), plan.width);
  }

  std::filesystem::path folder_;
  std::filesystem::path previous_;
  decltype(ErrorOutput.report) previousReport_ = nullptr;
  LoaderMessageBoxObserver previousBox_ = nullptr;
  ScreenGlobalsScope screen_;
};

// A character standing at rest on half cell (x, y).
inline Game_Character CharacterAt(int32_t x, int32_t y) {
  Game_Character c;
  c.x = x;
  c.y = y;
  c.fineX = x * 64;
  c.fineY = y * 64;
  return c;
}

}  // namespace map_test
