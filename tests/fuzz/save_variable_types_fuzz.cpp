// libFuzzer target: the variable database's section of a save read into a game whose variable database has
// more types (and other item layouts) than the save knows: the tables the save holds are read, the game's
// ".project" gives the definitions, the types the save lacks get the game's layout and initial values, and
// tables whose layout differs are brought into step. The game (four types of mixed items) lies in a folder of
// the target's own. Input: the section as it lies in the save body (marker, table count, tables). Inputs worth
// keeping go to tests/fixtures/fuzz/save_variable_types/.
#include "fuzz/database_reader_input.h"
#include "fuzz/fuzz_scratch.h"
#include "runtime/data/data_stream.h"
#include "runtime/data/database_files.h"
#include "runtime/data/database_model.h"
#include "runtime/data/game_folders.h"
#include "runtime/services/game_exit.h"
#include "tools/zarv-data/kit/database_builder.h"
#include "tools/zarv-data/kit/database_writer.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

void MakeGame() {
  const std::string data = (fuzz::ScratchFolder() / "variable_types_game").string() + "/Data/";
  DataFolderPath = data;
  DataFolderFullPath = data;
  SetGameExitHook(fuzz::IgnoreExit);
  DatabaseBuilder user(DatabaseKind::User);
  user.Type(0, "u").IntItem("a").Rows(1);
  DatabaseBuilder variable(DatabaseKind::Variable);
  variable.Type(0, "party").IntItem("hp", 7).StringItem("name").IntItem("mp", 3).Rows(3);
  variable.Type(1, "flags").IntItem("f1", 1).IntItem("f2", 2).Rows(2);
  variable.Type(2, "texts").StringItem("s1").StringItem("s2").Rows(1);
  variable.Type(3, "mixed").StringItem("t").IntItem("n", -5).StringItem("u").IntItem("m", 9).Rows(4);
  DatabaseBuilder system = StartSystemDatabase(20, 5);
  if (!WriteGameDatabases(data, user.Build(), variable.Build(), system.Build())) std::abort();
  LoadAllDatabases(false);
  // The game must have loaded: otherwise no save would have fewer types than it.
  if (VariableDatabaseStartLayout.size() != 4) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool ready = (MakeGame(), true);
  (void)ready;
  if (size > 1 << 16) return 0;
  GameSaveStream.Fill(std::vector<uint8_t>(data, data + size));
  GameSaveStream.isUtf8 = true;
  GameSaveStream.saveFormatVersion = 139;
  Game_Database loaded;
  loaded.kind = VariableDatabase.kind;
  ReadVariableDatabaseFromSave(loaded);
  GameSaveStream.Release();
  fuzz::WalkDatabase(loaded);
  return 0;
}
