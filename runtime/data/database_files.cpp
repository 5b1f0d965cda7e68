/*
 * Loads the three game databases from their ".dat" value files and ".project" definition files,
 * and writes and reads the variable database's section of a save. Every reader goes through
 * TableSource, which picks the data stream or the save stream by the save stream's database switch
 * and checks each stored count against the bytes left before anything is sized. LoadDatabaseFiles
 * fills GameDataStream, opens the envelope, parses the body, verifies the checksum and then parses
 * the ".project" through the same stream, releasing it before each return once it is filled. On
 * the save side, the tables are read with the switch set, the definitions come from the game's
 * current ".project", and tables missing from an older save are upgraded to the layout that
 * RebuildVariableDatabaseStartLayout recorded.
 */
#include "runtime/data/database_files.h"

#include <algorithm>

#include "runtime/data/data_stream.h"
#include "runtime/data/database_reports.h"
#include "runtime/data/database_rows.h"
#include "runtime/data/marked_text.h"

// One entry per table of the variable database, filled only by RebuildVariableDatabaseStartLayout
// and read when a save is loaded.
std::vector<Game_DatabaseStartLayout> VariableDatabaseStartLayout;

namespace {

// Where the table readers take their bytes: the data stream, or the save stream while the save stream's
// database switch is set. Both check every count against the bytes really left.
class TableSource {
 public:
  // The switch is sampled once here, so each reader builds its own source after the switch has
  // been set or cleared; a source built earlier keeps reading the stream it chose.
  TableSource() : save_(GameSaveStream.databaseToSaveStream) {}

  bool Int32(int32_t& out) {
    if (save_) return GameSaveStream.ReadInt32(out);
    // An overrun already set refuses the read, and the flag after ReadInt32 tells whether these
    // four bytes were really there.
    if (GameDataStream.overrun) return false;
    out = GameDataStream.ReadInt32();
    return !GameDataStream.overrun;
  }

  bool Text(std::string& out) {
    if (save_) {
      if (!GameSaveStream.ReadText(out, 4, true)) return false;
      // Text from saves older than kSaveVersionLongMarkers is passed through ConvertShortMarkers
      // before the table keeps it.
      if (GameSaveStream.saveFormatVersion < kSaveVersionLongMarkers) out = ConvertShortMarkers(std::move(out));
      return true;
    }
    if (GameDataStream.overrun) return false;
    out = GameDataStream.ReadText();
    return !GameDataStream.overrun;
  }

  // True when `count` items of at least `minBytes` bytes each can still follow; marks the stream damaged
  // otherwise, so that a stored count never sizes anything beyond the data present.
  bool Fits(int32_t count, int64_t minBytes) {
    const int64_t left = save_ ? static_cast<int64_t>(GameSaveStream.size) - GameSaveStream.position
                               : static_cast<int64_t>(GameDataStream.Remaining());
    // The product is taken in 64 bits so a large count cannot wrap; a negative count always fails.
    // Example: 3 items of 4 bytes with 10 bytes left need 12, so the stream is marked damaged; a
    // minBytes of 0 passes any count of zero or more.
    if (count >= 0 && static_cast<int64_t>(count) * minBytes <= left) return true;
    Fail();
    return false;
  }

  // Sets the flag of the stream this source reads, so that later data-stream reads refuse through
  // the overrun check.
  void Fail() {
    if (save_) {
      GameSaveStream.overflow = true;
    } else {
      GameDataStream.overrun = true;
    }
  }

