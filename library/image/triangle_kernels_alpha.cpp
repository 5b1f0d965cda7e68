// Blend mode 1: the mix toward the source by the blend parameter P (and the blend-image weight W and the
// source alpha A where they take part). Parameters 0 and 255 never get here: the selection draws nothing for 0
// and hands 255 to the copy kernels.
#include "library/image/mem_img_triangle_pixel.h"

namespace memimg_triangle {
namespace {

template <bool D32, Source S, bool Blend, bool Coloured, bool Trans>
struct AlphaBlendKernel {
  static constexpr int kDestBytes = D32 ? 4 : 2;
  static constexpr int kTexelBytes = TexelBytes(D32, S);
  static constexpr bool kBlend = Blend;

  static void Pixel(const DrawValues& dv, uint8_t* dst, const uint8_t* texel, const uint8_t* blendByte) {
    uint32_t a = 255;
    if constexpr (S == Source::DirectAlpha) {
      a = AlphaOf<D32>(texel);
      if constexpr (Trans) {
        if (a == 0) return;
      }
    } else if constexpr (S != Source::Flat && Trans) {
      if (IsTransparent<D32, S>(dv, texel)) return;
    }
    const Channels s = SourceChannels<D32, Coloured>(dv, StoredColour<D32, S>(dv, texel));
    const uint32_t w = Blend ? dv.weight[*blendByte] : 255;
    WriteDest<D32>(dst, Apply(dv, ReadDest<D32>(dst), s, WeightByP<D32, S, Blend, Trans>(dv, w, a)));
  }
};

}  // namespace

void DrawMode1(const TriangleWalk& w, const DrawValues& dv, const KernelChoice& k) {
  Dispatch<AlphaBlendKernel>::Run(w, dv, k);
}

}  // namespace memimg_triangle
