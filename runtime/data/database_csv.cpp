// CSV exchange of database rows: the text written by the export and the parser behind the import.
//
// Written text: a UTF-8 byte-order mark, a header line of quoted item names, then one line per row; every
// field is followed by a comma and every line ends in CR LF. Double quotes inside names and values are
// doubled, so that a value holding one reads back unchanged.
//
// Line ends inside quoted values are read as the game's texts always hold them, CR LF: an LF becomes CR LF and a
// CR on its own is dropped. A file saved by an editor with LF line ends thus gives the same texts as one with
// CR LF, and message windows and text measuring, which count those bytes, see what they would after an export.
#include <algorithm>
#include <cstring>
#include <vector>

#include "runtime/data/character_set.h"
#include "runtime/data/data_stream.h"
#include "runtime/data/database_model.h"
#include "runtime/data/database_reports.h"
#include "runtime/services/text_encoding.h"
#include "runtime/services/text_helpers.h"

namespace {

constexpr uint8_t kMarkerByte = 0x01;
const char kByteOrderMark[] = "\xEF\xBB\xBF";

// Length of the internal marker run starting at `text[at]` (which is 0x01): the 0x01 byte and the L bytes after
// it, L being the byte after 0x01. A length byte of 0 or of 0x80 and more (negative as a signed byte) makes a
// run of the 0x01 byte alone, so that parsing always advances. The run stops at the end of the text.
size_t MarkerRunLength(std::string_view text, size_t at) {
  if (at + 1 >= text.size()) return text.size() - at;
  const int8_t length = static_cast<int8_t>(text[at + 1]);
  if (length <= 0) return 1;
  return std::min(static_cast<size_t>(length) + 1, text.size() - at);
}

// A value between double quotes, its quotes doubled (marker runs are copied as they are).
void AppendQuoted(std::string& out, std::string_view value) {
  out += '"';
  for (size_t i = 0; i < value.size();) {
    if (static_cast<uint8_t>(value[i]) == kMarkerByte) {
      const size_t run = MarkerRunLength(value, i);
      out.append(value.substr(i, run));
      i += run;
      continue;
    }
    if (value[i] == '"') out += '"';
    out += value[i];
    ++i;
  }
  out += "\",";
}

// The parser's state for one text.
class CsvParser {
 public:
  CsvParser(Game_Database& database, std::string_view text, int32_t type, int32_t startRow, int32_t limit,
            bool store, bool isUtf8)
      : database_(database), text_(text), type_(type), row_(startRow), limit_(limit), store_(store),
        isUtf8_(isUtf8) {
    if (type >= 0 && static_cast<size_t>(type) < database.tables.size()) {
      codes_ = &database.tables[static_cast<size_t>(type)].itemCodes;
    }
  }

  // Parses from `start`; returns the number of records met.
  int32_t Run(size_t start) {
    enum State { FieldStart, Quoted, Unquoted, AfterQuote };
    State state = FieldStart;
    size_t i = start;
    while (i < text_.size()) {
      const char c = text_[i];
      if (c == '\0') break;
      if (static_cast<uint8_t>(c) == kMarkerByte) {
        const size_t run = MarkerRunLength(text_, i);
        if (state != AfterQuote) {
          Add(text_.substr(i, run));
          if (state == FieldStart) state = Unquoted;
        }
        i += run;
        continue;
      }
      switch (state) {
        case FieldStart:
          if (c == '"') {
            state = Quoted;
          } else if (c == ',') {
            StoreField();
            ++column_;
          } else if (c == '\n') {
            if (EndRecord()) return records_;
          } else if (c != '\r') {
            Add(std::string_view(&text_[i], 1));
            state = Unquoted;
          }
          break;
        case Quoted:
          if (c == '"') {
            if (i + 1 < text_.size() && text_[i + 1] == '"') {
              Add("\"");
              ++i;
            } else {
              StoreField();
              state = AfterQuote;
            }
          } else if (c == '\n') {
            Add("\r\n");
          } else if (c != '\r') {
            Add(std::string_view(&text_[i], 1));  // a comma belongs to the value too
          }
          break;
        case Unquoted:
          if (c == ',') {
            StoreField();
            ++column_;
            state = FieldStart;
          } else if (c == '\n') {
            StoreField();
            if (EndRecord()) return records_;
            state = FieldStart;
          } else if (c != '"' && c != '\r') {
            Add(std::string_view(&text_[i], 1));
          }
          break;
        case AfterQuote:
          if (c == ',') {
            ++column_;
            state = FieldStart;
          } else if (c == '\n') {
            if (EndRecord()) return records_;
            state = FieldStart;
          }
          break;
      }
      ++i;
    }
    if (state == Unquoted) StoreField();
    if (state != FieldStart || column_ != 0) ++records_;
    return records_;
  }