 private:
  bool save_;
};

void ReportDamagedDatabase(const std::string& base) {
  ShowDatabaseMessageBox(
      "MsgBox",
      FormatDatabaseText("データベースファイル\n%sが\n破損しているか、バージョンが古い可能性があります。",
                         base.c_str()));
}

enum class ProjectLoad { Ok, Damaged, Missing };

// Reads the definitions file of `base` into `database.types`; a missing file ends the program.
ProjectLoad LoadProjectFile(Game_Database& database, const std::string& base) {
  const std::string path = DatabaseDataFolder() + base + ".project";
  std::vector<uint8_t> bytes;
  if (!ReadDatabaseDataFile(path, bytes)) {
    // The Missing result is only seen by the caller if this call returns.
    EndForMissingDatabaseFile(path);
    return ProjectLoad::Missing;
  }
  // The flag is saved before Fill and restored after it, so the ".project" is decoded with the
  // setting that the ".dat" left, whatever Fill does to it.
  const bool isUtf8 = GameDataStream.isUtf8;  // the ".project" follows the last ".dat"'s text setting
  GameDataStream.Fill(std::move(bytes));
  GameDataStream.isUtf8 = isUtf8;
  const bool ok = ParseDatabaseProject(database);
  // The stream is released whether or not the definitions parsed.
  GameDataStream.Release();
  return ok ? ProjectLoad::Ok : ProjectLoad::Damaged;
}

}  // namespace

// Every integer and every text takes at least 4 bytes, so the row is sized only after Fits
// approves 4 bytes per slot; for nInt 3 and nStr 2 that is 20 bytes. A read that fails midway
// leaves the slots not yet read at 0 or empty.
bool ReadDatabaseRow(Game_DatabaseRow& row, int32_t nInt, int32_t nStr) {
  TableSource source;
  if (nInt < 0 || nStr < 0 || !source.Fits(nInt + nStr, 4)) return false;
  row.intValues.assign(static_cast<size_t>(nInt), 0);
  row.stringValues.assign(static_cast<size_t>(nStr), std::string());
  for (int32_t& value : row.intValues) {
    if (!source.Int32(value)) return false;
  }
  for (std::string& text : row.stringValues) {
    if (!source.Text(text)) return false;
  }
  return true;
}

// A first value of zero or more is the item-code count itself, and the table then keeps marker -2
// and name mode 0. A negative first value is the marker: -1 is followed directly by the code
// count, while -2 or below is followed by the name mode and then the code count.
bool ReadDatabaseTable(Game_DatabaseTable& table) {
  TableSource source;
  int32_t first = 0;
  if (!source.Int32(first)) return false;
  int32_t codeCount = first;
  table.formatMarker = -2;
  table.nameMode = 0;
  if (first < 0) {
    table.formatMarker = first;
    if (first <= -2 && !source.Int32(table.nameMode)) return false;
    if (!source.Int32(codeCount)) return false;
  }
  if (!source.Fits(codeCount, 4)) return false;
  table.itemCodes.assign(static_cast<size_t>(codeCount), 0);
  for (int32_t& code : table.itemCodes) {
    if (!source.Int32(code)) return false;
  }

  // Codes outside 1000-2999 are counted as neither kind and take no slot in any row.
  const int32_t nInt = table.CountIntItems();
  const int32_t nStr = table.CountStringItems();
  int32_t rowCount = 0;
  if (!source.Int32(rowCount)) return false;
  // Every slot of a row takes at least 4 bytes; rows without slots are bounded by the row limit alone.
  if (rowCount > kDatabaseMaxRows || !source.Fits(rowCount, 4 * static_cast<int64_t>(nInt + nStr))) {
    // The row limit check does not mark the stream itself, so the failure is marked here; the
    // table is left with no rows rather than the row a new table starts with.
    source.Fail();
    table.rows.Clear();
    return false;
  }
  // Drops the single row a default table holds, so only rows from the stream remain.
  table.rows.Clear();
  table.rows.Reserve(static_cast<size_t>(rowCount));
  for (int32_t r = 0; r < rowCount; ++r) {
    // The row is appended before it is read, so a failing read leaves a partly filled last row in
    // the table.
    Game_DatabaseRow& row = table.rows.Append(Game_DatabaseRow({}, {}));
    if (!ReadDatabaseRow(row, nInt, nStr)) return false;
  }
  return true;
}

