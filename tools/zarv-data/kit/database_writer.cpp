/*
 * Builds the two files of a game database from a `Game_Database` and reads such a pair back. The
 * ".dat" body is a version byte, the table count, each table's introduction, item codes and rows,
 * and a closing version byte, all wrapped in the data envelope. The ".project" file holds each
 * type's names, data names and note, plus option blocks for every version but the oldest, with no
 * envelope. Every text of both files passes through a DatabaseTextWriter built from the same
 * settings, so both files store texts in one encoding. Reading goes through the runtime's shared
 * `GameDataStream`, which must be filled before each parser runs and released after it.
 */
#include "tools/zarv-data/kit/database_writer.h"

#include "tools/zarv-data/kit/kit_files.h"

#include <filesystem>
#include <fstream>
#include <iterator>

#include "runtime/data/data_stream.h"
#include "runtime/data/database_files.h"
#include "runtime/data/envelope.h"
#include "runtime/data/scramble.h"
#include "tools/zarv-data/kit/stored_form_writer.h"

namespace {

// Texts of a database file, stored as UTF-8 or in the game's code page as the settings say.
class DatabaseTextWriter {
 public:
  // Holds references only, so the writer and settings must outlive it; each caller builds all
  // three in one function.
  DatabaseTextWriter(StoredFormWriter& out, const DatabaseFileSettings& settings) : out_(out), settings_(settings) {}
  void Text(const std::string& text) {
    // When `envelope.utf8` is false, each text is converted to the code page of `localeName`
    // before the stream writes it; otherwise the UTF-8 bytes go out unchanged.
    out_.Text(settings_.envelope.utf8 ? text : InCodePage(text, settings_.localeName.c_str()));
  }
  void TextList(const std::vector<std::string>& texts) {
    // A list is its count as a 32-bit integer followed by that many texts, so an empty list is the
    // single count 0.
    out_.Int32(static_cast<int32_t>(texts.size()));
    for (const std::string& text : texts) Text(text);
  }

 private:
  StoredFormWriter& out_;
  const DatabaseFileSettings& settings_;
};

void WriteTable(StoredFormWriter& out, DatabaseTextWriter& texts, const Game_DatabaseTable& table) {
  if (table.formatMarker == -1) {
    out.Int32(-1);
  } else if (table.formatMarker < -1) {
    out.Int32(table.formatMarker);
    out.Int32(table.nameMode);
  }
  out.Int32(static_cast<int32_t>(table.itemCodes.size()));
  for (int32_t code : table.itemCodes) out.Int32(code);
  out.Int32(static_cast<int32_t>(table.rows.size()));
  // The row width comes from the table's item counts, not from each row, so every row is written
  // with exactly nInt integers and nStr texts. A row holding 2 integers where nInt is 4 gets two
  // zeros, and values beyond the count are dropped.
  const size_t nInt = static_cast<size_t>(table.CountIntItems());
  const size_t nStr = static_cast<size_t>(table.CountStringItems());
  for (size_t r = 0; r < table.rows.size(); ++r) {
    const Game_DatabaseRow& row = table.rows[r];
    // Rows are written in step with the codes, as the game reads them.
    for (size_t i = 0; i < nInt; ++i) out.Int32(i < row.intValues.size() ? row.intValues[i] : 0);
    for (size_t i = 0; i < nStr; ++i) texts.Text(i < row.stringValues.size() ? row.stringValues[i] : std::string());
  }
}

void WriteDefinition(StoredFormWriter& out, DatabaseTextWriter& texts, const Game_DatabaseType& definition,
                     bool extensionBlock) {
  // The four base fields are always written; the option blocks below are appended only when asked,
  // each led by its own count.
  texts.Text(definition.name);
  texts.TextList(definition.itemNames);
  texts.TextList(definition.dataNames);
  texts.Text(definition.note);
  if (!extensionBlock) return;
  // The lists beyond the item count would not be read back; they are cut to it.
  const size_t n = definition.itemNames.size();
  auto limited = [n](size_t size) { return std::min(size, n); };

  // Option kinds are single bytes written as one raw block: with 3 item names and 5 kinds, the
  // count 3 and the first 3 bytes are written.
  const size_t kinds = std::min(n, definition.itemOptionKinds.size());
  out.Int32(static_cast<int32_t>(kinds));
  out.Bytes(definition.itemOptionKinds.data(), kinds);

  const size_t optionTexts = limited(definition.itemOptionTexts.size());
  out.Int32(static_cast<int32_t>(optionTexts));
  for (size_t i = 0; i < optionTexts; ++i) texts.Text(definition.itemOptionTexts[i]);

  const size_t lists = limited(definition.itemOptionLists.size());
  out.Int32(static_cast<int32_t>(lists));
  for (size_t i = 0; i < lists; ++i) texts.TextList(definition.itemOptionLists[i]);

  const size_t values = limited(definition.itemOptionValues.size());
  out.Int32(static_cast<int32_t>(values));
  for (size_t i = 0; i < values; ++i) {
    // Only the outer list is cut to the item count; each inner value list is written whole, led by
    // its own count.
    out.Int32(static_cast<int32_t>(definition.itemOptionValues[i].size()));
    for (int32_t value : definition.itemOptionValues[i]) out.Int32(value);
  }

  const size_t initial = limited(definition.itemInitialValues.size());
  out.Int32(static_cast<int32_t>(initial));
  for (size_t i = 0; i < initial; ++i) out.Int32(definition.itemInitialValues[i]);
}

bool WriteFileBytes(const std::filesystem::path& path, const std::vector<uint8_t>& bytes) {
  // A failure to create the folders is not reported here; it shows up as the open failing, which
  // leaves the stream false.
  std::error_code error;
  if (path.has_parent_path()) std::filesystem::create_directories(path.parent_path(), error);
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  // The stream's state after open and write is the result, so a file that could not be opened or
  // fully written gives false.
  return static_cast<bool>(out);
}

bool ReadFileBytes(const std::string& path, std::vector<uint8_t>& bytes) { return ReadKitFile(path, bytes); }

}  // namespace

