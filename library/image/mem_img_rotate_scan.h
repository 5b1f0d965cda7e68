// The pixel loop that every loop of the rotated draw shares, and the choice of loop per depth. Positions are
// 14.18 fixed point (1.0 = 2^18) held in unsigned words, so that stepping wraps instead of overflowing and any
// negative position fails the in-range test.
#pragma once

#include "library/image/mem_img_state.h"

#include <cstddef>
#include <cstdint>

struct MemImgRotScan {
  uint8_t* dest;                 // the box's top-left destination pixel
  ptrdiff_t destSkip;            // pitch less one row of the box
  int rows, columns;
  uint32_t u, v;                 // source position of the box's top-left pixel
  uint32_t dudx, dvdx;           // per destination pixel
  uint32_t duRowEnd, dvRowEnd;   // added after each row
  uint32_t uLimit, vLimit;       // source width and height in 14.18, at most 2^32 - 1
  uint8_t* const* srcRows;       // one pointer per source row
  uint8_t* const* blendRows;     // one per blend-image row, or null
  const int32_t* mulParam;       // MemImgMulTable row of the blend parameter
  const int32_t* diffParam;      // MemImgDiffMulTable row of the parameter, at its entry for difference 0
  const int32_t* mulBright[3];   // MemImgMulTable rows of the draw-bright blue, green and red factors
  uint32_t param;                // the blend parameter
  uint32_t transColor;           // the source's transparent colour (a palette index for paletted sources)
  const void* palette;           // paletted sources: 256 entries in the images' pixel layout
};

// What the loop choice depends on, decided once per draw.
struct MemImgRotChoice {
  int mode;
  int param;
  bool blend;    // a blend image is given
  bool white;    // draw-bright low 24 bits all ones
  bool alpha;    // source alpha flag (plain sources)
  bool trans;    // effective transparency flag
  bool palette;  // paletted source
};

using MemImgRotLoopFn = void (*)(const MemImgRotScan& scan);

// The loop for the choice, or null when the draw leaves every pixel as it was (a mode without loops, and the
// parameter cases of each rule).
MemImgRotLoopFn SelectMemImgRotLoop32(const MemImgRotChoice& choice);
MemImgRotLoopFn SelectMemImgRotLoop16(const MemImgRotChoice& choice);

// Walks the box: every destination pixel whose source position lies inside the source gets pixel(destination
// pixel, texel address, blend weight); the weight is 0 without a blend image.
template <int TexelBytes, int DestBytes, bool Blend, class Pixel>
inline void RunMemImgRotScan(const MemImgRotScan& s, Pixel pixel) {
  uint8_t* dp = s.dest;
  uint32_t u = s.u, v = s.v;
  for (int y = 0; y < s.rows; ++y) {
    for (int x = 0; x < s.columns; ++x) {
      if (u < s.uLimit && v < s.vLimit) {
        const uint32_t row = v >> 18, column = u >> 18;
        uint32_t weight = 0;
        if constexpr (Blend) weight = MemImgBlendGraphTable[s.blendRows[row][column]];
        pixel(dp, s.srcRows[row] + size_t(column) * TexelBytes, weight);
      }
      u += s.dudx;
      v += s.dvdx;
      dp += DestBytes;
    }
    u += s.duRowEnd;
    v += s.dvRowEnd;
    dp += s.destSkip;
  }
}

// Builds the loop table entry for one mode from the remaining flags, in the order the rules choose them.
template <template <bool, bool, bool, bool> class Loop>
MemImgRotLoopFn PickMemImgRotLoop(const MemImgRotChoice& c) {
  static constexpr MemImgRotLoopFn table[16] = {
      Loop<false, false, false, false>::Run, Loop<false, false, false, true>::Run,
      Loop<false, false, true, false>::Run,  Loop<false, false, true, true>::Run,
      Loop<false, true, false, false>::Run,  Loop<false, true, false, true>::Run,
      Loop<false, true, true, false>::Run,   Loop<false, true, true, true>::Run,
      Loop<true, false, false, false>::Run,  Loop<true, false, false, true>::Run,
      Loop<true, false, true, false>::Run,   Loop<true, false, true, true>::Run,
      Loop<true, true, false, false>::Run,   Loop<true, true, false, true>::Run,
      Loop<true, true, true, false>::Run,    Loop<true, true, true, true>::Run,
  };
  return table[(c.blend ? 8 : 0) | (c.white ? 4 : 0) | (c.alpha ? 2 : 0) | (c.trans ? 1 : 0)];
}