// Reads straight from GameDataStream and uses TableSource only for its count checks; texts inside
// a block are read without a check each, and the overrun flag is tested once the block ends.
bool ReadDatabaseType(Game_DatabaseType& definition) {
  Game_DataStream& in = GameDataStream;
  TableSource source;  // definitions only ever come from the data stream
  definition.name = in.ReadText();

  const int32_t itemCount = in.ReadInt32();
  if (in.overrun || !source.Fits(itemCount, 4)) return false;
  definition.itemNames.assign(static_cast<size_t>(itemCount), std::string());
  for (std::string& name : definition.itemNames) name = in.ReadText();

  const int32_t dataCount = in.ReadInt32();
  if (in.overrun || !source.Fits(dataCount, 4)) return false;
  definition.dataNames.assign(static_cast<size_t>(dataCount), std::string());
  for (std::string& name : definition.dataNames) name = in.ReadText();

  const size_t n = static_cast<size_t>(itemCount);
  // The per-item lists are sized to the item count so that the extension block can fill them by
  // position; positions it does not reach stay empty or 0.
  definition.itemOptionTexts.resize(n);
  definition.itemOptionLists.resize(n);
  definition.itemOptionValues.resize(n);
  definition.itemInitialValues.resize(n, 0);
  definition.note = in.ReadText();
  if (in.overrun) return false;
  // DatabaseFormatVersion is set by the ".dat" parsed last, so that file decides whether an
  // extension block follows.
  if (DatabaseFormatVersion == kDatabaseVersionOldest) return true;

  // Extension block. Every count is checked: kinds fit the 100 positions, the other lists the item count.
  int32_t k = in.ReadInt32();
  // At most 100 kind bytes go into the fixed array; a negative count fails Fits.
  if (in.overrun || k > kDatabaseMaxItems || !source.Fits(k, 1)) return false;
  in.ReadBytes(definition.itemOptionKinds.data(), k);

  k = in.ReadInt32();
  // The other counts are capped at the item count because they index lists sized to it.
  if (in.overrun || k > itemCount || !source.Fits(k, 4)) return false;
  for (int32_t i = 0; i < k; ++i) definition.itemOptionTexts[static_cast<size_t>(i)] = in.ReadText();

  k = in.ReadInt32();
  if (in.overrun || k > itemCount || !source.Fits(k, 4)) return false;
  for (int32_t i = 0; i < k; ++i) {
    const int32_t m = in.ReadInt32();
    if (in.overrun || !source.Fits(m, 4)) return false;
    std::vector<std::string>& list = definition.itemOptionLists[static_cast<size_t>(i)];
    list.assign(static_cast<size_t>(m), std::string());
    for (std::string& text : list) text = in.ReadText();
  }

  k = in.ReadInt32();
  if (in.overrun || k > itemCount || !source.Fits(k, 4)) return false;
  for (int32_t i = 0; i < k; ++i) {
    const int32_t m = in.ReadInt32();
    if (in.overrun || !source.Fits(m, 4)) return false;
    std::vector<int32_t>& list = definition.itemOptionValues[static_cast<size_t>(i)];
    list.assign(static_cast<size_t>(m), 0);
    for (int32_t& value : list) value = in.ReadInt32();
  }

  k = in.ReadInt32();
  if (in.overrun || k > itemCount || !source.Fits(k, 4)) return false;
  for (int32_t i = 0; i < k; ++i) definition.itemInitialValues[static_cast<size_t>(i)] = in.ReadInt32();
  return !in.overrun;
}

