/*
 * Decodes a packed text in one pass: six Base64 characters form a 36-bit prefix whose top 32 bits
 * give the decoded size, then unpadded Base64 data follows. The size alone can be asked for with a
 * null destination before the text is decoded.
 */
#include "library/file/archive_base64.h"

namespace {

// Any character outside the alphabet counts as 0.
unsigned SixBits(char ch) {
  const auto c = static_cast<unsigned char>(ch);
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return 0;
}

}  // namespace

int64_t DecodeBase64(const char* text, size_t textLength, void* dst, uint64_t dstCapacity) {
  if (text == nullptr || textLength < 6) return -1;
  // 36 bits; the first 32 are the size, the last 4 are ignored.
  uint64_t bits = 0;
  for (int i = 0; i < 6; ++i) bits = (bits << 6) | SixBits(text[i]);
  // The bytes are cut from the top of the 36 bits: b0 takes bits 35..28 and b3 bits 11..4. b0
  // becomes the lowest byte of the size.
  const uint8_t b0 = static_cast<uint8_t>(bits >> 28), b1 = static_cast<uint8_t>(bits >> 20),
                b2 = static_cast<uint8_t>(bits >> 12), b3 = static_cast<uint8_t>(bits >> 4);
  const uint64_t size = b0 | (uint64_t{b1} << 8) | (uint64_t{b2} << 16) | (uint64_t{b3} << 24);
  // A size query checks only the six prefix characters and never the length of the data that
  // follows.
  if (dst == nullptr) return static_cast<int64_t>(size);
  if (size > dstCapacity) return -1;

  const uint64_t groups = size / 3;
  const unsigned remainder = static_cast<unsigned>(size % 3);
  // A full group takes four characters, a tail of one byte two, and a tail of two bytes three. For
  // example, size 5 gives 1 group and remainder 2, so needed is 6 + 4 + 3 = 13.
  const uint64_t needed = 6 + groups * 4 + (remainder == 0 ? 0 : remainder + 1);
  if (needed > textLength) return -1;

  auto* out = static_cast<uint8_t*>(dst);
  const char* in = text + 6;
  uint64_t op = 0;
  for (uint64_t g = 0; g < groups; ++g, in += 4) {
    // All four characters are read before the three bytes are written, so decoding in place is safe.
    const uint32_t v = (SixBits(in[0]) << 18) | (SixBits(in[1]) << 12) | (SixBits(in[2]) << 6) | SixBits(in[3]);
    out[op++] = static_cast<uint8_t>(v >> 16);
    out[op++] = static_cast<uint8_t>(v >> 8);
    out[op++] = static_cast<uint8_t>(v);
  }
  if (remainder != 0) {
    uint32_t v = (SixBits(in[0]) << 18) | (SixBits(in[1]) << 12);
    // Only the characters that carry the tail's bytes are read; the rest of the last group is
    // absent from the text.
    if (remainder == 2) v |= SixBits(in[2]) << 6;
    out[op++] = static_cast<uint8_t>(v >> 16);
    if (remainder == 2) out[op++] = static_cast<uint8_t>(v >> 8);
  }
  return static_cast<int64_t>(size);
}