std::vector<uint8_t> MakeDatabaseDatBody(const Game_Database& database, const DatabaseFileSettings& settings) {
  StoredFormWriter out;
  DatabaseTextWriter texts(out, settings);
  out.Byte(settings.version);
  out.Int32(static_cast<int32_t>(database.tables.size()));
  for (const Game_DatabaseTable& table : database.tables) WriteTable(out, texts, table);
  // With the defaults (version 0xC2, closingVersion 0), the body both opens and closes with 0xC2.
  out.Byte(settings.closingVersion != 0 ? settings.closingVersion : settings.version);
  return out.Take();
}

std::vector<uint8_t> MakeDatabaseDatFile(const Game_Database& database, const DatabaseFileSettings& settings) {
  // Only the ".dat" is enveloped: its body is scrambled and checksummed as `settings.envelope`
  // says.
  return WrapDataEnvelope(DatabaseEnvelope, MakeDatabaseDatBody(database, settings), settings.envelope);
}

std::vector<uint8_t> MakeDatabaseProjectFile(const Game_Database& database, const DatabaseFileSettings& settings) {
  StoredFormWriter out;
  DatabaseTextWriter texts(out, settings);
  out.Int32(static_cast<int32_t>(database.types.size()));
  for (const Game_DatabaseType& definition : database.types) {
    // The oldest version's project holds no option blocks, so each definition ends after its note.
    WriteDefinition(out, texts, definition, settings.version != kDatabaseVersionOldest);
  }
  return out.Take();
}

bool WriteDatabaseFiles(const std::string& dataFolder, const std::string& base, const Game_Database& database,
                        const DatabaseFileSettings& settings) {
  const std::filesystem::path stem = std::filesystem::path(dataFolder) / base;
  // Because of the &&, the ".project" is not written when the ".dat" fails; a ".dat" that was
  // written stays on disk when the ".project" then fails.
  return WriteFileBytes(stem.string() + ".dat", MakeDatabaseDatFile(database, settings)) &&
         WriteFileBytes(stem.string() + ".project", MakeDatabaseProjectFile(database, settings));
}

bool WriteGameDatabases(const std::string& dataFolder, const Game_Database& user, const Game_Database& variable,
                        const Game_Database& system, const DatabaseFileSettings& settings) {
  // The three pairs are written in order and writing stops at the first failure, leaving any
  // earlier pairs written.
  return WriteDatabaseFiles(dataFolder, kUserDatabaseFileBase, user, settings) &&
         WriteDatabaseFiles(dataFolder, kVariableDatabaseFileBase, variable, settings) &&
         WriteDatabaseFiles(dataFolder, kSystemDatabaseFileBase, system, settings);
}

bool ReadDatabaseFilesAt(const std::string& basePath, Game_Database& database, bool& checksumOk,
                         std::string& error) {
  // The checksum counts as good unless the header has both a seed and a checksum and the sum then
  // differs.
  checksumOk = true;
  std::vector<uint8_t> bytes;
  if (!ReadFileBytes(basePath + ".dat", bytes)) {
    error = "cannot read " + basePath + ".dat";
    return false;
  }
  // The runtime parsers read from the global stream, not from an argument, so the bytes are loaded
  // into it first; every return after Fill releases it.
  Game_DataStream& in = GameDataStream;
  in.Fill(std::move(bytes));
  DataEnvelopeHeader header{};
  // A failure to read the header or to open the envelope is reported as a file shorter than its
  // header.
  if (!ReadEnvelopeHeader(DatabaseEnvelope, in.buffer.data(), in.buffer.size(), header) ||
      !OpenDataEnvelope(in, DatabaseEnvelope)) {
    in.Release();
    error = basePath + ".dat is shorter than its header";
    return false;
  }
  const DatabaseDatResult result = ParseDatabaseDatBody(database);
  if (result != DatabaseDatResult::Ok) {
    error = basePath + (result == DatabaseDatResult::WrongVersion ? ".dat has a wrong version byte"
                                                                  : ".dat is damaged or ends early");
    in.Release();
    return false;
  }
  if (header.AnySeed() && header.hasChecksum) {
    // The sum runs from the end of the header to `in.position`, covering only the bytes the parser
    // consumed, as the game sums what its loader read; bytes after the closing version are not
    // counted.
    checksumOk = ByteSumChecksum(in.buffer.data(), DatabaseEnvelope.headerLength, in.position) == header.checksum;
  }
  // The ".project" has no envelope and so no UTF-8 flag of its own; the flag found in the ".dat"
  // is kept and set on the stream again after it is refilled.
  const bool isUtf8 = in.isUtf8;
  in.Release();

  if (!ReadFileBytes(basePath + ".project", bytes)) {
    error = "cannot read " + basePath + ".project";
    return false;
  }
  in.Fill(std::move(bytes));
  in.isUtf8 = isUtf8;
  const bool ok = ParseDatabaseProject(database);
  in.Release();
  if (!ok) error = basePath + ".project is damaged or ends early";
  return ok;
}
