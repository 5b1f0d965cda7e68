// Saturating add and subtract of whole pixels at once, shared by the flat and source rules. The low bit of green
// and red (and of red and green in 16 bits) carries or guards for the channel below, which is why those bits
// come out as they do; the shapes and the rotated draw depend on exactly this result.
#pragma once

#include <cstdint>

// 32-bit pixels; the value's fourth byte is ignored and all four destination bytes are rewritten (the fourth
// becomes red's carry).
inline uint32_t MemImgPackedAdd32(uint32_t d, uint32_t v) {
  const uint32_t t = (d & 0xFEFEFFu) + (v & 0xFEFEFFu);
  const uint32_t k = t & 0x1010100u;
  return (k - (k >> 8)) | ((d | v) & 0x10100u) | t;
}

// The fourth byte becomes 0.
inline uint32_t MemImgPackedSub32(uint32_t d, uint32_t v) {
  const uint32_t t = (d | 0x1010100u) - (v & 0xFEFEFEFFu);
  const uint32_t k = t & 0x1010100u;
  return (k - (k >> 8)) & t;
}

// R5G6B5 pixels.
inline uint32_t MemImgPackedAdd16(uint32_t d, uint32_t v) {
  const uint32_t t = (d & 0xF7DFu) + (v & 0xF7DFu);
  const uint32_t k = t & 0x10820u;
  return ((k - (k >> 5)) | ((d | v) & 0x0820u) | t) & 0xFFFFu;
}

inline uint32_t MemImgPackedSub16(uint32_t d, uint32_t v) {
  const uint32_t t = (d | 0x10820u) - (v & 0xF7DFu);
  const uint32_t k = t & 0x10820u;
  return ((k - (k >> 5)) & t) & 0xFFFFu;
}
