// Blend mode 0: the copy. A texel is written as stored (white bright) or modulated; the blend-image weight W
// and the source alpha A turn it into a mix toward the source by W/256, A/256 or W*A/65536. The blend
// parameter plays no part.
#include "library/image/mem_img_triangle_pixel.h"

namespace memimg_triangle {
namespace {

template <bool D32, Source S, bool Blend, bool Coloured, bool Trans>
struct CopyKernel {
  static constexpr int kDestBytes = D32 ? 4 : 2;
  static constexpr int kTexelBytes = TexelBytes(D32, S);
  static constexpr bool kBlend = Blend;

  static void Pixel(const DrawValues& dv, uint8_t* dst, const uint8_t* texel, const uint8_t* blendByte) {
    if constexpr (S == Source::Flat) {
      WriteWhole<D32>(dst, dv.flat);
      return;
    } else {
      uint32_t a = 255;
      if constexpr (S == Source::DirectAlpha) {
        a = AlphaOf<D32>(texel);
        if constexpr (Trans) {
          if (a == 0) return;
        }
      } else if constexpr (Trans) {
        if (IsTransparent<D32, S>(dv, texel)) return;
      }
      const uint32_t stored = StoredColour<D32, S>(dv, texel);
      // Sources without alpha, and an opaque texel with transparency on, copy (or mix by W alone).
      const bool alphaMix = S == Source::DirectAlpha && !(Trans && a == 255);
      if constexpr (!Blend) {
        if (!alphaMix) {
          if constexpr (Coloured) WriteDest<D32>(dst, SourceChannels<D32, true>(dv, stored));
          else WriteWhole<D32>(dst, stored);
          return;
        }
      }
      const Channels s = SourceChannels<D32, Coloured>(dv, stored);
      const uint32_t w = Blend ? dv.weight[*blendByte] : 255;
      Weight k;
      if (Blend && alphaMix) k = {false, w * a, 16};
      else if (Blend) k = {false, w, 8};
      else k = {false, a, 8};
      WriteDest<D32>(dst, Apply(dv, ReadDest<D32>(dst), s, k));
    }
  }
};

}  // namespace

void DrawMode0(const TriangleWalk& w, const DrawValues& dv, const KernelChoice& k) {
  Dispatch<CopyKernel>::Run(w, dv, k);
}

}  // namespace memimg_triangle
