// The frame time of the scene game's busiest frames (every picture blend, the turned sheet, the four filtered
// copies, the movies' last frames and the message window with its text, which no key closes here) played by the zarv-game program headless
// on the frame clock, in software, on Direct3D 11 and on Direct3D 9 (both over llvmpipe on one thread), chosen by
// Game.ini as a player would. A run's processor time (the program's and its GL threads') is taken once for
// kShortFrames and once for kLongFrames frames; the difference over the frames between is the work of those
// frames alone, without the start, the loading and the end. Each is the least of kPlays plays, since another
// process on the core can only add time. Prints milliseconds per frame and each device's ratio to software.
// Each run says which back end it drew with, as its log shows, and how many heap calls the same frames made, from
// one more pair of runs with heap_calls.c preloaded: the whole process's, the GL driver's (Mesa, libLLVM, the GL
// dispatch) and ours (the rest: the runtime, SDL, libstdc++ and glibc called from them), as total / driver / ours.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>

namespace fs = std::filesystem;

namespace {

constexpr int kShortFrames = 90;   // the pictures, filters and movies are up, the message from about frame 80
constexpr int kLongFrames = 690;   // no key closes the message: every frame between is as busy
constexpr int kPlays = 3;

struct BackEnd {
  const char* name;
  const char* ini;
};
constexpr BackEnd kBackEnds[] = {
    {"software", "SoftModeFlag=1\r\n"}, {"direct3d11", ""}, {"direct3d9", "Old_DirectX_Use=1\r\n"}};

// The command that plays `frames` frames in `folder` on llvmpipe (which the devices take as hardware here), with
// `environment` ("NAME=value ...") added.
std::string PlayCommand(const fs::path& folder, int frames, const std::string& environment) {
  return "cd '" + folder.string() +
         "' && env SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy ZARV_NO_DIRECT3D11=0 ZARV_NO_DIRECT3D9=0 "
         "LIBGL_ALWAYS_SOFTWARE=1 LP_NUM_THREADS=0 ZARV_ALLOW_SOFTWARE_GL=1 ZARV_GAME_FIXED_TIME=1700000000 " +
         environment + " ZARV_GAME_FRAMES=" + std::to_string(frames) +
         " '" ZARV_BINARY_DIR "/tools/zarv-game/zarv-game' Test_Of_Main >/dev/null 2>&1";
}

// The heap calls of one run of `frames` frames (heap_calls.c preloaded): the whole process's, the driver's and ours.
struct HeapCalls {
  double total = -1, driver = -1, ours = -1;
};

// Negative counts when the run failed.
HeapCalls RunHeapCalls(const fs::path& folder, int frames) {
  const fs::path count = folder / "heap_calls.txt";
  const int status = std::system(
      PlayCommand(folder, frames, "LD_PRELOAD=" ZARV_HEAP_CALLS_PRELOAD " ZARV_HEAP_CALLS_FILE='" + count.string() + "'")
          .c_str());
  HeapCalls calls;
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return calls;
  HeapCalls read;
  if (std::ifstream(count) >> read.total >> read.driver >> read.ours) calls = read;
  return calls;
}

// Processor seconds of one run of `frames` frames in `folder`; negative when the run failed.
double RunSeconds(const fs::path& folder, int frames) {
  rusage before{}, after{};
  getrusage(RUSAGE_CHILDREN, &before);
  const int status = std::system(PlayCommand(folder, frames, "").c_str());
  getrusage(RUSAGE_CHILDREN, &after);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1;
  auto seconds = [](const rusage& r) {
    return double(r.ru_utime.tv_sec + r.ru_stime.tv_sec) + double(r.ru_utime.tv_usec + r.ru_stime.tv_usec) * 1e-6;
  };
  return seconds(after) - seconds(before);
}

double LeastSeconds(const fs::path& folder, int frames) {
  double least = -1;
  for (int play = 0; play < kPlays; ++play) {
    const double s = RunSeconds(folder, frames);
    if (s < 0) return -1;
    least = least < 0 ? s : std::min(least, s);
  }
  return least;
}

std::string DrewWith(const fs::path& folder) {
  std::ifstream in(folder / "Log.txt", std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  const std::string log = s.str();
  if (log.find("使用する機能レベル") != std::string::npos) return "Direct3D 11";
  // Only a Direct3D 9 device that was made says how it processes vertices.
  if (log.find("頂点演算を使用します") != std::string::npos) return "Direct3D 9";
  return "software";
}

}  // namespace

int main() {
  std::random_device rd;
  const fs::path folder = fs::temp_directory_path() / ("zarv_bench_scene_" + std::to_string(rd()));
  fs::create_directories(folder);
  fs::copy(fs::path(ZARV_BINARY_DIR) / "scenegame" / "Data", folder / "Data", fs::copy_options::recursive);
  double software = 0;
  int status = 0;
  std::printf("scene game, frames %d..%d, least of %d plays, processor time per frame:\n", kShortFrames + 1,
              kLongFrames, kPlays);
  for (const BackEnd& backEnd : kBackEnds) {
    std::ofstream(folder / "Game.ini", std::ios::binary) << backEnd.ini;
    const double shortRun = LeastSeconds(folder, kShortFrames);
    const double longRun = LeastSeconds(folder, kLongFrames);
    if (shortRun < 0 || longRun < 0) {
      std::printf("%-11s the run failed\n", backEnd.name);
      status = 1;
      continue;
    }
    const double ms = (longRun - shortRun) * 1000.0 / (kLongFrames - kShortFrames);
    if (software == 0) software = ms;
    const std::string drewWith = DrewWith(folder);
    const HeapCalls shortCalls = RunHeapCalls(folder, kShortFrames), longCalls = RunHeapCalls(folder, kLongFrames);
    std::printf("%-11s %7.3f ms (drawn with %s)", backEnd.name, ms, drewWith.c_str());
    if (software > 0 && &backEnd != &kBackEnds[0]) std::printf("  %.2f x software", ms / software);
    if (shortCalls.total >= 0 && longCalls.total >= 0) {
      const double frames = kLongFrames - kShortFrames;
      std::printf("  heap calls a frame %.1f / %.1f / %.1f (total / driver / ours)",
                  (longCalls.total - shortCalls.total) / frames, (longCalls.driver - shortCalls.driver) / frames,
                  (longCalls.ours - shortCalls.ours) / frames);
    }
    std::printf("\n");
  }
  fs::remove_all(folder);
  return status;
}
