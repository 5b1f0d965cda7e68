// The table-driven Huffman decoder and the chunked LZ decoder against plain reference decoders that read a bit
// and copy a byte at a time, on encoder output (with codes longer than the table), every cut of it, damaged
// copies and every saved fixture taken as a stream of either kind.
#include "library/file/archive_huffman.h"
#include "library/file/archive_lz.h"
#include "tools/zarv-archive/archive_huffman_encoder.h"
#include "tools/zarv-archive/archive_lz_encoder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// Decodes one code bit at a time, lowest bit of each byte first, walking the tree from the root to
// a leaf for each output byte. It returns -1 when the header fails or the bytes run out, and -2
// when the stated size exceeds 2^26, which tells the caller to skip the comparison.
int64_t ReferenceHuffman(const Bytes& src, Bytes* out) {
  ARCHIVE_HUFFMAN_HEADER header;
  if (!Archive_HuffmanReadHeader(src.data(), src.size(), &header)) return -1;
  if (header.decodedSize > (uint64_t{1} << 26)) return -2;  // not decoded by either side here
  ARCHIVE_HUFFMAN_NODE nodes[ARCHIVE_HUFFMAN_NODE_COUNT];
  Archive_HuffmanBuildTree(header.weights, nodes);
  out->assign(header.decodedSize, 0);
  uint64_t ip = header.codeStart;
  // Starting at 8 makes the first bit needed load a byte.
  int bit = 8;
  for (uint64_t op = 0; op < header.decodedSize; ++op) {
    int node = ARCHIVE_HUFFMAN_ROOT;
    // Nodes 0 to 255 are leaves holding the byte value; higher indices are inner nodes.
    while (node >= 256) {
      if (bit == 8) {
        if (ip >= src.size()) return -1;
        ++ip;
        bit = 0;
      }
      // ip already points past the current byte, so the bits come from src[ip - 1].
      node = nodes[node].child[(src[ip - 1] >> bit++) & 1];
    }
    (*out)[op] = static_cast<uint8_t>(node);
  }
  return static_cast<int64_t>(header.decodedSize);
}

// Reads the 9-byte header: decoded size and stream end as little-endian 32-bit values, then the
// escape byte.
int64_t ReferenceLz(const Bytes& in, Bytes* out) {
  if (in.size() < ARCHIVE_LZ_HEADER_SIZE) return -1;
  const uint64_t decodedSize = in[0] | (in[1] << 8) | (in[2] << 16) | (uint64_t{in[3]} << 24);
  const uint64_t end = in[4] | (in[5] << 8) | (in[6] << 16) | (uint64_t{in[7]} << 24);
  const uint8_t escape = in[8];
  if (end < ARCHIVE_LZ_HEADER_SIZE || end > in.size()) return -1;
  if (decodedSize > (uint64_t{1} << 26)) return -2;
  out->assign(decodedSize, 0);
  uint64_t ip = ARCHIVE_LZ_HEADER_SIZE, op = 0, lastDistance = 0;
  while (ip < end) {
    const uint8_t b = in[ip++];
    // A byte other than the escape, or an escape followed by another escape, is one literal; the
    // pair stands for a single escape byte.
    if (b != escape || (ip < end && in[ip] == escape)) {
      if (b == escape) ++ip;
      if (op >= decodedSize) return -1;
      (*out)[op++] = b;
      continue;
    }
    // An escape as the last byte leaves no code byte and is refused.
    if (ip >= end) return -1;
    uint8_t c = in[ip++];
    // A code never equals the escape, so codes above it are stored one higher; with escape 0x30,
    // code 0x31 reads as 0x30.
    if (c > escape) --c;
    // Bits 7..3 give the length; bit 2 adds a second byte as bits 5 and up, and 4 is added, so
    // 0x30 gives 6 + 4 = 10.
    uint64_t length = c >> 3;
    if (c & 4) {
      if (ip >= end) return -1;
      length |= uint64_t{in[ip++]} << 5;
    }
    length += 4;
    uint64_t distance = lastDistance + 1;
    // Fields 0 to 2 read 1 to 3 distance bytes plus one; field 3 reuses the previous distance plus
    // one, so a previous 2 gives 3.
    if ((c & 3) != 3) {
      const int n = (c & 3) + 1;
      // Comparing by subtraction cannot overflow, unlike ip + n.
      if (end - ip < uint64_t(n)) return -1;
      uint64_t value = 0;
      for (int k = 0; k < n; ++k) value |= uint64_t{in[ip + k]} << (8 * k);
      ip += n;
      distance = value + 1;
    }
    lastDistance = distance;
    // A match may not reach before the first byte or past the stated size; the subtraction keeps
    // the size check from overflowing.
    if (distance > op || length > decodedSize - op) return -1;
    // Copying a byte at a time lets a match overlap its own output, so distance 1 repeats one
    // byte.
    for (uint64_t k = 0; k < length; ++k, ++op) (*out)[op] = (*out)[op - distance];
  }
  // A stream that ends short of its stated size is refused.
  return op == decodedSize ? static_cast<int64_t>(decodedSize) : -1;
}

