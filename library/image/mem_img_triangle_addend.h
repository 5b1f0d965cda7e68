// Inside the triangle rasteriser: the scaled source Q that blend mode 2 adds to and blend mode 3 subtracts from
// the destination, packed as a pixel of the destination's format (b, g, r in bytes 0..2; R5G6B5).
#pragma once

#include "library/image/mem_img_triangle_pixel.h"

namespace memimg_triangle {

// Q for a texel that is not skipped (kSkip reports A = 0 with transparency on), or for the flat colour.
template <bool D32, Source S, bool Blend, bool Coloured, bool Trans>
struct ScaledSource {
  static constexpr int kDestBytes = D32 ? 4 : 2;
  static constexpr int kTexelBytes = TexelBytes(D32, S);
  static constexpr bool kBlend = Blend;

  // False when the pixel is skipped: the transparent colour, or alpha 0 with transparency on.
  static bool Compute(const DrawValues& dv, const uint8_t* texel, const uint8_t* blendByte, uint32_t* q) {
    uint32_t a = 255;
    if constexpr (S == Source::DirectAlpha) {
      a = AlphaOf<D32>(texel);
      if constexpr (Trans) {
        if (a == 0) return false;
      }
    } else if constexpr (S != Source::Flat && Trans) {
      if (IsTransparent<D32, S>(dv, texel)) return false;
    }
    const uint32_t stored = StoredColour<D32, S>(dv, texel);
    const bool alpha = S == Source::DirectAlpha && !(Trans && a == 255);
    const uint32_t w = Blend ? dv.weight[*blendByte] : 255;
    const uint32_t p = dv.p;
    Channels x;
    if constexpr (D32) {
      const Channels s = SourceChannels<true, Coloured>(dv, stored);
      for (int i = 0; i < 3; ++i) {
        const uint32_t c = uint32_t(s.c[i]);
        // Four 8-bit factors can exceed the signed 32-bit range; the unsigned product always holds them.
        if (Blend && alpha) x.c[i] = int32_t((c * a * w * p) >> 24);
        else if (Blend) x.c[i] = int32_t((c * w * p) >> 16);
        else if (alpha) x.c[i] = int32_t((c * a * p) >> 16);
        else x.c[i] = dv.mulP[c];
      }
      *q = uint32_t(x.c[0]) | uint32_t(x.c[1]) << 8 | uint32_t(x.c[2]) << 16;
    } else {
      if (alpha && !Blend) {
        // The alpha scales the field as fetched; the draw-bright colour comes after it.
        const Channels t = Split<false>(stored);
        for (int i = 0; i < 3; ++i) x.c[i] = int32_t((uint32_t(t.c[i]) * a) >> 8);
        if constexpr (Coloured) x = Brighten(dv, x);
      } else {
        const Channels s = SourceChannels<false, Coloured>(dv, stored);
        for (int i = 0; i < 3; ++i) {
          const uint32_t f = uint32_t(s.c[i]);
          if (Blend && alpha) x.c[i] = int32_t((f * a * w) >> 16);
          else if (Blend) x.c[i] = int32_t((f * w) >> 8);
          else x.c[i] = int32_t(f);
        }
      }
      *q = uint32_t(dv.mulP[x.c[2]]) << 11 | uint32_t(dv.mulP[x.c[1]]) << 5 | uint32_t(dv.mulP[x.c[0]]);
    }
    return true;
  }
};

}  // namespace memimg_triangle
