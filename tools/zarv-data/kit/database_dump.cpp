/*
 * Turns a Game_Database into a line-oriented text listing and backs the database dump command,
 * which reads the files at a base path and prints that listing. Every text goes through
 * QuotedDumpText, which keeps well-formed UTF-8 and printable ASCII and writes every other byte as
 * \xHH, so the listing is valid UTF-8 whatever bytes were stored. Tables and definitions are
 * walked by index together, allowing either list to be shorter and rows to lack value slots.
 */
#include "tools/zarv-data/kit/database_dump.h"

#include <algorithm>
#include <cstdio>

#include "tools/zarv-data/kit/database_writer.h"

namespace {

// The length of the well-formed UTF-8 sequence at text[at] (a byte of 0x80 or more), 0 when there is none: no
// over-long forms, no surrogates, nothing above U+10FFFF, as strict UTF-8 readers (iconv) demand.
size_t Utf8SequenceLength(const std::string& text, size_t at) {
  // Bytes past the end read as 0, which fails every continuation test, so a cut-off sequence is
  // rejected without reading beyond the text.
  const auto byte = [&text](size_t i) { return i < text.size() ? static_cast<unsigned char>(text[i]) : 0u; };
  const unsigned lead = byte(at);
  size_t length;
  unsigned low = 0x80, high = 0xBF;  // the range of the second byte
  // Leads 0xC0 and 0xC1 could only start over-long two-byte forms, and 0xF5 and up would go past
  // U+10FFFF, so they fall through to 0.
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    // After 0xE0 the second byte must be at least 0xA0, which rules out over-long three-byte
    // forms; after 0xED it must be at most 0x9F, which excludes the surrogates U+D800 to U+DFFF.
    // E0 80 80 therefore gives 0.
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    // After 0xF0 the second byte must be at least 0x90, which rules out over-long four-byte forms;
    // after 0xF4 it must be at most 0x8F, which keeps code points at or below U+10FFFF.
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return 0;
  }
  if (byte(at + 1) < low || byte(at + 1) > high) return 0;
  for (size_t i = 2; i < length; ++i) {
    if (byte(at + i) < 0x80 || byte(at + i) > 0xBF) return 0;
  }
  return length;
}

void AppendEscapedByte(std::string& out, unsigned char c) {
  char escape[8];
  std::snprintf(escape, sizeof(escape), "\\x%02X", c);
  out += escape;
}

}  // namespace

std::string QuotedDumpText(const std::string& text) {
  std::string out = "\"";
  for (size_t i = 0; i < text.size();) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (c >= 0x80) {
      const size_t length = Utf8SequenceLength(text, i);
      // A bad sequence escapes only its lead byte; the scan goes on at the next byte, which may
      // start a valid sequence.
      if (length == 0) {
        AppendEscapedByte(out, c);
        ++i;
      } else {
        out.append(text, i, length);
        i += length;
      }
      continue;
    }
    // Quote and backslash get a backslash, so the only bare quote is the closing one.
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20 || c == 0x7F) {
      AppendEscapedByte(out, c);
    } else {
      out += static_cast<char>(c);
    }
    ++i;
  }
  return out + "\"";
}

namespace {

const char* KindName(int32_t code) {
  if (IsDatabaseIntCode(code)) return "int";
  if (IsDatabaseStringCode(code)) return "string";
  return "none";
}

}  // namespace

std::string DumpDatabase(const Game_Database& database) {
  std::string out;
  // The larger count drives the walk, so a table without a definition, or a definition without a
  // table, still gets its line.
  const size_t typeCount = std::max(database.tables.size(), database.types.size());
  out += "types " + std::to_string(database.tables.size()) + " tables, " + std::to_string(database.types.size()) +
         " definitions\n";
  for (size_t t = 0; t < typeCount; ++t) {
    const Game_DatabaseTable* table = t < database.tables.size() ? &database.tables[t] : nullptr;
    const Game_DatabaseType* definition = t < database.types.size() ? &database.types[t] : nullptr;
    out += "type " + std::to_string(t) + " " + QuotedDumpText(definition ? definition->name : std::string());
    if (table) {
      out += " name mode " + std::to_string(table->nameMode) + ", marker " + std::to_string(table->formatMarker) +
             ", " + std::to_string(table->itemCodes.size()) + " items, " + std::to_string(table->rows.size()) +
             " rows";
    } else {
      out += " (no table)";
    }
    out += "\n";
    if (definition && !definition->note.empty()) out += "  note " + QuotedDumpText(definition->note) + "\n";
    // Without a table, the definition's item names set the count; their codes print as 0 with kind
    // "none".
    const size_t itemCount = table ? table->itemCodes.size() : (definition ? definition->itemNames.size() : 0);
    for (size_t i = 0; i < itemCount; ++i) {
      const int32_t code = table && i < table->itemCodes.size() ? table->itemCodes[i] : 0;
      out += "  item " + std::to_string(i) + " " +
             QuotedDumpText(definition && i < definition->itemNames.size() ? definition->itemNames[i] : std::string()) +
             " code " + std::to_string(code) + " " + KindName(code);
      // InitialValue is asked only for integer items.
      if (IsDatabaseIntCode(code) && definition) out += " initial " + std::to_string(definition->InitialValue(static_cast<int32_t>(i)));
      out += "\n";
    }
    if (!table) continue;
    for (size_t r = 0; r < table->rows.size(); ++r) {
      const Game_DatabaseRow& row = table->rows[r];
      out += "  row " + std::to_string(r) + " " +
             QuotedDumpText(definition && r < definition->dataNames.size() ? definition->dataNames[r] : std::string()) + ":";
      for (size_t i = 0; i < table->itemCodes.size(); ++i) {
        const int32_t code = table->itemCodes[i];
        if (IsDatabaseIntCode(code)) {
          // The slot comes from the item's code, not from its position, just as AddItem lays rows
          // out; a row without that slot prints "?".
          const size_t slot = static_cast<size_t>(code - kDatabaseIntCodeFirst);
          out += " " + (slot < row.intValues.size() ? std::to_string(row.intValues[slot]) : std::string("?"));
        } else if (IsDatabaseStringCode(code)) {
          const size_t slot = static_cast<size_t>(code - kDatabaseStringCodeFirst);
          out += " " + (slot < row.stringValues.size() ? QuotedDumpText(row.stringValues[slot]) : std::string("?"));
        }
      }
      out += "\n";
    }
  }
  return out;
}

int RunDumpDatabaseCommand(const std::string& basePath) {
  Game_Database database;
  bool checksumOk = true;
  std::string error;
  if (!ReadDatabaseFilesAt(basePath, database, checksumOk, error)) {
    std::fprintf(stderr, "zarv-data: %s\n", error.c_str());
    return 1;
  }
  // The listing is printed even when the checksum does not match; the mismatch then makes the exit
  // code 1.
  std::fputs(DumpDatabase(database).c_str(), stdout);
  if (!checksumOk) {
    std::fprintf(stderr, "zarv-data: the checksum of %s.dat does not match\n", basePath.c_str());
    return 1;
  }
  return 0;
}
