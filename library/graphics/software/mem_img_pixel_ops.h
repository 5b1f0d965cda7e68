// What the software blits share per call: the table rows chosen from the draw state, the source's palette and
// transparent colour, and the kinds of source pixel that the specialised loops are made for.
#pragma once

#include <cstdint>

enum class MemImgSourceKind { Plain, Alpha, Palette };

struct MEMIMG_PIXEL_CONTEXT {
  const int32_t* paramRow;      // MemImgMulTable[P]
  const int32_t* paramDiffRow;  // MemImgDiffMulTable[P] from its entry 255, indexed by a signed difference
  const int32_t* brightRed;     // MemImgMulTable rows of the draw-bright components
  const int32_t* brightGreen;
  const int32_t* brightBlue;
  uint32_t param;               // P, 0..255
  const uint8_t* blendTable;    // MemImgBlendGraphTable
  const uint8_t* palette;       // the source's converted palette entries, or null
  uint32_t keyColor;            // the source's transparent colour
};

// The weighted mix of the copy mode: (d * 2^(8n) + (s - d) * w) >> 8n. The sum is never negative and stays below
// 2^32, so the wrapping unsigned products give it exactly.
template <int N>
inline uint32_t MemImgMix(uint32_t s, uint32_t d, uint32_t w) {
  return ((d << (8 * N)) + (s - d) * w) >> (8 * N);
}

// The same mix scaled once more by the parameter: (d * 2^(8n+8) + (s - d) * w * P) >> (8n + 8). With n = 2 and
// 8-bit channels the terms reach 4.2e9, which only the unsigned 32-bit wrap holds.
template <int N>
inline uint32_t MemImgMixParam(uint32_t s, uint32_t d, uint32_t w, uint32_t p) {
  return ((d << (8 * N + 8)) + (s - d) * w * p) >> (8 * N + 8);
}
