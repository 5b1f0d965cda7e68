// CRC, keys, scrambling, the LZ and Huffman decoders and Base64, against hand-made streams and the archive
// tool's encoders.
#include "library/file/archive_base64.h"
#include "library/file/archive_crc32.h"
#include "library/file/archive_huffman.h"
#include "library/file/archive_key.h"
#include "library/file/archive_lz.h"
#include "tools/zarv-archive/archive_huffman_encoder.h"
#include "tools/zarv-archive/archive_lz_encoder.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

Bytes LzStream(uint32_t decodedSize, uint8_t escape, const Bytes& codes) {
  Bytes s(9);
  const uint32_t total = static_cast<uint32_t>(9 + codes.size());
  for (int i = 0; i < 4; ++i) {
    s[i] = static_cast<uint8_t>(decodedSize >> (8 * i));
    s[4 + i] = static_cast<uint8_t>(total >> (8 * i));
  }
  s[8] = escape;
  s.insert(s.end(), codes.begin(), codes.end());
  return s;
}

Bytes LzDecode(const Bytes& stream, int64_t* result, uint64_t capacity = 1 << 20) {
  const int64_t size = Archive_LzDecode(stream.data(), stream.size(), nullptr, 0);
  Bytes out(static_cast<size_t>(size < 0 ? 0 : std::min<int64_t>(size, 1 << 24)) + 1);
  *result = Archive_LzDecode(stream.data(), stream.size(), out.data(), std::min<uint64_t>(capacity, out.size()));
  out.resize(*result < 0 ? 0 : static_cast<size_t>(*result));
  return out;
}

Bytes MakeSample(size_t size, unsigned seed, int alphabet) {
  std::mt19937 rng(seed);
  Bytes b(size);
  for (size_t i = 0; i < size; ++i) {
    // Runs and repeats so that the LZ coder finds matches, random bytes in between.
    if (i > 64 && rng() % 3 == 0) {
      const size_t back = 1 + rng() % 64;
      b[i] = b[i - back];
    } else {
      b[i] = static_cast<uint8_t>(rng() % static_cast<unsigned>(alphabet));
    }
  }
  return b;
}

TEST(ArchiveCrc32, StandardCheckValue) {
  EXPECT_EQ(Archive_Crc32("123456789", 9), 0xCBF43926u);
  EXPECT_EQ(Archive_Crc32("", 0), 0u);
}

TEST(ArchiveKey, KeyIsCrcOfEvenAndOddBytes) {
  uint8_t key[7];
  Archive_MakeKey("abcd", 4, key);
  const uint32_t c1 = Archive_Crc32("ac", 2), c2 = Archive_Crc32("bd", 2);
  const uint8_t expected[7] = {uint8_t(c1), uint8_t(c1 >> 8), uint8_t(c1 >> 16), uint8_t(c1 >> 24),
                               uint8_t(c2), uint8_t(c2 >> 8), uint8_t(c2 >> 16)};
  EXPECT_EQ(0, std::memcmp(key, expected, 7));
}

TEST(ArchiveKey, ShortKeyStringsAreLengthenedWithTheDefault) {
  uint8_t shortKey[7], lengthened[7], measured[7], empty[7], defaultKey[7];
  Archive_MakeKey("ab", 2, shortKey);
  Archive_MakeKey("abQMTKPLWZ", 10, lengthened);
  EXPECT_EQ(0, std::memcmp(shortKey, lengthened, 7));
  Archive_MakeKey("ab", 0, measured);
  EXPECT_EQ(0, std::memcmp(measured, lengthened, 7));
  // Nothing at all becomes the default key string itself.
  Archive_MakeKey("", 0, empty);
  Archive_MakeKey(ARCHIVE_DEFAULT_KEY_STRING, 8, defaultKey);
  EXPECT_EQ(0, std::memcmp(empty, defaultKey, 7));
  // Four bytes are used as they are.
  uint8_t four[7], fourLengthened[7];
  Archive_MakeKey("abcd", 4, four);
  Archive_MakeKey("abcdQMTKPLWZ", 12, fourLengthened);
  EXPECT_NE(0, std::memcmp(four, fourLengthened, 7));
}

TEST(ArchiveKey, XorUsesKeyPositionModuloSeven) {
  const uint8_t key[7] = {1, 2, 4, 8, 16, 32, 64};
  uint8_t data[3] = {0, 0, 0};
  Archive_XorKey(data, 3, 7, key);
  EXPECT_EQ(data[0], 1);
  EXPECT_EQ(data[1], 2);
  Archive_XorKey(data, 3, 7, key);
  EXPECT_EQ(data[0], 0);
  uint8_t one = 0;
  Archive_XorKey(&one, 1, 100 + 3, key);  // 103 mod 7 = 5
  EXPECT_EQ(one, 32);
}

