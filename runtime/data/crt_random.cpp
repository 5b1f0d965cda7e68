/*
 * CrtSrand sets the per-thread state outright; each CrtRand call steps it once, e.g. from 1 to
 * 2745024, giving 41.
 */
#include "runtime/data/crt_random.h"

namespace {
thread_local uint32_t CrtRandomState = 1;
}

void CrtSrand(uint32_t seed) { CrtRandomState = seed; }

int CrtRand() {
  CrtRandomState = CrtRandomState * 214013u + 2531011u;
  return static_cast<int>((CrtRandomState >> 16) & 0x7FFF);
}
