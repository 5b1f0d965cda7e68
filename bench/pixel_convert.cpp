// The conversion blit on a 640x480 image for the two conversions that loading and drawing use most: 32-bit
// XRGB8 into the 16-bit R5G6B5 screen format, and 8-bit palette images into XRGB8. Each is timed beside a plain
// per-pixel loop written for that one pair (the peer), beside the blit's own pixel-by-pixel form of the same
// fast path, and beside its general rule; the ratios are printed at the end.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "library/image/pixel_convert.h"
#include "library/image/pixel_convert_paths.h"

namespace {

constexpr int kWidth = 640;
constexpr int kHeight = 480;

struct Images {
  PIXELFORMAT xrgb8, r5g6b5, pal8;
  std::vector<uint8_t> source32, source8, dest16, dest32;
  Images() : source32(size_t(kWidth) * kHeight * 4), source8(size_t(kWidth) * kHeight),
             dest16(size_t(kWidth) * kHeight * 2), dest32(size_t(kWidth) * kHeight * 4) {
    SetPixelFormatXRGB8(&xrgb8);
    SetPixelFormatR5G6B5(&r5g6b5);
    SetPixelFormatPAL8(&pal8, 0);
    std::mt19937 rng(640480);
    for (auto& b : source32) b = uint8_t(rng());
    for (auto& b : source8) b = uint8_t(rng());
  }
};

Images& Shared() {
  static Images images;
  return images;
}

const RECT kWhole{0, 0, kWidth, kHeight};

void Blit(ConvertPathMode mode, void* dest, int destPitch, const PIXELFORMAT* destFormat, const void* source,
          int sourcePitch, const PIXELFORMAT* sourceFormat) {
  ConvertPixelFormatBltWithMode(mode, nullptr, dest, destPitch, destFormat, source, sourcePitch, sourceFormat,
                                nullptr, 0, nullptr, 0, 0, &kWhole, 0, 0, 0, 0, 0, 0, 0, 0);
}

template <ConvertPathMode Mode>
void Xrgb8To565(benchmark::State& state) {
  Images& im = Shared();
  for (auto _ : state) {
    Blit(Mode, im.dest16.data(), kWidth * 2, &im.r5g6b5, im.source32.data(), kWidth * 4, &im.xrgb8);
    benchmark::DoNotOptimize(im.dest16.data());
  }
  state.SetItemsProcessed(state.iterations() * kWidth * kHeight);
}

// The peer: what one would write for this pair alone, a pixel at a time.
void Xrgb8To565PlainLoop(benchmark::State& state) {
  Images& im = Shared();
  for (auto _ : state) {
    for (int y = 0; y < kHeight; ++y) {
      const uint8_t* s = im.source32.data() + size_t(y) * kWidth * 4;
      uint8_t* d = im.dest16.data() + size_t(y) * kWidth * 2;
      for (int x = 0; x < kWidth; ++x) {
        const uint32_t v = uint32_t(s[4 * x]) | uint32_t(s[4 * x + 1]) << 8 | uint32_t(s[4 * x + 2]) << 16;
        const uint32_t out = ((v >> 19) & 31) << 11 | ((v >> 10) & 63) << 5 | ((v >> 3) & 31);
        d[2 * x] = uint8_t(out);
        d[2 * x + 1] = uint8_t(out >> 8);
      }
    }
    benchmark::DoNotOptimize(im.dest16.data());
  }
  state.SetItemsProcessed(state.iterations() * kWidth * kHeight);
}

template <ConvertPathMode Mode>
void Pal8ToXrgb8(benchmark::State& state) {
  Images& im = Shared();
  for (auto _ : state) {
    Blit(Mode, im.dest32.data(), kWidth * 4, &im.xrgb8, im.source8.data(), kWidth, &im.pal8);
    benchmark::DoNotOptimize(im.dest32.data());
  }
  state.SetItemsProcessed(state.iterations() * kWidth * kHeight);
}

void Pal8ToXrgb8PlainLoop(benchmark::State& state) {
  Images& im = Shared();
  for (auto _ : state) {
    for (int y = 0; y < kHeight; ++y) {
      const uint8_t* s = im.source8.data() + size_t(y) * kWidth;
      uint8_t* d = im.dest32.data() + size_t(y) * kWidth * 4;
      for (int x = 0; x < kWidth; ++x) {
        const PALETTE_ENTRY& e = im.pal8.palette[s[x]];
        d[4 * x] = e.blue;
        d[4 * x + 1] = e.green;
        d[4 * x + 2] = e.red;
        d[4 * x + 3] = 0xff;
      }
    }
    benchmark::DoNotOptimize(im.dest32.data());
  }
  state.SetItemsProcessed(state.iterations() * kWidth * kHeight);
}

BENCHMARK_TEMPLATE(Xrgb8To565, ConvertPathMode::Fast)->Name("XRGB8toR5G6B5/blit");
BENCHMARK_TEMPLATE(Xrgb8To565, ConvertPathMode::PerPixel)->Name("XRGB8toR5G6B5/blit-per-pixel-form");
BENCHMARK_TEMPLATE(Xrgb8To565, ConvertPathMode::GeneralOnly)->Name("XRGB8toR5G6B5/general-rule");
BENCHMARK(Xrgb8To565PlainLoop)->Name("XRGB8toR5G6B5/plain-loop");
BENCHMARK_TEMPLATE(Pal8ToXrgb8, ConvertPathMode::Fast)->Name("PAL8toXRGB8/blit");
BENCHMARK_TEMPLATE(Pal8ToXrgb8, ConvertPathMode::PerPixel)->Name("PAL8toXRGB8/blit-per-pixel-form");
BENCHMARK_TEMPLATE(Pal8ToXrgb8, ConvertPathMode::GeneralOnly)->Name("PAL8toXRGB8/general-rule");
BENCHMARK(Pal8ToXrgb8PlainLoop)->Name("PAL8toXRGB8/plain-loop");

// Keeps every run's time so that the ratios can be printed after the table.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) times[run.benchmark_name()] = run.GetAdjustedRealTime();
    ConsoleReporter::ReportRuns(runs);
  }
  std::map<std::string, double> times;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  for (const char* pair : {"XRGB8toR5G6B5", "PAL8toXRGB8"}) {
    const std::string p(pair);
    const double blit = reporter.times[p + "/blit"];
    if (blit <= 0) continue;
    std::printf("%s, 640x480: plain loop / blit = %.2f, blit per-pixel form / blit = %.2f, general rule / blit = %.2f\n",
                pair, reporter.times[p + "/plain-loop"] / blit, reporter.times[p + "/blit-per-pixel-form"] / blit,
                reporter.times[p + "/general-rule"] / blit);
  }
  benchmark::Shutdown();
  return 0;
}