// Same result code, and the same bytes when the stream decodes.
void ExpectSameDecode(const Bytes& stream, const char* what) {
  Bytes expected;
  // Every stream is taken both as Huffman and as LZ, and each decoder must match its reference in
  // result code and bytes.
  const int64_t h = ReferenceHuffman(stream, &expected);
  if (h != -2) {
    // The buffer is exactly the expected size, or one byte when nothing decodes, so data() always
    // points at storage.
    Bytes got(h > 0 ? size_t(h) : 1);
    ASSERT_EQ(h, Archive_HuffmanDecode(stream.data(), stream.size(), got.data(), got.size())) << what;
    if (h > 0) {
      ASSERT_TRUE(std::equal(expected.begin(), expected.end(), got.begin())) << what;
    }
  }
  const int64_t l = ReferenceLz(stream, &expected);
  if (l != -2) {
    Bytes got(l > 0 ? size_t(l) : 1);
    ASSERT_EQ(l, Archive_LzDecode(stream.data(), stream.size(), got.data(), got.size())) << what;
    if (l > 0) {
      ASSERT_TRUE(std::equal(expected.begin(), expected.end(), got.begin())) << what;
    }
  }
}

Bytes Contents(std::mt19937& rng, size_t size, int kind) {
  Bytes d(size);
  for (size_t i = 0; i < size; ++i) {
    switch (kind) {
      case 0: d[i] = uint8_t(rng()); break;                                         // noise
      case 1: d[i] = uint8_t("event picture map, "[rng() % 19]); break;             // text
      case 2: d[i] = uint8_t(i % 37 < 30 ? 'a' + i % 3 : rng()); break;             // runs and repeats
      // Counting trailing zeros with the top bit forced gives 0 to 31, each value about half as
      // common as the one before.
      default: d[i] = uint8_t(__builtin_ctz(uint32_t(rng()) | 0x80000000u)); break;  // skewed: deep codes
    }
  }
  return d;
}

TEST(ArchiveDecoderDifferential, EncodedStreamsTheirCutsAndDamageDecodeAsTheReference) {
  // One fixed seed drives every loop, so each run sees the same inputs.
  std::mt19937 rng(1703);
  for (int kind = 0; kind < 4; ++kind) {
    for (size_t size : {size_t(0), size_t(1), size_t(17), size_t(300), size_t(5000), size_t(40000)}) {
      const Bytes data = Contents(rng, size, kind);
      const Bytes lz = ArchiveLzEncode(data.data(), data.size());
      const Bytes huffman = ArchiveHuffmanEncode(lz.data(), lz.size());
      ExpectSameDecode(lz, "lz");
      ExpectSameDecode(huffman, "huffman");
      for (const Bytes* stream : {&lz, &huffman}) {
        // Streams over 600 bytes are cut at about 300 evenly spaced lengths; shorter ones at every
        // length.
        const size_t step = stream->size() > 600 ? stream->size() / 300 : 1;
        for (size_t cut = 0; cut < stream->size(); cut += step) {
          ExpectSameDecode(Bytes(stream->begin(), stream->begin() + long(cut)), "cut");
        }
        for (int flip = 0; flip < 20 && !stream->empty(); ++flip) {
          Bytes damaged = *stream;
          // Each of the 20 damaged copies has one random bit flipped.
          damaged[rng() % damaged.size()] ^= uint8_t(1u << (rng() % 8));
          ExpectSameDecode(damaged, "damaged");
        }
      }
    }
  }
}

TEST(ArchiveDecoderDifferential, CodesLongerThanTheTableDecodeAsTheReference) {
  // Weights doubling from symbol to symbol give a tree as deep as the weights allow (codes up to 16 bits).
  uint16_t weights[256] = {};
  for (int i = 0; i < 16; ++i) weights[i] = uint16_t(1u << i);
  Bytes data;
  // The data counts, 2^(i/2) per symbol and 510 bytes in all, differ from the weights; only the
  // given weights shape the tree.
  for (int i = 0; i < 16; ++i) data.insert(data.end(), size_t(1) << (i / 2), uint8_t(i));
  const Bytes huffman = ArchiveHuffmanEncodeWithWeights(data.data(), data.size(), weights);
  Bytes got(data.size());
  ASSERT_EQ(int64_t(data.size()), Archive_HuffmanDecode(huffman.data(), huffman.size(), got.data(), got.size()));
  EXPECT_EQ(data, got);
  // Every prefix of the deep-code stream must fail or succeed exactly as the reference does.
  for (size_t cut = 0; cut < huffman.size(); ++cut) {
    ExpectSameDecode(Bytes(huffman.begin(), huffman.begin() + long(cut)), "deep cut");
  }
}

TEST(ArchiveDecoderDifferential, EverySavedFixtureDecodesAsTheReference) {
  int files = 0;
  for (const char* folder : {"archive_corpus", "fuzz"}) {
    const auto root = std::filesystem::path(ZARV_FIXTURES_DIR) / folder;
    // A fixture folder that does not exist is skipped.
    if (!std::filesystem::exists(root)) continue;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
      if (!entry.is_regular_file()) continue;
      std::ifstream file(entry.path(), std::ios::binary);
      const Bytes bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
      ExpectSameDecode(bytes, entry.path().filename().c_str());
      ++files;
    }
  }
  // More than 20 files must have been compared across both folders.
  EXPECT_GT(files, 20);
}

}  // namespace
