/*
 * Encodes bytes with a Huffman tree that Archive_HuffmanBuildTree builds from 256 weights, so a
 * decoder can rebuild the same tree from the weights kept in the header. The header is written
 * most significant bit first and holds the decoded size, the total stream size and each weight as
 * a signed difference from the previous one. The codes follow, packed from the least significant
 * bit. ArchiveHuffmanEncode only derives the weights from byte counts and hands them to
 * ArchiveHuffmanEncodeWithWeights.
 */
#include "tools/zarv-archive/archive_huffman_encoder.h"

#include "library/file/archive_huffman.h"

#include <algorithm>
#include <stdexcept>

namespace {

// Bits needed to write v: 0 for 0, 3 for 5.
int BitLength(uint64_t v) {
  int n = 0;
  while (v != 0) {
    ++n;
    v >>= 1;
  }
  return n;
}

// Header fields are written most significant bit first.
struct MsbWriter {
  std::vector<uint8_t>& out;
  uint64_t bits = 0;
  // Appends the low `count` bits of value, opening a new zero byte at each byte boundary; `bits`
  // is the running total written.
  void Put(uint64_t value, int count) {
    for (int i = count - 1; i >= 0; --i) {
      if (bits % 8 == 0) out.push_back(0);
      if ((value >> i) & 1) out.back() |= static_cast<uint8_t>(0x80u >> (bits % 8));
      ++bits;
    }
  }
};

// The bits that encode one weight: 3 bits w with 4^(w+1) above the value, then the sign and the value.
int WeightWidthCode(uint16_t magnitude) {
  // Smallest w up to 7 whose (w+1)*2 bits hold the magnitude: 5 (3 bits) gives w 1 and 4 bits, and
  // w 7 covers all 16 bits.
  int w = 0;
  while (w < 7 && BitLength(magnitude) > (w + 1) * 2) ++w;
  return w;
}

void WriteHeader(MsbWriter& writer, uint64_t decodedSize, uint64_t streamSize, const uint16_t weights[256]) {
  // At least one bit, so a size of 0 is still written; the 6-bit field stores the bit count minus
  // one, so up to 64 bits fit.
  const int sizeBits = std::max(1, BitLength(decodedSize));
  writer.Put(static_cast<uint64_t>(sizeBits - 1), 6);
  writer.Put(decodedSize, sizeBits);
  const int streamBits = std::max(1, BitLength(streamSize));
  writer.Put(static_cast<uint64_t>(streamBits - 1), 6);
  writer.Put(streamSize, streamBits);
  for (int i = 0; i < 256; ++i) {
    uint16_t magnitude;
    unsigned sign = 0;
    if (i == 0) {
      magnitude = weights[0];
    } else {
      const auto diff = static_cast<uint16_t>(weights[i] - weights[i - 1]);
      // A falling weight is written as sign 1 and the drop: 10 then 7 gives sign 1 and magnitude
      // 3.
      if (weights[i] < weights[i - 1]) {
        sign = 1;
        magnitude = static_cast<uint16_t>(weights[i - 1] - weights[i]);
      } else {
        magnitude = diff;
      }
    }
    const int w = WeightWidthCode(magnitude);
    writer.Put(static_cast<uint64_t>(w), 3);
    writer.Put(sign, 1);
    writer.Put(magnitude, (w + 1) * 2);
  }
}

}  // namespace

std::vector<uint8_t> ArchiveHuffmanEncodeWithWeights(const uint8_t* data, uint64_t size, const uint16_t weights[256],
                                                     bool statesStreamSize) {
  std::vector<ARCHIVE_HUFFMAN_NODE> nodes(ARCHIVE_HUFFMAN_NODE_COUNT);
  Archive_HuffmanBuildTree(weights, nodes.data());
  // Codes with their first bit (the root's branch) in bit 0.
  uint64_t codes[256];
  int lengths[256];
  for (int leaf = 0; leaf < 256; ++leaf) {
    int length = 0;
    uint64_t code = 0;  // collected from the leaf upwards, so the root's branch ends in bit 0
    for (int n = leaf; nodes[n].parent != -1; n = nodes[n].parent) {
      code = (code << 1) | static_cast<uint64_t>(nodes[n].branch);
      ++length;
    }
    // Codes are held in uint64_t, so a deeper tree cannot be written.
    if (length > 64) throw std::runtime_error("Huffman code longer than 64 bits");
    codes[leaf] = code;
    lengths[leaf] = length;
  }
  uint64_t codeBits = 0;
  for (uint64_t i = 0; i < size; ++i) codeBits += static_cast<uint64_t>(lengths[data[i]]);

  // The stored stream size is part of the header it measures: settle it by trying until it stops changing.
  uint64_t streamSize = 0;
  std::vector<uint8_t> out;
  for (int attempt = 0; attempt < 4; ++attempt) {
    out.clear();
    MsbWriter writer{out};
    WriteHeader(writer, size, streamSize, weights);
    const uint64_t total = out.size() + (codeBits + 7) / 8;
    // Without a stated size the first pass, with 0, stands. Otherwise the value's bit count can
    // lengthen the header and so the total: 0 takes 1 bit, but a 300-byte total takes 9 and adds a
    // byte, so the next pass writes 301 and agrees.
    if (!statesStreamSize || total == streamSize) break;
    streamSize = total;
  }
  out.reserve(out.size() + (codeBits + 7) / 8);
  // Code bits fill each byte from its least significant bit.
  uint64_t buffer = 0;
  int buffered = 0;
  for (uint64_t i = 0; i < size; ++i) {
    uint64_t code = codes[data[i]];
    int length = lengths[data[i]];
    while (length > 0) {
      // At most 32 bits at a time, so up to 7 pending bits plus the piece never overflow the
      // 64-bit buffer.
      const int take = std::min(length, 32);
      buffer |= (code & ((uint64_t{1} << take) - 1)) << buffered;
      buffered += take;
      code >>= take;
      length -= take;
      while (buffered >= 8) {
        out.push_back(static_cast<uint8_t>(buffer));
        buffer >>= 8;
        buffered -= 8;
      }
    }
  }
  // The last byte's unused high bits stay zero.
  if (buffered > 0) out.push_back(static_cast<uint8_t>(buffer));
  return out;
}

std::vector<uint8_t> ArchiveHuffmanEncode(const uint8_t* data, uint64_t size, bool statesStreamSize) {
  uint64_t counts[256] = {};
  for (uint64_t i = 0; i < size; ++i) ++counts[data[i]];
  const uint64_t most = *std::max_element(counts, counts + 256);
  uint16_t weights[256];
  for (int i = 0; i < 256; ++i) {
    if (most <= 0xFFFF) {
      weights[i] = static_cast<uint16_t>(counts[i]);
    } else {
      // With 131070 the largest count, 65535 becomes 32767 and 1 would become 0.
      const uint64_t scaled = counts[i] * 0xFFFF / most;
      weights[i] = static_cast<uint16_t>(counts[i] != 0 && scaled == 0 ? 1 : scaled);
    }
  }
  return ArchiveHuffmanEncodeWithWeights(data, size, weights, statesStreamSize);
}
