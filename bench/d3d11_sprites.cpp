// 64 x 64 sprites per second on a 640 x 480 screen, drawn by the public DrawGraphAt in blend modes 0, 1 and 2,
// through the Direct3D 11 back end (over the OpenGL shim on Mesa's llvmpipe, one rasteriser thread as in the
// tests), through the Direct3D 9 back end (over its OpenGL shim) and through the software renderer, in one run. A
// frame is 500 sprites at scattered places and the present; the device rows also count the draw calls a frame
// sends (each batch holds 389 or 390 sprites).
// The counter "sprites/s" is the figure to compare; "draws/frame" shows that sprites share their draws.
#include <benchmark/benchmark.h>

#include "library/graphics/d3d11/d3d11_batch.h"
#include "library/graphics/d3d9/d3d9_batch.h"
#include "library/graphics/derived_graph.h"
#include "library/graphics/draw_settings.h"
#include "library/graphics/graph_draw.h"
#include "library/graphics/graph_handle.h"
#include "library/graphics/graph_load.h"
#include "library/graphics/graphics_api.h"
#include "library/graphics/present.h"
#include "library/graphics/screen_settings.h"
#include "library/graphics/shape_draw.h"
#include "library/image/base_image.h"
#include "library/image/base_image_pixel.h"
#include "library/system/library_init.h"
#include "library/window/window.h"
#include "platform/include/win_d3d11.h"
#include "platform/include/win_d3d9.h"

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