TEST(ArchiveKey, XorInPiecesEqualsXorWhole) {
  uint8_t key[7];
  Archive_MakeKey("piece", 0, key);
  const Bytes original = MakeSample(1000, 1, 256);
  Bytes whole = original, pieces = original;
  Archive_XorKey(whole.data(), whole.size(), 12345, key);
  for (size_t start = 0; start < pieces.size();) {
    const size_t n = std::min<size_t>(pieces.size() - start, 1 + start % 97);
    Archive_XorKey(pieces.data() + start, n, 12345 + start, key);
    start += n;
  }
  EXPECT_EQ(whole, pieces);
  for (size_t i = 0; i < whole.size(); ++i) ASSERT_EQ(whole[i], original[i] ^ key[(12345 + i) % 7]) << i;
}

TEST(ArchiveLz, EscapePairAndCodeByteAboveEscape) {
  int64_t r;
  // With escape 0x30: "a", E E (one literal E), then the code 0x31 = E + 1, read as 0x30: length 6 + 4 = 10,
  // a one-byte distance of 0 + 1: ten copies of the byte before it.
  const Bytes s = LzStream(12, 0x30, {'a', 0x30, 0x30, 0x30, 0x31, 0x00});
  const Bytes out = LzDecode(s, &r);
  EXPECT_EQ(r, 12);
  EXPECT_EQ(out, Bytes({'a', 0x30, 0x30, 0x30, 0x30, 0x30, 0x30, 0x30, 0x30, 0x30, 0x30, 0x30}));
}

TEST(ArchiveLz, MatchOfTenAtDistanceOneRepeatsTheByte) {
  int64_t r;
  // Escape 0xFF, code byte 6 << 3 = 0x30 below the escape, distance field 0.
  const Bytes out = LzDecode(LzStream(11, 0xFF, {'x', 0xFF, 0x30, 0x00}), &r);
  EXPECT_EQ(r, 11);
  EXPECT_EQ(out, Bytes(11, 'x'));
}

TEST(ArchiveLz, LongLengthsAndWideDistances) {
  int64_t r;
  // 300 bytes 0..255,0..43 then a match of 300 - 4 = 296 = 8 | (9 << 5) at distance 300 (two-byte field 299).
  Bytes codes;
  Bytes expected;
  for (int i = 0; i < 300; ++i) {
    const uint8_t b = static_cast<uint8_t>(i == 0xEE ? 0xED : i);  // keep the escape out of the literals
    codes.push_back(b);
    expected.push_back(b);
  }
  const Bytes match = {0xEE, static_cast<uint8_t>((8 << 3) | 4 | 1), 9, 0x2B, 0x01};
  codes.insert(codes.end(), match.begin(), match.end());
  expected.insert(expected.end(), expected.begin(), expected.end());
  const Bytes out = LzDecode(LzStream(600, 0xEE, codes), &r);
  EXPECT_EQ(r, 600);
  EXPECT_EQ(out, expected);
}

TEST(ArchiveLz, DistanceFieldThreeReusesThePreviousDistancePlusOne) {
  int64_t r;
  // "abc", match 4 at distance 2 ("bcbc"), then code with field 3: distance 3, length 4.
  const Bytes out = LzDecode(LzStream(11, 0xFF, {'a', 'b', 'c', 0xFF, 0x00, 0x01, 0xFF, 0x03}), &r);
  ASSERT_EQ(r, 11);
  EXPECT_EQ(std::string(out.begin(), out.end()), "abcbcbccbcc");
}

