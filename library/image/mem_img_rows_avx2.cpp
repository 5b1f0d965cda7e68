// The AVX2 route of the blit rows: eight 32-bit pixels or sixteen 16-bit ones a vector, taken where the processor
// has AVX2. Only the functions between the target switches use AVX2, each in this file's own namespace, so no
// inline function of a shared header is ever compiled for it.
#include "library/image/mem_img_route.h"

#include <immintrin.h>

#include <cstddef>
#include <cstdint>
#include <cstring>

#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("avx2"))), apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target("avx2")
#endif

namespace mem_img_rows_avx2 {

struct V {
  using W = __m256i;
  static constexpr int kPixels = 8;
  static W Load(const uint8_t* p) { return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)); }
  static void Store(uint8_t* p, W v) { _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), v); }
  static W Zero() { return _mm256_setzero_si256(); }
  static W Ones() { return _mm256_set1_epi32(-1); }
  static W Set16(int16_t v) { return _mm256_set1_epi16(v); }
  static W Set16x4(int16_t a, int16_t b, int16_t c, int16_t d) {
    return _mm256_setr_epi16(a, b, c, d, a, b, c, d, a, b, c, d, a, b, c, d);
  }
  static W Set32(int32_t v) { return _mm256_set1_epi32(v); }
  static W And(W a, W b) { return _mm256_and_si256(a, b); }
  static W AndNot(W a, W b) { return _mm256_andnot_si256(a, b); }
  static W Or(W a, W b) { return _mm256_or_si256(a, b); }
  static W Xor(W a, W b) { return _mm256_xor_si256(a, b); }
  static W Select(W mask, W a, W b) { return _mm256_blendv_epi8(b, a, mask); }
  static W Add16(W a, W b) { return _mm256_add_epi16(a, b); }
  static W Sub16(W a, W b) { return _mm256_sub_epi16(a, b); }
  static W Subs16u(W a, W b) { return _mm256_subs_epu16(a, b); }
  static W Adds8u(W a, W b) { return _mm256_adds_epu8(a, b); }
  static W Mullo16(W a, W b) { return _mm256_mullo_epi16(a, b); }
  static W Mulhi16u(W a, W b) { return _mm256_mulhi_epu16(a, b); }
  static W Srli16(W a, int n) { return _mm256_srli_epi16(a, n); }
  static W CmpEq16(W a, W b) { return _mm256_cmpeq_epi16(a, b); }
  static W CmpGt16(W a, W b) { return _mm256_cmpgt_epi16(a, b); }
  static W Max16(W a, W b) { return _mm256_max_epi16(a, b); }
  static W Min16(W a, W b) { return _mm256_min_epi16(a, b); }
  static W Slli16(W a, int n) { return _mm256_slli_epi16(a, n); }
  static W Add32(W a, W b) { return _mm256_add_epi32(a, b); }
  static W Sub32(W a, W b) { return _mm256_sub_epi32(a, b); }
  static W Srli32(W a, int n) { return _mm256_srli_epi32(a, n); }
  static W CmpEq32(W a, W b) { return _mm256_cmpeq_epi32(a, b); }
  // Within each 128-bit half, as the pack below is: unpacking and packing again keeps the pixel order.
  static W UnpackLo8(W a, W b) { return _mm256_unpacklo_epi8(a, b); }
  static W UnpackHi8(W a, W b) { return _mm256_unpackhi_epi8(a, b); }
  static W PackUs16(W a, W b) { return _mm256_packus_epi16(a, b); }
  // The table's entries for the blend bytes b of a vector's pixels, as the SSE2 route's.
  static W Weights32(const uint8_t* t, const uint8_t* b) {
    constexpr uint32_t all = 0x01010101u;
    return _mm256_setr_epi32(int32_t(t[b[0]] * all), int32_t(t[b[1]] * all), int32_t(t[b[2]] * all),
                             int32_t(t[b[3]] * all), int32_t(t[b[4]] * all), int32_t(t[b[5]] * all),
                             int32_t(t[b[6]] * all), int32_t(t[b[7]] * all));
  }
  static W Weights16(const uint8_t* t, const uint8_t* b) {
    return _mm256_setr_epi16(t[b[0]], t[b[1]], t[b[2]], t[b[3]], t[b[4]], t[b[5]], t[b[6]], t[b[7]], t[b[8]],
                             t[b[9]], t[b[10]], t[b[11]], t[b[12]], t[b[13]], t[b[14]], t[b[15]]);
  }
  // The low 16 bits of each 32-bit lane of a, then of b, in order: the pack works within 128-bit halves, so its
  // quarters are put back in order.
  static W Narrow32(W a, W b) {
    const W packed = _mm256_packs_epi32(_mm256_srai_epi32(_mm256_slli_epi32(a, 16), 16),
                                        _mm256_srai_epi32(_mm256_slli_epi32(b, 16), 16));
    return _mm256_permute4x64_epi64(packed, _MM_SHUFFLE(3, 1, 2, 0));
  }
  static W BroadcastLane3(W a) {
    return _mm256_shufflehi_epi16(_mm256_shufflelo_epi16(a, _MM_SHUFFLE(3, 3, 3, 3)), _MM_SHUFFLE(3, 3, 3, 3));
  }
};

