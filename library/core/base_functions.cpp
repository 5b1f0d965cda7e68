/*
 * Byte-block memory loops, 128-bit multiply and divide held in four 32-bit words, range-checked
 * double-to-integer conversion, thin wrappers over the C maths runtime, and the fill of the shared
 * sine table. Every function except the table fill works only on its arguments. SineTable is the
 * module's one piece of state, and InitializeBaseFunctionTables must fill it before anything reads
 * it. The other functions may be called in any order.
 */
#include "library/core/base_functions.h"

#include "library/core/system_base.h"

#include <climits>
#include <cmath>

void MemCopyBytes(void* dst, const void* src, size_t n) {
  auto* d = static_cast<unsigned char*>(dst);
  const auto* s = static_cast<const unsigned char*>(src);
  for (size_t i = 0; i < n; ++i) d[i] = s[i];
}

void MemMoveBytes(void* dst, const void* src, size_t n) {
  auto* d = static_cast<unsigned char*>(dst);
  const auto* s = static_cast<const unsigned char*>(src);
  // Copying upwards is correct when dst lies below src, because each source byte is read before
  // the copy writes over it. Otherwise the copy runs from the end. For example, with dst = src + 1
  // and n = 3, it writes d[2], d[1] and d[0], so s[1] and s[2] are read before they are
  // overwritten.
  if (d < s) {
    for (size_t i = 0; i < n; ++i) d[i] = s[i];
  } else {
    for (size_t i = n; i > 0; --i) d[i - 1] = s[i - 1];
  }
}

void MemFillBytes(void* dst, int value, size_t n) {
  auto* d = static_cast<unsigned char*>(dst);
  const auto byte = static_cast<unsigned char>(value);
  for (size_t i = 0; i < n; ++i) d[i] = byte;
}

// count is in 4-byte units, so 4 x count bytes are written. A value of 0x11223344 gives the bytes
// 44 33 22 11 for each unit, whatever the host's byte order.
void MemFillDwords(void* dst, uint32_t value, size_t count) {
  auto* d = static_cast<unsigned char*>(dst);
  // Byte by byte in little-endian order, so that dst need not be aligned.
  for (size_t i = 0; i < count; ++i) {
    d[i * 4 + 0] = static_cast<unsigned char>(value);
    d[i * 4 + 1] = static_cast<unsigned char>(value >> 8);
    d[i * 4 + 2] = static_cast<unsigned char>(value >> 16);
    d[i * 4 + 3] = static_cast<unsigned char>(value >> 24);
  }
}

int MemCompareBytes(const void* a, const void* b, size_t n) {
  const auto* x = static_cast<const unsigned char*>(a);
  const auto* y = static_cast<const unsigned char*>(b);
  for (size_t i = 0; i < n; ++i) {
    if (x[i] != y[i]) return x[i] > y[i] ? -1 : 1;
  }
  return 0;
}

// Schoolbook product of the 32-bit halves. Each partial product fits in 64 bits, and middle adds
// at most three values below 2^32, so it cannot overflow. Example: a = b = 2^32 + 1 gives four
// partial products of 1, middle 2, low 2^33 + 1 and high 1, so out is {1, 2, 1, 0}, that is 2^64 +
// 2^33 + 1.
void MultiplyUnsigned64To128(uint64_t a, uint64_t b, uint32_t out[4]) {
  const uint64_t aLow = static_cast<uint32_t>(a), aHigh = a >> 32;
  const uint64_t bLow = static_cast<uint32_t>(b), bHigh = b >> 32;
  const uint64_t lowLow = aLow * bLow;
  const uint64_t lowHigh = aLow * bHigh;
  const uint64_t highLow = aHigh * bLow;
  const uint64_t highHigh = aHigh * bHigh;
  // The middle column with the carries of the low words.
  const uint64_t middle = (lowLow >> 32) + static_cast<uint32_t>(lowHigh) + static_cast<uint32_t>(highLow);
  const uint64_t low = (middle << 32) | static_cast<uint32_t>(lowLow);
  const uint64_t high = highHigh + (lowHigh >> 32) + (highLow >> 32) + (middle >> 32);
  out[0] = static_cast<uint32_t>(low);
  out[1] = static_cast<uint32_t>(low >> 32);
  out[2] = static_cast<uint32_t>(high);
  out[3] = static_cast<uint32_t>(high >> 32);
}

