// The frame time of the map scene on a large map, drawn in software. The game is made at set-up with the data kit
// and played by the runtime itself in a process of its own; each frame's own work (input, the events' update, the
// player, the interpreters, the pictures' update, the software drawing) is timed from before its input poll to
// its end, leaving out the pacing wait and the present, and reported against a 60-frame budget of 16.6 ms.
// The work is measured as the game thread's processor time, so that the time other processes take the core from
// it is not counted. The plays run on the clock taken from the frame count (frame_count_clock.h): the game sees 60
// frames a second and draws exactly what a paced play draws, but its frames follow one another at once. Paced, a
// frame began after 16 ms in which the core slept or served other processes, with its caches cold: on a shared
// machine a paced frame took a quarter to a half longer than the same frame run back to back, by as much as the
// other processes happened to use the core, so that plays and whole measurements moved by up to a quarter. A
// measurement plays the scene 15 times with the same random seed, so that each frame does the same work in every
// play, and takes each frame's least work over the plays: another process sharing the core's caches can only add to a
// frame's time, never take from it, so the least is the frame's own work. It reports the mean of those over the
// 570 timed frames.
// Two scenes:
// - field-640x480: a 100 x 100 map with 200 moving events (half walking at random, half on repeating routes)
//   around the player (goal: at most 5 % of the budget);
// - heavy-1280x720: the same map and events at 1280 x 720 with 100 moving pictures (half with alpha, a quarter
//   turned and scaled, some drawn additively, some see-through) and a message window open with its text (goal:
//   at most 25 %).
#include "bench/bench_ratio.h"

#include "library/graphics/graph_load.h"
#include "runtime/game/frame_count_clock.h"
#include "runtime/game/game_main.h"
#include "runtime/game/game_thread.h"
#include "runtime/picture_table/picture_entry.h"
#include "runtime/picture_table/picture_table.h"
#include "runtime/shell/game_random.h"
#include "tools/zarv-data/kit/game_source.h"
#include "tools/zarv-data/kit/json_value.h"

#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

constexpr int kFrames = 600;
constexpr int kSkippedFrames = 30;  // the start's frames: graphics loading
constexpr int kPlays = 15;          // plays a measurement takes each frame's least work of
constexpr int kEvents = 200;
constexpr int kPictures = 100;
constexpr double kBudgetMs = 16.6;

struct Scene {
  const char* name;
  int width, height;
  bool heavy;        // pictures and the message window
  double goalPercent;
};
constexpr Scene kScenes[] = {{"field-640x480", 640, 480, false, 5}, {"heavy-1280x720", 1280, 720, true, 25}};

std::string GameSource(const Scene& scene) {
  std::string events;
  for (int i = 0; i < kEvents; ++i) {
    const int x = 1 + (i * 37) % 98, y = 1 + (i * 53 + i / 98) % 98;
    const std::string route = i % 2 == 0
        ? R"({"moveType": 2, "moveSpeed": 3, "moveFrequency": 0})"
        : R"({"moveType": 1, "moveSpeed": 3, "moveFrequency": 0, "routeOptions": 3,
              "commands": [{"code": 2}, {"code": 2}, {"code": 0}, {"code": 1}, {"code": 1}, {"code": 3}]})";
    events += std::string(i ? "," : "") + R"({"id": )" + std::to_string(i) + R"(, "name": "e", "x": )" +
              std::to_string(x) + R"(, "y": )" + std::to_string(y) +
              R"(, "pages": [{"graphic": "CharaChip/walker.png", "direction": 2, "route": )" + route + "}]}";
  }
  // The message window: a parallel page that opens it on the first frame and waits on it for the whole run.
  if (scene.heavy) {
    events += R"(, {"id": )" + std::to_string(kEvents) + R"(, "name": "message", "x": 99, "y": 99,
                  "pages": [{"trigger": 2, "commands": [{"args": [101], "texts": ["The caravan reached the river )"
              R"(at dusk.\nThe ferryman counted the coins twice,\nthen waved them aboard without a word."]}]}]})";
  }
  return R"({
    "utf8": true,
    "basic": {"bytes": {"0": 32, "1": 4, "4": 60}, "values": {"16": )" + std::to_string(scene.width) +
         R"(, "17": )" + std::to_string(scene.height) + R"(}, "texts": {"0": "bench"}},
    "tileSets": [{"name": "t", "files": ["MapChip/base.png", "AutoTile/water.png"], "tags": [0],
                  "flags": [0, 15, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                            0, 0, 0, 0, 15, 0, 0, 0, 0, 0, 0]}],
    "databases": {"system": [{"number": 7, "name": "start", "items": [["m", "int"], ["x", "int"], ["y", "int"]],
                              "rows": [["p", 0, 50, 50]]}]},
    "images": [
      {"file": "Data/MapChip/base.png", "width": 256, "height": 32, "cell": [32, 32],
       "colors": ["#4C9A3C", "#7A7A7A", "#2E6B2A", "#8C5A2B", "#B0843C", "#6A4A8C", "#5A5A6A", "#3A3A48"]},
      {"file": "Data/AutoTile/water.png", "width": 96, "height": 160, "cell": [32, 32],
       "colors": ["#2850C8", "#3060D8", "#3870E8"]},
      {"file": "Data/CharaChip/walker.png", "width": 96, "height": 128, "cell": [32, 32], "shape": "oval",
       "colors": ["#E0C040", "#F0D050", "#D0B030"]},
      {"file": "Data/CharaChip/hero.png", "width": 96, "height": 128, "cell": [32, 32], "shape": "oval",
       "colors": ["#D04040"]},
      {"file": "Data/Picture/glow.png", "width": 96, "height": 96, "shape": "oval", "colors": ["#A0F0C040"]},
      {"file": "Data/Picture/panel.png", "width": 128, "height": 80, "colors": ["#3070B0"]}
    ],
    "maps": [{"file": "MapData/Map000.mps", "name": "field", "tileSet": 0, "width": 100, "height": 100,
              "fill": [0, 100000, 100000],
              "tiles": [[0, 40, 40, 200000], [0, 41, 40, 200000], [0, 42, 41, 1], [1, 55, 52, 2]],
              "events": [)" + events + "]}]}";
}

