/*
 * Parses JSON text into a JsonValue tree with a recursive-descent Parser that walks one position
 * through the borrowed source string. Whitespace and "//" line comments are skipped between
 * tokens, and numbers are read as base-10 integers with strtoll. The first failure reason is kept
 * and reported with the line where parsing stopped. Name lookups scan members in source order and
 * fall back to one shared static null value, so chained lookups on absent members still return a
 * value.
 */
#include "tools/zarv-data/kit/json_value.h"

#include <cstdlib>

namespace {

class Parser {
 public:
  explicit Parser(const std::string& source) : s_(source) {}

  bool Document(JsonValue& out, std::string& error) {
    bool ok = Value(out, 0);
    Space();
    // Only whitespace and comments may follow the top value; "{} x" fails here.
    if (ok && pos_ != s_.size()) ok = Fail("text after the value");
    // The line is one plus the newlines before pos_, so it points at the place where parsing
    // stopped, not where the faulty construct began.
    if (!ok) error = "line " + std::to_string(Line()) + ": " + error_;
    return ok;
  }

 private:
  // Only the first reason is kept, so a later Fail from an outer level cannot overwrite the inner,
  // more precise one.
  bool Fail(const char* reason) {
    if (error_.empty()) error_ = reason;
    return false;
  }
  int Line() const {
    int line = 1;
    for (size_t i = 0; i < pos_ && i < s_.size(); ++i) line += s_[i] == '\n';
    return line;
  }
  // A comment runs to its newline, and the loop then consumes that newline as whitespace.
  void Space() {
    while (pos_ < s_.size()) {
      const char c = s_[pos_];
      if (c == ' ' || c == '\t' || c == '\r' || c == '\n') {
        ++pos_;
      } else if (c == '/' && pos_ + 1 < s_.size() && s_[pos_ + 1] == '/') {  // comments help hand-written data
        while (pos_ < s_.size() && s_[pos_] != '\n') ++pos_;
      } else {
        break;
      }
    }
  }
  bool Literal(const char* word) {
    const std::string w(word);
    if (s_.compare(pos_, w.size(), w) != 0) return Fail("unknown word");
    pos_ += w.size();
    return true;
  }
  // Encodes one code point, e.g. 0xE9 gives 0xC3 0xA9: 0xC0|(0xE9>>6) and 0x80|(0xE9&0x3F).
  static void AppendUtf8(std::string& out, uint32_t c) {
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (c < 0x800) {
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      out += static_cast<char>(0xE0 | (c >> 12));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (c >> 18));
      out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  bool Hex4(uint32_t& out) {
    if (pos_ + 4 > s_.size()) return Fail("short \\u escape");
    out = static_cast<uint32_t>(std::strtoul(s_.substr(pos_, 4).c_str(), nullptr, 16));
    pos_ += 4;
    return true;
  }
  bool String(std::string& out) {
    ++pos_;  // opening quote
    while (pos_ < s_.size() && s_[pos_] != '"') {
      char c = s_[pos_++];
      if (c != '\\') {
        out += c;
        continue;
      }
      if (pos_ >= s_.size()) return Fail("unfinished escape");
      c = s_[pos_++];
      switch (c) {
        case 'n': out += '\n'; break;
        case 'r': out += '\r'; break;
        case 't': out += '\t'; break;
        case 'b': out += '\b'; break;
        case 'f': out += '\f'; break;
        case 'u': {
          uint32_t code = 0;
          if (!Hex4(code)) return false;
          if (code >= 0xD800 && code < 0xDC00 && s_.compare(pos_, 2, "\\u") == 0) {
            pos_ += 2;
            uint32_t low = 0;
            if (!Hex4(low)) return false;
            code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
          }
          AppendUtf8(out, code);
          break;
        }
        default: out += c;
      }
    }
    // Reaching the end of the text without the closing quote fails.
    if (pos_ >= s_.size()) return Fail("unfinished string");
    ++pos_;
    return true;
  }
  bool Value(JsonValue& out, int depth) {
    // The depth cap bounds recursion on deeply nested arrays and objects.
    if (depth > 64) return Fail("nested too deeply");
    Space();
    if (pos_ >= s_.size()) return Fail("value expected");
    const char c = s_[pos_];
    if (c == '{') {
      out.kind = JsonValue::Kind::Object;
      ++pos_;
      Space();
      if (pos_ < s_.size() && s_[pos_] == '}') return ++pos_, true;
      while (true) {
        Space();
        if (pos_ >= s_.size() || s_[pos_] != '"') return Fail("member name expected");
        std::string name;
        if (!String(name)) return false;
        Space();
        if (pos_ >= s_.size() || s_[pos_] != ':') return Fail("':' expected");
        ++pos_;
        // Members keep their source order, and duplicate names are all stored.
        out.members.push_back(JsonMember{std::move(name), JsonValue()});
        if (!Value(out.members.back().second, depth + 1)) return false;
        Space();
        if (pos_ < s_.size() && s_[pos_] == ',') { ++pos_; continue; }
        if (pos_ < s_.size() && s_[pos_] == '}') return ++pos_, true;
        return Fail("',' or '}' expected");
      }
    }
    if (c == '[') {
      out.kind = JsonValue::Kind::Array;
      ++pos_;
      Space();
      if (pos_ < s_.size() && s_[pos_] == ']') return ++pos_, true;
      while (true) {
        out.items.emplace_back();
        if (!Value(out.items.back(), depth + 1)) return false;
        Space();
        if (pos_ < s_.size() && s_[pos_] == ',') { ++pos_; continue; }
        if (pos_ < s_.size() && s_[pos_] == ']') return ++pos_, true;
        return Fail("',' or ']' expected");
      }
    }
    if (c == '"') {
      out.kind = JsonValue::Kind::String;
      return String(out.text);
    }
    if (c == 't') { out.kind = JsonValue::Kind::Bool; out.boolean = true; return Literal("true"); }
    if (c == 'f') { out.kind = JsonValue::Kind::Bool; out.boolean = false; return Literal("false"); }
    if (c == 'n') { out.kind = JsonValue::Kind::Null; return Literal("null"); }
    if (c == '-' || (c >= '0' && c <= '9')) {
      const char* begin = s_.c_str() + pos_;
      char* end = nullptr;
      out.kind = JsonValue::Kind::Number;
      // The integer prefix is taken, so anything after it, such as a fraction, is left for the
      // caller's next token check.
      out.number = std::strtoll(begin, &end, 10);
      if (end == begin) return Fail("number expected");
      pos_ += static_cast<size_t>(end - begin);
      return true;
    }
    return Fail("value expected");
  }

  const std::string& s_;
  size_t pos_ = 0;
  std::string error_;
};

const JsonValue& NullValue() {
  // Function-local static, built once and shared by every missing lookup.
  static const JsonValue value;
  return value;
}

}  // namespace

// Linear scan, so with duplicate names the first one wins.
const JsonValue& JsonValue::operator[](const std::string& name) const {
  for (const auto& member : members) {
    if (member.first == name) return member.second;
  }
  return NullValue();
}

// A member present with the value null also counts as absent.
bool JsonValue::Has(const std::string& name) const { return !(*this)[name].IsNull(); }

bool ParseJson(const std::string& source, JsonValue& out, std::string& error) {
  // Resets `out` first, so a reused value keeps no members or items from an earlier parse.
  out = JsonValue();
  return Parser(source).Document(out, error);
}