TEST(ArchiveLz, DamagedStreamsAreRefused) {
  struct Case {
    const char* what;
    Bytes stream;
    uint64_t capacity;
  };
  const Case cases[] = {
      {"distance before the start", LzStream(6, 0xFF, {'a', 0xFF, 0x00, 0x04}), 64},
      {"match past the decoded size", LzStream(5, 0xFF, {'a', 0xFF, 0x08, 0x00}), 64},
      {"literal past the decoded size", LzStream(1, 0xFF, {'a', 'b'}), 64},
      {"fewer bytes than the decoded size", LzStream(3, 0xFF, {'a', 'b'}), 64},
      {"decoded size beyond the capacity", LzStream(3, 0xFF, {'a', 'b', 'c'}), 2},
      {"escape at the end", LzStream(1, 0xFF, {'a', 0xFF}), 64},
      {"distance field cut off", LzStream(10, 0xFF, {'a', 0xFF, 0x01, 0x00}), 64},
  };
  for (const Case& c : cases) {
    Bytes out(64);
    EXPECT_EQ(Archive_LzDecode(c.stream.data(), c.stream.size(), out.data(), c.capacity), -1) << c.what;
  }
  // A stream size beyond the bytes given.
  Bytes s = LzStream(2, 0xFF, {'a', 'b'});
  Bytes out(8);
  EXPECT_EQ(Archive_LzDecode(s.data(), s.size() - 1, out.data(), out.size()), -1);
  EXPECT_EQ(Archive_LzDecode(s.data(), 8, nullptr, 0), -1);
  // Without a destination the header's size is reported.
  EXPECT_EQ(Archive_LzDecode(s.data(), s.size(), nullptr, 0), 2);
}

TEST(ArchiveLz, EncoderRoundTrips) {
  struct Case {
    size_t size;
    int alphabet;
  };
  for (const Case& c : {Case{0, 256}, Case{1, 256}, Case{5000, 4}, Case{100000, 256}, Case{300000, 2}}) {
    const Bytes original = MakeSample(c.size, static_cast<unsigned>(c.size), c.alphabet);
    const Bytes stream = ArchiveLzEncode(original.data(), original.size());
    int64_t r;
    const Bytes out = LzDecode(stream, &r);
    EXPECT_EQ(r, static_cast<int64_t>(c.size));
    EXPECT_EQ(out, original) << c.size;
  }
  // Long runs give the longest matches and many escape bytes.
  Bytes runs(50000, 0x00);
  for (size_t i = 20000; i < 30000; ++i) runs[i] = static_cast<uint8_t>(i);
  const Bytes stream = ArchiveLzEncode(runs.data(), runs.size());
  EXPECT_LT(stream.size(), 20000u);
  int64_t r;
  EXPECT_EQ(LzDecode(stream, &r), runs);
}

// What the codes of a stream really give, whatever its header claims: a claim is held against this before a
// buffer of its size is allocated.
TEST(ArchiveLz, DecodedLengthCountsTheCodesNotTheClaim) {
  struct Case {
    const char* what;
    Bytes stream;
    int64_t length;
  };
  const Case cases[] = {
      {"literals and a match", LzStream(11, 0xFF, {'a', 'b', 'c', 0xFF, 0x00, 0x01, 0xFF, 0x03}), 11},
      {"a claim of 3 GB over three literals", LzStream(3000000000u, 0xFF, {'a', 'b', 'c'}), 3},
      {"the longest match, claimed short", LzStream(1, 0xFF, {'a', 0xFF, 0xFC, 0xFF, 0x00}), 1 + ARCHIVE_LZ_MAX_MATCH},
      {"distance before the start", LzStream(6, 0xFF, {'a', 0xFF, 0x00, 0x04}), -1},
      {"escape at the end", LzStream(1, 0xFF, {'a', 0xFF}), -1},
      {"distance field cut off", LzStream(10, 0xFF, {'a', 0xFF, 0x01, 0x00}), -1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Archive_LzDecodedLength(c.stream.data(), c.stream.size()), c.length) << c.what;
  }
  const Bytes original = MakeSample(70000, 3, 4);
  const Bytes stream = ArchiveLzEncode(original.data(), original.size());
  EXPECT_EQ(Archive_LzDecodedLength(stream.data(), stream.size()), 70000);
  EXPECT_EQ(Archive_LzDecodedLength(stream.data(), stream.size() - 1), -1);  // its stated size is not all there
}

TEST(ArchiveBitReader, MostSignificantBitFirstAcrossBytes) {
  const uint8_t data[2] = {0xA5, 0x0F};
  ARCHIVE_BIT_READER r{data, 2, 0, 0, false};
  EXPECT_EQ(Archive_ReadBits(&r, 4), 0xAu);
  EXPECT_EQ(Archive_ReadBits(&r, 8), 0x50u);
  EXPECT_EQ(Archive_ReadBits(&r, 4), 0xFu);
  EXPECT_FALSE(r.overrun);
  EXPECT_EQ(r.byteIndex, 2u);
  EXPECT_EQ(Archive_ReadBits(&r, 1), 0u);
  EXPECT_TRUE(r.overrun);
}

