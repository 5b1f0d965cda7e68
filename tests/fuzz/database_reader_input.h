// Feeds arbitrary bytes to the database readers: the first byte chooses the reader, the rest is its input.
//   0: a whole ".dat" file (envelope and body)        1: a ".project" file (with or without extension blocks)
//   2: the database section of a save                 3: a CSV text imported into a small type
// Whatever parses is then walked with the name, cell and row operations. Shared by the libFuzzer target and the
// ordinary test that replays the saved inputs; it must never read outside the input, hang or end the process.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "runtime/data/data_stream.h"
#include "runtime/data/database_files.h"
#include "runtime/data/database_model.h"
#include "runtime/data/database_name_maps.h"
#include "runtime/data/envelope.h"
#include "runtime/services/game_exit.h"

namespace fuzz {

inline void IgnoreExit(int) {}

// Name look-ups, cell references and row growth over whatever was read; reads that would report are avoided.
inline void WalkDatabase(Game_Database& database) {
  database.userDatabase = database.systemDatabase = database.variableDatabase = &database;
  const int32_t types = static_cast<int32_t>(std::max(database.tables.size(), database.types.size()));
  for (int32_t t = 0; t < types && t < 16; ++t) {
    database.GetTypeName(t);
    const int32_t rows = database.GetRowCount(t);
    for (int32_t r = 0; r < rows && r < 16; ++r) {
      database.GetRowName(t, r, 0);
      for (int32_t i = 0; i < database.GetItemCount(t) && i < 8; ++i) {
        database.GetItemName(t, i);
        if (int32_t* cell = database.GetIntCell(t, r, i)) *cell ^= 1;
      }
    }
    if (rows < 64 && static_cast<size_t>(t) < database.tables.size()) database.SetRowCount(t, rows + 2);
  }
}

inline void ExerciseDatabaseReaders(const uint8_t* data, size_t size) {
  if (size == 0) return;
  GameExitHook previous = SetGameExitHook(IgnoreExit);
  const uint8_t mode = data[0] % 4;
  std::vector<uint8_t> bytes(data + 1, data + size);
  Game_Database database;
  switch (mode) {
    case 0: {
      GameDataStream.Fill(bytes);
      if (OpenDataEnvelope(GameDataStream, DatabaseEnvelope)) ParseDatabaseDatBody(database);
      GameDataStream.Release();
      break;
    }
    case 1: {
      GameDataStream.Fill(bytes);
      DatabaseFormatVersion = size % 2 == 0 ? kDatabaseVersionOldest : kDatabaseVersionNewest;
      GameDataStream.isUtf8 = size % 3 != 0;
      ParseDatabaseProject(database);
      GameDataStream.Release();
      break;
    }
    case 2: {
      GameSaveStream.Fill(bytes);
      GameSaveStream.isUtf8 = size % 2 == 0;
      GameSaveStream.saveFormatVersion = 139;
      ReadDatabaseSaveTables(database);
      GameSaveStream.Release();
      break;
    }
    default: {
      Game_DatabaseTable table;
      table.itemCodes = {1000, 2000, 1001, 3000, 2001};
      table.rows.Clear();
      for (int r = 0; r < 4; ++r) table.rows.Append(Game_DatabaseRow({0, 0}, {"", ""}));
      database.tables.push_back(table);
      const std::string text(bytes.begin(), bytes.end());
      database.ParseDatabaseCsv(text, 0, 1, 3, false);
      database.ParseDatabaseCsv(text, 0, 1, 3, true);
      break;
    }
  }
  WalkDatabase(database);
  SetGameExitHook(previous);
}

}  // namespace fuzz
