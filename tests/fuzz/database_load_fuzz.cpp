// libFuzzer target: the whole database load of a game. The input holds the six database files (system, user
// and variable database, ".dat" then ".project" each) and a save's database section, separated by kPartMark;
// they are written into a folder of the fuzzer's own and loaded the way start-up and a saved game load them.
#include "fuzz/game_folder_input.h"
#include "runtime/data/data_stream.h"
#include "runtime/data/database_files.h"
#include "runtime/data/database_model.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::FreshGameFolder();
  const auto parts = fuzz::SplitParts(data, size, 7);
  const char* const bases[] = {kSystemDatabaseFileBase, kUserDatabaseFileBase, kVariableDatabaseFileBase};
  for (size_t i = 0; i < 3; ++i) {
    const std::string base = bases[i];
    fuzz::WriteGameFile(base + ".dat", parts[2 * i].data(), parts[2 * i].size());
    fuzz::WriteGameFile(base + ".project", parts[2 * i + 1].data(), parts[2 * i + 1].size());
  }
  LoadAllDatabases(false);
  // A saved game's tables go over the variable database as it was loaded.
  GameSaveStream.Fill(parts[6]);
  GameSaveStream.isUtf8 = size % 2 == 0;
  GameSaveStream.saveFormatVersion = size % 3 == 0 ? 124 : 139;
  ReadDatabaseSaveTables(VariableDatabase);
  GameSaveStream.Release();
  SystemDatabase = Game_Database();
  UserDatabase = Game_Database();
  VariableDatabase = Game_Database();
  return 0;
}