int CodeLength(const ARCHIVE_HUFFMAN_NODE* nodes, int leaf) {
  int n = 0;
  for (int i = leaf; nodes[i].parent != -1; i = nodes[i].parent) ++n;
  return n;
}

TEST(ArchiveHuffman, EqualWeightsGiveEightBitCodes) {
  uint16_t weights[256];
  for (auto& w : weights) w = 7;
  ARCHIVE_HUFFMAN_NODE nodes[ARCHIVE_HUFFMAN_NODE_COUNT];
  Archive_HuffmanBuildTree(weights, nodes);
  for (int i = 0; i < 256; ++i) ASSERT_EQ(CodeLength(nodes, i), 8) << i;
  // The lower index wins among equal weights and becomes branch 0.
  EXPECT_EQ(nodes[256].child[0], 0);
  EXPECT_EQ(nodes[256].child[1], 1);
  EXPECT_EQ(nodes[ARCHIVE_HUFFMAN_ROOT].parent, -1);

  const Bytes data = MakeSample(1000, 3, 256);
  const Bytes stream = ArchiveHuffmanEncodeWithWeights(data.data(), data.size(), weights);
  ARCHIVE_HUFFMAN_HEADER header;
  ASSERT_TRUE(Archive_HuffmanReadHeader(stream.data(), stream.size(), &header));
  EXPECT_EQ(stream.size() - header.codeStart, 1000u);  // one byte of code per byte
  EXPECT_EQ(header.streamSize, stream.size());
  Bytes out(1000);
  EXPECT_EQ(Archive_HuffmanDecode(stream.data(), stream.size(), out.data(), out.size()), 1000);
  EXPECT_EQ(out, data);
}

TEST(ArchiveHuffman, LightestNodesJoinFirst) {
  uint16_t weights[256] = {};
  for (int i = 0; i < 256; ++i) weights[i] = 100;
  weights[5] = 1;
  weights[9] = 2;
  ARCHIVE_HUFFMAN_NODE nodes[ARCHIVE_HUFFMAN_NODE_COUNT];
  Archive_HuffmanBuildTree(weights, nodes);
  EXPECT_EQ(nodes[256].child[0], 5);
  EXPECT_EQ(nodes[256].child[1], 9);
  EXPECT_EQ(nodes[256].weight, 3u);
}

// The joining rule written out as a scan: the parentless nodes in index order, the first becoming m1, a node
// strictly lighter than m1 pushing m1 down to m2, else one strictly lighter than m2 (or any while m2 is empty)
// becoming m2.
void ScanTree(const uint16_t weights[256], ARCHIVE_HUFFMAN_NODE nodes[ARCHIVE_HUFFMAN_NODE_COUNT]) {
  for (int i = 0; i < ARCHIVE_HUFFMAN_NODE_COUNT; ++i) {
    nodes[i] = {i < 256 ? weights[i] : 0u, -1, {-1, -1}, 0};
  }
  for (int made = 256; made < ARCHIVE_HUFFMAN_NODE_COUNT; ++made) {
    int m1 = -1, m2 = -1;
    for (int i = 0; i < made; ++i) {
      if (nodes[i].parent != -1) continue;
      if (m1 == -1) {
        m1 = i;
      } else if (nodes[i].weight < nodes[m1].weight) {
        m2 = m1;
        m1 = i;
      } else if (m2 == -1 || nodes[i].weight < nodes[m2].weight) {
        m2 = i;
      }
    }
    nodes[made].weight = nodes[m1].weight + nodes[m2].weight;
    nodes[made].child[0] = m1;
    nodes[made].child[1] = m2;
    nodes[m1].parent = nodes[m2].parent = made;
    nodes[m1].branch = 0;
    nodes[m2].branch = 1;
  }
}

TEST(ArchiveHuffman, TreeEqualsTheScanningRule) {
  std::mt19937 rng(99);
  for (int round = 0; round < 300; ++round) {
    uint16_t weights[256];
    // Few distinct values make many ties; some rounds use the whole range.
    const unsigned spread = round % 3 == 0 ? 65536u : (round % 3 == 1 ? 4u : 1u + static_cast<unsigned>(round));
    for (auto& w : weights) w = static_cast<uint16_t>(rng() % spread);
    ARCHIVE_HUFFMAN_NODE fast[ARCHIVE_HUFFMAN_NODE_COUNT], scan[ARCHIVE_HUFFMAN_NODE_COUNT];
    Archive_HuffmanBuildTree(weights, fast);
    ScanTree(weights, scan);
    for (int i = 256; i < ARCHIVE_HUFFMAN_NODE_COUNT; ++i) {
      ASSERT_EQ(fast[i].child[0], scan[i].child[0]) << round << " node " << i;
      ASSERT_EQ(fast[i].child[1], scan[i].child[1]) << round << " node " << i;
    }
  }
}