// The version is reset to the oldest first, so a wrong first byte leaves the oldest version in
// place and returns before any table changes.
DatabaseDatResult ParseDatabaseDatBody(Game_Database& database) {
  Game_DataStream& in = GameDataStream;
  DatabaseFormatVersion = kDatabaseVersionOldest;
  const uint8_t version = in.ReadByte();
  if (in.overrun || !IsDatabaseVersionByte(version)) return DatabaseDatResult::WrongVersion;
  DatabaseFormatVersion = version;

  TableSource source;
  const int32_t typeCount = in.ReadInt32();
  // Each table holds at least its item-code count and its row count.
  if (in.overrun || typeCount > kDatabaseMaxTypes || !source.Fits(typeCount, 8)) return DatabaseDatResult::Damaged;
  // Tables below typeCount are reused and the rest are default tables; ReadDatabaseTable
  // overwrites codes, rows, marker and name mode of each.
  database.tables.resize(static_cast<size_t>(typeCount));
  for (Game_DatabaseTable& table : database.tables) {
    if (!ReadDatabaseTable(table)) return DatabaseDatResult::Damaged;
  }
  // The closing byte must be a version byte, but it is not compared with the first one.
  const uint8_t closing = in.ReadByte();
  if (in.overrun || !IsDatabaseVersionByte(closing)) return DatabaseDatResult::Damaged;
  return DatabaseDatResult::Ok;
}

bool ParseDatabaseProject(Game_Database& database) {
  Game_DataStream& in = GameDataStream;
  TableSource source;
  const int32_t typeCount = in.ReadInt32();
  // A definition holds at least its name, item count, data count and note.
  if (in.overrun || typeCount > kDatabaseMaxTypes || !source.Fits(typeCount, 16)) return false;
  // Replaces every definition, even when a later one fails to read.
  database.types.assign(static_cast<size_t>(typeCount), Game_DatabaseType());
  for (Game_DatabaseType& definition : database.types) {
    if (!ReadDatabaseType(definition)) return false;
  }
  return true;
}

int32_t LoadDatabaseFiles(Game_Database& database, const std::string& base) {
  const std::string path = DatabaseDataFolder() + base + ".dat";
  std::vector<uint8_t> bytes;
  if (!ReadDatabaseDataFile(path, bytes)) {
    EndForMissingDatabaseFile(path);
    return 0;
  }

  GameDataStream.Fill(std::move(bytes));
  // A failure before the body is reached leaves the oldest version set.
  DatabaseFormatVersion = kDatabaseVersionOldest;
  if (!OpenDatabaseEnvelope()) {
    GameDataStream.Release();
    ReportDamagedDatabase(base);
    return 0;
  }

  // A wrong first version byte is found before any table changes: the database keeps what it had.
  const DatabaseDatResult result = ParseDatabaseDatBody(database);
  if (result == DatabaseDatResult::WrongVersion) {
    GameDataStream.Release();
    return 0;
  }
  if (result == DatabaseDatResult::Damaged) {
    GameDataStream.Release();
    ReportDamagedDatabase(base);
    return 0;
  }
  // The checksum is checked while the stream is still filled; a mismatch returns 0 without the
  // damage message, with the tables already replaced.
  const bool checksumOk = VerifyDatabaseEnvelopeChecksum(path);
  GameDataStream.Release();
  if (!checksumOk) return 0;

  // Also on this path the tables were replaced by the ".dat" just read.
  switch (LoadProjectFile(database, base)) {
    case ProjectLoad::Ok: return 1;
    case ProjectLoad::Damaged: ReportDamagedDatabase(base); return 0;
    case ProjectLoad::Missing: break;
  }
  return 0;
}

void RebuildVariableDatabaseStartLayout() {
  const Game_Database& database = VariableDatabase;
  VariableDatabaseStartLayout.assign(database.tables.size(), Game_DatabaseStartLayout());
  for (size_t t = 0; t < database.tables.size(); ++t) {
    Game_DatabaseStartLayout& layout = VariableDatabaseStartLayout[t];
    const Game_DatabaseTable& table = database.tables[t];
    layout.startRowCount = database.GetRowCount(static_cast<int32_t>(t));
    layout.itemKinds.clear();
    // Example: code 1005 gives kind 1 and code 2003 gives kind 2; a code below 1000 gives 0.
    for (int32_t code : table.itemCodes) layout.itemKinds.push_back(static_cast<uint8_t>(code / 1000));
    // Definitions are matched by position; a table without a definition gets no initial values.
    layout.itemInitialValues = t < database.types.size() ? database.types[t].itemInitialValues
                                                         : std::vector<int32_t>();
  }
}

