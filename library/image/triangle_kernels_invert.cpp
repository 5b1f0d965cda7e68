// Blend mode 10: the mix toward the colour negative of the source by P (and W and A where they take part). A
// textured kernel inverts the texel and then applies the draw-bright colour; the flat colour already carries
// it, so a flat triangle is inverted after the bright.
#include "library/image/mem_img_triangle_pixel.h"

namespace memimg_triangle {
namespace {

template <bool D32, Source S, bool Blend, bool Coloured, bool Trans>
struct InvertKernel {
  static constexpr int kDestBytes = D32 ? 4 : 2;
  static constexpr int kTexelBytes = TexelBytes(D32, S);
  static constexpr bool kBlend = Blend;

  static void Pixel(const DrawValues& dv, uint8_t* dst, const uint8_t* texel, const uint8_t* blendByte) {
    uint32_t a = 255;
    if constexpr (S == Source::DirectAlpha) {
      a = AlphaOf<D32>(texel);
      // Only the 16-bit kernels skip a transparent texel; the 32-bit ones rewrite it with K = 0.
      if constexpr (Trans && !D32) {
        if (a == 0) return;
      }
    } else if constexpr (S != Source::Flat && Trans) {
      if (IsTransparent<D32, S>(dv, texel)) return;
    }
    // The complement of a byte is 255 minus it; of a 16-bit word, 31 or 63 minus each field.
    const Channels x = SourceChannels<D32, Coloured>(dv, ~StoredColour<D32, S>(dv, texel));
    const uint32_t w = Blend ? dv.weight[*blendByte] : 255;
    WriteDest<D32>(dst, Apply(dv, ReadDest<D32>(dst), x, WeightByP<D32, S, Blend, Trans>(dv, w, a)));
  }
};

}  // namespace

void DrawMode10(const TriangleWalk& w, const DrawValues& dv, const KernelChoice& k) {
  Dispatch<InvertKernel>::Run(w, dv, k);
}

}  // namespace memimg_triangle
