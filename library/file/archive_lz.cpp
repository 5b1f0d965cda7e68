#include "library/file/archive_lz.h"

#include <cstring>

namespace {

uint32_t ReadU32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
         (static_cast<uint32_t>(p[3]) << 24);
}

}  // namespace

uint64_t Archive_LzMaxDecodedSize(uint64_t streamSize) {
  if (streamSize <= ARCHIVE_LZ_HEADER_SIZE) return 0;
  // The densest code is escape, code byte, extension byte with a repeated distance: 3 bytes for the longest match.
  const uint64_t codeBytes = streamSize - ARCHIVE_LZ_HEADER_SIZE;
  return (codeBytes / 3 + 1) * ARCHIVE_LZ_MAX_MATCH;
}

int64_t Archive_LzDecode(const void* src, uint64_t srcSize, void* dst, uint64_t dstCapacity) {
  const auto* in = static_cast<const uint8_t*>(src);
  if (in == nullptr || srcSize < ARCHIVE_LZ_HEADER_SIZE) return -1;
  const uint64_t decodedSize = ReadU32(in);
  const uint64_t streamSize = ReadU32(in + 4);
  const uint8_t escape = in[8];
  if (dst == nullptr) return static_cast<int64_t>(decodedSize);
  if (streamSize < ARCHIVE_LZ_HEADER_SIZE || streamSize > srcSize || decodedSize > dstCapacity) return -1;

  auto* out = static_cast<uint8_t*>(dst);
  uint64_t ip = ARCHIVE_LZ_HEADER_SIZE;
  uint64_t op = 0;
  uint64_t lastDistance = 0;
  const uint64_t end = streamSize;

  while (ip < end) {
    if (in[ip] != escape) {
      // Most of a stream is literals: the run up to the next escape byte is found and copied at once.
      const void* next = std::memchr(in + ip, escape, end - ip);
      const uint64_t run = next != nullptr ? static_cast<uint64_t>(static_cast<const uint8_t*>(next) - (in + ip))
                                           : end - ip;
      if (run > decodedSize - op) {
        std::memcpy(out + op, in + ip, decodedSize - op);
        return -1;
      }
      std::memcpy(out + op, in + ip, run);
      op += run;
      ip += run;
      continue;
    }
    ++ip;
    if (ip >= end) return -1;
    uint8_t c = in[ip++];
    if (c == escape) {
      if (op >= decodedSize) return -1;
      out[op++] = escape;
      continue;
    }
    if (c > escape) --c;
    uint64_t length = c >> 3;
    if (c & 4) {
      if (ip >= end) return -1;
      length |= static_cast<uint64_t>(in[ip++]) << 5;
    }
    length += 4;
    uint64_t distance;
    const int distanceBytes = c & 3;
    if (distanceBytes == 3) {
      // No distance field: the previous match's distance plus one (1 before the first match).
      distance = lastDistance + 1;
    } else {
      const int n = distanceBytes + 1;
      if (end - ip < static_cast<uint64_t>(n)) return -1;
      uint64_t value = 0;
      for (int k = 0; k < n; ++k) value |= static_cast<uint64_t>(in[ip + k]) << (8 * k);
      ip += n;
      distance = value + 1;
    }
    lastDistance = distance;
    if (distance > op || length > decodedSize - op) return -1;

    uint8_t* d = out + op;
    const uint8_t* s = d - distance;
    if (distance >= 16 && length <= 64 && decodedSize - op >= 64) {
      // Short matches, the common case, copy in 16-byte chunks that may run past the match's end but stay
      // inside the decoded size; the bytes past it are rewritten by what follows. A distance of 16 or more
      // keeps every chunk's source written before it is read.
      for (uint64_t k = 0; k < length; k += 16) std::memcpy(d + k, s + k, 16);
    } else if (distance >= length) {
      std::memcpy(d, s, length);
    } else if (distance == 1) {
      std::memset(d, *s, length);
    } else {
      // Overlapping match: the bytes written repeat with period `distance`; copy the period, then keep doubling
      // the copied run, which never reads bytes not yet written.
      uint64_t done = distance;
      std::memcpy(d, s, distance);
      while (done < length) {
        const uint64_t chunk = (done < length - done) ? done : (length - done);
        std::memcpy(d + done, d, chunk);
        done += chunk;
      }
    }
    op += length;
  }
  if (op != decodedSize) return -1;
  return static_cast<int64_t>(decodedSize);
}

int64_t Archive_LzDecodedLength(const void* src, uint64_t srcSize) {
  const auto* in = static_cast<const uint8_t*>(src);
  if (in == nullptr || srcSize < ARCHIVE_LZ_HEADER_SIZE) return -1;
  const uint64_t end = ReadU32(in + 4);
  const uint8_t escape = in[8];
  if (end < ARCHIVE_LZ_HEADER_SIZE || end > srcSize) return -1;
  uint64_t ip = ARCHIVE_LZ_HEADER_SIZE;
  uint64_t op = 0;
  uint64_t lastDistance = 0;
  while (ip < end) {
    if (in[ip++] != escape) {
      ++op;
      continue;
    }
    if (ip >= end) return -1;
    uint8_t c = in[ip++];
    if (c == escape) {
      ++op;
      continue;
    }
    if (c > escape) --c;
    uint64_t length = c >> 3;
    if (c & 4) {
      if (ip >= end) return -1;
      length |= static_cast<uint64_t>(in[ip++]) << 5;
    }
    length += 4;
    uint64_t distance;
    if ((c & 3) == 3) {
      distance = lastDistance + 1;
    } else {
      const uint64_t n = static_cast<uint64_t>(c & 3) + 1;
      if (end - ip < n) return -1;
      uint64_t value = 0;
      for (uint64_t k = 0; k < n; ++k) value |= static_cast<uint64_t>(in[ip + k]) << (8 * k);
      ip += n;
      distance = value + 1;
    }
    lastDistance = distance;
    if (distance > op) return -1;
    op += length;
  }
  return static_cast<int64_t>(op);
}
