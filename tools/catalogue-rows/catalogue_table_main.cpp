// Writes the message catalogue's C++ table from its two data files: the listed rows (written by
// extract_rows.py) and our English texts. Every fault of the data stops the build, so that a row without an
// English text or an English text for no row never reaches a player.
//
// Usage: zarv-catalogue-table LISTED_ROWS ENGLISH_TEXTS OUTPUT_CPP
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace {

// A text as the data files quote it: the quotes and escapes are kept, so it is a valid C++ literal as it is.
struct QuotedText {
  std::string literal;
};

struct Row {
  QuotedText key;
  std::optional<QuotedText> english;  // none: the English text comes from the English file
  bool listed = true;                 // false: a row the project adds beyond the row list
  std::string where;
};

[[noreturn]] void Fail(const std::string& where, const std::string& why) {
  std::cerr << "zarv-catalogue-table: " << where << ": " << why << "\n";
  std::exit(1);
}

// The quoted text opening at line[at]; `at` moves past its closing quote. Only \r \n \\ \" are escapes, so that
// the literal means in C++ what it means in the data file.
QuotedText ReadQuoted(const std::string& line, size_t& at, const std::string& where) {
  if (at >= line.size() || line[at] != '"') Fail(where, "a quoted text was expected");
  size_t i = at + 1;
  for (; i < line.size() && line[i] != '"'; ++i) {
    if (line[i] != '\\') continue;
    const char name = i + 1 < line.size() ? line[i + 1] : '\0';
    if (name != 'r' && name != 'n' && name != '\\' && name != '"') Fail(where, "unknown escape");
    ++i;
  }
  if (i >= line.size()) Fail(where, "unterminated quoted text");
  // "??" becomes "?\?": the literal then reads the same to every compiler, trigraphs or not, without warnings.
  QuotedText text;
  for (size_t k = at; k <= i; ++k) {
    if (line[k] == '?' && line[k - 1] == '?') text.literal += '\\';
    text.literal += line[k];
  }
  at = i + 1;
  return text;
}

bool Consume(const std::string& line, size_t& at, const std::string& word) {
  if (line.compare(at, word.size(), word) != 0) return false;
  at += word.size();
  return true;
}

// One row line: `"key"`, `"key" = key` or `"key" -> "text"`, after an optional leading word.
Row ReadRow(const std::string& line, size_t at, const std::string& where) {
  Row row;
  row.where = where;
  row.key = ReadQuoted(line, at, where);
  if (Consume(line, at, " = key")) {
    row.english = row.key;
  } else if (Consume(line, at, " -> ")) {
    row.english = ReadQuoted(line, at, where);
  }
  if (at != line.size()) Fail(where, "unexpected text after the row");
  return row;
}

std::vector<std::pair<std::string, std::string>> ReadLines(const char* path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) Fail(path, "cannot be read");
  std::vector<std::pair<std::string, std::string>> lines;
  std::string line;
  for (int number = 1; std::getline(in, line); ++number) {
    if (!line.empty() && line.back() == '\r') Fail(std::string(path) + ":" + std::to_string(number), "CR line end");
    if (line.empty() || line[0] == '#') continue;
    lines.emplace_back(std::string(path) + ":" + std::to_string(number), line);
  }
  return lines;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::cerr << "usage: zarv-catalogue-table LISTED_ROWS ENGLISH_TEXTS OUTPUT_CPP\n";
    return 2;
  }
  std::vector<Row> rows;
  std::map<std::string, size_t> rowOfKey;
  auto addRow = [&](Row row) {
    if (!rowOfKey.emplace(row.key.literal, rows.size()).second) Fail(row.where, "key already in the table");
    rows.push_back(std::move(row));
  };
  for (const auto& [where, line] : ReadLines(argv[1])) addRow(ReadRow(line, 0, where));

  // The English file: English texts of listed rows left to us, then rows whose key is ours ("row": the list
  // names the row but leaves its key to us) and rows the project adds ("extra").
  for (const auto& [where, line] : ReadLines(argv[2])) {
    size_t at = 0;
    const bool listedByUs = Consume(line, at, "row ");
    const bool extra = !listedByUs && Consume(line, at, "extra ");
    Row english = ReadRow(line, at, where);
    if (!english.english) Fail(where, "an English text or \"= key\" is needed");
    if (listedByUs || extra) {
      english.listed = listedByUs;
      addRow(std::move(english));
      continue;
    }
    const auto found = rowOfKey.find(english.key.literal);
    if (found == rowOfKey.end()) Fail(where, "English text for a key that no row has");
    Row& row = rows[found->second];
    if (row.english) Fail(where, "English text for a row that has one (listed, or given twice)");
    row.english = english.english;
  }

  std::ostringstream out;
  out << "// Written at build time by zarv-catalogue-table from runtime/catalogue/*.txt: edit those, not this.\n"
         "#include \"runtime/catalogue/catalogue_rows.h\"\n\n"
         "const MessageCatalogueRow kMessageCatalogueRows[] = {\n";
  for (const Row& row : rows) {
    if (!row.english) Fail(row.where, "no English text: add one to the English file");
    out << "    {" << row.key.literal << ",\n     " << row.english->literal << ", "
        << (row.listed ? "true" : "false") << "},\n";
  }
  out << "};\n\nconst size_t kMessageCatalogueRowCount = sizeof(kMessageCatalogueRows) / "
         "sizeof(kMessageCatalogueRows[0]);\n";

  // Rewritten only when it changes, so that an unchanged table is not compiled again.
  const std::string text = out.str();
  std::ifstream old(argv[3], std::ios::binary);
  std::ostringstream oldText;
  oldText << old.rdbuf();
  if (old && oldText.str() == text) return 0;
  old.close();
  std::ofstream file(argv[3], std::ios::binary | std::ios::trunc);
  file << text;
  if (!file) Fail(argv[3], "cannot be written");
  return 0;
}