 private:
  void Add(std::string_view bytes) {
    if (store_) field_.append(bytes);
  }

  void StoreField() {
    if (store_ && codes_ != nullptr && column_ >= 0 && static_cast<size_t>(column_) < codes_->size()) {
      const int32_t code = (*codes_)[static_cast<size_t>(column_)];
      const int32_t kind = code / 1000;
      if (kind == kDatabaseItemKindInt) {
        if (int32_t* cell = database_.GetIntCell(type_, row_, column_)) *cell = LeadingDecimalNumber(field_);
      } else if (kind == kDatabaseItemKindString) {
        std::string value = isUtf8_ ? field_ : CodePageToUtf8Marked(field_, GameLocaleName());
        // Rows the caller did not provide are left alone.
        SetDatabaseString(database_, type_, row_, column_, std::move(value));
      }
    }
    field_.clear();
  }

  // True when the limit is reached and parsing stops.
  bool EndRecord() {
    ++row_;
    ++records_;
    if (records_ >= limit_) return true;
    column_ = 0;
    return false;
  }

  Game_Database& database_;
  std::string_view text_;
  int32_t type_;
  int32_t row_;
  int32_t limit_;
  bool store_;
  bool isUtf8_;
  const std::vector<int32_t>* codes_ = nullptr;
  std::string field_;
  int32_t column_ = 0;
  int32_t records_ = 0;
};

}  // namespace

std::string Game_Database::FormatDatabaseCsv(int32_t type, int32_t startRow, int32_t count) {
  std::string out = kByteOrderMark;
  const std::vector<int32_t> codes =
      type >= 0 && static_cast<size_t>(type) < tables.size() ? tables[static_cast<size_t>(type)].itemCodes
                                                            : std::vector<int32_t>();
  const Game_DatabaseType* definition =
      type >= 0 && static_cast<size_t>(type) < types.size() ? &types[static_cast<size_t>(type)] : nullptr;
  // A type without a definition gets empty item names in its header.
  for (size_t i = 0; i < codes.size(); ++i) {
    const bool named = definition != nullptr && i < definition->itemNames.size();
    AppendQuoted(out, named ? std::string_view(definition->itemNames[i]) : std::string_view());
  }
  out += "\r\n";
  for (int64_t r = startRow; r < static_cast<int64_t>(startRow) + count; ++r) {
    const int32_t row = static_cast<int32_t>(r);
    for (size_t i = 0; i < codes.size(); ++i) {
      const int32_t item = static_cast<int32_t>(i);
      if (IsDatabaseStringCode(codes[i])) {
        AppendQuoted(out, GetDatabaseString(*this, type, row, item));
      } else if (IsDatabaseIntCode(codes[i])) {
        out += std::to_string(GetDatabaseInt(*this, type, row, item));
        out += ',';
      }
    }
    out += "\r\n";
  }
  return out;
}

bool Game_Database::ExportDatabaseCsv(const std::string& path, int32_t type, int32_t startRow, int32_t count) {
  if (!IsDatabaseCsvPathAllowed(path)) return false;
  return WriteDatabaseCsvFile(path, FormatDatabaseCsv(type, startRow, count));
}

int32_t Game_Database::ImportDatabaseCsv(const std::string& path, int32_t type, int32_t startRow, int32_t limit,
                                         bool store) {
  if (!IsDatabaseCsvPathAllowed(path)) return 0;
  std::string text;
  if (!ReadDatabaseCsvFile(path, text)) {
    ReportDatabaseError(DatabaseText("読み込みエラー"),
                        FormatDatabaseText("データファイル %s がありません", path.c_str()),
                        DatabaseLocationText());
    return 0;
  }
  return ParseDatabaseCsv(text, type, startRow, limit, store);
}

int32_t Game_Database::ParseDatabaseCsv(const std::string& text, int32_t type, int32_t startRow, int32_t limit,
                                        bool store) {
  // The text ends at its first zero byte, as the file's bytes do once terminated.
  std::string_view body(text.c_str(), std::strlen(text.c_str()));
  bool isUtf8;
  if (body.substr(0, 3) == kByteOrderMark) {
    body.remove_prefix(3);
    isUtf8 = true;
  } else {
    isUtf8 = IsValidUtf8(text.c_str());
  }
  GameDataStream.isUtf8 = isUtf8;

  const size_t headerEnd = body.find('\n');
  if (headerEnd == std::string_view::npos) return 1;
  CsvParser parser(*this, body, type, startRow, limit, store, isUtf8);
  return parser.Run(headerEnd + 1);
}
