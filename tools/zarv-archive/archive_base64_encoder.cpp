/*
 * Encodes bytes as text: a 6-character size prefix, then Base64 of the data in groups of three
 * bytes, with a short last group written as 2 or 3 characters and no padding.
 */
#include "tools/zarv-archive/archive_base64_encoder.h"

std::string ArchiveBase64Encode(const uint8_t* data, size_t size) {
  static const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  out.reserve(6 + (size + 2) / 3 * 4);
  const uint32_t n = static_cast<uint32_t>(size);
  // The four size bytes sit low byte first from bit 28 down, with 4 zero bits below them, so size
  // 1 becomes "AQAAAA".
  const uint64_t bits = (uint64_t{n & 0xFF} << 28) | (uint64_t{(n >> 8) & 0xFF} << 20) |
                        (uint64_t{(n >> 16) & 0xFF} << 12) | (uint64_t{n >> 24} << 4);
  for (int i = 5; i >= 0; --i) out += kAlphabet[(bits >> (6 * i)) & 63];
  size_t i = 0;
  for (; i + 3 <= size; i += 3) {
    const uint32_t v = (uint32_t{data[i]} << 16) | (uint32_t{data[i + 1]} << 8) | data[i + 2];
    for (int k = 3; k >= 0; --k) out += kAlphabet[(v >> (6 * k)) & 63];
  }
  const size_t rest = size - i;
  if (rest > 0) {
    uint32_t v = uint32_t{data[i]} << 16;
    if (rest == 2) v |= uint32_t{data[i + 1]} << 8;
    out += kAlphabet[(v >> 18) & 63];
    out += kAlphabet[(v >> 12) & 63];
    if (rest == 2) out += kAlphabet[(v >> 6) & 63];
  }
  return out;
}
