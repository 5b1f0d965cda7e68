/*
 * Tests the byte-memory helpers, the 128-bit multiply and divide on four 32-bit words, the float
 * and double to integer truncations, the math wrappers and the sine table. Each test checks the
 * library results against hand-worked values, against the compiler's own unsigned __int128
 * arithmetic or against <cmath>. The 128-bit values are held as four 32-bit words with word 0 as
 * the lowest, and Words and ToWords convert between that layout and u128 so the two can be
 * compared directly. The sine table is read only after InitializeBaseFunctionTables has filled it.
 */
#include "library/core/base_functions.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <random>

namespace {

// MemCompareBytes returns -1 when the first differing byte of a is the larger one, the opposite
// sign to memcmp. For {0x02} against {0x01}, memcmp is positive and this gives -1. With n = 0
// nothing is compared, so the result is 0 even though the buffers differ.
TEST(MemCompareBytes, SignIsTheReverseOfMemcmp) {
  struct Case {
    unsigned char a[3];
    unsigned char b[3];
    size_t n;
    int expected;
  };
  const Case cases[] = {
      {{0x02}, {0x01}, 1, -1},
      {{0x01}, {0x02}, 1, 1},
      {{1, 2, 3}, {1, 2, 3}, 3, 0},
      {{9, 9, 9}, {1, 2, 3}, 0, 0},
      {{1, 2, 0xFF}, {1, 2, 0x00}, 3, -1},  // bytes compare unsigned
      {{1, 2, 5}, {1, 3, 0}, 3, 1},         // the first difference decides
  };
  for (const Case& c : cases) EXPECT_EQ(MemCompareBytes(c.a, c.b, c.n), c.expected);
}

TEST(MemMoveBytes, OverlappingMovesInBothDirections) {
  unsigned char up[6] = {1, 2, 3, 4, 5, 6};
  // The expected {1,1,2,3,4,6} holds only if each source byte is read before the copy overwrites
  // it. A plain front-to-back byte copy would give {1,1,1,1,1,6}.
  MemMoveBytes(up + 1, up, 4);
  EXPECT_EQ(std::vector<int>(up, up + 6), (std::vector<int>{1, 1, 2, 3, 4, 6}));
  unsigned char down[6] = {1, 2, 3, 4, 5, 6};
  MemMoveBytes(down, down + 1, 4);
  EXPECT_EQ(std::vector<int>(down, down + 6), (std::vector<int>{2, 3, 4, 5, 5, 6}));
}

TEST(MemFill, BytesUseTheLowEightBitsAndDwordsAreLittleEndian) {
  unsigned char bytes[4] = {};
  // Only the low byte 0xAB of 0x1AB is stored, and only three bytes are written, so bytes[3] keeps
  // its zero.
  MemFillBytes(bytes, 0x1AB, 3);
  EXPECT_EQ(std::vector<int>(bytes, bytes + 4), (std::vector<int>{0xAB, 0xAB, 0xAB, 0}));
  unsigned char words[9] = {};
  // Each 32-bit value is stored low byte first (44 33 22 11), starting at offset 1. words[0] stays
  // 0, which shows nothing is written before the destination.
  MemFillDwords(words + 1, 0x11223344u, 2);  // unaligned destination
  EXPECT_EQ(std::vector<int>(words, words + 9),
            (std::vector<int>{0, 0x44, 0x33, 0x22, 0x11, 0x44, 0x33, 0x22, 0x11}));
  unsigned char copy[3] = {};
  MemCopyBytes(copy, "xyz", 3);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(copy), 3), "xyz");
}

using u128 = unsigned __int128;

// w[3] lands in bits 96..127 and w[0] in bits 0..31. ToWords does the inverse by shifting down
// 32*i bits and keeping the low 32.
u128 Words(const uint32_t w[4]) {
  return (static_cast<u128>(w[3]) << 96) | (static_cast<u128>(w[2]) << 64) | (static_cast<u128>(w[1]) << 32) | w[0];
}

