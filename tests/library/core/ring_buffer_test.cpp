// The ring buffer, and the socket layer that would keep one per connection.
#include "library/core/ring_buffer.h"

#include "library/core/network.h"

#include "fake_clock.h"

#include <gtest/gtest.h>

#include <cstring>
#include <numeric>
#include <vector>

namespace {

// Writers have no operation of their own: reserve, copy at the end offset wrapping at the capacity, advance.
void Write(RING_BUFFER& buffer, const std::vector<unsigned char>& bytes) {
  // Reserving first lets the buffer grow and rearrange wrapped bytes before any are placed; an end
  // equal to the capacity is then moved to 0 before the write, the same position the library must
  // accept.
  ASSERT_EQ(0, RingBufferReserve(&buffer, static_cast<int>(bytes.size())));
  for (unsigned char b : bytes) {
    if (buffer.end == buffer.capacity) buffer.end = 0;
    buffer.data[buffer.end++] = b;
    buffer.length++;
  }
}

// The values are unsigned char, so a sequence passing 255 wraps to 0.
std::vector<unsigned char> Sequence(int count, int first) {
  std::vector<unsigned char> out(static_cast<size_t>(count));
  std::iota(out.begin(), out.end(), static_cast<unsigned char>(first));
  return out;
}

class RingBufferTest : public ::testing::Test {
 protected:
  void SetUp() override { RingBufferInitialize(&buffer); }
  void TearDown() override { RingBufferTerminate(&buffer); }

  // A buffer of capacity 1,010 whose 20 stored bytes (0..19) start at offset 1,000 and wrap.
  void MakeWrapped() {
    // The first reserve on an empty buffer gives 10 + 1000 = 1010; the later reserve of 20 fits
    // once length is cleared, so the 20 bytes fill offsets 1000..1009 and 0..9.
    Write(buffer, Sequence(10, 0));
    ASSERT_EQ(1010, buffer.capacity);
    buffer.start = 1000;
    buffer.end = 1000;
    buffer.length = 0;
    Write(buffer, Sequence(20, 0));
    ASSERT_EQ(1010, buffer.capacity);
    ASSERT_EQ(10, buffer.end);
  }

  RING_BUFFER buffer;
};

TEST_F(RingBufferTest, FirstReserveAddsThousandBytes) {
  ASSERT_EQ(0, RingBufferReserve(&buffer, 10));
  EXPECT_EQ(1010, buffer.capacity);
  EXPECT_NE(nullptr, buffer.data);
  // Room enough already: nothing changes.
  unsigned char* data = buffer.data;
  ASSERT_EQ(0, RingBufferReserve(&buffer, 1010));
  EXPECT_EQ(data, buffer.data);
  EXPECT_EQ(-1, RingBufferReserve(&buffer, -1));
}

TEST_F(RingBufferTest, ReadAcrossTheWrap) {
  MakeWrapped();
  unsigned char out[15];
  // Ten bytes come from 1000..1009 and five from 0..4, so start ends at 5 and length at 20 - 15 =
  // 5.
  ASSERT_EQ(0, RingBufferRead(&buffer, out, 15, 0));
  for (int i = 0; i < 15; ++i) EXPECT_EQ(i, out[i]);
  EXPECT_EQ(5, buffer.start);
  EXPECT_EQ(5, buffer.length);
}

TEST_F(RingBufferTest, PeekLeavesTheBufferAlone) {
  MakeWrapped();
  unsigned char out[20];
  // The last argument 1 asks for a copy that leaves start and length untouched.
  ASSERT_EQ(0, RingBufferRead(&buffer, out, 20, 1));
  EXPECT_EQ(1000, buffer.start);
  EXPECT_EQ(20, buffer.length);
  for (int i = 0; i < 20; ++i) EXPECT_EQ(i, out[i]);
}

TEST_F(RingBufferTest, ReadingMoreThanStoredFailsWithoutCopying) {
  unsigned char out[4] = {9, 9, 9, 9};
  EXPECT_EQ(-1, RingBufferRead(&buffer, out, 1, 0));
  Write(buffer, Sequence(3, 1));
  // Asking for 4 of 3 stored bytes fails before copying, so out keeps its 9s.
  EXPECT_EQ(-1, RingBufferRead(&buffer, out, 4, 0));
  EXPECT_EQ(9, out[0]);
  EXPECT_EQ(3, buffer.length);
}

TEST_F(RingBufferTest, GrowingPutsWrappedBytesInOrderAtTheFront) {
  MakeWrapped();
  ASSERT_EQ(0, RingBufferReserve(&buffer, 2000));
  // Growth gives length * 3 / 2 + requested + 1000: 30 + 2000 + 1000 = 3030.
  EXPECT_EQ(20 * 3 / 2 + 2000 + 1000, buffer.capacity);
  EXPECT_EQ(0, buffer.start);
  EXPECT_EQ(20, buffer.end);
  EXPECT_EQ(20, buffer.length);
  for (int i = 0; i < 20; ++i) EXPECT_EQ(i, buffer.data[i]);
}

TEST_F(RingBufferTest, EndsAtTheCapacityCountAsZero) {
  Write(buffer, Sequence(10, 0));
  unsigned char out[10];
  ASSERT_EQ(0, RingBufferRead(&buffer, out, 10, 0));
  // Start and end both at the capacity must act as offset 0, so three bytes are read from 0..2 and
  // start ends at 3.
  buffer.start = buffer.capacity;
  buffer.end = buffer.capacity;
  Write(buffer, Sequence(3, 50));
  ASSERT_EQ(0, RingBufferRead(&buffer, out, 3, 0));
  EXPECT_EQ(50, out[0]);
  EXPECT_EQ(52, out[2]);
  EXPECT_EQ(3, buffer.start);
}

TEST_F(RingBufferTest, FailedGrowthEmptiesTheBufferAndLogs) {
  Write(buffer, Sequence(10, 0));
  // Only the part of the log added after this point is searched.
  size_t logBefore = ReadLogText().size();
  // A capacity that an int cannot hold is refused like a failed allocation.
  EXPECT_EQ(-1, RingBufferReserve(&buffer, 0x7FFFFFF0));
  EXPECT_EQ(nullptr, buffer.data);
  EXPECT_EQ(0, buffer.length);
  EXPECT_EQ(0, buffer.capacity);
  std::string log = ReadLogText().substr(logBefore);
  EXPECT_NE(std::string::npos, log.find("リングバッファの再確保に失敗しました(確保しようとしたサイズ 2147484647 byte)"))
      << log;
}

// With the layer never started, each call returns at once with the failure or zero value shown.
TEST(NetworkTest, TheNeverStartedLayerReturnsAtOnce) {
  char bytes[4] = {};
  EXPECT_EQ(0, NetworkIsStarted());
  EXPECT_EQ(-1, AcceptNetWork());
  EXPECT_EQ(-1, RecvSocket(0, bytes, 4));
  EXPECT_EQ(-1, SendSocket(0, bytes, 4));
  EXPECT_EQ(0, NetworkProcess(0));
  EXPECT_EQ(0, NetworkTerminate());
}

TEST(NetworkTest, SocketMessageWithoutHandleLogsError) {
  size_t logBefore = ReadLogText().size();
  // The fourth argument, 1, is expected as the number in the logged error line.
  EXPECT_EQ(0, NetworkMessageDispatch(nullptr, NETWORK_SOCKET_MESSAGE, 12, 1));
  EXPECT_NE(std::string::npos, ReadLogText().substr(logBefore).find("通信エラー No.1\r\n"));
}

}  // namespace
