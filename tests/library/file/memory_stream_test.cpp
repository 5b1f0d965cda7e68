// The memory stream: whole elements only, clamped seeks, the end-of-file flag, and its identity as a set.
#include "library/file/file_system.h"
#include "library/file/memory_stream.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>

namespace {

const uint8_t kTen[10] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9};

// One read and the state expected after it. The steps run in order on one stream, so each starts
// where the previous one left the position and the end flag.
struct ReadStep {
  size_t elementSize;
  size_t count;
  size_t expectedElements;
  uint32_t positionAfter;
  int eofAfter;
};

TEST(MemoryStream, ReadsWholeElementsOnly) {
  MEMORY_STREAM* ms = CreateMemStream(kTen, sizeof kTen);
  ASSERT_NE(ms, nullptr);
  EXPECT_EQ(ms->data, kTen);
  EXPECT_EQ(ms->size, 10u);
  // Traced on the ten bytes: 4 x 3 asks for 12 bytes but only 2 whole elements (8 bytes) fit, so
  // the position is 8 and the flag stays clear. The next 4-byte read finds only 2 bytes, delivers
  // nothing and sets the flag. A read of count 0 keeps the flag set.
  const ReadStep steps[] = {
      {4, 3, 2, 8, 0},  // 12 bytes asked, 8 delivered
      {4, 3, 0, 8, 1},  // 2 bytes left: no partial element, the end is reported
      {1, 5, 2, 10, 0},  // bytes still deliver the rest
      {1, 5, 0, 10, 1},  // at the end
      {4, 0, 0, 10, 1},
  };
  uint8_t buffer[16];
  for (const ReadStep& s : steps) {
    std::memset(buffer, 0xEE, sizeof buffer);
    EXPECT_EQ(MemStream_Read(buffer, s.elementSize, s.count, ms), s.expectedElements);
    EXPECT_EQ(ms->position, s.positionAfter);
    EXPECT_EQ(MemStream_Eof(ms), s.eofAfter);
    EXPECT_EQ(MemStream_Tell(ms), s.positionAfter);
    // Nothing beyond the delivered elements is touched.
    EXPECT_EQ(buffer[s.elementSize * s.expectedElements], 0xEE);
  }
  EXPECT_EQ(MemStream_Close(ms), 0);
}

TEST(MemoryStream, SeeksClampAndClearTheEnd) {
  MEMORY_STREAM* ms = CreateMemStream(kTen, sizeof kTen);
  ASSERT_NE(ms, nullptr);
  struct Case {
    uint32_t from;
    int64_t offset;
    int origin;
    uint32_t expected;
  };
  // Targets clamp to 0..size. From 4, offset -5 from the start gives 0 and offset 15 gives 10.
  // From 8, -3 from the current position gives 5. Offset -4 from the end gives 10 - 4 = 6. The
  // int64 extremes clamp the same way, with no wrap-around.
  const Case cases[] = {
      {4, -5, 0, 0},
      {4, 15, 0, 10},
      {4, 3, 7, 0},  // an unknown origin means the start itself
      {8, -3, 1, 5},
      {8, 5, 1, 10},
      {0, -4, 2, 6},
      {0, 1, 2, 10},
      {5, std::numeric_limits<int64_t>::max(), 1, 10},
      {5, std::numeric_limits<int64_t>::min(), 1, 0},
      {5, std::numeric_limits<int64_t>::min(), 2, 0},
  };
  for (const Case& c : cases) {
    // The position and flag are forced before each seek, so every case shows on its own that a
    // successful seek clears the end flag.
    ms->position = c.from;
    ms->eof = 1;
    EXPECT_EQ(MemStream_Seek(ms, c.offset, c.origin), 0);
    EXPECT_EQ(ms->position, c.expected) << c.offset << " from " << c.origin;
    EXPECT_EQ(MemStream_Eof(ms), 0);
  }
  MemStream_Close(ms);
}

TEST(MemoryStream, EmptyStreamAndNullClose) {
  // Null data with size 0 is accepted as an empty stream, while null data with size 5 is refused
  // at the last line.
  MEMORY_STREAM* ms = CreateMemStream(nullptr, 0);
  ASSERT_NE(ms, nullptr);
  uint8_t b;
  EXPECT_EQ(MemStream_Read(&b, 1, 1, ms), 0u);
  EXPECT_EQ(MemStream_Eof(ms), 1);
  EXPECT_EQ(MemStream_IdleCheck(ms), 1);
  MemStream_Close(ms);
  EXPECT_EQ(MemStream_Close(nullptr), 0);
  EXPECT_EQ(CreateMemStream(nullptr, 5), nullptr);
}

TEST(MemoryStream, IsRecognisedByItsReadThroughStreamData) {
  const STREAM_FUNCTIONS* mem = GetMemStreamFunctions();
  EXPECT_EQ(mem->Read, &MemStream_Read);
  EXPECT_NE(GetForwardStreamFunctions()->Read, &MemStream_Read);
  // The pair holds a copy of the memory table and the stream, so the calls below reach the memory
  // functions only through the table.
  STREAM_DATA data{*mem, CreateMemStream(kTen, sizeof kTen)};
  uint8_t buffer[10];
  EXPECT_EQ(data.functions.Read(buffer, 1, 10, data.stream), 10u);
  EXPECT_EQ(std::memcmp(buffer, kTen, 10), 0);
  EXPECT_EQ(data.functions.IdleCheck(data.stream), 1);
  EXPECT_EQ(data.functions.Close(data.stream), 0);
}

}  // namespace
