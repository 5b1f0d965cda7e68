// The picture table: the sampled search, reading and writing the whole table, reset and move.
#include "picture_test_support.h"

#include "runtime/data/data_stream.h"
#include "runtime/picture_table/picture_table.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

namespace {

// Builds a bare entry with only its number and file set.
Game_PictureEntry Picture(int32_t number, const std::string& file = "a.png") {
  Game_PictureEntry e;
  e.pictureNumber = number;
  e.fileName = file;
  return e;
}

std::vector<int32_t> Numbers(const Game_PictureTable& table) {
  std::vector<int32_t> numbers;
  for (const Game_PictureEntry& e : table.entries) numbers.push_back(e.pictureNumber);
  return numbers;
}

// Gives the index of the first entry whose number is not below the given one (for numbers 1, 4, 9
// and 5 that is 2); FindIndex is checked against it.
int32_t LowerBound(const Game_PictureTable& table, int32_t number) {
  const std::vector<int32_t> numbers = Numbers(table);
  return static_cast<int32_t>(std::lower_bound(numbers.begin(), numbers.end(), number) - numbers.begin());
}

// Writes the table as the save writer does: a measuring pass, then the stored pass.
std::vector<uint8_t> Written(const Game_PictureTable& table) {
  Game_SaveStream s;
  s.BeginWrite(true);
  table.WriteState(s);
  s.BeginWrite(false, s.position);
  table.WriteState(s);
  // A clear overflow flag shows that the measuring pass sized the buffer large enough for the
  // stored pass.
  EXPECT_FALSE(s.overflow);
  return s.buffer;
}

// Wraps the bytes in a read stream; the version defaults to the current save format.
Game_SaveStream Readable(std::vector<uint8_t> bytes, int16_t version = kPictureSaveFormatVersion) {
  Game_SaveStream s;
  s.Fill(std::move(bytes));
  s.saveFormatVersion = version;
  return s;
}

// An empty table gives index 0 for any number, before and after building the samples; with one
// picture, numbers up to 10 give 0 and larger ones, up to INT32_MAX, give 1, the end.
TEST(PictureTableSearch, SmallTables) {
  Game_PictureTable table;
  for (int32_t n : {-5, 0, 7}) EXPECT_EQ(table.FindIndex(n), 0) << "empty table";
  table.RebuildSampleIndex();
  EXPECT_EQ(table.FindIndex(3), 0);

  table.entries.push_back(Picture(10));
  table.RebuildSampleIndex();
  for (int32_t sample : table.sampleNumbers) EXPECT_EQ(sample, 10) << "one picture fills every sample";
  EXPECT_EQ(table.FindIndex(9), 0);
  EXPECT_EQ(table.FindIndex(10), 0);
  EXPECT_EQ(table.FindIndex(11), 1);
  EXPECT_EQ(table.FindIndex(INT32_MAX), 1);
}

// The fixed seed makes every run the same; samples are rebuilt only at rounds 0, 7, 14 and so on,
// so FindIndex must stay equal to the lower bound even while they are stale.
TEST(PictureTableSearch, EqualsTheLowerBoundAfterInsertionsWithoutARebuild) {
  std::mt19937 random(44);
  std::uniform_int_distribution<int32_t> number(-200000, 200000);
  Game_PictureTable table;
  for (int round = 0; round < 40; ++round) {
    // A rebuild every few rounds; in between, insertions only, as the picture copy makes them.
    if (round % 7 == 0) table.RebuildSampleIndex();
    for (int i = 0; i < 50; ++i) {
      const int32_t n = number(random);
      const int32_t at = table.FindIndex(n);
      ASSERT_EQ(at, LowerBound(table, n));
      // A number already present is skipped, so numbers stay unique and sorted.
      if (at < static_cast<int32_t>(table.entries.size()) && table.entries[at].pictureNumber == n) continue;
      table.entries.insert(table.entries.begin() + at, Picture(n));
    }
    for (int i = 0; i < 200; ++i) {
      const int32_t n = number(random);
      ASSERT_EQ(table.FindIndex(n), LowerBound(table, n)) << n;
    }
    for (const Game_PictureEntry& e : table.entries) {
      ASSERT_EQ(table.FindIndex(e.pictureNumber), LowerBound(table, e.pictureNumber));
    }
  }
  EXPECT_TRUE(std::is_sorted(table.entries.begin(), table.entries.end(),
                             [](const auto& a, const auto& b) { return a.pictureNumber < b.pictureNumber; }));
}

// FindPictureIndex searches the global PictureTable: 5 among 1, 4, 9 gives index 2.
TEST(PictureTableSearch, TheLiveSearchUsesTheLiveTable) {
  PictureTable.Reset(false);
  for (int32_t n : {1, 4, 9}) PictureTable.entries.push_back(Picture(n));
  PictureTable.RebuildSampleIndex();
  int32_t index = -1;
  FindPictureIndex(5, index);
  EXPECT_EQ(index, 2);
  // The global table is emptied again so later tests start clean.
  PictureTable.Reset(false);
}

class PictureTableState : public PictureReportWorld {};

// Erased pictures are not written, so only 1 and 3 come back, and the samples are already rebuilt
// by the read: there are 2, and sample 30 holds 3.
TEST_F(PictureTableState, RoundTripDropsErasedPicturesAndRebuildsTheSamples) {
  Game_PictureTable table;
  table.entries = {Picture(1), Picture(2), Picture(3)};
  table.entries[1].isErased = 1;  // the second of three
  Game_PictureTable read;
  Game_SaveStream s = Readable(Written(table));
  ASSERT_TRUE(read.ReadState(s, false));
  EXPECT_FALSE(s.overflow);
  EXPECT_EQ(Numbers(read), (std::vector<int32_t>{1, 3}));
  EXPECT_EQ(read.sampleCount, 2);
  EXPECT_EQ(read.sampleNumbers[30], 3);
}

// One byte cannot hold the 16-bit count, so the read fails with overflow; 0xFF 0xFF reads as -1
// and fails without it.
TEST_F(PictureTableState, MissingOrNegativeCounts) {
  Game_PictureTable table;
  Game_SaveStream oneByte = Readable({0x01});
  EXPECT_FALSE(table.ReadState(oneByte, false));
  EXPECT_TRUE(oneByte.overflow);

  Game_SaveStream negative = Readable({0xFF, 0xFF});
  EXPECT_FALSE(table.ReadState(negative, false));
  EXPECT_FALSE(negative.overflow) << "a negative count is refused without the overflow flag";

  // 32,767 pictures announced in a three-byte section: refused before the table is sized by the count.
  Game_SaveStream huge = Readable({0xFF, 0x7F, 0x00});
  table.entries = {Picture(9)};
  EXPECT_FALSE(table.ReadState(huge, false));
  EXPECT_TRUE(huge.overflow);
  EXPECT_EQ(huge.position, 2);
  EXPECT_EQ(Numbers(table), (std::vector<int32_t>{9})) << "a refused section leaves the table as it was";

  // Two pictures announced, one there: the first is kept and the save is flagged as damaged.
  Game_PictureTable one;
  one.entries = {Picture(5)};
  std::vector<uint8_t> bytes = Written(one);
  // Byte 0 is the low byte of the count, so this raises the count from 1 to 2 while only one
  // record follows.
  bytes[0] = 2;
  Game_SaveStream short_ = Readable(bytes);
  // The short section still returns true but sets overflow, and the table is sized by the count to
  // 2 entries with the first kept.
  EXPECT_TRUE(table.ReadState(short_, false));
  EXPECT_TRUE(short_.overflow);
  ASSERT_EQ(table.entries.size(), 2u);
  EXPECT_EQ(table.entries[0].pictureNumber, 5);
}

TEST_F(PictureTableState, AnOlderSaveReadIntoAUsedTableGetsFreshRecords) {
  // The live table shows a picture with values that a version-104 save does not carry.
  Game_PictureTable used;
  used.entries = {Picture(1)};
  used.entries[0].effect7A = 123;
  used.entries[0].followsMap = 1;
  used.entries[0].delayQueue = {{1, 2, 3}};

  Game_PictureTable older;
  older.entries = {Picture(1, "b.png")};
  std::vector<uint8_t> bytes = Written(older);
  // Cut the record down to the items of version 104: head and text, then 18 values.
  const size_t head = 2 + 12 + std::string("b.png").size() + 1;
  bytes.resize(head + 18 * 4);
  Game_SaveStream s = Readable(bytes, 104);
  ASSERT_TRUE(used.ReadState(s, false));
  ASSERT_FALSE(s.overflow);
  ASSERT_EQ(used.entries.size(), 1u);
  EXPECT_EQ(used.entries[0].fileName, "b.png");
  // Values that a version-104 record does not carry must come back at their defaults, not those of
  // the picture the table held before.
  EXPECT_EQ(used.entries[0].effect7A, 0);
  EXPECT_EQ(used.entries[0].followsMap, 0);
  EXPECT_TRUE(used.entries[0].delayQueue.empty());
}

// Moving a table onto itself must keep its entries; moving onto another table hands over the
// entries, empties the source and copies the sample count and lastFoundIndex.
TEST(PictureTableMove, MoveAssignTakesTheEntriesAndCopiesTheSamples) {
  Game_PictureTable a;
  a.entries = {Picture(1), Picture(2)};
  a.RebuildSampleIndex();
  a.lastFoundIndex = 7;
  a.MoveAssign(a);
  EXPECT_EQ(Numbers(a), (std::vector<int32_t>{1, 2})) << "a move onto itself keeps the entries";

  Game_PictureTable b;
  b.entries = {Picture(9)};
  b.MoveAssign(a);
  EXPECT_EQ(Numbers(b), (std::vector<int32_t>{1, 2}));
  EXPECT_TRUE(a.entries.empty());
  EXPECT_EQ(b.sampleCount, 2);
  EXPECT_EQ(b.lastFoundIndex, 7);

  // Reset keeps the scratch index and clears the samples.
  b.Reset(false);
  EXPECT_TRUE(b.entries.empty());
  EXPECT_EQ(b.sampleCount, 0);
  EXPECT_EQ(b.sampleNumbers[0], 0);
  EXPECT_EQ(b.lastFoundIndex, 7);
}

}  // namespace
