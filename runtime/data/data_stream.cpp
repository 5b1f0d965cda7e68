/*
 * Holds the two process-wide streams and the bounds test behind every read and write.
 * Game_DataStream's fixed-size reads all go through ReadBytes, which checks Remaining before it
 * copies and advances; its text readers test their stored length the same way and rewind to the
 * length field on failure. Game_SaveStream's reads pass through Take, and its writes through
 * Place, which advances `position` even when it stores nothing, so a measuring pass ends with
 * `position` equal to the bytes the storing pass needs. Texts of both kinds stop at their first 0
 * byte through UpToZero.
 */
#include "runtime/data/data_stream.h"

#include "runtime/data/character_set.h"
#include "runtime/services/text_encoding.h"

#include <cstring>
#include <utility>

Game_DataStream GameDataStream;
Game_SaveStream GameSaveStream;

namespace {

// The text up to its first 0 byte, at most `count` bytes.
std::string_view UpToZero(const uint8_t* bytes, int32_t count) {
  // With no 0 byte among the `count` bytes the whole span is kept, so a stored text lacking its
  // terminator still reads back in full.
  const void* zero = count > 0 ? std::memchr(bytes, 0, static_cast<size_t>(count)) : nullptr;
  size_t length = zero ? static_cast<size_t>(static_cast<const uint8_t*>(zero) - bytes) : static_cast<size_t>(count);
  return std::string_view(reinterpret_cast<const char*>(bytes), length);
}

}  // namespace

// ---- Game_DataStream ----

int32_t Game_DataStream::Remaining() const {
  // A position outside the buffer counts as nothing left, so every later read fails instead of
  // computing a negative or out-of-range span.
  if (position < 0 || position > Size()) return 0;
  return Size() - position;
}

bool Game_DataStream::CountFits(int32_t count, int32_t minBytesEach) {
  // The product is taken in 64 bits: a stored count of 0x20000000 items of 8 bytes would wrap to 0
  // in 32 bits and pass.
  if (count < 0 || minBytesEach < 0 ||
      static_cast<int64_t>(count) * minBytesEach > static_cast<int64_t>(Remaining())) {
    overrun = true;
    return false;
  }
  return true;
}

bool Game_DataStream::ReadBytes(void* out, int32_t n) {
  if (n < 0 || position < 0 || n > Remaining()) {
    overrun = true;
    return false;
  }
  if (n > 0) std::memcpy(out, buffer.data() + position, static_cast<size_t>(n));
  position += n;
  return true;
}

uint8_t Game_DataStream::ReadByte() {
  uint8_t b = 0;
  return ReadBytes(&b, 1) ? b : 0;
}

int16_t Game_DataStream::ReadInt16() {
  uint8_t b[2];
  if (!ReadBytes(b, 2)) return 0;
  // Bytes 0x00 0x80 give -32768 and 0xFF 0x7F give 32767; the cast keeps the sign of the high
  // byte.
  return static_cast<int16_t>(b[0] | (b[1] << 8));
}

int32_t Game_DataStream::ReadInt32() {
  uint8_t b[4];
  if (!ReadBytes(b, 4)) return 0;
  return static_cast<int32_t>(static_cast<uint32_t>(b[0]) | (static_cast<uint32_t>(b[1]) << 8) |
                              (static_cast<uint32_t>(b[2]) << 16) | (static_cast<uint32_t>(b[3]) << 24));
}

std::string Game_DataStream::ReadText() {
  int32_t start = position;
  int32_t n = ReadInt32();
  if (overrun) return std::string();
  if (n < 0 || n > Remaining()) {
    // Rewinding to the length field keeps the rule that a failed read leaves `position` where it
    // was, here moving back over the 4 length bytes already taken.
    position = start;
    overrun = true;
    return std::string();
  }
  std::string_view raw = UpToZero(buffer.data() + position, n);
  position += n;
  if (isUtf8) return std::string(raw);
  return CodePageToUtf8(raw, GameLocaleName());
}

