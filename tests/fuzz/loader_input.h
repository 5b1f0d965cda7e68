// Feeds arbitrary bytes to the game-data loaders, one reader per fuzz target: "Game.dat", event records (command,
// page, move route from data and from a save), map files, "CommonEvent.dat" and ".common" files, tile sets and
// archive key files. Shared by the libFuzzer targets and the ordinary test that replays their saved inputs; it
// must never read outside the input, hang or end the process. A checksum failure renames nothing (the path does
// not exist) and its exit is recorded instead of taken.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "runtime/data/archive_key_file.h"
#include "runtime/data/basic_info.h"
#include "runtime/data/character_set.h"
#include "runtime/data/common_event_file.h"
#include "runtime/data/data_stream.h"
#include "runtime/data/event_records.h"
#include "runtime/data/map_file.h"
#include "runtime/data/tile_set_file.h"
#include "runtime/services/game_exit.h"

namespace fuzz {

inline const char kNowhere[] = "fuzz-input-that-is-not-on-disk";
inline void IgnoreLoaderExit(int) {}

// The outcome of one input, for the replay test to compare between two runs.
inline int ExerciseLoader(const std::string& reader, const uint8_t* data, size_t size) {
  GameExitHook previous = SetGameExitHook(IgnoreLoaderExit);
  std::vector<uint8_t> bytes(data, data + size);
  // Readers whose first byte chooses a mode take the rest.
  std::vector<uint8_t> rest(size > 0 ? data + 1 : data, data + size);
  int outcome = 0;
  CharacterSetIndex = 1;
  if (reader == "basic_info") {
    Game_BasicInfo info;
    GameDataStream.Fill(bytes);
    outcome = ParseBasicInfoFile(info, true);
    CharacterSetIndex = 1;
  } else if (reader == "event_records") {
    // The first byte chooses the record, the rest is its stored form.
    const uint8_t mode = size > 0 ? data[0] % 4 : 0;
    if (mode == 3) {
      GameSaveStream.Fill(rest);
      Game_MoveRoute route;
      outcome = ReadMoveRoute(route, true) ? 1 : 0;
      GameSaveStream.Release();
    } else {
      GameDataStream.Fill(rest);
      GameDataStream.isUtf8 = size % 2 == 0;
      if (mode == 0) {
        Game_EventCommand command;
        outcome = ReadEventCommand(command) ? 1 : 0;
      } else if (mode == 1) {
        Game_EventPage page;
        outcome = ReadEventPage(page) ? 1 : 0;
      } else {
        Game_MoveRoute route;
        outcome = ReadMoveRoute(route, false) ? 1 : 0;
      }
      outcome = outcome * 2 + (GameDataStream.overrun ? 1 : 0);
      GameDataStream.Release();
    }
  } else if (reader == "map_file") {
    Game_MapData map;
    GameDataStream.Fill(bytes);
    outcome = ParseMapFile(map, "fuzz.mps", kNowhere) ? static_cast<int>(map.events.size()) + 1 : 0;
  } else if (reader == "common_event") {
    // The first byte chooses "CommonEvent.dat" (even) or a ".common" import (odd).
    const bool import = size > 0 && data[0] % 2 == 1;
    CommonEventTable.clear();
    GameDataStream.Fill(rest);
    outcome = import ? ParseCommonFile(static_cast<int32_t>(size % 16)) : ParseCommonEventFile(kNowhere);
    outcome = outcome * 1000 + static_cast<int>(CommonEventTable.size() % 1000);
    CommonEventTable.clear();
  } else if (reader == "tile_set") {
    std::vector<Game_TileSet> list = CreateTileSetList();
    GameDataStream.Fill(bytes);
    outcome = ParseTileSetFile(list, kNowhere) * 1000 + static_cast<int>(list.size() % 1000);
  } else if (reader == "archive_key") {
    std::string key, extension;
    outcome = DecodeArchiveKeyFile(std::string(bytes.begin(), bytes.end()), key, extension)
                  ? static_cast<int>(key.size()) + 1
                  : 0;
  }
  GameDataStream.Release();
  SetGameExitHook(previous);
  return outcome;
}

// The readers, each with its own target and saved inputs (tests/fixtures/fuzz/<reader>/).
inline const char* const kLoaderReaders[] = {"basic_info", "event_records", "map_file",
                                             "common_event", "tile_set",   "archive_key"};

}  // namespace fuzz
