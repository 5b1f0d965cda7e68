/*
 * Greedy LZ coder: at each position it looks for the longest earlier match through hash chains,
 * writes it as an escape-led token when that costs fewer bytes than the match, and otherwise
 * writes the byte itself, doubled when it equals the escape. The header keeps the decoded size at
 * 0, the coded size at 4 and the escape at 8.
 */
#include "tools/zarv-archive/archive_lz_encoder.h"

#include "library/file/archive_lz.h"

#include <algorithm>
#include <array>

namespace {

constexpr size_t kWindow = size_t{1} << 20;
constexpr size_t kHashBits = 17;
constexpr int kChainDepth = 48;
constexpr size_t kMinMatch = 4;

uint32_t Hash4(const uint8_t* p) {
  const uint32_t v = p[0] | (p[1] << 8) | (p[2] << 16) | (uint32_t{p[3]} << 24);
  // Multiplicative hash of the 4 bytes, keeping the top kHashBits bits as an index into head.
  return (v * 2654435761u) >> (32 - kHashBits);
}

void PutU32(std::vector<uint8_t>& out, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) out[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

}  // namespace

std::vector<uint8_t> ArchiveLzEncode(const uint8_t* data, size_t size) {
  std::array<size_t, 256> counts{};
  for (size_t i = 0; i < size; ++i) ++counts[data[i]];
  // Ties go to the lowest byte value; a value that never occurs needs no doubling at all.
  const auto escape = static_cast<uint8_t>(std::min_element(counts.begin(), counts.end()) - counts.begin());

  std::vector<uint8_t> out(ARCHIVE_LZ_HEADER_SIZE);
  out.reserve(size / 2 + 64);
  PutU32(out, 0, static_cast<uint32_t>(size));
  out[8] = escape;

  std::vector<int64_t> head(size_t{1} << kHashBits, -1);
  // head holds the newest position per hash and prev links each position to the previous one with
  // that hash, in a ring of kWindow slots.
  std::vector<int64_t> prev(kWindow, -1);
  auto insert = [&](size_t pos) {
    if (pos + kMinMatch > size) return;
    const uint32_t h = Hash4(data + pos);
    prev[pos & (kWindow - 1)] = head[h];
    head[h] = static_cast<int64_t>(pos);
  };

  size_t pos = 0;
  while (pos < size) {
    size_t bestLength = 0, bestDistance = 0;
    if (pos + kMinMatch <= size) {
      const size_t maxLength = std::min<size_t>(ARCHIVE_LZ_MAX_MATCH, size - pos);
      int64_t candidate = head[Hash4(data + pos)];
      for (int depth = 0; depth < kChainDepth && candidate >= 0; ++depth) {
        const size_t c = static_cast<size_t>(candidate);
        // Chains only run to older positions, so the first one beyond the window ends the search;
        // its ring slot may already hold a newer position.
        if (pos - c > kWindow - 1) break;
        // A candidate can only be longer if it matches at index bestLength, so others are skipped
        // without a full compare.
        if (data[c + bestLength] == data[pos + bestLength] || bestLength == 0) {
          size_t length = 0;
          while (length < maxLength && data[c + length] == data[pos + length]) ++length;
          if (length > bestLength) {
            bestLength = length;
            bestDistance = pos - c;
            if (length == maxLength) break;
          }
        }
        candidate = prev[c & (kWindow - 1)];
      }
    }
    if (bestLength >= kMinMatch) {
      const size_t lengthCode = bestLength - 4;
      const size_t value = bestDistance - 1;
      const int distanceSize = value < 0x100 ? 0 : (value < 0x10000 ? 1 : 2);
      // Token bytes: escape, code, an extra length byte past 31, and 1 to 3 distance bytes. Length
      // 10 at distance 300 gives length code 6, value 299, two distance bytes, cost 4, code 6<<3|1
      // = 49.
      const size_t cost = 2 + (lengthCode > 31 ? 1 : 0) + static_cast<size_t>(distanceSize) + 1;
      if (cost < bestLength) {
        unsigned code = static_cast<unsigned>(((lengthCode & 31) << 3) | (lengthCode > 31 ? 4 : 0) | distanceSize);
        // The code byte never equals the escape byte: codes from it up are written one higher.
        if (code >= escape) ++code;
        out.push_back(escape);
        out.push_back(static_cast<uint8_t>(code));
        if (lengthCode > 31) out.push_back(static_cast<uint8_t>(lengthCode >> 5));
        for (int k = 0; k <= distanceSize; ++k) out.push_back(static_cast<uint8_t>(value >> (8 * k)));
        // Every covered position enters the chains so later matches can start inside this one.
        for (size_t k = 0; k < bestLength; ++k) insert(pos + k);
        pos += bestLength;
        continue;
      }
    }
    out.push_back(data[pos]);
    if (data[pos] == escape) out.push_back(escape);
    insert(pos);
    ++pos;
  }
  PutU32(out, 4, static_cast<uint32_t>(out.size()));
  return out;
}
