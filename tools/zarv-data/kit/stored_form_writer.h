// Builds the stored forms of the game's files: little-endian integers and texts with their length (which counts
// the terminating 0) in 4, 2 or 1 bytes. Texts are written as the bytes given; a file in a game character set
// gets its texts through InCodePage first.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class StoredFormWriter {
 public:
  StoredFormWriter& Byte(uint8_t value);
  StoredFormWriter& Int16(int16_t value);
  StoredFormWriter& Int32(int32_t value);
  StoredFormWriter& Bytes(const void* data, size_t count);
  StoredFormWriter& Bytes(const std::vector<uint8_t>& data) { return Bytes(data.data(), data.size()); }
  // int32 length n (bytes + 1), the bytes, a 0.
  StoredFormWriter& Text(std::string_view text);
  // int16 length, as save records use it.
  StoredFormWriter& Text16(std::string_view text);
  // one length byte (move commands).
  StoredFormWriter& ShortText(std::string_view text);

  const std::vector<uint8_t>& Data() const { return bytes_; }
  std::vector<uint8_t> Take() { return std::move(bytes_); }
  size_t Size() const { return bytes_.size(); }

 private:
  std::vector<uint8_t> bytes_;
};

// A UTF-8 text in the code page of a locale name ("jpn_jpn.932"), for files whose UTF-8 flag is not set.
std::string InCodePage(std::string_view utf8, const char* localeName);
