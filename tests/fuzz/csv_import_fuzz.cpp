// libFuzzer target: a CSV file import as the database command runs it. Input: one byte of options (bit 0:
// store the values; bits 1-2: the first row), one byte n, n bytes of the path the game names, then the file's
// bytes, which lie at "Data/import.csv" in a game folder of the target's own (the input is run inside it). The
// path goes through the game-folder test and the whole-file read; the text through the CSV parse into a small
// type of every item kind. Inputs worth keeping go to tests/fixtures/fuzz/csv_import/.
#include "fuzz/fuzz_scratch.h"
#include "runtime/data/database_model.h"
#include "runtime/services/game_exit.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

void IgnoreExit(int) {}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::filesystem::path folder = [] {
    const std::filesystem::path made = fuzz::ScratchFolder() / "csv_game";
    std::filesystem::create_directories(made / "Data");
    SetGameExitHook(IgnoreExit);
    return made;
  }();
  if (size < 2) return 0;
  const fuzz::InsideFolder inside(folder);
  const uint8_t options = data[0];
  const size_t pathBytes = data[1] < size - 2 ? data[1] : size - 2;
  const std::string path(reinterpret_cast<const char*>(data + 2), pathBytes);
  {
    std::ofstream out("Data/import.csv", std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data + 2 + pathBytes), static_cast<std::streamsize>(size - 2 - pathBytes));
  }
  Game_Database database;
  Game_DatabaseTable table;
  table.itemCodes = {1000, 2000, 1001, 3000, 2001};
  table.rows.Clear();
  for (int r = 0; r < 4; ++r) table.rows.Append(Game_DatabaseRow({0, 0}, {"", ""}));
  database.tables.push_back(table);
  database.userDatabase = database.systemDatabase = database.variableDatabase = &database;
  database.ImportDatabaseCsv(path, 0, (options >> 1) & 3, 3, (options & 1) != 0);
  return 0;
}
