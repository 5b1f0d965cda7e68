/*
 * Appends the game's stored forms to one growing byte vector. Each method returns the writer so
 * that calls chain. Integers are written least significant byte first, and the three text forms
 * differ only in the width of their length field. InCodePage converts a UTF-8 text to a locale's
 * code page through Utf8ToCodePage.
 */
#include "tools/zarv-data/kit/stored_form_writer.h"

#include "runtime/services/text_encoding.h"

StoredFormWriter& StoredFormWriter::Byte(uint8_t value) {
  bytes_.push_back(value);
  return *this;
}

StoredFormWriter& StoredFormWriter::Int16(int16_t value) {
  // The unsigned copy keeps the shift well defined for negative values; -2 is written as FE FF.
  uint16_t v = static_cast<uint16_t>(value);
  bytes_.push_back(static_cast<uint8_t>(v));
  bytes_.push_back(static_cast<uint8_t>(v >> 8));
  return *this;
}

StoredFormWriter& StoredFormWriter::Int32(int32_t value) {
  uint32_t v = static_cast<uint32_t>(value);
  // 0x3039 is written as 39 30 00 00.
  for (int i = 0; i < 4; ++i) bytes_.push_back(static_cast<uint8_t>(v >> (8 * i)));
  return *this;
}

StoredFormWriter& StoredFormWriter::Bytes(const void* data, size_t count) {
  const auto* p = static_cast<const uint8_t*>(data);
  bytes_.insert(bytes_.end(), p, p + count);
  return *this;
}

StoredFormWriter& StoredFormWriter::Text(std::string_view text) {
  // The length counts the terminating 0: "abc" is written as 04 00 00 00 61 62 63 00.
  Int32(static_cast<int32_t>(text.size() + 1));
  Bytes(text.data(), text.size());
  return Byte(0);
}

StoredFormWriter& StoredFormWriter::Text16(std::string_view text) {
  Int16(static_cast<int16_t>(text.size() + 1));
  Bytes(text.data(), text.size());
  return Byte(0);
}

StoredFormWriter& StoredFormWriter::ShortText(std::string_view text) {
  // The single length byte also holds bytes + 1, so "ab" is written as 03 61 62 00.
  Byte(static_cast<uint8_t>(text.size() + 1));
  Bytes(text.data(), text.size());
  return Byte(0);
}

std::string InCodePage(std::string_view utf8, const char* localeName) {
  return Utf8ToCodePage(std::string(utf8).c_str(), localeName);
}
