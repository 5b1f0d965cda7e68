// Blend mode 3: the scaled source taken from the destination with a clamp at 0, three channels in one word.
#include "library/image/mem_img_triangle_addend.h"

namespace memimg_triangle {
namespace {

template <bool D32, Source S, bool Blend, bool Coloured, bool Trans>
struct SubtractKernel : ScaledSource<D32, S, Blend, Coloured, Trans> {
  static void Pixel(const DrawValues& dv, uint8_t* dst, const uint8_t* texel, const uint8_t* blendByte) {
    uint32_t q;
    if (!SubtractKernel::Compute(dv, texel, blendByte, &q)) return;
    if constexpr (D32) Store32(dst, ClampedSubtract32(Load32(dst), q));
    else Store16(dst, ClampedSubtract16(Load16(dst), q));
  }
};

}  // namespace

void DrawMode3(const TriangleWalk& w, const DrawValues& dv, const KernelChoice& k) {
  Dispatch<SubtractKernel>::Run(w, dv, k);
}

}  // namespace memimg_triangle
