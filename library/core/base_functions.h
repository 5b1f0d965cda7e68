// The library's elementary operations: byte-block memory functions, 128-bit multiply and divide for timer and
// sound-position arithmetic, truncating conversions, thin maths wrappers and the table of sines.
#pragma once

#include <cstddef>
#include <cstdint>

// ---- Memory (lengths in bytes) ------------------------------------------------------------------------------

// Copies first byte first.
void MemCopyBytes(void* dst, const void* src, size_t n);
// Copies between blocks that may overlap: first byte first when dst lies below src, last byte first otherwise.
void MemMoveBytes(void* dst, const void* src, size_t n);
// Sets n bytes to the low eight bits of value.
void MemFillBytes(void* dst, int value, size_t n);
void MemFillDwords(void* dst, uint32_t value, size_t count);
// Bytes as unsigned numbers up to the first difference: 0 when equal (and for n 0), -1 when a's byte is the
// greater, 1 when it is the smaller. (The sign is the reverse of memcmp's; callers only compare with 0.)
int MemCompareBytes(const void* a, const void* b, size_t n);

// ---- Arithmetic and conversion ------------------------------------------------------------------------------

// 128-bit values are four 32-bit words, least significant first.
void MultiplyUnsigned64To128(uint64_t a, uint64_t b, uint32_t out[4]);
// The quotient, bits above 63 dropped; the divisor must not be 0.
void DivideUnsigned128By64(const uint32_t dividend[4], uint64_t divisor, uint64_t* out);
// Truncated towards zero. A value out of range (or NaN) gives the most negative value, as the processor's own
// conversion does.
int64_t DoubleToInt64(double value);
void Double4ToInt4(const double in[4], int out[4]);
void Float4ToInt4(const float in[4], int out[4]);

// ---- Mathematics (double-precision runtime functions, rounded to float where the name says F) ---------------

void MathSinCosF(float angle, float* sinOut, float* cosOut);
void MathSinCosD(double angle, double* sinOut, double* cosOut);
float MathSqrtF(float value);
double MathSqrtD(double value);
float MathPowF(float x, float y);
float MathExpF(float value);
float MathAcosF(float value);
double MathAtan2D(double y, double x);
double MathLog10D(double value);

// ---- Sine table ---------------------------------------------------------------------------------------------

inline constexpr int kSineTableSize = 65536;
// Entry i: sin(2 pi i / 65,536), filled by InitializeBaseFunctionTables.
extern float SineTable[kSineTableSize];
// Fills the tables of this module (at library start-up, before other threads use them). Returns 0.
int InitializeBaseFunctionTables();
