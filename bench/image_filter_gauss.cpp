// A 16-pixel Gaussian blur of a 640 x 480 graph in place on Direct3D 11 over the OpenGL shim (Mesa's llvmpipe
// when no GPU is there) against the same blur through the software kernel on the same device graph (its pixels
// read out, blurred on the processor and written back). The device time includes reading one pixel back, so
// that the GPU has finished. Runs headless (SDL's dummy video driver, EGL) when SDL_VIDEODRIVER is not set.
#include "bench_ratio.h"

#include "library/graphics/draw_settings.h"
#include "library/graphics/graph_handle.h"
#include "library/graphics/graphics_api.h"
#include "library/graphics/image_filter.h"
#include "library/graphics/screen_settings.h"
#include "library/graphics/shape_draw.h"
#include "library/image/base_image.h"
#include "library/image/color_code.h"
#include "library/system/library_init.h"
#include "library/window/window.h"
#include "platform/include/win_d3d11.h"

#include <cstdlib>
#include <filesystem>
#include <string>

#include <unistd.h>

namespace {

struct World {
  int graph = -1;
  bool ready = false;
};

std::string BenchFolder;

World& Fixture() {
  static World w;
  static bool started = false;
  if (started) return w;
  started = true;
  setenv("SDL_VIDEODRIVER", "dummy", 0);
  // The device on llvmpipe is what this benchmark times; by default the back end refuses a software rasteriser.
  setenv("ZARV_ALLOW_SOFTWARE_GL", "1", 0);
  char folder[] = "/tmp/zarv-bench-gauss-XXXXXX";
  if (!mkdtemp(folder)) return w;
  BenchFolder = folder;
  if (chdir(folder) != 0) return w;
  PlatformUseDirect3D11Shim(true);
  ChangeWindowMode(1);
  SetScreenModeParams(640, 480, 32, 60);
  if (LibraryInitialize() != 0 || GraphicsApiKind != GRAPHICS_API_D3D11 || GraphicsShadersAvailable != 1) return w;
  w.graph = MakeDrawableGraph(640, 480, 1);
  if (w.graph == -1) return w;
  const int screen = GetDrawTargetHandle();
  SelectDrawTarget(w.graph);
  for (int i = 0; i < 40; ++i) {
    PaintBox(i * 16, (i * 37) % 400, i * 16 + 48, (i * 37) % 400 + 80, GetColorCode(i * 6, 255 - i * 5, (i * 40) & 255),
             1);
  }
  SelectDrawTarget(screen);
  w.ready = true;
  return w;
}

// One pixel read back, which waits for the device's work.
void Finish(int graph) {
  BASEIMAGE image{};
  const RECT r{0, 0, 1, 1};
  if (Graphics_LockDrawScreenBuffer(&r, &image, graph, 0, 0, 1, 0) == 0) Graphics_UnlockDrawScreenBuffer();
}

void BM_GaussDevice(benchmark::State& state) {
  World& w = Fixture();
  if (!w.ready) {
    state.SkipWithError("no Direct3D 11 device with shaders");
    return;
  }
  for (auto _ : state) {
    FilterGraphInPlace(w.graph, FILTER_GAUSS, {16, 400});
    Finish(w.graph);
  }
}
BENCHMARK(BM_GaussDevice)->Unit(benchmark::kMillisecond);

void BM_GaussSoftware(benchmark::State& state) {
  World& w = Fixture();
  if (!w.ready) {
    state.SkipWithError("no Direct3D 11 device with shaders");
    return;
  }
  for (auto _ : state) {
    GraphicsShadersAvailable = 0;
    FilterGraphInPlace(w.graph, FILTER_GAUSS, {16, 400});
    GraphicsShadersAvailable = 1;
    Finish(w.graph);
  }
}
BENCHMARK(BM_GaussSoftware)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  const int result = bench::RunWithRatios(argc, argv, {{"device/software", "BM_GaussDevice", "BM_GaussSoftware", 0}});
  if (!BenchFolder.empty()) {
    LibraryEnd();
    std::error_code ignored;
    std::filesystem::remove_all(BenchFolder, ignored);
  }
  return result;
}
