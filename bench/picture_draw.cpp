// One frame of 1,000 moving, turned and tinted pictures: the per-frame update of the picture table and the draw of
// their layer, on the software screen of a started library, beside 1,000 bare DrawGraphRotatedAboutPointFast
// calls of the same graph at the same places, angles and scales (on the vector route and on the scalar kernels).
// Prints the bare calls' time over the pictures'; the goal is the pictures at most 1.2 times the bare calls (a
// ratio of 0.83 or more).
// The three are measured in turn, a few frames each, over many rounds, as the thread's processor time: the sides
// of a round see the same state of the machine, and the medians over the rounds (of each side's frame, and of
// each round's ratio) leave out the rounds that another process slowed down.
#include <benchmark/benchmark.h>

#include "library/graphics/draw_settings.h"
#include "library/graphics/graph_draw.h"
#include "library/graphics/graph_handle.h"
#include "library/graphics/screen_settings.h"
#include "library/graphics/shape_draw.h"
#include "library/image/color_code.h"
#include "library/image/mem_img_route.h"
#include "library/system/library_init.h"
#include "library/window/window.h"
#include "platform/include/win_d3d11.h"
#include "platform/include/win_d3d9.h"
#include "runtime/data/basic_info.h"
#include "runtime/picture_table/picture_layers.h"
#include "runtime/picture_table/picture_steps.h"
#include "runtime/picture_table/picture_table.h"
#include "runtime/picture_table/picture_update.h"
#include "runtime/services/runtime_globals.h"

#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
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

// The library's working folder (its log goes there), removed when the benchmarks end.
std::string BenchFolder;

World& Fixture() {
  static World w;
  static bool started = false;
  if (started) return w;
  started = true;
  setenv("SDL_VIDEODRIVER", "dummy", 0);
  char folder[] = "/tmp/zarv-bench-pictures-XXXXXX";
  if (!mkdtemp(folder)) return w;
  BenchFolder = folder;
  if (chdir(folder) != 0) return w;
  ChangeWindowMode(1);
  SetScreenModeParams(640, 480, 32, 60);
  // The software renderer is what this benchmark times, not the Direct3D defaults.
  PlatformSetDirect3D11ByDefault(false);
  PlatformSetDirect3D9ByDefault(false);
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

constexpr int kMoveFrames = 60;  // the frames of a picture's move

// Every picture that has arrived moves on: a new place, a further turn and the tint, over kMoveFrames frames.
void StartMoves(World& w) {
  for (Game_PictureEntry& p : PictureTable.entries) {
    if (p.framesLeft > 0) continue;
    p.StartMove(w.Next(640), w.Next(480), kPictureValueUnchanged, kPictureValueUnchanged, 15, kMoveFrames, 150, 120,
                p.angleTarget + 900, kTint, 0, 0);
  }
}

// The pictures' frame: the moves started, the table updated and the layer drawn.
void PicturesFrame(World& w) {
  StartMoves(w);
  UpdatePictures();
  DrawPictureLayer(0);
}

// Places and angles drawn as the pictures are, at the scales and tint their moves end at.
struct Place {
  int x, y;
  float angle;
};

std::vector<Place> BarePlaces(const World& w) {
  std::vector<Place> places;
  World positions = w;
  for (int i = 0; i < kPictures; ++i) {
    places.push_back({positions.Next(640), positions.Next(480),
                      static_cast<float>((450 + 450 * (i % 8)) * kTenthDegreeToRadian)});
  }
  return places;
}

// route: the vector route the processor has (-1), or a cap such as MEMIMG_ROUTE_SCALAR.
void BareFrame(const World& w, const std::vector<Place>& places, int route) {
  SelectDrawBlendMode(1, 255);
  SetDrawBrightness(179, 255, 230);
  const int savedCap = SetMemImgBltRouteCapForTest(route < 0 ? MEMIMG_ROUTE_AVX2 : route);
  for (const Place& p : places) {
    DrawGraphRotatedAboutPointFast(p.x, p.y, kSide / 2, kSide / 2, 1.5f, 1.2f, p.angle, w.graph, 1, 0, 0);
  }
  SetMemImgBltRouteCapForTest(savedCap);
  SelectDrawBlendMode(0, 255);
  SetDrawBrightness(255, 255, 255);
}

// The calling thread's processor time in seconds.
double ThreadSeconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return double(t.tv_sec) + 1e-9 * double(t.tv_nsec);
}