TEST(ArchiveHuffman, RoundTripsAndEmptyStream) {
  struct Case {
    size_t size;
    int alphabet;
  };
  for (const Case& c : {Case{0, 256}, Case{1, 256}, Case{17, 3}, Case{18, 3}, Case{70000, 256}, Case{200000, 5}}) {
    const Bytes data = MakeSample(c.size, 7 + static_cast<unsigned>(c.size), c.alphabet);
    const Bytes stream = ArchiveHuffmanEncode(data.data(), data.size());
    EXPECT_EQ(Archive_HuffmanDecode(stream.data(), stream.size(), nullptr, 0), static_cast<int64_t>(c.size));
    Bytes out(c.size + 1);
    EXPECT_EQ(Archive_HuffmanDecode(stream.data(), stream.size(), out.data(), out.size()),
              static_cast<int64_t>(c.size));
    out.resize(c.size);
    EXPECT_EQ(out, data) << c.size;
  }
}

TEST(ArchiveHuffman, SkewedWeightsGiveCodesLongerThanNineBits) {
  // Counts growing like Fibonacci numbers make a deep tree, so the decoder walks on past its 9-bit table.
  Bytes data;
  uint64_t a = 1, b = 1;
  for (int sym = 0; sym < 22; ++sym) {
    data.insert(data.end(), static_cast<size_t>(a), static_cast<uint8_t>(sym));
    const uint64_t next = a + b;
    a = b;
    b = next;
  }
  std::shuffle(data.begin(), data.end(), std::mt19937(5));
  const Bytes stream = ArchiveHuffmanEncode(data.data(), data.size());
  Bytes out(data.size());
  EXPECT_EQ(Archive_HuffmanDecode(stream.data(), stream.size(), out.data(), out.size()),
            static_cast<int64_t>(data.size()));
  EXPECT_EQ(out, data);
}

TEST(ArchiveHuffman, DamagedStreamsAreRefused) {
  const Bytes data = MakeSample(5000, 11, 200);
  const Bytes stream = ArchiveHuffmanEncode(data.data(), data.size());
  Bytes out(data.size());
  // Capacity below the decoded size.
  EXPECT_EQ(Archive_HuffmanDecode(stream.data(), stream.size(), out.data(), out.size() - 1), -1);
  // Code bits cut off, and the header itself cut off.
  EXPECT_EQ(Archive_HuffmanDecode(stream.data(), stream.size() - 50, out.data(), out.size()), -1);
  EXPECT_EQ(Archive_HuffmanDecode(stream.data(), 10, out.data(), out.size()), -1);
  EXPECT_EQ(Archive_HuffmanDecode(stream.data(), 0, out.data(), out.size()), -1);
}

TEST(DecodeBase64, SizeThenData) {
  // Size 1 (bytes 01 00 00 00 in the first six characters), then one byte from two characters.
  std::string text = "AQAAAA/w";
  EXPECT_EQ(DecodeBase64(text.data(), text.size(), nullptr, 0), 1);
  uint8_t out[4] = {};
  EXPECT_EQ(DecodeBase64(text.data(), text.size(), out, sizeof(out)), 1);
  EXPECT_EQ(out[0], 0xFF);
  // Too short for its size, and a capacity below the size.
  EXPECT_EQ(DecodeBase64(text.data(), 7, out, sizeof(out)), -1);
  EXPECT_EQ(DecodeBase64(text.data(), text.size(), out, 0), -1);
}

TEST(DecodeBase64, GroupsRemaindersAndInPlace) {
  // Size 5: one group of four characters ("TWFu" = "Man"), then two bytes from three characters ("aGk" = "hi").
  std::string text = "BQAAAA" + std::string("TWFu") + "aGk";
  EXPECT_EQ(DecodeBase64(text.data(), text.size(), text.data(), text.size()), 5);
  EXPECT_EQ(text.substr(0, 5), "Manhi");
  // Characters outside the alphabet count as 0.
  std::string odd = "AwAAAA" + std::string("!!!!");
  uint8_t out[3];
  EXPECT_EQ(DecodeBase64(odd.data(), odd.size(), out, 3), 3);
  EXPECT_EQ(out[0] | out[1] | out[2], 0);
}

}  // namespace
