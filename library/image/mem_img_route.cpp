// The choice of the pixel rows' vector route, made once from the processor as the text conversions make theirs.
#include "library/image/mem_img_route.h"

#include <algorithm>
#include <atomic>
#include <climits>

namespace {

int ProcessorRoute() {
  // The processor is asked once, on first use, and the answer is kept for every later call; AVX2
  // is preferred, then SSE2, else the scalar loops.
  static const int route = [] {
    __builtin_cpu_init();
    if (__builtin_cpu_supports("avx2")) return int(MEMIMG_ROUTE_AVX2);
    return __builtin_cpu_supports("sse2") ? int(MEMIMG_ROUTE_SSE2) : int(MEMIMG_ROUTE_SCALAR);
  }();
  return route;
}

// Starts at INT_MAX so that the minimum below leaves the processor's route unchanged until a test
// lowers the cap.
std::atomic<int> g_routeCap{INT_MAX};

}  // namespace

// The route numbers rise with capability, so the minimum takes the lower one: an AVX2 processor
// capped at 1 draws by SSE2.
int MemImgBltRoute() { return std::min(ProcessorRoute(), g_routeCap.load(std::memory_order_relaxed)); }

int SetMemImgBltRouteCapForTest(int route) { return g_routeCap.exchange(route); }

MemImgGather32 MemImgPickGather32() { return MemImgBltRoute() == MEMIMG_ROUTE_AVX2 ? MemImgGather32Avx2 : nullptr; }

MemImgSimdRow MemImgPickSimdRow(const MEMIMG_SIMD_PICK& pick, int kind) {
  // Any destination size other than 2 is taken as 32-bit, and only the 16-bit tables take the wide
  // flag.
  const bool depth16 = pick.destBytes == 2;
  switch (MemImgBltRoute()) {
    case MEMIMG_ROUTE_AVX2:
      return depth16 ? MemImgSimdRow16Avx2(pick.mode, pick.bright, pick.blend, pick.wide, kind)
                     : MemImgSimdRow32Avx2(pick.mode, pick.bright, pick.blend, kind);
    case MEMIMG_ROUTE_SSE2:
      return depth16 ? MemImgSimdRow16Sse2(pick.mode, pick.bright, pick.blend, pick.wide, kind)
                     : MemImgSimdRow32Sse2(pick.mode, pick.bright, pick.blend, kind);
    default:
      return nullptr;
  }
}

bool MemImgPickSimdRows(const MEMIMG_SIMD_PICK& pick, const MEMIMG_SIMD_ARGS& args, MEMIMG_SIMD_ROWS* rows) {
  // The scalar route leaves rows untouched.
  if (MemImgBltRoute() == MEMIMG_ROUTE_SCALAR) return false;
  bool any = false;
  // Every kind's slot is written, null ones included, and the result is true when at least one
  // kind has a row function.
  for (int kind = 0; kind < MEMIMG_ROW_KINDS; ++kind) {
    rows->row[kind] = MemImgPickSimdRow(pick, kind);
    any = any || rows->row[kind] != nullptr;
  }
  rows->args = args;
  return any;
}