double FrameStart = 0;
double FrameWork[kFrames] = {};  // each timed frame's work in seconds
int TimedFrames = 0;
bool HeavyScene = false;
uint32_t Seed = 99;

int Next(int below) {
  Seed = Seed * 1664525u + 1013904223u;
  return static_cast<int>((Seed >> 8) % static_cast<uint32_t>(below));
}

// The heavy scene's pictures, shown on the first frame (this benchmark does not install the picture area's command
// handlers, so they are placed in the table as its show would leave them): 0-49 the image with alpha, 50-99 the
// opaque one; every fourth turned and scaled as it moves, every tenth drawn additively, every third see-through.
void ShowPictures() {
  const int glow = LoadGraphFromFile("Data/Picture/glow.png", 0);
  const int panel = LoadGraphFromFile("Data/Picture/panel.png", 0);
  PictureTable.Reset(false);
  for (int i = 0; i < kPictures; ++i) {
    Game_PictureEntry p;
    const bool alpha = i < kPictures / 2;
    p.pictureNumber = i;
    p.graphicsMissing = 0;
    p.graphHandle = alpha ? glow : panel;
    p.splitHandles = {p.graphHandle};
    p.width = p.previousWidth = alpha ? 96 : 128;
    p.height = p.previousHeight = alpha ? 96 : 80;
    p.originKind = p.previousOriginKind = 1;
    p.xTarget = p.xPrevious = Next(1280);
    p.yTarget = p.yPrevious = Next(720);
    p.opacityTarget = p.opacityPrevious = i % 3 == 0 ? 180 : 255;
    p.blendMode = p.previousBlendMode = i % 10 == 3 ? 1 : 0;
    p.framesLeft = -1;
    PictureTable.entries.push_back(p);
  }
  PictureTable.RebuildSampleIndex();
}

// Every picture that has arrived moves on to a new place over 60 frames; the turned ones turn a quarter further
// and change their scale.
void MovePictures() {
  for (Game_PictureEntry& p : PictureTable.entries) {
    if (p.framesLeft > 0) continue;
    const bool turned = p.pictureNumber % 4 == 0;
    const int zoom = turned ? 60 + Next(100) : 100;
    p.StartMove(Next(1280), Next(720), kPictureValueUnchanged, kPictureValueUnchanged, kPictureValueUnchanged, 60,
                zoom, zoom, turned ? p.angleTarget + 900 : kPictureValueUnchanged, kPictureValueUnchanged, 0, 0);
  }
}

// The calling thread's processor time in seconds: the game thread's work, without the waits of the pacing or the
// time the core spends on other processes.
double ThreadSeconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return double(t.tv_sec) + 1e-9 * double(t.tv_nsec);
}

