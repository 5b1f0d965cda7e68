// The run-time generator, the scrambling passes and their checksum.
#include "runtime/data/crt_random.h"
#include "runtime/data/scramble.h"

#include <gtest/gtest.h>

#include <vector>

TEST(CrtRandom, FollowsTheWindowsRunTimeSequence) {
  // The first values of the Windows run-time's rand after srand(1); glibc gives others.
  CrtSrand(1);
  const int expected[] = {41, 18467, 6334, 26500, 19169, 15724, 11478, 29358, 26962, 24464};
  for (int value : expected) EXPECT_EQ(CrtRand(), value);
  CrtSrand(0);
  EXPECT_EQ(CrtRand(), 38);
}

TEST(ScrambleBuffer, ScramblingTwiceRestoresEveryByteAndOnlyLowBitsChange) {
  std::vector<uint8_t> plain(1000);
  for (size_t i = 0; i < plain.size(); ++i) plain[i] = static_cast<uint8_t>(i * 37 + 11);
  const uint8_t seeds[3] = {0x9C, 0x01, 0xFE};
  std::vector<uint8_t> data = plain;
  ScrambleBuffer(data.data(), 0, static_cast<int32_t>(data.size()), 3, seeds, 0, nullptr, nullptr);
  EXPECT_NE(data, plain);
  for (size_t i = 0; i < data.size(); ++i) EXPECT_EQ(data[i] & ~7, plain[i] & ~7) << "byte " << i;
  ScrambleBuffer(data.data(), 0, static_cast<int32_t>(data.size()), 3, seeds, 0, nullptr, nullptr);
  EXPECT_EQ(data, plain);
}

TEST(ScrambleBuffer, SeedsOneTwoThreeOnTenZeroBytes) {
  // Pass 1 touches every byte, pass 2 every second, pass 3 every fifth; only bits 0-2 can change.
  std::vector<uint8_t> data(10, 0);
  const uint8_t seeds[3] = {1, 2, 3};
  ScrambleBuffer(data.data(), 0, 10, 3, seeds, 0, nullptr, nullptr);
  std::vector<uint8_t> expected(10, 0);
  CrtSrand(1);
  for (int i = 0; i < 10; ++i) expected[i] ^= static_cast<uint8_t>(CrtRand() >> 12);
  CrtSrand(2);
  for (int i = 0; i < 10; i += 2) expected[i] ^= static_cast<uint8_t>(CrtRand() >> 12);
  CrtSrand(3);
  for (int i = 0; i < 10; i += 5) expected[i] ^= static_cast<uint8_t>(CrtRand() >> 12);
  EXPECT_EQ(data, expected);
  for (uint8_t b : data) EXPECT_EQ(b & ~7, 0);
}

TEST(ScrambleBuffer, AllZeroSeedsDoNothingNotEvenTheChecksum) {
  std::vector<uint8_t> data = {1, 2, 3, 4};
  const uint8_t seeds[3] = {0, 0, 0};
  uint8_t checksum = 0xAA;
  ScrambleBuffer(data.data(), 0, 4, 3, seeds, -3, &checksum, nullptr);
  EXPECT_EQ(data, (std::vector<uint8_t>{1, 2, 3, 4}));
  EXPECT_EQ(checksum, 0xAA);
  // Verification is skipped too, whatever the checksum byte holds.
  EXPECT_TRUE(ScrambleBuffer(data.data(), 0, 4, 3, seeds, 3, &checksum, nullptr));
}

TEST(ScrambleBuffer, NegativeModeTakesTheChecksumOfThePlainBytesBeforeScrambling) {
  std::vector<uint8_t> data = {200, 100, 7, 0, 255};
  const uint8_t seeds[3] = {5, 6, 7};
  uint8_t checksum = 0;
  ScrambleBuffer(data.data(), 0, 5, 3, seeds, -3, &checksum, nullptr);
  EXPECT_EQ(checksum, static_cast<uint8_t>(200 + 100 + 7 + 0 + 255));
  // Descrambling with verification restores the bytes and accepts the checksum.
  EXPECT_TRUE(ScrambleBuffer(data.data(), 0, 5, 3, seeds, 3, &checksum, nullptr));
  EXPECT_EQ(data, (std::vector<uint8_t>{200, 100, 7, 0, 255}));
  // The empty range sums to 0.
  EXPECT_EQ(ByteSumChecksum(data.data(), 2, 2), 0);
}

TEST(ScrambleBuffer, WorksOnlyInsideItsRange) {
  std::vector<uint8_t> data(30, 0x40);
  const uint8_t seeds[3] = {9, 9, 9};
  ScrambleBuffer(data.data(), 10, 20, 3, seeds, 0, nullptr, nullptr);
  for (int i = 0; i < 10; ++i) EXPECT_EQ(data[i], 0x40);
  for (int i = 20; i < 30; ++i) EXPECT_EQ(data[i], 0x40);
}
