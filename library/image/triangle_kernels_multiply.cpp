// Blend mode 4: each channel becomes the product of source and destination (times W and A where they take
// part), scaled back by a shift: by 256 per byte factor, by 32 or 64 for the 5- and 6-bit fields.
#include "library/image/mem_img_triangle_pixel.h"

namespace memimg_triangle {
namespace {

template <bool D32, Source S, bool Blend, bool Coloured, bool Trans>
struct MultiplyKernel {
  static constexpr int kDestBytes = D32 ? 4 : 2;
  static constexpr int kTexelBytes = TexelBytes(D32, S);
  static constexpr bool kBlend = Blend;

  static void Pixel(const DrawValues& dv, uint8_t* dst, const uint8_t* texel, const uint8_t* blendByte) {
    uint32_t a = 255;
    // An alpha texel is never skipped: alpha 0 clears the colour channels.
    if constexpr (S == Source::DirectAlpha) a = AlphaOf<D32>(texel);
    else if constexpr (S != Source::Flat && Trans) {
      if (IsTransparent<D32, S>(dv, texel)) return;
    }
    const Channels s = SourceChannels<D32, Coloured>(dv, StoredColour<D32, S>(dv, texel));
    const Channels d = ReadDest<D32>(dst);
    const bool alpha = S == Source::DirectAlpha && !(Trans && a == 255);
    uint32_t factor = 1;
    int extra = 0;
    if constexpr (Blend) {
      factor *= dv.weight[*blendByte];
      extra += 8;
    }
    if (alpha) {
      factor *= a;
      extra += 8;
    }
    constexpr int kWidth[3] = {D32 ? 8 : 5, D32 ? 8 : 6, D32 ? 8 : 5};
    Channels o;
    // Unsigned: four 8-bit factors exceed the signed 32-bit range.
    for (int i = 0; i < 3; ++i) o.c[i] = int32_t((uint32_t(s.c[i]) * factor * uint32_t(d.c[i])) >> (kWidth[i] + extra));
    WriteDest<D32>(dst, o);
  }
};

}  // namespace

void DrawMode4(const TriangleWalk& w, const DrawValues& dv, const KernelChoice& k) {
  Dispatch<MultiplyKernel>::Run(w, dv, k);
}

}  // namespace memimg_triangle