void BeforeInput(int frame) {
  // Every play moves the events alike.
  if (frame == 1) GameRandom(kGameRandomSetSeed, 99);
  if (HeavyScene) {
    if (frame == 1) ShowPictures();
    MovePictures();
  }
  if (frame > kSkippedFrames) FrameStart = ThreadSeconds();
}
void AfterFrame(int frame) {
  if (frame <= kSkippedFrames) return;
  FrameWork[TimedFrames++] = ThreadSeconds() - FrameStart;
  // The runtime's end leaves the process from within: the result goes out with the last frame.
  if (frame == kFrames) {
    std::printf("%d", TimedFrames);
    for (int i = 0; i < TimedFrames; ++i) std::printf(" %.9f", FrameWork[i]);
    std::printf("\n");
    std::fflush(stdout);
  }
}

// The child's side: plays the game of the current folder and prints, on one line, the frames timed and each one's
// work in seconds. The runtime takes the folder that the program started in as its own, so each run is a process
// started in the game's folder.
int PlayInThisFolder(bool heavy) {
  HeavyScene = heavy;
  HeadlessFrameLimit = kFrames;
  HeadlessHooks.beforeInput = BeforeInput;
  HeadlessHooks.afterFrame = AfterFrame;
  const int result = RunGameOnItsThread("", InstallFrameCountClock);
  return result < 0 ? 1 : result;
}

void BM_MapFrame(benchmark::State& state, const Scene& scene) {
  const char* runtime = std::getenv("ZARV_TEST_RUNTIME_DIR");
  std::string folder = std::string(runtime ? runtime : "/tmp") + "/zarv-bench-map-XXXXXX";
  if (!mkdtemp(folder.data())) {
    state.SkipWithError("no folder");
    return;
  }
  JsonValue source;
  std::string error;
  if (!ParseJson(GameSource(scene), source, error) || !BuildGameFromSource(source, folder, error)) {
    state.SkipWithError(error.c_str());
    return;
  }
  // Software drawing, in a window.
  std::ofstream(folder + "/Game.ini", std::ios::binary) << "Start=0\r\nSoftModeFlag=1\r\nWindowModeFlag=1\r\n";
  const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
  double seconds = 0;
  size_t frames = 0;
  double means[kPlays] = {};
  bool failed = false;
  for (auto _ : state) {
    std::vector<double> plays[kPlays];
    for (int play = 0; play < kPlays && !failed; ++play) {
      const std::string command =
          "cd '" + folder + "' && ZARV_BENCH_MAP_FRAME_CHILD=" + (scene.heavy ? "heavy" : "field") + " '" + self +
          "' 2>/dev/null | tail -n 1";
      FILE* child = popen(command.c_str(), "r");
      int count = 0;
      if (child == nullptr || std::fscanf(child, "%d", &count) != 1 || count <= 0 || count > kFrames) {
        failed = true;
      } else {
        plays[play].resize(size_t(count));
        for (double& work : plays[play]) failed = failed || std::fscanf(child, "%lf", &work) != 1;
        failed = failed || (play > 0 && plays[play].size() != plays[0].size());
      }
      if (child != nullptr) pclose(child);
    }
    if (failed) {
      state.SkipWithError("the game did not run");
      break;
    }
    frames = plays[0].size();
    double sum = 0;
    for (size_t i = 0; i < frames; ++i) {
      double least = plays[0][i];
      for (int play = 1; play < kPlays; ++play) least = std::min(least, plays[play][i]);
      sum += least;
    }
    seconds = sum / double(frames);
    for (int play = 0; play < kPlays; ++play) {
      double total = 0;
      for (double work : plays[play]) total += work;
      means[play] = total / double(frames);
    }
    state.SetIterationTime(seconds);
  }
  std::error_code ignored;
  std::filesystem::remove_all(folder, ignored);
  if (failed) return;
  const double ms = 1000.0 * seconds;
  state.counters["frames"] = double(frames);
  std::sort(std::begin(means), std::end(means));
  std::printf("%s frame time: %.3f ms (each frame's least of %d plays; the plays' means %.3f to %.3f, median %.3f "
              "ms) over %zu frames = %.1f %% of %.1f ms (goal \xE2\x89\xA4 %.0f %%)\n",
              scene.name, ms, kPlays, 1000.0 * means[0], 1000.0 * means[kPlays - 1], 1000.0 * means[kPlays / 2],
              frames, 100.0 * ms / kBudgetMs, kBudgetMs, scene.goalPercent);
}
// One measurement: 15 plays of 600 frames each, about 2 s a play (mostly the start-up).
BENCHMARK_CAPTURE(BM_MapFrame, field, kScenes[0])
    ->Name("BM_MapFrame/field-640x480")
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_MapFrame, heavy, kScenes[1])
    ->Name("BM_MapFrame/heavy-1280x720")
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  if (const char* child = std::getenv("ZARV_BENCH_MAP_FRAME_CHILD")) {
    return PlayInThisFolder(std::string(child) == "heavy");
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
