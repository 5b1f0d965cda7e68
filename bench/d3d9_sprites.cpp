// A frame of 1,000 sprites (a 32 x 32 graph with an alpha channel, drawn transparent at integer positions) on a
// started library's 640 x 480 screen: through the Direct3D 9 back end on the OpenGL shim (llvmpipe) and through the
// software renderer. Each frame ends by reading one pixel of the screen, which on the device draws the pending
// batch and waits for the rasteriser. Runs headless (SDL's dummy driver, EGL) unless SDL_VIDEODRIVER is set.
#include "bench_ratio.h"

#include "library/graphics/draw_settings.h"
#include "library/graphics/graph_draw.h"
#include "library/graphics/graph_load.h"
#include "library/graphics/graphics_api.h"
#include "library/graphics/screen_settings.h"
#include "library/image/base_image.h"
#include "library/image/base_image_pixel.h"
#include "library/system/library_init.h"
#include "library/window/window.h"
#include "platform/include/win_d3d9.h"

#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <system_error>

namespace {

constexpr int kSprites = 1000, kSide = 32, kWidth = 640, kHeight = 480;

// Starts the library on the device or in software in a working folder of its own (its log goes there); -1 when
// the graph cannot be made.
int Start(bool device, std::string& folder) {
  setenv("SDL_VIDEODRIVER", "dummy", 0);
  char name[] = "/tmp/zarv-bench-sprites-XXXXXX";
  if (!mkdtemp(name)) return -1;
  folder = name;
  if (chdir(name) != 0) return -1;
  PlatformUseDirect3D9Shim(device);
  SetAllowDirect3D11(0);
  ChangeWindowMode(1);
  SetScreenModeParams(kWidth, kHeight, 32, 60);
  if (LibraryInitialize() != 0) return -1;
  if (device != (GraphicsApiKind == GRAPHICS_API_D3D9)) return -1;
  BASEIMAGE image{};
  if (AllocARGB8BaseImage(kSide, kSide, &image) != 0) return -1;
  for (int y = 0; y < kSide; ++y) {
    for (int x = 0; x < kSide; ++x) SetBaseImagePixel(&image, x, y, x * 8, y * 8, 128, (x + y) * 4);
  }
  const int graph = MakeGraphFromImageData(&image, nullptr, 1, 0);
  ReleaseBaseImage(&image);
  return graph;
}

void End(const std::string& folder) {
  LibraryEnd();
  PlatformUseDirect3D9Shim(false);
  std::error_code ignored;
  std::filesystem::remove_all(folder, ignored);
}

void Frames(benchmark::State& state, bool device) {
  std::string folder;
  const int graph = Start(device, folder);
  if (graph < 0) {
    state.SkipWithError("the library or the graph could not be made");
    End(folder);
    return;
  }
  for (auto _ : state) {
    uint32_t seed = 12345;
    for (int i = 0; i < kSprites; ++i) {
      seed = seed * 1664525u + 1013904223u;
      const int x = static_cast<int>((seed >> 8) % (kWidth - kSide));
      const int y = static_cast<int>((seed >> 16) % (kHeight - kSide));
      DrawGraphAt(x, y, graph, 1);
    }
    benchmark::DoNotOptimize(ReadDrawTargetPixel(0, 0));
  }
  End(folder);
}

void BM_SpritesDirect3D9(benchmark::State& state) { Frames(state, true); }
void BM_SpritesSoftware(benchmark::State& state) { Frames(state, false); }
BENCHMARK(BM_SpritesDirect3D9)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SpritesSoftware)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  return bench::RunWithRatios(argc, argv, {{"software/Direct3D 9", "BM_SpritesDirect3D9", "BM_SpritesSoftware", 0}});
}
