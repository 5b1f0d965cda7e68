// The SSE2 route of the blit rows: four 32-bit pixels or eight 16-bit ones a vector. SSE2 is in every x86-64
// processor, so this is the route where AVX2 is missing.
#include "library/image/mem_img_route.h"

#include <emmintrin.h>

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace mem_img_rows_sse2 {

struct V {
  using W = __m128i;
  static constexpr int kPixels = 4;
  static W Load(const uint8_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
  static void Store(uint8_t* p, W v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v); }
  static W Zero() { return _mm_setzero_si128(); }
  static W Ones() { return _mm_set1_epi32(-1); }
  static W Set16(int16_t v) { return _mm_set1_epi16(v); }
  static W Set16x4(int16_t a, int16_t b, int16_t c, int16_t d) { return _mm_setr_epi16(a, b, c, d, a, b, c, d); }
  static W Set32(int32_t v) { return _mm_set1_epi32(v); }
  static W And(W a, W b) { return _mm_and_si128(a, b); }
  static W AndNot(W a, W b) { return _mm_andnot_si128(a, b); }
  static W Or(W a, W b) { return _mm_or_si128(a, b); }
  static W Xor(W a, W b) { return _mm_xor_si128(a, b); }
  static W Select(W mask, W a, W b) { return _mm_or_si128(_mm_and_si128(mask, a), _mm_andnot_si128(mask, b)); }
  static W Add16(W a, W b) { return _mm_add_epi16(a, b); }
  static W Sub16(W a, W b) { return _mm_sub_epi16(a, b); }
  static W Subs16u(W a, W b) { return _mm_subs_epu16(a, b); }
  static W Adds8u(W a, W b) { return _mm_adds_epu8(a, b); }
  static W Mullo16(W a, W b) { return _mm_mullo_epi16(a, b); }
  static W Mulhi16u(W a, W b) { return _mm_mulhi_epu16(a, b); }
  static W Srli16(W a, int n) { return _mm_srli_epi16(a, n); }
  static W CmpEq16(W a, W b) { return _mm_cmpeq_epi16(a, b); }
  static W CmpGt16(W a, W b) { return _mm_cmpgt_epi16(a, b); }
  static W Max16(W a, W b) { return _mm_max_epi16(a, b); }
  static W Min16(W a, W b) { return _mm_min_epi16(a, b); }
  static W Slli16(W a, int n) { return _mm_slli_epi16(a, n); }
  static W Add32(W a, W b) { return _mm_add_epi32(a, b); }
  static W Sub32(W a, W b) { return _mm_sub_epi32(a, b); }
  static W Srli32(W a, int n) { return _mm_srli_epi32(a, n); }
  static W CmpEq32(W a, W b) { return _mm_cmpeq_epi32(a, b); }
  static W UnpackLo8(W a, W b) { return _mm_unpacklo_epi8(a, b); }
  static W UnpackHi8(W a, W b) { return _mm_unpackhi_epi8(a, b); }
  static W PackUs16(W a, W b) { return _mm_packus_epi16(a, b); }
  // The table's entries for the blend bytes b of a vector's pixels: each in all four bytes of its pixel's word
  // (Weights32), or in a 16-bit lane (Weights16). Set lane by lane rather than stored and loaded again, which would
  // stall the load on the narrower stores.
  static W Weights32(const uint8_t* t, const uint8_t* b) {
    constexpr uint32_t all = 0x01010101u;
    return _mm_setr_epi32(int32_t(t[b[0]] * all), int32_t(t[b[1]] * all), int32_t(t[b[2]] * all),
                          int32_t(t[b[3]] * all));
  }
  static W Weights16(const uint8_t* t, const uint8_t* b) {
    return _mm_setr_epi16(t[b[0]], t[b[1]], t[b[2]], t[b[3]], t[b[4]], t[b[5]], t[b[6]], t[b[7]]);
  }
  // The low 16 bits of each 32-bit lane of a, then of b, in order.
  static W Narrow32(W a, W b) {
    return _mm_packs_epi32(_mm_srai_epi32(_mm_slli_epi32(a, 16), 16), _mm_srai_epi32(_mm_slli_epi32(b, 16), 16));
  }
  static W BroadcastLane3(W a) {
    return _mm_shufflehi_epi16(_mm_shufflelo_epi16(a, _MM_SHUFFLE(3, 3, 3, 3)), _MM_SHUFFLE(3, 3, 3, 3));
  }
};

#include "library/image/mem_img_rows_body.h"

}  // namespace mem_img_rows_sse2

MemImgSimdRow MemImgSimdRow32Sse2(int mode, bool bright, bool blend, int kind) {
  return mem_img_rows_sse2::Table(mode, bright, blend, kind);
}

MemImgSimdRow MemImgSimdRow16Sse2(int mode, bool bright, bool blend, bool wide, int kind) {
  return mem_img_rows_sse2::Table16(mode, bright, blend, wide, kind);
}
