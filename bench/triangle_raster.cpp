// The software triangle rasteriser beside a plain rasteriser (float edges per row, a switch on the blend mode
// and the source kind per pixel) on small (8 pixels a side), medium (64) and screen-sized (640 by 480) right
// triangles: a textured alpha-mode draw from a 32-bit source, and a flat copy. Reports triangles/s and
// Mpixel/s, then the ratios.
#include "bench_ratio.h"

#include "library/image/mem_img.h"
#include "library/image/mem_img_state.h"
#include "library/image/mem_img_triangle.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace {

struct Scene {
  MEMIMG dest{}, src{};
  Scene() {
    InitializeMemImgTables();
    SetupMemImg(&dest, 640, 480, -1, 0, MEMIMG_FORMAT_32BIT, 0, 0, 0, nullptr);
    SetupMemImg(&src, 256, 256, -1, 0, MEMIMG_FORMAT_32BIT, 0, 0, 0, nullptr);
    uint32_t seed = 1;
    for (int y = 0; y < 256; ++y)
      for (int x = 0; x < 256; ++x) {
        seed = seed * 1664525u + 1013904223u;
        std::memcpy(src.pixels + y * src.body->pitch + x * 4, &seed, 4);
      }
    const RECT area{0, 0, 640, 480};
    SetMemImgDrawArea(&area);
    SetMemImgDrawState(0xFFFFFF);
  }
};

Scene& TheScene() {
  static Scene scene;
  return scene;
}

// A plain rasteriser of the same right triangle: float edges, a per-pixel switch on what the call draws.
void PlainTriangle(MEMIMG* dest, const MEMIMG* src, int size, int mode, int p, uint32_t colour) {
  const int h = std::min(size, dest->height), pitch = dest->body->pitch;
  for (int y = 0; y < h; ++y) {
    const float right = float(size) * (1.0f - (float(y) + 0.5f) / float(size));
    const int last = std::min(int(right), dest->width - 1);
    for (int x = 0; x <= last; ++x) {
      uint8_t* d = dest->pixels + y * pitch + x * 4;
      uint8_t s[4];
      if (src != nullptr) {
        const float u = float(x) * 256.0f / float(size), v = float(y) * 256.0f / float(size);
        const int tu = std::clamp(int(u), 0, src->width - 1), tv = std::clamp(int(v), 0, src->height - 1);
        std::memcpy(s, src->pixels + tv * src->body->pitch + tu * 4, 4);
      } else {
        std::memcpy(s, &colour, 4);
      }
      switch (mode) {
        case 0: std::memcpy(d, s, 4); break;
        case 1:
          for (int c = 0; c < 3; ++c) d[c] = uint8_t(d[c] + ((s[c] - d[c]) * p >> 8));
          break;
        default: break;
      }
    }
  }
}

void SetCounters(benchmark::State& state, int size) {
  const double pixels = double(std::min(size, 480)) * double(std::min(size, 640)) / 2.0;
  state.counters["triangles/s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
  state.counters["Mpixel/s"] =
      benchmark::Counter(double(state.iterations()) * pixels / 1e6, benchmark::Counter::kIsRate);
}

void Ours(benchmark::State& state, bool textured, int size) {
  Scene& s = TheScene();
  SetMemImgBlendMode(textured ? 1 : 0, 128);
  const MEMIMG_VERTEX v[3] = {{0, 0, 0, 0}, {size, 0, 256, 0}, {0, size, 0, 256}};
  for (auto _ : state) {
    MemImg_RasterTriangle(&s.dest, textured ? &s.src : nullptr, v, 0, nullptr, 0x00336699);
    benchmark::ClobberMemory();
  }
  SetCounters(state, size);
}

void Plain(benchmark::State& state, bool textured, int size) {
  Scene& s = TheScene();
  for (auto _ : state) {
    PlainTriangle(&s.dest, textured ? &s.src : nullptr, size, textured ? 1 : 0, 128, 0x00336699);
    benchmark::ClobberMemory();
  }
  SetCounters(state, size);
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<bench::RatioLine> lines;
  static std::vector<std::string> names;  // the ratio lines point into these
  names.reserve(32);
  // 8: a small sprite corner; 64: a medium one; 640: a screen-sized triangle (clipped to 640 by 480).
  for (bool textured : {true, false}) {
    for (int size : {8, 64, 640}) {
      const std::string what = std::string(textured ? "textured-alpha" : "flat-copy") + "/" + std::to_string(size);
      names.push_back("ours/" + what);
      const std::string& ours = names.back();
      names.push_back("plain/" + what);
      const std::string& plain = names.back();
      names.push_back(what + ", plain/ours");
      benchmark::RegisterBenchmark(ours.c_str(), [=](benchmark::State& st) { Ours(st, textured, size); });
      benchmark::RegisterBenchmark(plain.c_str(), [=](benchmark::State& st) { Plain(st, textured, size); });
      lines.push_back({names.back().c_str(), ours.c_str(), plain.c_str(), 0});
    }
  }
  return bench::RunWithRatios(argc, argv, lines);
}