#include "library/image/mem_img_rows_body.h"

bool Gather(const uint8_t* pixels, int32_t pitch, uint32_t u, uint32_t v, uint32_t du, uint32_t dv, uint32_t uLimit,
            uint32_t vLimit, uint8_t* out) {
  const __m256i steps = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
  const __m256i us =
      _mm256_add_epi32(_mm256_set1_epi32(int32_t(u)), _mm256_mullo_epi32(steps, _mm256_set1_epi32(int32_t(du))));
  const __m256i vs =
      _mm256_add_epi32(_mm256_set1_epi32(int32_t(v)), _mm256_mullo_epi32(steps, _mm256_set1_epi32(int32_t(dv))));
  // Unsigned u < limit as u == min(u, limit - 1).
  const __m256i uIn = _mm256_cmpeq_epi32(_mm256_min_epu32(us, _mm256_set1_epi32(int32_t(uLimit - 1))), us);
  const __m256i vIn = _mm256_cmpeq_epi32(_mm256_min_epu32(vs, _mm256_set1_epi32(int32_t(vLimit - 1))), vs);
  if (_mm256_movemask_epi8(_mm256_and_si256(uIn, vIn)) != -1) return false;
  const __m256i offsets = _mm256_add_epi32(_mm256_slli_epi32(_mm256_srli_epi32(us, 18), 2),
                                           _mm256_mullo_epi32(_mm256_srli_epi32(vs, 18), _mm256_set1_epi32(pitch)));
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(out),
                      _mm256_i32gather_epi32(reinterpret_cast<const int*>(pixels), offsets, 1));
  return true;
}

}  // namespace mem_img_rows_avx2

#if defined(__clang__)
#pragma clang attribute pop
#else
#pragma GCC pop_options
#endif

MemImgSimdRow MemImgSimdRow32Avx2(int mode, bool bright, bool blend, int kind) {
  return mem_img_rows_avx2::Table(mode, bright, blend, kind);
}

bool MemImgGather32Avx2(const uint8_t* pixels, int32_t pitch, uint32_t u, uint32_t v, uint32_t du, uint32_t dv,
                        uint32_t uLimit, uint32_t vLimit, uint8_t* out) {
  return mem_img_rows_avx2::Gather(pixels, pitch, u, v, du, dv, uLimit, vLimit, out);
}

MemImgSimdRow MemImgSimdRow16Avx2(int mode, bool bright, bool blend, bool wide, int kind) {
  return mem_img_rows_avx2::Table16(mode, bright, blend, wide, kind);
}
