// A 64-bit intermediate brought back into int32: the runtime forms products and sums of values from game data
// and saves in 64 bits, so that nothing overflows, and stores the result saturated.
#pragma once

#include <algorithm>
#include <cstdint>
#include <limits>

inline int32_t SaturateToInt32(int64_t value) {
  return static_cast<int32_t>(
      std::clamp<int64_t>(value, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}