namespace {

constexpr int kSprites = 500, kSide = 64, kWidth = 640, kHeight = 480;

// The library's working folder (its log goes there), removed when the benchmarks end.
std::string BenchFolder;
int StartedKind = -1;  // 0 software, 1 Direct3D 11, 2 Direct3D 9; -1 none
int Sprite = -1;
// Sprites per second of the last run of each (back end, mode).
double Rate[3][3] = {};

bool Start(int device) {
  if (StartedKind == device) return Sprite >= 0;
  if (StartedKind >= 0) LibraryEnd();
  StartedKind = device;
  Sprite = -1;
  if (BenchFolder.empty()) {
    char folder[] = "/tmp/zarv-bench-sprites-XXXXXX";
    if (!mkdtemp(folder)) return false;
    BenchFolder = folder;
    if (chdir(folder) != 0) return false;
  }
  // Software unless a shim is put in: "d3d11.dll" and "d3d9.dll" are there by default.
  PlatformSetDirect3D11ByDefault(false);
  PlatformSetDirect3D9ByDefault(false);
  PlatformUseDirect3D11Shim(device == 1);
  PlatformUseDirect3D9Shim(device == 2);
  SetAllowDirect3D11(device == 2 ? 0 : 1);
  ChangeWindowMode(1);
  SetScreenModeParams(kWidth, kHeight, 32, 60);
  // The present measured, not the wait for the vertical blank.
  SetFlipWaitsForVBlank(0);
  if (LibraryInitialize() != 0) return false;
  const int kinds[3] = {GRAPHICS_API_NONE, GRAPHICS_API_D3D11, GRAPHICS_API_D3D9};
  if (GraphicsApiKind != kinds[device]) return false;
  BASEIMAGE image{};
  if (AllocARGB8BaseImage(kSide, kSide, &image) != 0) return false;
  for (int y = 0; y < kSide; ++y) {
    for (int x = 0; x < kSide; ++x) SetBaseImagePixel(&image, x, y, x * 4, y * 4, 160, (x + y) * 2);
  }
  Sprite = MakeGraphFromImageDataDefault(&image);
  ReleaseBaseImage(&image);
  return Sprite >= 0;
}

void Sprites(benchmark::State& state) {
  const int device = static_cast<int>(state.range(0));
  const int mode = static_cast<int>(state.range(1));
  if (!Start(device)) {
    state.SkipWithError("the library did not start on this back end");
    return;
  }
  SelectDrawBlendMode(mode, mode == 0 ? 255 : 160);
  uint32_t seed = 12345;
  long long draws = 0, frames = 0;
  const auto start = std::chrono::steady_clock::now();
  for (auto _ : state) {
    const int before = device == 2 ? D3D9DrawCalls : D3D11FrameDrawCalls;
    for (int i = 0; i < kSprites; ++i) {
      seed = seed * 1664525u + 1013904223u;
      const int x = static_cast<int>((seed >> 8) % (kWidth - kSide));
      const int y = static_cast<int>((seed >> 20) % (kHeight - kSide));
      DrawGraphAt(x, y, Sprite, 1);
    }
    Graphics_FlushPendingVertices();
    draws += (device == 2 ? D3D9DrawCalls : D3D11FrameDrawCalls) - before;
    PresentScreen();
    ++frames;
  }
  // The last frame finished on the device before the clock stops.
  ReadDrawTargetPixel(0, 0);
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  if (seconds > 0 && mode >= 0 && mode < 3) Rate[device][mode] = static_cast<double>(frames) * kSprites / seconds;
  SelectDrawBlendMode(0, 255);
  state.counters["sprites/s"] = benchmark::Counter(static_cast<double>(frames) * kSprites, benchmark::Counter::kIsRate);
  if (device) state.counters["draws/frame"] = frames ? static_cast<double>(draws) / static_cast<double>(frames) : 0.0;
  const char* names[3] = {"software", "Direct3D 11 (llvmpipe)", "Direct3D 9 (llvmpipe)"};
  state.SetLabel(std::string(names[device]) + ", mode " + std::to_string(mode));
}

// A tiled window skin: the middle cell (16 x 16) of the sprite, cut from it as the picture table cuts a skin's
// cells, tiled by DrawGraphTiledInRect, then the present; over most of the screen (far 0, 2,401 tiles, most of
// them seen) or over a rectangle far larger than the screen (far 1, a window of a save's size: 160,801 tiles, a
// few dozen of them seen).
void TiledSkin(benchmark::State& state) {
  const int device = static_cast<int>(state.range(0));
  const bool far = state.range(1) != 0;
  if (!Start(device)) {
    state.SkipWithError("the library did not start on this back end");
    return;
  }
  const int cell = DeriveGraphFromRect(16, 16, 16, 16, Sprite);
  const RECT r = far ? RECT{-2000, -2000, kWidth + 2000, kHeight + 2000} : RECT{16, 16, kWidth - 16, kHeight - 16};
  long long draws = 0, frames = 0;
  for (auto _ : state) {
    const int before = device == 2 ? D3D9DrawCalls : D3D11FrameDrawCalls;
    DrawGraphTiledInRect(r.left, r.top, r.right, r.bottom, 5, 3, 1.0, 0.0, cell, 1);
    Graphics_FlushPendingVertices();
    draws += (device == 2 ? D3D9DrawCalls : D3D11FrameDrawCalls) - before;
    PresentScreen();
    ++frames;
  }
  ReadDrawTargetPixel(0, 0);
  DeleteGraphHandle(cell);
  if (device) state.counters["draws/frame"] = frames ? static_cast<double>(draws) / static_cast<double>(frames) : 0.0;
  const char* names[3] = {"software", "Direct3D 11 (llvmpipe)", "Direct3D 9 (llvmpipe)"};
  state.SetLabel(std::string(names[device]) + (far ? ", far larger than the screen" : ""));
}

}  // namespace

BENCHMARK(TiledSkin)
    ->ArgNames({"device", "far"})
    ->ArgsProduct({{1, 2, 0}, {0, 1}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

BENCHMARK(Sprites)
    ->ArgNames({"device", "mode"})
    ->Args({1, 0})
    ->Args({1, 1})
    ->Args({1, 2})
    ->Args({2, 0})
    ->Args({2, 1})
    ->Args({2, 2})
    ->Args({0, 0})
    ->Args({0, 1})
    ->Args({0, 2})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  // The software renderer's time for a sprite over each device back end's: above 1 the device path is faster.
  for (int device = 1; device < 3; ++device) {
    for (int mode = 0; mode < 3; ++mode) {
      if (Rate[0][mode] > 0 && Rate[device][mode] > 0) {
        std::printf("ratio: software/Direct3D %d (llvmpipe), mode %d = %.2fx\n", device == 1 ? 11 : 9, mode,
                    Rate[device][mode] / Rate[0][mode]);
      }
    }
  }
  if (StartedKind >= 0) LibraryEnd();
  if (!BenchFolder.empty()) {
    std::error_code error;
    std::filesystem::remove_all(BenchFolder, error);
  }
  return 0;
}
