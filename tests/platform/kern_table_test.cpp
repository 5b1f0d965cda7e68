// The 'kern' table reader: both table forms, which subtables count, and damaged tables.
#include "fuzz/kern_reader_input.h"
#include "platform/gdi/kern_table.h"
#include "runtime/data/fuzz_replay_support.h"

#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <vector>

namespace {

// Bytes builds a big-endian buffer, and each writer returns *this so calls chain. U16(0x1234)
// pushes 0x12 and then 0x34; only the low 16 bits of x are kept.
struct Bytes {
  std::vector<uint8_t> v;
  Bytes& U16(uint32_t x) {
    v.push_back(static_cast<uint8_t>(x >> 8));
    v.push_back(static_cast<uint8_t>(x));
    return *this;
  }
  // The high half is written first, so 0x00010000 becomes 00 01 00 00.
  Bytes& U32(uint32_t x) { return U16(x >> 16).U16(x & 0xFFFF); }
  // A format-0 body: count, three search fields, pairs (left, right, value).
  Bytes& Pairs(std::initializer_list<std::array<int, 3>> pairs) {
    // The three search fields are written as zero. Each value is cast to uint16_t, so -40 is
    // stored as its two's-complement 0xFFD8.
    U16(static_cast<uint32_t>(pairs.size())).U16(0).U16(0).U16(0);
    for (const auto& p : pairs) U16(p[0]).U16(p[1]).U16(static_cast<uint16_t>(p[2]));
    return *this;
  }
};

// A Windows subtable: version 0, length, coverage.
Bytes& WindowsSubtable(Bytes& b, uint16_t coverage, std::initializer_list<std::array<int, 3>> pairs) {
  // The length covers the 6-byte subtable header, the 8 bytes of count and search fields, and 6
  // bytes per pair. Two pairs give 26.
  return b.U16(0).U16(static_cast<uint32_t>(6 + 8 + 6 * pairs.size())).U16(coverage).Pairs(pairs);
}

using Pair = gdi::KernTablePair;

std::vector<Pair> Read(const Bytes& b) { return gdi::ReadKernTable(b.v.data(), b.v.size()); }

// Of the four subtables, only the two with coverage 0x0001 count. Pair (5,7) appears in both and
// sums to -40 + -2 = -42. The result comes back ordered by left glyph, so (3,9) comes first.
TEST(KernTable, WindowsFormSumsHorizontalSubtablesAndSkipsTheOthers) {
  Bytes b;
  b.U16(0).U16(4);
  WindowsSubtable(b, 0x0001, {{{5, 7, -40}}, {{3, 9, 12}}});
  WindowsSubtable(b, 0x0001, {{{5, 7, -2}}});
  WindowsSubtable(b, 0x0005, {{{1, 1, 99}}});   // cross-stream
  WindowsSubtable(b, 0x0003, {{{1, 2, 99}}});   // minimum values
  std::vector<Pair> pairs = Read(b);
  ASSERT_EQ(pairs.size(), 2u);
  EXPECT_EQ(pairs[0].left, 3);
  EXPECT_EQ(pairs[0].right, 9);
  EXPECT_EQ(pairs[0].value, 12);
  EXPECT_EQ(pairs[1].left, 5);
  EXPECT_EQ(pairs[1].value, -42);
}

TEST(KernTable, OverrideSubtableReplacesTheSum) {
  Bytes b;
  b.U16(0).U16(2);
  WindowsSubtable(b, 0x0001, {{{5, 7, -40}}});
  // Coverage 0x0009 sets the override bit, so its -3 replaces the -40 summed so far instead of
  // adding to it.
  WindowsSubtable(b, 0x0009, {{{5, 7, -3}}});
  std::vector<Pair> pairs = Read(b);
  ASSERT_EQ(pairs.size(), 1u);
  EXPECT_EQ(pairs[0].value, -3);
}

TEST(KernTable, AppleFormReadsHorizontalFormatZero) {
  Bytes b;
  // In the Apple form, the version and subtable count are 32-bit. Each subtable header is a 32-bit
  // length, a 16-bit coverage and a 16-bit index. A length of 22 is 8 header bytes plus 8 count
  // bytes plus one 6-byte pair.
  b.U32(0x00010000).U32(2);
  b.U32(8 + 8 + 6).U16(0x0000).U16(0).Pairs({{{10, 11, -5}}});
  b.U32(8 + 8 + 6).U16(0x8000).U16(0).Pairs({{{12, 13, -5}}});  // vertical
  std::vector<Pair> pairs = Read(b);
  ASSERT_EQ(pairs.size(), 1u);
  EXPECT_EQ(pairs[0].left, 10);
}

TEST(KernTable, DamagedTablesGiveWhatWasReadBeforeTheDamage) {
  Bytes full;
  full.U16(0).U16(1);
  WindowsSubtable(full, 0x0001, {{{1, 2, -1}}, {{3, 4, -2}}, {{5, 6, -3}}});
  // Each case gives the bytes kept and the pairs expected. A cut at 18 keeps the 4 + 6 + 8 header
  // bytes but no whole pair. A cut at 24 keeps one pair. A cut one byte short of the end loses the
  // third pair.
  struct Case {
    size_t keep;
    size_t pairs;
  } cases[] = {{0, 0}, {1, 0}, {3, 0}, {4 + 6 + 8, 0}, {4 + 6 + 8 + 6, 1}, {full.v.size() - 1, 2},
               {full.v.size(), 3}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keep);
    EXPECT_EQ(gdi::ReadKernTable(full.v.data(), c.keep).size(), c.pairs);
  }
  // A pair count far beyond the table, a huge subtable count, an Apple length of 0, another version.
  Bytes liar;
  // The table claims 0xFFFF subtables. Its single subtable has length 6 and claims 0xFFFF pairs,
  // yet only the pair (1,2,3) follows.
  liar.U16(0).U16(0xFFFF).U16(0).U16(6).U16(1).U16(0xFFFF).U16(0).U16(0).U16(0).U16(1).U16(2).U16(3);
  EXPECT_EQ(Read(liar).size(), 1u);
  Bytes zeroLength;
  // An Apple header claiming 0xFFFFFFFF subtables, whose first subtable has length 0.
  zeroLength.U32(0x00010000).U32(0xFFFFFFFF).U32(0).U16(0).U16(0);
  EXPECT_TRUE(Read(zeroLength).empty());
  Bytes other;
  // Version 2 matches neither the Windows nor the Apple form.
  other.U16(2).U16(1);
  EXPECT_TRUE(Read(other).empty());
  // Null data with a nonzero size yields no pairs.
  EXPECT_TRUE(gdi::ReadKernTable(nullptr, 10).empty());
}

TEST(KernFuzzReplay, SavedInputsGoThroughTheReader) {
  const std::filesystem::path folder = fuzz_replay::SavedInputFolder("kern");
  ASSERT_TRUE(std::filesystem::is_directory(folder));
  // Each saved input goes through the fuzz harness twice, and both runs must agree. At least four
  // inputs must be found, so an empty folder fails.
  const int replayed = fuzz_replay::ReplaySavedInputs(folder, [](const std::vector<uint8_t>& bytes) {
    EXPECT_EQ(fuzz::ExerciseKernReader(bytes.data(), bytes.size()),
              fuzz::ExerciseKernReader(bytes.data(), bytes.size()));
  });
  EXPECT_GE(replayed, 4);
}

}  // namespace
