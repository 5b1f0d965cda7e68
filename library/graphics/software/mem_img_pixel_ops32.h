// One source pixel onto one 32-bit destination pixel (blue in byte 0, green 1, red 2), for every blend mode of
// the software renderer. Byte 3 is no colour: whole-word copies carry the source's, the packed add and subtract
// rewrite it (red's carry, or 0), every other result keeps the destination's.
#pragma once

#include "library/graphics/software/mem_img_pixel_ops.h"

#include <cstdint>

inline uint32_t MemImgPack32(uint32_t r, uint32_t g, uint32_t b) { return r << 16 | g << 8 | b; }

// Bits 8 and 16, the lowest bits of green and red, carry the overflows and are ORed; red's carry lands in byte 3.
inline uint32_t MemImgPackedAdd32(uint32_t t, uint32_t d) {
  const uint32_t x = (t & 0x00FEFEFFu) + (d & 0x00FEFEFFu);
  const uint32_t c = x & 0x01010100u;
  return (c - (c >> 8)) | x | ((t | d) & 0x00010100u);
}

inline uint32_t MemImgPackedSub32(uint32_t t, uint32_t d) {
  const uint32_t x = (d | 0x01010100u) - (t & 0xFEFEFEFFu);
  const uint32_t c = x & 0x01010100u;
  return (c - (c >> 8)) & x;
}

// As MemImgPixelOp16, on 8-bit channels; s is the whole source word (alpha in byte 3 for an alpha source).
template <int Mode, bool Bright, bool Blend, bool UseAlpha>
inline uint32_t MemImgPixelOp32(const MEMIMG_PIXEL_CONTEXT& c, uint32_t s, uint32_t a, uint32_t weight, uint32_t d) {
  constexpr int n = int(Blend) + int(UseAlpha);
  uint32_t w = 1;
  if constexpr (Blend) w = weight;
  if constexpr (UseAlpha) w *= a;
  uint32_t sr = s >> 16 & 255, sg = s >> 8 & 255, sb = s & 255;
  const uint32_t dr = d >> 16 & 255, dg = d >> 8 & 255, db = d & 255;
  const uint32_t keep = d & 0xFF000000u;
  if constexpr (Mode == 10) {
    sr = 255 - sr;
    sg = 255 - sg;
    sb = 255 - sb;
  }
  if constexpr (Bright) {
    sr = uint32_t(c.brightRed[sr]);
    sg = uint32_t(c.brightGreen[sg]);
    sb = uint32_t(c.brightBlue[sb]);
  }
  if constexpr (Mode == 0) {
    if constexpr (n == 0) {
      if constexpr (!Bright) return s;
      return keep | MemImgPack32(sr, sg, sb);
    } else {
      return keep | MemImgPack32(MemImgMix<n>(sr, dr, w), MemImgMix<n>(sg, dg, w), MemImgMix<n>(sb, db, w));
    }
  } else if constexpr ((Mode == 1 || Mode == 10) && n == 0) {
    // Without weights the parameter divides by 256 here, where the 16-bit mix divides by 255. Per channel
    // d * 256 + (s - d) * P = d * (256 - P) + s * P stays below 2^16, so red and blue share one multiply.
    const uint32_t q = 256 - c.param, sw = MemImgPack32(sr, sg, sb);
    const uint32_t rb = (((d & 0x00FF00FFu) * q + (sw & 0x00FF00FFu) * c.param) >> 8) & 0x00FF00FFu;
    const uint32_t g = (((d & 0x0000FF00u) * q + (sw & 0x0000FF00u) * c.param) >> 8) & 0x0000FF00u;
    return keep | rb | g;
  } else if constexpr (Mode == 1 || Mode == 10) {
    return keep | MemImgPack32(MemImgMixParam<n>(sr, dr, w, c.param), MemImgMixParam<n>(sg, dg, w, c.param),
                               MemImgMixParam<n>(sb, db, w, c.param));
  } else if constexpr (Mode == 2 || Mode == 3) {
    uint32_t tr, tg, tb;
    if constexpr (n == 0) {
      tr = uint32_t(c.paramRow[sr]);
      tg = uint32_t(c.paramRow[sg]);
      tb = uint32_t(c.paramRow[sb]);
    } else {
      tr = (sr * w * c.param) >> (8 * n + 8);
      tg = (sg * w * c.param) >> (8 * n + 8);
      tb = (sb * w * c.param) >> (8 * n + 8);
    }
    const uint32_t t = MemImgPack32(tr, tg, tb);
    if constexpr (Mode == 2) return MemImgPackedAdd32(t, d);
    return MemImgPackedSub32(t, d);
  } else if constexpr (Mode == 4) {
    return keep | MemImgPack32((sr * dr * w) >> (8 + 8 * n), (sg * dg * w) >> (8 + 8 * n),
                               (sb * db * w) >> (8 + 8 * n));
  } else {
    static_assert(Mode == 11);
    const uint32_t mr = (sr * dr) >> 8, mg = (sg * dg) >> 8, mb = (sb * db) >> 8;
    return keep | MemImgPack32(MemImgMixParam<n>(mr, dr, w, c.param), MemImgMixParam<n>(mg, dg, w, c.param),
                               MemImgMixParam<n>(mb, db, w, c.param));
  }
}
