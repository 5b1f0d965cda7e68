// The choice of the pixel rows' vector route, made once from the processor as the text conversions make theirs.
#include "library/image/mem_img_route.h"

#include <algorithm>
#include <atomic>
#include <climits>

namespace {

int ProcessorRoute() {
  static const int route = [] {
    __builtin_cpu_init();
    if (__builtin_cpu_supports("avx2")) return int(MEMIMG_ROUTE_AVX2);
    return __builtin_cpu_supports("sse2") ? int(MEMIMG_ROUTE_SSE2) : int(MEMIMG_ROUTE_SCALAR);
  }();
  return route;
}

std::atomic<int> g_routeCap{INT_MAX};

}  // namespace

int MemImgBltRoute() { return std::min(ProcessorRoute(), g_routeCap.load(std::memory_order_relaxed)); }

int SetMemImgBltRouteCapForTest(int route) { return g_routeCap.exchange(route); }

MemImgGather32 MemImgPickGather32() { return MemImgBltRoute() == MEMIMG_ROUTE_AVX2 ? MemImgGather32Avx2 : nullptr; }

MemImgSimdRow MemImgPickSimdRow(int destBytes, int mode, bool bright, int kind) {
  switch (MemImgBltRoute()) {
    case MEMIMG_ROUTE_AVX2:
      return destBytes == 2 ? MemImgSimdRow16Avx2(mode, bright, kind) : MemImgSimdRow32Avx2(mode, bright, kind);
    case MEMIMG_ROUTE_SSE2:
      return destBytes == 2 ? MemImgSimdRow16Sse2(mode, bright, kind) : MemImgSimdRow32Sse2(mode, bright, kind);
    default:
      return nullptr;
  }
}

bool MemImgPickSimdRows(int destBytes, int mode, bool bright, const MEMIMG_SIMD_ARGS& args, MEMIMG_SIMD_ROWS* rows) {
  const int route = MemImgBltRoute();
  if (route == MEMIMG_ROUTE_SCALAR) return false;
  using Table = MemImgSimdRow (*)(int, bool, int);
  const Table table = route == MEMIMG_ROUTE_AVX2 ? (destBytes == 2 ? MemImgSimdRow16Avx2 : MemImgSimdRow32Avx2)
                                                 : (destBytes == 2 ? MemImgSimdRow16Sse2 : MemImgSimdRow32Sse2);
  bool any = false;
  for (int kind = 0; kind < MEMIMG_ROW_KINDS; ++kind) {
    rows->row[kind] = table(mode, bright, kind);
    any = any || rows->row[kind] != nullptr;
  }
  rows->args = args;
  return any;
}
