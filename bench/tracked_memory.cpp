// Tracked allocation and free against glibc malloc and free on one mixed workload: a ring of 4,096 live blocks
// where each step frees the oldest block of a slot and allocates a new one. Sizes follow a fixed pseudo-random
// sequence: mostly small records (16 to 256 bytes), some strings and buffers (up to 8 KiB), a few large
// buffers (64 KiB to 1 MiB) that go to the large-block heap.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>

#include "bench/bench_ratio.h"
#include "library/core/tracked_memory.h"

#include <dlfcn.h>

namespace {

constexpr size_t kSlots = 4096;
constexpr size_t kSequence = 1 << 16;

const std::vector<size_t>& Sizes() {
  static const std::vector<size_t> sizes = [] {
    std::mt19937 rng(20261212);
    std::vector<size_t> out(kSequence);
    for (size_t& s : out) {
      uint32_t r = rng() % 1000;
      if (r < 800) s = 16 + rng() % 241;
      else if (r < 990) s = 257 + rng() % 8000;
      else s = 0x10000 + rng() % 0xF0000;
    }
    return out;
  }();
  return sizes;
}

struct AlwaysAvailable {
  static bool Available() { return true; }
};

struct TrackedPeer : AlwaysAvailable {
  static void* Alloc(size_t n) { return TrackedAlloc(n, __FILE__, __LINE__); }
  static void Free(void* p) { TrackedFree(p); }
};

struct MallocPeer : AlwaysAvailable {
  static void* Alloc(size_t n) { return malloc(n); }
  static void Free(void* p) { free(p); }
};

// Reference only: a modern thread-caching allocator, to show how far the tracked path is from the best case.
// Loaded locally at run time (Debian's libmimalloc-dev), so that it cannot take over malloc for the glibc
// column; without it the column reports an error and no ratio.
struct Mimalloc {
  void* (*alloc)(size_t) = nullptr;
  void (*free)(void*) = nullptr;
  Mimalloc() {
    void* lib = dlopen("libmimalloc.so.2", RTLD_NOW | RTLD_LOCAL);
    if (lib == nullptr) return;
    alloc = reinterpret_cast<void* (*)(size_t)>(dlsym(lib, "mi_malloc"));
    free = reinterpret_cast<void (*)(void*)>(dlsym(lib, "mi_free"));
  }
};

const Mimalloc& GetMimalloc() {
  static const Mimalloc m;
  return m;
}

struct MimallocPeer {
  static bool Available() { return GetMimalloc().alloc != nullptr && GetMimalloc().free != nullptr; }
  static void* Alloc(size_t n) { return GetMimalloc().alloc(n); }
  static void Free(void* p) { GetMimalloc().free(p); }
};


template <typename Peer>
void MixedWorkload(benchmark::State& state) {
  if (!Peer::Available()) {
    state.SkipWithError("not available");
    return;
  }
  const std::vector<size_t>& sizes = Sizes();
  std::vector<void*> slots(kSlots, nullptr);
  // Warm the ring outside the timed loop so both peers start from the same live set.
  for (size_t i = 0; i < kSlots; ++i) slots[i] = Peer::Alloc(sizes[i]);
  size_t step = kSlots;
  for (auto _ : state) {
    size_t slot = step % kSlots;
    Peer::Free(slots[slot]);
    void* p = Peer::Alloc(sizes[step % kSequence]);
    // Touch the first bytes, as a caller would, so the allocation cannot be optimised away.
    memset(p, int(step), 16);
    slots[slot] = p;
    benchmark::DoNotOptimize(p);
    ++step;
  }
  for (void* p : slots) Peer::Free(p);
  state.SetItemsProcessed(state.iterations());
}

BENCHMARK_TEMPLATE(MixedWorkload, TrackedPeer)->Name("TrackedAllocFree/mixed");
BENCHMARK_TEMPLATE(MixedWorkload, MallocPeer)->Name("GlibcMallocFree/mixed");
BENCHMARK_TEMPLATE(MixedWorkload, MimallocPeer)->Name("MimallocFree/mixed");

}  // namespace

int main(int argc, char** argv) {
  return bench::RunWithRatios(argc, argv,
                              {{"tracked/glibc malloc", "TrackedAllocFree/mixed", "GlibcMallocFree/mixed", 1.0},
                               {"tracked/mimalloc (reference)", "TrackedAllocFree/mixed", "MimallocFree/mixed", 0}});
}
