// Shared by the save loader's fuzz target and its replay test: arbitrary bytes as a save file of a small game.
// Byte 0 chooses the form: bit 0 clear, the rest is a plain body that is scrambled into a save file with fixed
// seeds; set, the rest is the whole file as it lies on disk. Bit 1 applies the load to the running game. A load
// that fails must leave the running game as it was; one that reads must save back a file that reads again.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "fuzz/fuzz_scratch.h"
#include "runtime/data/basic_info.h"
#include "runtime/data/game_folders.h"
#include "runtime/interpreter/variable_store.h"
#include "runtime/map/map_services.h"
#include "runtime/save/save_database.h"
#include "runtime/save/save_manager.h"
#include "runtime/services/error_output.h"
#include "runtime/services/runtime_globals.h"
#include "tools/zarv-data/kit/database_builder.h"
#include "tools/zarv-data/kit/database_writer.h"
#include "tools/zarv-data/kit/envelope_writer.h"
#include "tools/zarv-data/kit/map_file_writer.h"

namespace fuzz {

inline const char* const kSaveFuzzTitle = "fuzz";

// A game folder of its own with the three databases, made once per process; the process works inside it.
inline void EnsureSaveFuzzGame() {
  static bool made = false;
  if (made) return;
  made = true;
  const std::filesystem::path folder = ScratchFolder() / "save";
  std::filesystem::create_directories(folder / "Data");
  std::filesystem::current_path(folder);
  ExeFolder = folder.string() + "/";
  DataFolderPath = "Data/";
  DataFolderFullPath = "Data/";
  GameBasicInfo.settingTexts.assign(BasicInfoTexts::Count, "");
  GameBasicInfo.settingTexts[BasicInfoTexts::GameTitle] = kSaveFuzzTitle;
  DatabaseBuilder user(DatabaseKind::User);
  user.Type(0, "u").IntItem("a").Rows(1);
  DatabaseBuilder variable(DatabaseKind::Variable);
  variable.Type(0, "v").IntItem("hp", 7).StringItem("name").Rows(2);
  DatabaseBuilder system = StartSystemDatabase(20, 5);
  system.Type(0, "maps").StringItem("file").IntItem("music", -2).IntItem("sound", -2).IntItem("loop", 0)
      .Row("map", {std::string("MapData/Map000.mps"), -2, -2, 0});
  WriteGameDatabases("Data/", user.Build(), variable.Build(), system.Build());
  // The map the saved inputs stand on: 8 x 6 cells with two events.
  Game_MapData map;
  map.header.width = 8;
  map.header.height = 6;
  map.ResizeLayers();
  for (size_t layer = 1; layer < 3; ++layer) {
    for (auto& column : map.layers[layer]) column.assign(column.size(), 100000);
  }
  map.events.resize(2);
  for (int32_t i = 0; i < 2; ++i) map.events[static_cast<size_t>(i)].id = i;
  std::filesystem::create_directories("Data/MapData");
  WriteMapFile("Data/MapData/Map000.mps", map);
  Game_TileSet tileSet;
  tileSet.flags.assign(40, 0);
  tileSet.tags.assign(40, 0);
  MapState.tileSets = {tileSet};
  ErrorOutput.report = [](const std::string&, const std::string&, const std::string&) {};
  SaveServices.clockSeconds = [] { return 1u; };
  ReloadGameDatabases();
  VariableStore = Game_VariableStore();
  VariableStore.Reset();
}

inline std::vector<uint8_t> ReadSaveFuzzFile(const char* name) {
  std::ifstream in(name, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

inline void ExerciseSaveLoader(const uint8_t* data, size_t size) {
  if (size < 1) return;
  EnsureSaveFuzzGame();
  std::vector<uint8_t> file(data + 1, data + size);
  if ((data[0] & 1) == 0) {
    EnvelopeSettings settings;
    file = WrapSaveFile(file, settings);
  }
  std::filesystem::create_directories("Save");
  {
    std::ofstream out("Save/SaveData01.sav", std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(file.size()));
  }
  const bool apply = (data[0] & 2) != 0;
  SaveManager = Game_SaveManager();
  SetVariable(kVariableBase + 1, 12345);
  const bool loaded = SaveManager.LoadSaveFile(1, apply, false, kDefaultSavePrefix);
  if (!loaded) {
    if (apply && GetVariable(kVariableBase + 1) != 12345) std::abort();
  } else if (apply) {
    // The applied game saves again. (It also entered the saved map, which the game's own files decide.)
    if (!SaveGame(2, true, kDefaultSavePrefix)) std::abort();
  } else {
    // What was read into the cache saves back to a file that reads again into the same bytes.
    SaveManager.Entry(ExeFolder + "Save/SaveData02.sav") = SaveManager.Entry(ExeFolder + "Save/SaveData01.sav");
    if (!SaveGame(2, false, kDefaultSavePrefix)) std::abort();
    const std::vector<uint8_t> first = ReadSaveFuzzFile("Save/SaveData02.sav");
    SaveManager = Game_SaveManager();
    if (!SaveManager.LoadSaveFile(2, false, false, kDefaultSavePrefix)) std::abort();
    if (!SaveGame(2, false, kDefaultSavePrefix)) std::abort();
    if (ReadSaveFuzzFile("Save/SaveData02.sav") != first) std::abort();
  }
  for (const char* name : {"Save/SaveData01.sav", "Save/SaveData01.sav.broken", "Save/SaveData01.sav.anotherGame",
                           "Save/SaveData02.sav"}) {
    std::filesystem::remove(name);
  }
  SaveManager = Game_SaveManager();
}

}  // namespace fuzz