constexpr int kRounds = 61;        // rounds a measurement takes the medians of
constexpr int kRoundFrames = 8;    // frames of each side a round
constexpr int kSides = 3;          // pictures, bare draws, bare draws on the scalar kernels

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

// The ratios of every measurement this process made, for the closing lines.
std::vector<double> BareOverPictures, ScalarOverVector;

void BM_PictureFrameRounds(benchmark::State& state) {
  World& w = Fixture();
  if (!w.ready) {
    state.SkipWithError("the library did not start");
    return;
  }
  const std::vector<Place> places = BarePlaces(w);
  // The pictures' first move unmeasured: they start unscaled and untinted and reach the scales and the tint that
  // the bare draws have only at its end (measured from the start, the pictures' first rounds drew smaller and the
  // ratio came out 2 to 3 % too kind). Then one round of the bare sides, for the caches.
  for (int frame = 0; frame < kMoveFrames; ++frame) PicturesFrame(w);
  BareFrame(w, places, -1);
  BareFrame(w, places, MEMIMG_ROUTE_SCALAR);
  double medians[kSides] = {};
  for (auto _ : state) {
    std::vector<double> seconds[kSides];
    for (int round = 0; round < kRounds; ++round) {
      for (int side = 0; side < kSides; ++side) {
        const double start = ThreadSeconds();
        for (int frame = 0; frame < kRoundFrames; ++frame) {
          if (side == 0) PicturesFrame(w);
          else BareFrame(w, places, side == 1 ? -1 : MEMIMG_ROUTE_SCALAR);
        }
        seconds[side].push_back((ThreadSeconds() - start) / kRoundFrames);
      }
    }
    for (int side = 0; side < kSides; ++side) medians[side] = Median(seconds[side]);
    // The ratios of each round's own sides, which saw the same state of the machine.
    std::vector<double> bareOverPictures, scalarOverVector;
    for (int round = 0; round < kRounds; ++round) {
      bareOverPictures.push_back(seconds[1][round] / seconds[0][round]);
      scalarOverVector.push_back(seconds[2][round] / seconds[1][round]);
    }
    BareOverPictures.push_back(Median(bareOverPictures));
    ScalarOverVector.push_back(Median(scalarOverVector));
    state.SetIterationTime(medians[0]);
  }
  state.counters["pictures_ms"] = 1000.0 * medians[0];
  state.counters["bare_ms"] = 1000.0 * medians[1];
  state.counters["bare_scalar_ms"] = 1000.0 * medians[2];
  state.SetItemsProcessed(state.iterations() * kPictures);
}

// One measurement: 61 rounds of 8 frames a side.
BENCHMARK(BM_PictureFrameRounds)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  // The ratio lines of bench_ratio.h, from the median of this process's measurements (one per repetition).
  if (!BareOverPictures.empty()) {
    std::printf("ratio: bare draws/pictures = %.2f\xC3\x97  (goal \xE2\x89\xA5 0.83\xC3\x97)\n",
                Median(BareOverPictures));
    std::printf("ratio: bare draws, vector / scalar route = %.2f\xC3\x97\n", Median(ScalarOverVector));
  }
  std::fflush(stdout);
  benchmark::Shutdown();
  if (!BenchFolder.empty() && chdir("/") == 0) {
    std::error_code ignored;
    std::filesystem::remove_all(BenchFolder, ignored);
  }
  return 0;
}
