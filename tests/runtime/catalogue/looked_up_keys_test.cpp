// Every key the runtime's code passes to a lookup is a row of the table: a mistyped key fails here, not on a
// player's screen as "<ERROR STRING>". The scan reads the sources; the helpers that take a key and pass it on
// are found by the scan too, so a new helper's literal keys are checked without listing it here.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "runtime/catalogue/catalogue_rows.h"

namespace {

struct SourceFile {
  std::string path;
  std::string text;
};

std::vector<SourceFile> RuntimeSources() {
  std::vector<SourceFile> files;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(std::string(ZARV_SOURCE_DIR) + "/runtime")) {
    const std::string extension = entry.path().extension().string();
    if (!entry.is_regular_file() || (extension != ".cpp" && extension != ".h")) continue;
    std::ifstream in(entry.path(), std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    files.push_back({entry.path().string(), text.str()});
  }
  return files;
}

bool IsIdentifierChar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

size_t SkipBlanks(const std::string& text, size_t at) {
  while (at < text.size() && (text[at] == ' ' || text[at] == '\n' || text[at] == '\r' || text[at] == '\t')) ++at;
  return at;
}

// Reads the string literal (narrow, u or u8; adjacent literals joined) at `at`; false when there is none or it
// uses an escape the scan does not know, which `error` names.
bool ReadLiteral(const std::string& text, size_t at, std::string& value, std::string& error) {
  bool any = false;
  for (;;) {
    at = SkipBlanks(text, at);
    if (text.compare(at, 3, "u8\"") == 0) at += 2;
    else if (text.compare(at, 2, "u\"") == 0) at += 1;
    if (at >= text.size() || text[at] != '"') return any;
    for (++at; at < text.size() && text[at] != '"'; ++at) {
      if (text[at] != '\\') {
        value += text[at];
        continue;
      }
      switch (text[++at]) {
        case 'r': value += '\r'; break;
        case 'n': value += '\n'; break;
        case 't': value += '\t'; break;
        case '\\': value += '\\'; break;
        case '"': value += '"'; break;
        case '\'': value += '\''; break;
        default: error = std::string("unknown escape \\") + text[at]; return false;
      }
    }
    ++at;
    any = true;
  }
}

struct Call {
  std::string function;
  std::string where;
  std::string key;       // the literal key, when the call passes one
  std::string argument;  // else the identifier passed on
};

std::string Where(const SourceFile& file, size_t at) {
  return file.path + ":" + std::to_string(1 + std::count(file.text.begin(), file.text.begin() + at, '\n'));
}

// Calls of `function` with a literal key or an identifier as their first argument. Declarations
// ("function(const char* ...") are neither.
std::vector<Call> CallsOf(const std::string& function, const std::vector<SourceFile>& files) {
  std::vector<Call> calls;
  for (const SourceFile& file : files) {
    const std::string& text = file.text;
    for (size_t at = text.find(function + "("); at != std::string::npos; at = text.find(function + "(", at + 1)) {
      if (at > 0 && IsIdentifierChar(text[at - 1])) continue;
      Call call{function, Where(file, at), "", ""};
      const size_t open = at + function.size() + 1;
      std::string error;
      if (ReadLiteral(text, open, call.key, error)) {
        calls.push_back(call);
        continue;
      }
      EXPECT_EQ(error, "") << call.where;
      size_t end = SkipBlanks(text, open);
      const size_t start = end;
      while (end < text.size() && IsIdentifierChar(text[end])) ++end;
      call.argument = text.substr(start, end - start);
      end = SkipBlanks(text, end);
      if (call.argument.empty() || call.argument == "const" || (text[end] != ')' && text[end] != ',')) continue;
      // The identifier is either a helper's key parameter (the nearest definition above the call that takes a
      // `const char*` or `const char16_t*` of that name, in any place of its list: that function is a helper to
      // scan) or a local or constant array bound to a literal key.
      const std::string name = call.argument;
      const std::regex binding("(\\w+)\\((?:[^();{}]*,\\s*)?const char(?:16_t)?\\* " + name +
                               "[,)]|const char(?:16_t)?\\* " + name + " = |const char(?:16_t)? " + name + "\\[\\] =");
      std::smatch nearest;
      for (std::sregex_iterator it(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(at), binding), last;
           it != last; ++it) {
        nearest = *it;
      }
      if (nearest.empty()) {
        call.argument = "?" + call.argument;
      } else if (nearest[1].matched) {
        call.argument = nearest[1];
      } else if (ReadLiteral(text, static_cast<size_t>(nearest.position(0) + nearest.length(0)), call.key, error)) {
        call.argument.clear();
      } else {
        call.argument = "?" + call.argument;
      }
      calls.push_back(call);
    }
  }
  return calls;
}

TEST(LookedUpKeys, EveryLiteralKeyOfTheRuntimeIsARow) {
  std::set<std::string> rows;
  for (size_t i = 0; i < kMessageCatalogueRowCount; ++i) rows.insert(kMessageCatalogueRows[i].key);

  const std::vector<SourceFile> files = RuntimeSources();
  std::set<std::string> lookups = {"LocalizeText", "LocalizeTextW"};
  std::vector<std::string> pending(lookups.begin(), lookups.end());
  size_t keys = 0;
  while (!pending.empty()) {
    const std::string function = pending.back();
    pending.pop_back();
    for (const Call& call : CallsOf(function, files)) {
      if (call.argument.empty()) {
        ++keys;
        EXPECT_TRUE(rows.count(call.key)) << call.where << ": " << function << " is passed a key that no row has: \""
                                          << call.key << "\"";
      } else if (call.argument[0] == '?') {
        ADD_FAILURE() << call.where << ": " << function << " is passed " << call.argument.substr(1)
                      << ", which is no key parameter of a helper: pass a literal key";
      } else if (lookups.insert(call.argument).second) {
        pending.push_back(call.argument);
      }
    }
  }
  // The scan reached the areas that look texts up, through their helpers.
  EXPECT_GT(keys, 50u);
  for (const char* helper : {"Localized", "DatabaseText", "FormatDatabaseText", "FormatLoaderText"}) {
    EXPECT_TRUE(lookups.count(helper)) << helper;
  }
}

}  // namespace