std::string Game_DataStream::ReadShortText() {
  int32_t start = position;
  // One length byte reads as 0 to 255, so only the bytes left need checking, and the text is never
  // converted, whatever `isUtf8` says.
  int32_t n = ReadByte();
  if (overrun) return std::string();
  if (n > Remaining()) {
    position = start;
    overrun = true;
    return std::string();
  }
  std::string_view raw = UpToZero(buffer.data() + position, n);
  position += n;
  return std::string(raw);
}

void Game_DataStream::Skip(int32_t n) {
  if (n < 0 || n > Remaining()) {
    overrun = true;
    return;
  }
  position += n;
}

void Game_DataStream::Fill(std::vector<uint8_t> bytes) {
  buffer = std::move(bytes);
  position = 0;
  overrun = false;
}

void Game_DataStream::Release() {
  // Swapping with an empty vector frees the memory, which clear() would keep.
  std::vector<uint8_t>().swap(buffer);
  position = 0;
}

// ---- Game_SaveStream ----

uint8_t* Game_SaveStream::Place(int32_t count) {
  // `position` and `lastItemWidth` advance before any test, so a measuring pass or a failed write
  // still counts the bytes, and a later write after an overflow lands at the advanced position.
  lastItemWidth = count;
  int32_t at = position;
  position += count;
  if (measureOnly) return nullptr;
  if (at < 0 || count < 0 || static_cast<int64_t>(at) + count > static_cast<int64_t>(buffer.size())) {
    overflow = true;
    return nullptr;
  }
  return buffer.data() + at;
}

void Game_SaveStream::WriteByte(uint8_t value) {
  if (uint8_t* p = Place(1)) p[0] = value;
}

void Game_SaveStream::WriteInt16(int16_t value) {
  if (uint8_t* p = Place(2)) {
    uint16_t v = static_cast<uint16_t>(value);
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
  }
}

void Game_SaveStream::WriteInt32(int32_t value) {
  if (uint8_t* p = Place(4)) {
    uint32_t v = static_cast<uint32_t>(value);
    for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
  }
}

void Game_SaveStream::WriteBytes(const void* bytes, int32_t count) {
  // An empty or negative write neither stores nor advances, but still records a zero width.
  if (count <= 0) {
    lastItemWidth = 0;
    return;
  }
  if (uint8_t* p = Place(count)) std::memcpy(p, bytes, static_cast<size_t>(count));
}

void Game_SaveStream::WriteText(std::string_view text, int lengthWidth) {
  // A text stops at its first 0 byte, as it does when read back.
  std::string_view body = UpToZero(reinterpret_cast<const uint8_t*>(text.data()), static_cast<int32_t>(text.size()));
  std::string converted;
  if (!isUtf8) {
    converted = Utf8ToCodePage(std::string(body).c_str(), GameLocaleName());
    body = converted;
  }
  // `stored` counts the terminating 0, measured after any conversion: with `lengthWidth` 1, a
  // 300-byte body gives 301, which is cut to 255, and the body to its first 254 bytes.
  int64_t stored = static_cast<int64_t>(body.size()) + 1;
  int64_t limit = lengthWidth == 1 ? 0xFF : lengthWidth == 2 ? 0x7FFF : 0x7FFFFFFF;
  if (stored > limit) {
    // A text too long for its record's length field is cut, so that the stored length always tells the truth.
    stored = limit;
    body = body.substr(0, static_cast<size_t>(limit - 1));
  }
  if (lengthWidth == 1) WriteByte(static_cast<uint8_t>(stored));
  else if (lengthWidth == 2) WriteInt16(static_cast<int16_t>(stored));
  else WriteInt32(static_cast<int32_t>(stored));
  if (uint8_t* p = Place(static_cast<int32_t>(stored))) {
    if (!body.empty()) std::memcpy(p, body.data(), body.size());
    p[body.size()] = 0;
  }
}