void LoadAllDatabases(bool keepVariableDatabase) {
  // Both are rebuilt fresh and loaded; their load results are not checked, so a failed load leaves
  // a database with no types or only partly read tables.
  SystemDatabase = Game_Database();
  UserDatabase = Game_Database();
  UserDatabase.kind = DatabaseKind::User;
  SystemDatabase.kind = DatabaseKind::System;
  LoadDatabaseFiles(SystemDatabase, kSystemDatabaseFileBase);
  LoadDatabaseFiles(UserDatabase, kUserDatabaseFileBase);
  // Types 1 to 3 of the system database get ten spare rows; command 250's row count subtracts them again.
  for (int32_t type = 1; type <= 3; ++type) {
    // A type that does not exist is left unchanged, since SetRowCount refuses missing types.
    SystemDatabase.SetRowCount(type, SystemDatabase.GetRowCount(type) + 10);
  }
  if (!keepVariableDatabase) {
    VariableDatabase = Game_Database();
    VariableDatabase.kind = DatabaseKind::Variable;
    LoadDatabaseFiles(VariableDatabase, kVariableDatabaseFileBase);
    // The start layout follows the variable database and is rebuilt only when that database is
    // reloaded.
    RebuildVariableDatabaseStartLayout();
  }
}

void WriteDatabaseRow(Game_DatabaseRow& row, int32_t nInt, int32_t nStr) {
  Game_SaveStream& out = GameSaveStream;
  if (nInt < 0) nInt = 0;
  if (nStr < 0) nStr = 0;
  // Short rows are padded so that exactly nInt integers and nStr texts are written, as
  // ReadDatabaseRow expects; values beyond those counts are not written.
  if (row.intValues.size() < static_cast<size_t>(nInt)) row.intValues.resize(static_cast<size_t>(nInt), 0);
  if (row.stringValues.size() < static_cast<size_t>(nStr)) row.stringValues.resize(static_cast<size_t>(nStr));
  for (int32_t i = 0; i < nInt; ++i) out.WriteInt32(row.intValues[static_cast<size_t>(i)]);
  for (int32_t i = 0; i < nStr; ++i) out.WriteText(row.stringValues[static_cast<size_t>(i)], 4);
}

void WriteDatabaseTable(Game_DatabaseTable& table) {
  Game_SaveStream& out = GameSaveStream;
  // Saves always use the form with name mode, and the table records the marker it now has.
  table.formatMarker = -2;
  out.WriteInt32(-2);
  out.WriteInt32(table.nameMode);
  out.WriteInt32(static_cast<int32_t>(table.itemCodes.size()));
  for (int32_t code : table.itemCodes) out.WriteInt32(code);
  out.WriteInt32(static_cast<int32_t>(table.rows.size()));
  const int32_t nInt = table.CountIntItems();
  const int32_t nStr = table.CountStringItems();
  for (size_t r = 0; r < table.rows.size(); ++r) WriteDatabaseRow(table.rows[r], nInt, nStr);
}

void WriteDatabaseSaveSection(Game_Database& database) {
  Game_SaveStream& out = GameSaveStream;
  out.WriteByte(kDatabaseSaveSectionMarker);
  out.WriteInt32(static_cast<int32_t>(database.tables.size()));
  // Cleared again after the tables, so later sources read the data stream.
  out.databaseToSaveStream = true;
  for (Game_DatabaseTable& table : database.tables) WriteDatabaseTable(table);
  out.databaseToSaveStream = false;
}