void ToWords(u128 value, uint32_t w[4]) {
  for (int i = 0; i < 4; ++i) w[i] = static_cast<uint32_t>(value >> (32 * i));
}

TEST(Unsigned128, MultiplyOfTheLargestValueGivesTheKnownWords) {
  uint32_t out[4];
  // (2^64-1)^2 = 2^128 - 2^65 + 1. Its high 64 bits are 0xFFFFFFFF_FFFFFFFE and its low 64 bits
  // are 1, which gives the four words checked below.
  MultiplyUnsigned64To128(UINT64_MAX, UINT64_MAX, out);
  EXPECT_EQ(out[0], 0x00000001u);
  EXPECT_EQ(out[1], 0x00000000u);
  EXPECT_EQ(out[2], 0xFFFFFFFEu);
  EXPECT_EQ(out[3], 0xFFFFFFFFu);
}

TEST(Unsigned128, DivideKnownCases) {
  // w[2] holds bits 64..95, so {0,0,1,0} is 2^64. Dividing by 3 gives 0x5555555555555555 with
  // remainder 1.
  uint32_t twoTo64[4] = {0, 0, 1, 0};
  uint64_t q = 0;
  DivideUnsigned128By64(twoTo64, 3, &q);
  EXPECT_EQ(q, 0x5555555555555555ull);
  uint32_t five[4] = {5, 0, 0, 0};
  DivideUnsigned128By64(five, 7, &q);
  EXPECT_EQ(q, 0u);
  // A quotient wider than 64 bits keeps only its low 64 bits.
  uint32_t all[4] = {0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF};
  DivideUnsigned128By64(all, 1, &q);
  EXPECT_EQ(q, UINT64_MAX);
  // (2^64-1)(2^64+1) = 2^128-1, so the true quotient is 2^64+1. Only its low 64 bits, the value 1,
  // are kept.
  DivideUnsigned128By64(all, UINT64_MAX, &q);
  EXPECT_EQ(q, static_cast<uint64_t>(~static_cast<u128>(0) / UINT64_MAX));
}

TEST(Unsigned128, AgreesWithTheCompilersType) {
  // The fixed seed makes every run use the same operands, so a failure can be reproduced.
  std::mt19937_64 random(20261212);
  const uint64_t edges[] = {0, 1, 2, 3, 0xFFFFFFFFull, 0x100000000ull, 0x8000000000000000ull, UINT64_MAX - 1, UINT64_MAX};
  // pick chooses its class from i % 4: a listed edge value, a value below 2^32, a random value
  // shifted right by 0..63 bits to vary its length, or a full 64-bit value. Because b uses i / 4,
  // every class of a meets every class of b within each 16 consecutive iterations.
  auto pick = [&](int i) -> uint64_t {
    switch (i % 4) {
      case 0: return edges[random() % (sizeof(edges) / sizeof(edges[0]))];
      case 1: return random() & 0xFFFFFFFFull;
      case 2: return random() >> (random() % 64);
      default: return random();
    }
  };
  for (int i = 0; i < 20000; ++i) {
    uint64_t a = pick(i), b = pick(i / 4);
    uint32_t product[4];
    MultiplyUnsigned64To128(a, b, product);
    ASSERT_EQ(Words(product), static_cast<u128>(a) * b) << a << " * " << b;

    u128 dividend = (static_cast<u128>(pick(i + 1)) << 64) | pick(i + 2);
    uint64_t divisor = pick(i + 3);
    // Division by zero is undefined in the reference expression, so 1 is used instead.
    if (divisor == 0) divisor = 1;
    uint32_t words[4];
    ToWords(dividend, words);
    uint64_t quotient = 0;
    DivideUnsigned128By64(words, divisor, &quotient);
    // The reference quotient is cut to 64 bits, the same rule DivideKnownCases checks for wide
    // quotients.
    ASSERT_EQ(quotient, static_cast<uint64_t>(dividend / divisor)) << "divisor " << divisor;
  }
}