bool Game_SaveStream::Take(int32_t count) {
  // Both the valid size and the real buffer bound each read; Take never advances, so each caller
  // moves `position` only after copying.
  if (count < 0 || position < 0 || static_cast<int64_t>(position) + count > static_cast<int64_t>(size) ||
      static_cast<int64_t>(position) + count > static_cast<int64_t>(buffer.size())) {
    overflow = true;
    return false;
  }
  lastItemWidth = count;
  return true;
}

bool Game_SaveStream::ReadByte(uint8_t& out) {
  if (!Take(1)) return false;
  out = buffer[position];
  position += 1;
  return true;
}

bool Game_SaveStream::ReadBool(bool& out) {
  uint8_t v = 0;
  if (!ReadByte(v)) return false;
  out = v != 0;
  return true;
}

bool Game_SaveStream::ReadInt16(int16_t& out) {
  if (!Take(2)) return false;
  const uint8_t* p = buffer.data() + position;
  out = static_cast<int16_t>(p[0] | (p[1] << 8));
  position += 2;
  return true;
}

bool Game_SaveStream::CountFits(int32_t count, int32_t minBytesEach) {
  if (count < 0 || minBytesEach < 0 || int64_t{count} * minBytesEach > int64_t{size} - position) {
    overflow = true;
    return false;
  }
  return true;
}

bool Game_SaveStream::ReadInt32(int32_t& out) {
  if (!Take(4)) return false;
  const uint8_t* p = buffer.data() + position;
  out = static_cast<int32_t>(static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
                             (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24));
  position += 4;
  return true;
}

bool Game_SaveStream::ReadBytes(void* out, int32_t count) {
  if (!Take(count)) return false;
  if (count > 0) std::memcpy(out, buffer.data() + position, static_cast<size_t>(count));
  position += count;
  return true;
}

bool Game_SaveStream::ReadText(std::string& out, int lengthWidth, bool convert) {
  int32_t start = position;
  int32_t n = 0;
  bool ok;
  if (lengthWidth == 1) {
    uint8_t b = 0;
    ok = ReadByte(b);
    n = b;
  } else if (lengthWidth == 2) {
    int16_t s = 0;
    ok = ReadInt16(s);
    n = s;
  } else {
    ok = ReadInt32(n);
  }
  if (!ok) return false;
  // Take rejects a negative length too, so a 2-byte length of 0xFFFF, read as -1, fails here; the
  // position then returns to the length field.
  if (!Take(n)) {
    position = start;
    return false;
  }
  std::string_view raw = UpToZero(buffer.data() + position, n);
  position += n;
  if (convert && !isUtf8) out = CodePageToUtf8Marked(raw, GameLocaleName());
  else out.assign(raw);
  return true;
}

void Game_SaveStream::Fill(std::vector<uint8_t> bytes) {
  buffer = std::move(bytes);
  size = static_cast<int32_t>(buffer.size());
  position = 0;
  overflow = false;
  measureOnly = false;
}

void Game_SaveStream::BeginWrite(bool measure, int32_t capacity) {
  measureOnly = measure;
  saveFormatVersion = kNewestSaveFormatVersion;
  isUtf8 = true;
  overflow = false;
  position = 0;
  lastItemWidth = 0;
  if (measure) {
    // The measuring pass holds no buffer and size 0, so Place never stores; a negative `capacity`
    // makes an empty buffer, where every write overflows.
    std::vector<uint8_t>().swap(buffer);
    size = 0;
  } else {
    buffer.assign(static_cast<size_t>(capacity > 0 ? capacity : 0), 0);
    size = static_cast<int32_t>(buffer.size());
  }
}

void Game_SaveStream::Release() {
  std::vector<uint8_t>().swap(buffer);
  size = 0;
  position = 0;
}