int32_t ReadDatabaseSaveTables(Game_Database& database) {
  Game_SaveStream& in = GameSaveStream;
  // Set before anything is read so that the sources in ReadDatabaseTable and ReadDatabaseRow use
  // the save stream; both returns clear it again.
  in.databaseToSaveStream = true;
  uint8_t marker = 0;
  int32_t tableCount = 0;
  if (!in.ReadByte(marker) || !in.ReadInt32(tableCount)) {
    in.databaseToSaveStream = false;
    return -1;
  }
  TableSource source;
  if (tableCount > kDatabaseMaxTypes || !source.Fits(tableCount, 8)) {
    // A count beyond the bytes present is damage: no table is read, the reader sees the overflow flag.
    source.Fail();
    tableCount = 0;
  }
  // All tables are replaced by default tables first; a failing table stops the loop, leaving the
  // tables after it as defaults while the stored count is still returned.
  database.tables.assign(static_cast<size_t>(tableCount), Game_DatabaseTable());
  for (Game_DatabaseTable& table : database.tables) {
    if (!ReadDatabaseTable(table)) break;
  }
  in.databaseToSaveStream = false;
  return tableCount;
}

bool ReadVariableDatabaseFromSave(Game_Database& database) {
  Game_SaveStream& in = GameSaveStream;
  const int32_t tableCount = ReadDatabaseSaveTables(database);
  if (tableCount < 0) return false;

  // The definitions come from the game's current ".project", not from the save.
  switch (LoadProjectFile(database, kVariableDatabaseFileBase)) {
    case ProjectLoad::Ok: break;
    case ProjectLoad::Damaged:
      // Definitions that cannot be read leave the types empty; names and initial values still answer.
      database.types.clear();
      break;
    case ProjectLoad::Missing:
      in.overflow = true;  // only reached when a test's exit hook let the program go on
      return false;
  }

  if (tableCount > 0) {
    const size_t definitionCount = database.types.size();
    // More definitions than saved tables means the save predates types that the game has now; the
    // extra tables are appended.
    if (definitionCount > database.tables.size()) {
      const size_t first = database.tables.size();
      database.tables.resize(definitionCount);
      for (size_t t = first; t < definitionCount; ++t) {
        // A type the save does not know gets the game's current item layout before its one row, so that the row
        // holds the type's initial values (a new table's single string item would leave it out of step).
        if (t < VariableDatabaseStartLayout.size()) {
          const std::vector<uint8_t>& kinds = VariableDatabaseStartLayout[t].itemKinds;
          Game_DatabaseTable& table = database.tables[t];
          table.itemCodes.clear();
          // Codes are handed out in order per kind: kinds {1, 2, 1} give 1000, 2000, 1001; any
          // other kind gets 0, which takes no slot.
          int32_t nextInt = kDatabaseIntCodeFirst;
          int32_t nextString = kDatabaseStringCodeFirst;
          for (uint8_t kind : kinds) {
            table.itemCodes.push_back(kind == kDatabaseItemKindInt      ? nextInt++
                                      : kind == kDatabaseItemKindString ? nextString++
                                                                        : 0);
          }
          // Rows are cleared so that SetRowCount builds the single row from the new codes.
          table.rows.Clear();
        }
        // Every appended type gets one row, also when no start layout covers it.
        database.SetRowCount(static_cast<int32_t>(t), 1);
      }
    }
    for (size_t t = 0; t < definitionCount && t < VariableDatabaseStartLayout.size(); ++t) {
      const Game_DatabaseStartLayout& layout = VariableDatabaseStartLayout[t];
      // Tables already holding as many item codes as the layout has kinds are skipped, so items
      // are only ever added here.
      if (layout.itemKinds.size() <= database.tables[t].itemCodes.size()) continue;
      // The start layout's initial values are per item position; the upgrade needs one per item kind.
      std::vector<int32_t> initial = layout.itemInitialValues;
      // Example: 5 kinds with 3 initial values appends two zeros, so SetItemKinds can read one
      // value per kind.
      initial.resize(layout.itemKinds.size(), 0);
      database.SetItemKinds(static_cast<int32_t>(t), layout.itemKinds.data(),
                            static_cast<int32_t>(layout.itemKinds.size()), initial.data());
    }
  }
  return true;
}