TEST(Conversions, TruncateTowardsZero) {
  EXPECT_EQ(DoubleToInt64(-2.9), -2);
  EXPECT_EQ(DoubleToInt64(2.9), 2);
  EXPECT_EQ(DoubleToInt64(1e18), 1000000000000000000LL);
  // Both an out-of-range value (1e300) and NaN come back as INT64_MIN.
  EXPECT_EQ(DoubleToInt64(1e300), INT64_MIN);
  EXPECT_EQ(DoubleToInt64(std::nan("")), INT64_MIN);
  const float floats[4] = {1.9f, -1.9f, 0.5f, -0.5f};
  int ints[4];
  Float4ToInt4(floats, ints);
  EXPECT_EQ(std::vector<int>(ints, ints + 4), (std::vector<int>{1, -1, 0, 0}));
  // 2147483647.5 truncates to INT32_MAX, which still fits. -3e10 is out of range and gives
  // INT32_MIN.
  const double doubles[4] = {-7.99, 7.99, 2147483647.5, -3e10};
  Double4ToInt4(doubles, ints);
  EXPECT_EQ(std::vector<int>(ints, ints + 4), (std::vector<int>{-7, 7, 2147483647, INT32_MIN}));
}

// Exact equality with the double-precision std result rounded to float means each float wrapper
// must compute in double and round only once.
TEST(Maths, WrappersRoundTheDoubleResult) {
  float s, c;
  MathSinCosF(1.0f, &s, &c);
  EXPECT_EQ(s, static_cast<float>(std::sin(1.0)));
  EXPECT_EQ(c, static_cast<float>(std::cos(1.0)));
  EXPECT_EQ(MathSqrtF(2.0f), static_cast<float>(std::sqrt(2.0)));
  EXPECT_EQ(MathPowF(2.0f, 0.5f), static_cast<float>(std::pow(2.0, 0.5)));
  EXPECT_EQ(MathExpF(1.0f), static_cast<float>(std::exp(1.0)));
  EXPECT_EQ(MathAcosF(0.0f), static_cast<float>(std::acos(0.0)));
  // atan2(1, -1) is the second-quadrant angle 3π/4.
  EXPECT_DOUBLE_EQ(MathAtan2D(1.0, -1.0), 3 * M_PI / 4);
  EXPECT_DOUBLE_EQ(MathLog10D(1000.0), 3.0);
  EXPECT_DOUBLE_EQ(MathSqrtD(9.0), 3.0);
  double ds, dc;
  MathSinCosD(0.0, &ds, &dc);
  EXPECT_EQ(ds, 0.0);
  EXPECT_EQ(dc, 1.0);
}

TEST(SineTable, KnownEntriesAndCloseToTheTrueSine) {
  // The table has to be filled before any entry is read.
  InitializeBaseFunctionTables();
  EXPECT_EQ(SineTable[0], 0.0f);
  // Index 16384 is a quarter of 65536, so the angle is π/2 and the sine is 1. Likewise 49152 is
  // 3π/2.
  EXPECT_FLOAT_EQ(SineTable[16384], 1.0f);
  EXPECT_FLOAT_EQ(SineTable[49152], -1.0f);
  EXPECT_NEAR(SineTable[32768], 0.0f, 1e-6);
  // Stepping by 97 samples entries spread over the whole table without checking every one.
  for (int i = 0; i < kSineTableSize; i += 97) {
    EXPECT_NEAR(SineTable[i], std::sin(2 * M_PI * i / 65536), 1e-6) << i;
  }
  // The angle is formed in single precision before the sine is taken.
  const float angle = ((12345.0f * 3.14159274f) * 2.0f) * (1.0f / 65536.0f);
  // Exact equality holds only if the entry was built in this same order of float operations: index
  // times the float π, doubled, times 1/65536, and only then the sine in double, rounded to float.
  EXPECT_EQ(SineTable[12345], static_cast<float>(std::sin(static_cast<double>(angle))));
}

}  // namespace
