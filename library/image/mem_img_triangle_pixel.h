// Inside the triangle rasteriser: what every kernel reads of its source (texel, palette entry or flat colour,
// alpha, transparent test), the colour channels of both pixel formats and the draw-bright modulation, and the
// mixing rules that several blend modes share. Channels are c[0] = blue, c[1] = green, c[2] = red: bytes of a
// 32-bit pixel, or the 5-, 6- and 5-bit field values of an R5G6B5 pixel.
#pragma once

#include "library/image/mem_img_triangle_walk.h"

#include <cstdint>

namespace memimg_triangle {

struct Channels {
  int32_t c[3];
};

// ---- Source reads ---------------------------------------------------------------------------------------------

// The source colour as stored: the palette entry, the texel, the low 16 bits of a 4-byte 16-bit texel with
// alpha, or the flat colour F (16-bit: its low 16 bits).
template <bool D32, Source S>
inline uint32_t StoredColour(const DrawValues& dv, const uint8_t* texel) {
  if constexpr (S == Source::Flat) {
    return D32 ? dv.flat : (dv.flat & 0xFFFF);
  } else if constexpr (S == Source::Paletted) {
    if constexpr (D32) return static_cast<const uint32_t*>(dv.palette)[texel[0]];
    else return static_cast<const uint16_t*>(dv.palette)[texel[0]];
  } else if constexpr (D32) {
    return Load32(texel);
  } else {
    return Load16(texel);
  }
}

// The alpha byte of a texel with an alpha channel: byte 3 of a 32-bit texel, byte 2 of a 16-bit one.
template <bool D32>
inline uint32_t AlphaOf(const uint8_t* texel) {
  return D32 ? texel[3] : texel[2];
}

// The transparent-colour test of sources without alpha: the index byte, the 16-bit value or all 32 bits.
template <bool D32, Source S>
inline bool IsTransparent(const DrawValues& dv, const uint8_t* texel) {
  if constexpr (S == Source::Paletted) return uint32_t(texel[0]) == dv.key;
  else if constexpr (D32) return Load32(texel) == dv.key;
  else return uint32_t(Load16(texel)) == dv.key;
}

// ---- Channels -------------------------------------------------------------------------------------------------

template <bool D32>
inline Channels Split(uint32_t pixel) {
  if constexpr (D32) {
    return {{int32_t(pixel & 0xFF), int32_t((pixel >> 8) & 0xFF), int32_t((pixel >> 16) & 0xFF)}};
  } else {
    return {{int32_t(pixel & 0x1F), int32_t((pixel >> 5) & 0x3F), int32_t((pixel >> 11) & 0x1F)}};
  }
}

template <bool D32>
inline Channels ReadDest(const uint8_t* dst) {
  if constexpr (D32) return {{dst[0], dst[1], dst[2]}};
  else return Split<false>(Load16(dst));
}

// 32-bit: the three colour bytes one at a time, the fourth kept; 16-bit: the whole word.
template <bool D32>
inline void WriteDest(uint8_t* dst, const Channels& o) {
  if constexpr (D32) {
    dst[0] = uint8_t(o.c[0]);
    dst[1] = uint8_t(o.c[1]);
    dst[2] = uint8_t(o.c[2]);
  } else {
    Store16(dst, uint32_t(o.c[2]) << 11 | uint32_t(o.c[1]) << 5 | uint32_t(o.c[0]));
  }
}

template <bool D32>
inline void WriteWhole(uint8_t* dst, uint32_t value) {
  if constexpr (D32) Store32(dst, value);
  else Store16(dst, value);
}

// The draw-bright modulation: each channel (a byte or a field value) through the row of its bright byte.
inline Channels Brighten(const DrawValues& dv, const Channels& s) {
  return {{dv.brightB[s.c[0]], dv.brightG[s.c[1]], dv.brightR[s.c[2]]}};
}

// S as a kernel uses it: modulated by the draw-bright colour in the coloured kernels.
template <bool D32, bool Coloured>
inline Channels SourceChannels(const DrawValues& dv, uint32_t stored) {
  const Channels s = Split<D32>(stored);
  if constexpr (Coloured) return Brighten(dv, s);
  else return s;
}

// ---- Mixing rules ---------------------------------------------------------------------------------------------

// A weight: the mixing rule with factor k and shift n, or the difference-table rule (16-bit, 1/255 of P).
struct Weight {
  bool table;
  uint32_t k;
  int n;
};

// d + floor((x - d) * k / 2^n) for k < 2^n: the numerator x*k + d*(2^n - k) is never negative; 64-bit because
// four 8-bit factors exceed the signed 32-bit range.
inline int32_t Toward(int32_t d, int32_t x, uint32_t k, int n) {
  return int32_t(((int64_t(x) - d) * int64_t(k) + (int64_t(d) << n)) >> n);
}

// d + trunc((x - d) * P / 255), read from the row of P.
inline int32_t TowardByTable(const DrawValues& dv, int32_t d, int32_t x) { return d + dv.diffP[x - d]; }

inline Channels Apply(const DrawValues& dv, const Channels& d, const Channels& x, const Weight& w) {
  // Written out per channel so that the three stay in registers.
  if (w.table) {
    return {{TowardByTable(dv, d.c[0], x.c[0]), TowardByTable(dv, d.c[1], x.c[1]),
             TowardByTable(dv, d.c[2], x.c[2])}};
  }
  return {{Toward(d.c[0], x.c[0], w.k, w.n), Toward(d.c[1], x.c[1], w.k, w.n), Toward(d.c[2], x.c[2], w.k, w.n)}};
}

// The weight of the modes that move D toward a target by P (1, 10, 11): P/256 (16-bit: P/255 by the table), by
// W/256 of the blend image and by A/256 of the alpha; with transparency on an opaque texel drops the alpha.
template <bool D32, Source S, bool Blend, bool Trans>
inline Weight WeightByP(const DrawValues& dv, uint32_t w, uint32_t a) {
  const uint32_t p = dv.p;
  const bool alpha = S == Source::DirectAlpha && !(Trans && a == 255);
  if constexpr (Blend) {
    if (alpha) return {false, p * w * a, 24};
    return {false, p * w, 16};
  } else {
    if (alpha) return {false, p * a, 16};
    return {!D32, p, 8};
  }
}

// ---- Word-wide saturating add and clamped subtract ------------------------------------------------------------

// Q (b, g, r in bytes 0..2) added to the whole pixel D: the carries of b, g and r land in bits 8, 16 and 24 and
// become 0xFF masks; the lowest bits of g and r are ORed, not added; the fourth byte receives red's carry.
inline uint32_t SaturatingAdd32(uint32_t d, uint32_t q) {
  const uint32_t m = (q & 0x00FEFEFFu) + (d & 0x00FEFEFFu);
  const uint32_t c = m & 0x01010100u;
  return (c - (c >> 8)) | m | ((q | d) & 0x00010100u);
}

inline uint32_t SaturatingAdd16(uint32_t d, uint32_t q) {
  const uint32_t m = (q & 0xF7DEF7DFu) + (d & 0xF7DEF7DFu);
  const uint32_t c = m & 0x08210820u;
  return ((c - (c >> 5)) | m | ((d | q) & 0x08210820u)) & 0xFFFF;
}

// Q taken from D with a clamp at 0: bits 8, 16 and 24 become the no-borrow flags of the channel below and then
// masks; the fourth byte comes out 0.
inline uint32_t ClampedSubtract32(uint32_t d, uint32_t q) {
  const uint32_t t = (d | 0x01010100u) - (q & 0xFEFEFEFFu);
  const uint32_t e = t & 0x01010100u;
  return t & (e - (e >> 8));
}

inline uint32_t ClampedSubtract16(uint32_t d, uint32_t q) {
  const uint32_t t = (d | 0x08210820u) - (q & 0xF7DEF7DFu);
  const uint32_t e = t & 0x08210820u;
  return (t & (e - (e >> 5))) & 0xFFFF;
}

}  // namespace memimg_triangle
