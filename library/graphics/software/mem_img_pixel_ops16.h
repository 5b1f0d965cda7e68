// One source pixel onto one R5G6B5 destination pixel, for every blend mode of the software renderer. The odd
// results (the packed add's guard bits, the rewrite of the packed subtract, multiply by white darkening one step,
// division by 255 through the signed table) are the renderer's defined output and are kept bit for bit.
#pragma once

#include "library/graphics/software/mem_img_pixel_ops.h"

#include <cstdint>

inline uint32_t MemImgPack16(uint32_t r, uint32_t g, uint32_t b) { return r << 11 | g << 5 | b; }

// Three channels at once: bits 5 and 11, the lowest bits of green and red, carry the overflows and are ORed.
inline uint32_t MemImgPackedAdd16(uint32_t t, uint32_t d) {
  const uint32_t x = (t & 0xF7DEF7DFu) + (d & 0xF7DEF7DFu);
  const uint32_t c = x & 0x08210820u;
  return ((c - (c >> 5)) | x | ((d | t) & 0x08210820u)) & 0xFFFFu;
}

// A channel that borrows becomes 0; the borrow guards leave bit 5 clear and bit 11 set when neither green nor
// red borrowed.
inline uint32_t MemImgPackedSub16(uint32_t t, uint32_t d) {
  const uint32_t x = (d | 0x08210820u) - (t & 0xF7DEF7DFu);
  const uint32_t c = x & 0x08210820u;
  return ((c - (c >> 5)) & x) & 0xFFFFu;
}

// S is the colour word (the palette entry for a paletted source), a the source alpha, W the blend table's weight
// of the blend byte, D the destination word. UseAlpha and Blend name the weights in effect; Bright a draw-bright
// colour other than white. Returns the new destination word.
template <int Mode, bool Bright, bool Blend, bool UseAlpha>
inline uint32_t MemImgPixelOp16(const MEMIMG_PIXEL_CONTEXT& c, uint32_t s, uint32_t a, uint32_t weight, uint32_t d) {
  constexpr int n = int(Blend) + int(UseAlpha);
  uint32_t w = 1;
  if constexpr (Blend) w = weight;
  if constexpr (UseAlpha) w *= a;
  if constexpr (Mode == 10) s = ~s & 0xFFFFu;
  uint32_t sr = s >> 11 & 31, sg = s >> 5 & 63, sb = s & 31;
  const uint32_t dr = d >> 11 & 31, dg = d >> 5 & 63, db = d & 31;
  // Add and subtract scale by the alpha before the bright when alpha is the only weight.
  constexpr bool alphaFirst = (Mode == 2 || Mode == 3) && UseAlpha && !Blend && Bright;
  if constexpr (Bright && !alphaFirst) {
    sr = uint32_t(c.brightRed[sr]);
    sg = uint32_t(c.brightGreen[sg]);
    sb = uint32_t(c.brightBlue[sb]);
  }
  if constexpr (Mode == 0) {
    if constexpr (n == 0) {
      if constexpr (!Bright) return s;
      return MemImgPack16(sr, sg, sb);
    } else {
      return MemImgPack16(MemImgMix<n>(sr, dr, w), MemImgMix<n>(sg, dg, w), MemImgMix<n>(sb, db, w));
    }
  } else if constexpr (Mode == 1 || Mode == 10) {
    if constexpr (n == 0) {
      const int32_t* diff = c.paramDiffRow;
      return MemImgPack16(dr + uint32_t(diff[int(sr) - int(dr)]), dg + uint32_t(diff[int(sg) - int(dg)]),
                          db + uint32_t(diff[int(sb) - int(db)]));
    } else {
      return MemImgPack16(MemImgMixParam<n>(sr, dr, w, c.param), MemImgMixParam<n>(sg, dg, w, c.param),
                          MemImgMixParam<n>(sb, db, w, c.param));
    }
  } else if constexpr (Mode == 2 || Mode == 3) {
    const int32_t* p = c.paramRow;
    uint32_t tr, tg, tb;
    if constexpr (alphaFirst) {
      tr = uint32_t(p[c.brightRed[(sr * a) >> 8]]);
      tg = uint32_t(p[c.brightGreen[(sg * a) >> 8]]);
      tb = uint32_t(p[c.brightBlue[(sb * a) >> 8]]);
    } else {
      tr = uint32_t(p[(sr * w) >> (8 * n)]);
      tg = uint32_t(p[(sg * w) >> (8 * n)]);
      tb = uint32_t(p[(sb * w) >> (8 * n)]);
    }
    const uint32_t t = tr << 11 | tg << 5 | tb;
    if constexpr (Mode == 2) return MemImgPackedAdd16(t, d);
    return MemImgPackedSub16(t, d);
  } else if constexpr (Mode == 4) {
    return MemImgPack16((sr * dr * w) >> (5 + 8 * n), (sg * dg * w) >> (6 + 8 * n), (sb * db * w) >> (5 + 8 * n));
  } else {
    static_assert(Mode == 11);
    const uint32_t mr = (sr * dr) >> 5, mg = (sg * dg) >> 6, mb = (sb * db) >> 5;
    if constexpr (n == 0) {
      const int32_t* diff = c.paramDiffRow;
      return MemImgPack16(dr + uint32_t(diff[int(mr) - int(dr)]), dg + uint32_t(diff[int(mg) - int(dg)]),
                          db + uint32_t(diff[int(mb) - int(db)]));
    } else if constexpr (UseAlpha && !Blend && !Bright) {
      // Green keeps five more fraction bits of its product in this one combination.
      const uint32_t gf = (sg * dg) >> 1;
      const uint32_t g = ((dg << 21) + (gf - 32 * dg) * a * c.param) >> 21;
      return MemImgPack16(MemImgMixParam<1>(mr, dr, w, c.param), g, MemImgMixParam<1>(mb, db, w, c.param));
    } else {
      return MemImgPack16(MemImgMixParam<n>(mr, dr, w, c.param), MemImgMixParam<n>(mg, dg, w, c.param),
                          MemImgMixParam<n>(mb, db, w, c.param));
    }
  }
}
