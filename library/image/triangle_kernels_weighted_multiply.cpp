// Blend mode 11: the mix toward the product of source and destination by P (and W and A where they take
// part). The product is scaled back by a shift, so even a white source darkens by one step.
#include "library/image/mem_img_triangle_pixel.h"

namespace memimg_triangle {
namespace {

template <bool D32, Source S, bool Blend, bool Coloured, bool Trans>
struct WeightedMultiplyKernel {
  static constexpr int kDestBytes = D32 ? 4 : 2;
  static constexpr int kTexelBytes = TexelBytes(D32, S);
  static constexpr bool kBlend = Blend;

  static void Pixel(const DrawValues& dv, uint8_t* dst, const uint8_t* texel, const uint8_t* blendByte) {
    uint32_t a = 255;
    // An alpha texel is never skipped here: alpha 0 gives K = 0 and rewrites the pixel with its own value.
    if constexpr (S == Source::DirectAlpha) a = AlphaOf<D32>(texel);
    else if constexpr (S != Source::Flat && Trans) {
      if (IsTransparent<D32, S>(dv, texel)) return;
    }
    const uint32_t stored = StoredColour<D32, S>(dv, texel);
    const Channels s = SourceChannels<D32, Coloured>(dv, stored);
    const Channels d = ReadDest<D32>(dst);
    Channels m;
    m.c[0] = (s.c[0] * d.c[0]) >> (D32 ? 8 : 5);
    m.c[1] = (s.c[1] * d.c[1]) >> (D32 ? 8 : 6);
    m.c[2] = (s.c[2] * d.c[2]) >> (D32 ? 8 : 5);
    const uint32_t w = Blend ? dv.weight[*blendByte] : 255;
    const Weight k = WeightByP<D32, S, Blend, Trans>(dv, w, a);
    Channels o = Apply(dv, d, m, k);
    if constexpr (!D32 && S == Source::DirectAlpha && !Blend && !Coloured) {
      // The white kernels form G on the masked field in place: the product keeps one more bit below the field
      // than the field value does, and the result differs from the value form by one step now and then.
      if (!k.table) {
        const int32_t sg = int32_t(stored & 0x07E0), dg = int32_t(Load16(dst) & 0x07E0);
        const int32_t g = (sg * dg) >> 11;
        o.c[1] = (Toward(dg, g, k.k, 16) & 0x07E0) >> 5;
      }
    }
    WriteDest<D32>(dst, o);
  }
};

}  // namespace

void DrawMode11(const TriangleWalk& w, const DrawValues& dv, const KernelChoice& k) {
  Dispatch<WeightedMultiplyKernel>::Run(w, dv, k);
}

}  // namespace memimg_triangle
