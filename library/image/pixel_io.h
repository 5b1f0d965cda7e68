// Little-endian reads and writes of one pixel value, shared by the image area's pixel code.
#pragma once

#include "library/core/byte_order.h"

#include <cstdint>

inline uint32_t ReadPixelValue(const uint8_t* p, int bytes) {
  uint32_t v = 0;
  for (int i = 0; i < bytes && i < 4; ++i) v |= uint32_t(p[i]) << (8 * i);
  return v;
}

inline void WritePixelValue(uint8_t* p, int bytes, uint32_t v) {
  for (int i = 0; i < bytes && i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}
