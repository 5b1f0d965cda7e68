// One frame of 1,000 moving, turned and tinted pictures: the per-frame update of the picture table and the draw of
// their layer, on the software screen of a started library, beside 1,000 bare DrawGraphRotatedAboutPointFast
// calls of the same graph at the same places, angles and scales. Prints the bare calls' time over the pictures';
// the goal is the pictures at most 1.2 times the bare calls (a ratio of 0.83 or more).
#include "bench/bench_ratio.h"
#include "library/graphics/draw_settings.h"
#include "library/graphics/graph_draw.h"
#include "library/graphics/graph_handle.h"
#include "library/graphics/screen_settings.h"
#include "library/graphics/shape_draw.h"
#include "library/image/color_code.h"
#include "library/image/mem_img_route.h"
#include "library/system/library_init.h"
#include "library/window/window.h"
#include "runtime/data/basic_info.h"
#include "runtime/picture_table/picture_layers.h"
#include "runtime/picture_table/picture_steps.h"
#include "runtime/picture_table/picture_table.h"
#include "runtime/picture_table/picture_update.h"
#include "runtime/services/runtime_globals.h"

#include <cmath>
#include <cstdlib>
#include <unistd.h>
#include <vector>

namespace {

constexpr int kPictures = 1000;
constexpr int kSide = 32;
constexpr int32_t kTint = 70 * 65536 + 100 * 256 + 90;  // red and blue toned down: one pass, darker

struct World {
  int graph = -1;
  uint32_t seed = 12345;
  bool ready = false;
  int Next(int below) {
    seed = seed * 1664525u + 1013904223u;
    return static_cast<int>((seed >> 8) % static_cast<uint32_t>(below));
  }
};

World& Fixture() {
  static World w;
  static bool started = false;
  if (started) return w;
  started = true;
  setenv("SDL_VIDEODRIVER", "dummy", 0);
  char folder[] = "/tmp/zarv-bench-pictures-XXXXXX";
  if (!mkdtemp(folder) || chdir(folder) != 0) return w;
  ChangeWindowMode(1);
  SetScreenModeParams(640, 480, 32, 60);
  if (LibraryInitialize() != 0) return w;
  w.graph = MakeDrawableGraph(kSide, kSide, 0);
  if (w.graph == -1) return w;
  const int screen = GetDrawTargetHandle();
  SelectDrawTarget(w.graph);
  PaintBox(0, 0, kSide, kSide, GetColorCode(200, 120, 40), 1);
  PaintBox(8, 8, 24, 24, GetColorCode(40, 160, 220), 1);
  SelectDrawTarget(screen);
  FrameTimeUnit = 1;
  ScreenScale = 1;
  ScreenWidth = 640;
  ScreenHeight = 480;
  GameBasicInfo.settingValues.assign(BasicInfoValues::Count, 0);
  GameBasicInfo.settingValues[BasicInfoValues::BehaviorVersion] = 250;
  PictureTable.Reset(false);
  for (int i = 0; i < kPictures; ++i) {
    Game_PictureEntry p;
    p.pictureNumber = i;
    p.graphicsMissing = 0;
    p.graphHandle = w.graph;
    p.splitHandles = {w.graph};
    p.width = p.previousWidth = p.height = p.previousHeight = kSide;
    p.originKind = p.previousOriginKind = 1;
    p.xTarget = p.xPrevious = w.Next(640);
    p.yTarget = p.yPrevious = w.Next(480);
    p.opacityTarget = p.opacityPrevious = 255;
    p.angleTarget = p.anglePrevious = 450;
    p.framesLeft = -1;
    PictureTable.entries.push_back(p);
  }
  PictureTable.RebuildSampleIndex();
  w.ready = true;
  return w;
}

// Every picture that has arrived moves on: a new place, a further turn and the tint, over 60 frames.
void StartMoves(World& w) {
  for (Game_PictureEntry& p : PictureTable.entries) {
    if (p.framesLeft > 0) continue;
    p.StartMove(w.Next(640), w.Next(480), kPictureValueUnchanged, kPictureValueUnchanged, 15, 60, 150, 120,
                p.angleTarget + 900, kTint, 0, 0);
  }
}

void BM_PicturesUpdateAndDraw(benchmark::State& state) {
  World& w = Fixture();
  if (!w.ready) {
    state.SkipWithError("the library did not start");
    return;
  }
  for (auto _ : state) {
    StartMoves(w);
    UpdatePictures();
    DrawPictureLayer(0);
  }
  state.SetItemsProcessed(state.iterations() * kPictures);
}

// route: the vector route the processor has (-1), or a cap such as MEMIMG_ROUTE_SCALAR.
void BareRotatedDraws(benchmark::State& state, int route) {
  World& w = Fixture();
  if (!w.ready) {
    state.SkipWithError("the library did not start");
    return;
  }
  // Places and angles drawn as the pictures are, at the scales and tint their moves end at.
  struct Place {
    int x, y;
    float angle;
  };
  std::vector<Place> places;
  World positions = w;
  for (int i = 0; i < kPictures; ++i) {
    places.push_back({positions.Next(640), positions.Next(480),
                      static_cast<float>((450 + 450 * (i % 8)) * kTenthDegreeToRadian)});
  }
  SelectDrawBlendMode(1, 255);
  SetDrawBrightness(179, 255, 230);
  const int savedCap = SetMemImgBltRouteCapForTest(route < 0 ? MEMIMG_ROUTE_AVX2 : route);
  for (auto _ : state) {
    for (const Place& p : places) {
      DrawGraphRotatedAboutPointFast(p.x, p.y, kSide / 2, kSide / 2, 1.5f, 1.2f, p.angle, w.graph, 1, 0, 0);
    }
  }
  SetMemImgBltRouteCapForTest(savedCap);
  SelectDrawBlendMode(0, 255);
  SetDrawBrightness(255, 255, 255);
  state.SetItemsProcessed(state.iterations() * kPictures);
}

void BM_BareRotatedDraws(benchmark::State& state) { BareRotatedDraws(state, -1); }
void BM_BareRotatedDrawsScalar(benchmark::State& state) { BareRotatedDraws(state, MEMIMG_ROUTE_SCALAR); }

// Two seconds each, so that three repetitions agree within a few per cent on a quiet machine.
BENCHMARK(BM_PicturesUpdateAndDraw)->MinTime(2.0);
BENCHMARK(BM_BareRotatedDraws)->MinTime(2.0);
BENCHMARK(BM_BareRotatedDrawsScalar)->MinTime(2.0);

}  // namespace

int main(int argc, char** argv) {
  return bench::RunWithRatios(argc, argv,
                              {{"bare draws/pictures", "BM_PicturesUpdateAndDraw", "BM_BareRotatedDraws", 0.83},
                               {"bare draws, vector / scalar route", "BM_BareRotatedDraws",
                                "BM_BareRotatedDrawsScalar", 0}});
}
