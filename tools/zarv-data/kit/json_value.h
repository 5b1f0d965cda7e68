// A small JSON reader for the readable sources of test games: objects, arrays, strings (UTF-8, with \u escapes),
// integers, true, false and null. Enough for data written by hand; not a general-purpose parser.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

struct JsonMember;

class JsonValue {
 public:
  enum class Kind { Null, Bool, Number, String, Array, Object };

  Kind kind = Kind::Null;
  bool boolean = false;
  int64_t number = 0;
  std::string text;
  std::vector<JsonValue> items;
  // In source order. A vector may name a type not yet complete; a pair may not (clang's library refuses it).
  std::vector<JsonMember> members;

  bool IsNull() const { return kind == Kind::Null; }
  // The member of that name, or a null value.
  const JsonValue& operator[](const std::string& name) const;
  bool Has(const std::string& name) const;
  // Typed reads with a fallback for absent (null) values.
  int64_t Int(int64_t fallback = 0) const { return kind == Kind::Number ? number : kind == Kind::Bool ? boolean : fallback; }
  std::string Text(const std::string& fallback = "") const { return kind == Kind::String ? text : fallback; }
};

struct JsonMember {
  std::string first;  // the name
  JsonValue second;
};

// A number read as a 32-bit value (cut to its low 32 bits), with a fallback for absent values.
inline int32_t JsonInt32(const JsonValue& value, int64_t fallback) { return static_cast<int32_t>(value.Int(fallback)); }

// Parses `source`; false with `error` (line and reason) when it is not well-formed.
bool ParseJson(const std::string& source, JsonValue& out, std::string& error);