void DivideUnsigned128By64(const uint32_t dividend[4], uint64_t divisor, uint64_t* out) {
  const uint64_t high = (static_cast<uint64_t>(dividend[3]) << 32) | dividend[2];
  const uint64_t low = (static_cast<uint64_t>(dividend[1]) << 32) | dividend[0];
  // Shift and subtract, one quotient bit per dividend bit from the top; the running remainder is below the
  // divisor before each shift, so it fits in 64 bits plus the carry shifted out.
  uint64_t remainder = 0;
  uint64_t quotient = 0;
  for (int bit = 127; bit >= 0; --bit) {
    const bool carry = (remainder >> 63) != 0;
    const uint64_t next = bit >= 64 ? (high >> (bit - 64)) & 1 : (low >> bit) & 1;
    remainder = (remainder << 1) | next;
    // When carry is set, the true remainder is 2^64 plus the stored bits, which is at least the
    // divisor. The subtraction is therefore needed, and its wrapped 64-bit result is the correct
    // remainder. Quotient bits 64 to 127 are worked out the same way but not stored.
    if (carry || remainder >= divisor) {
      remainder -= divisor;
      if (bit < 64) quotient |= static_cast<uint64_t>(1) << bit;
    }
  }
  *out = quotient;
}

int64_t DoubleToInt64(double value) {
  // -2^63 <= value < 2^63 converts; anything else is the "integer indefinite" value.
  if (!(value >= -9223372036854775808.0 && value < 9223372036854775808.0)) return INT64_MIN;
  return static_cast<int64_t>(value);
}

void Double4ToInt4(const double in[4], int out[4]) {
  for (int i = 0; i < 4; ++i) out[i] = DoubleToIntTrunc(in[i]);
}

void Float4ToInt4(const float in[4], int out[4]) {
  // Each float is passed to DoubleToIntTrunc exactly as Double4ToInt4 passes its doubles, so both
  // give the same result for the same value.
  for (int i = 0; i < 4; ++i) out[i] = DoubleToIntTrunc(in[i]);
}

void MathSinCosF(float angle, float* sinOut, float* cosOut) {
  *sinOut = static_cast<float>(std::sin(static_cast<double>(angle)));
  *cosOut = static_cast<float>(std::cos(static_cast<double>(angle)));
}

void MathSinCosD(double angle, double* sinOut, double* cosOut) {
  *sinOut = std::sin(angle);
  *cosOut = std::cos(angle);
}

float MathSqrtF(float value) { return static_cast<float>(std::sqrt(static_cast<double>(value))); }
double MathSqrtD(double value) { return std::sqrt(value); }
float MathPowF(float x, float y) {
  return static_cast<float>(std::pow(static_cast<double>(x), static_cast<double>(y)));
}
float MathExpF(float value) { return static_cast<float>(std::exp(static_cast<double>(value))); }
float MathAcosF(float value) { return static_cast<float>(std::acos(static_cast<double>(value))); }
double MathAtan2D(double y, double x) { return std::atan2(y, x); }
double MathLog10D(double value) { return std::log10(value); }

float SineTable[kSineTableSize];

int InitializeBaseFunctionTables() {
  // The angle is formed in single precision, ((i x pi) x 2) x 2^-16, with pi as the float 3.14159274; the
  // sine is taken in double precision.
  const float pi = 3.14159274f;
  // Multiplying by 2^-16 is exact, so rounding happens only in the two multiplications before it.
  // Entry 16384 therefore holds the sine of (pi as a float) / 2, not of the exact pi / 2.
  const float step = 1.0f / 65536.0f;
  for (int i = 0; i < kSineTableSize; ++i) {
    const float angle = ((static_cast<float>(i) * pi) * 2.0f) * step;
    SineTable[i] = static_cast<float>(std::sin(static_cast<double>(angle)));
  }
  return 0;
}
