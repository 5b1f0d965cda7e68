// libFuzzer target: the file-level loaders, each reading its file by its real path in a folder of the fuzzer's
// own (see game_folder_input.h), so that their whole-file reads, messages and the ".broken" rename of a failed
// checksum run as they do in a game. The first byte chooses the loader, the rest is the file.
#include "fuzz/game_folder_input.h"
#include "runtime/data/basic_info.h"
#include "runtime/data/character_set.h"
#include "runtime/data/common_event_file.h"
#include "runtime/data/database_files.h"
#include "runtime/data/map_file.h"
#include "runtime/data/tile_set_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  fuzz::FreshGameFolder();
  CharacterSetIndex = 1;
  const uint8_t* file = data + 1;
  const size_t bytes = size - 1;
  switch (data[0] % 6) {
    case 0: {
      fuzz::WriteGameFile("BasicData/Game.dat", file, bytes);
      Game_BasicInfo info;
      LoadBasicInfoFile(info, fuzz::GameDataFolder() + "BasicData/Game.dat", true);
      CharacterSetIndex = 1;
      break;
    }
    case 1:
      fuzz::WriteGameFile("BasicData/CommonEvent.dat", file, bytes);
      LoadCommonEventFile("BasicData/CommonEvent.dat");
      CommonEventTable.clear();
      break;
    case 2: {
      fuzz::WriteGameFile("BasicData/TileSetData.dat", file, bytes);
      std::vector<Game_TileSet> list = CreateTileSetList();
      LoadTileSetFile(list);
      break;
    }
    case 3: {
      fuzz::WriteGameFile("MapData/Map.mps", file, bytes);
      Game_MapData map;
      LoadMapFile(map, "MapData/Map.mps");
      break;
    }
    default: {
      // A database: its ".dat" and its ".project" from the two parts of the rest.
      const auto parts = fuzz::SplitParts(file, bytes, 2);
      fuzz::WriteGameFile("BasicData/DataBase.dat", parts[0].data(), parts[0].size());
      fuzz::WriteGameFile("BasicData/DataBase.project", parts[1].data(), parts[1].size());
      Game_Database database;
      LoadDatabaseFiles(database, kUserDatabaseFileBase);
      break;
    }
  }
  return 0;
}
