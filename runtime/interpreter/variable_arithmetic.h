// The bounds of the variable commands' arithmetic: sums, differences and products are formed in 64 bits and kept
// within +-2,000,000,000; the command flag that limits stored values keeps them within +-999,999.
#pragma once

#include <algorithm>
#include <cstdint>

inline constexpr int64_t kArithmeticLimit = 2000000000;
inline constexpr int32_t kStoredValueLimit = 999999;

inline int32_t Clamp64(int64_t value) {
  return static_cast<int32_t>(std::clamp(value, -kArithmeticLimit, kArithmeticLimit));
}
// The low 32 bits of a 64-bit result: the prepared forms' arithmetic, which wraps instead of clamping.
inline int32_t Wrap32(int64_t value) {
  return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(value)));
}
