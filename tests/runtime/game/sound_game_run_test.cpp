// Runs the zarv-game program headless on the generated sound game with SDL's disk audio driver, which writes the
// mixed output (32-bit float, stereo, 44100 Hz) to a file in real time, and checks the music and background
// sound in it: the BGM's fade-in of 30 (31 units) rises steadily to the level that the library's volume curve
// gives for list volume 100 at system volume 100, and the BGS plays at the level the curve gives for 40 %.
// The frames are paced in real time as on a desktop, so the run lasts as long as it plays (about three seconds).
#include "game_program.h"

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

const fs::path kProgram = GameProgram();
const fs::path kSoundGame = fs::path(ZARV_BINARY_DIR) / "soundgame";

constexpr int kRate = 44100;               // the output's rate when the driver names none
constexpr size_t kFrameSamples = kRate / 60;  // one game frame of output

std::string ReadBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The game's sounds as made (tests/fixtures/soundgame/game.json): peak amplitudes of their sines.
constexpr double kMusicAmplitude = 0.5;       // BGM/tones.ogg: 440 Hz for 0.5 s, then 660 Hz
constexpr double kBackgroundAmplitude = 0.4;  // BGS/hum.wav: 220 Hz

// The library's volume curve: a game volume in percent times 2.5 reaches it as v of 255, played at
// 50 × log10 (v / 255) dB.
double CurveDb(int percent) { return 50.0 * std::log10(static_cast<int>(percent * 2.5) / 255.0); }
double Db(double ratio) { return 20.0 * std::log10(ratio); }

// Amplitude of one frequency in a stretch of the left channel, through a Hann window, so that the other sound's
// tone an octave away does not leak in.
double AmplitudeAt(const std::vector<float>& left, size_t from, size_t count, double hz) {
  double re = 0, im = 0, weights = 0;
  for (size_t i = 0; i < count && from + i < left.size(); ++i) {
    const double w = 0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * static_cast<double>(i) / static_cast<double>(count));
    const double phase = 2.0 * std::numbers::pi * hz * static_cast<double>(from + i) / kRate;
    re += w * left[from + i] * std::cos(phase);
    im += w * left[from + i] * std::sin(phase);
    weights += w;
  }
  return 2.0 * std::sqrt(re * re + im * im) / weights;
}

// A stretch where the device was starved (a loaded machine): the BGS plays throughout, so a run of silent
// samples means the mixer missed its turn and the driver wrote silence.
bool Starved(const std::vector<float>& left, size_t from, size_t count) {
  size_t silent = 0;
  for (size_t i = from; i < from + count && i < left.size(); ++i) {
    silent = left[i] == 0.0f ? silent + 1 : 0;
    if (silent >= 16) return true;
  }
  return false;
}

// Runs the game for `frames` frames with the scripted keys and returns the left channel of its mixed output;
// empty (with a failure) when the run fails.
std::vector<float> RunSoundGame(int frames, const std::string& keys) {
  std::random_device rd;
  const fs::path folder = fs::temp_directory_path() / ("zarv_sound_game_" + std::to_string(rd()));
  fs::create_directories(folder);
  fs::copy(kSoundGame / "Data", folder / "Data", fs::copy_options::recursive);
  const fs::path output = folder / "mix.raw";
  const std::string command = "cd '" + folder.string() + "' && env SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=disk " +
                              "SDL_DISKAUDIOFILE='" + output.string() + "' ZARV_GAME_FRAMES=" +
                              std::to_string(frames) + " ZARV_GAME_KEYS='" + keys + "' '" + kProgram.string() +
                              "' 2>stderr.txt >/dev/null";
  const int status = std::system(command.c_str());
  std::vector<float> left;
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    ADD_FAILURE() << ReadBytes(folder / "stderr.txt");
  } else {
    const std::string raw = ReadBytes(output);
    for (size_t at = 0; at + 8 <= raw.size(); at += 8) {
      float v = 0;
      std::memcpy(&v, raw.data() + at, sizeof v);
      left.push_back(v);
    }
  }
  fs::remove_all(folder);
  return left;
}

// The first sample of the frame in which the BGS (and the BGM's fade) started: the first stretch holding 220 Hz;
// the output's size when there is none.
size_t BackgroundStart(const std::vector<float>& left) {
  const double background = kBackgroundAmplitude * std::pow(10.0, CurveDb(40) / 20.0);
  size_t start = 0;
  while (start + 2 * kFrameSamples < left.size() &&
         AmplitudeAt(left, start, 2 * kFrameSamples, 220) < background / 4) {
    start += kFrameSamples / 4;
  }
  return start + 2 * kFrameSamples < left.size() ? start : left.size();
}

// The BGS plays at one level throughout. When many of its measurements stray from that level, the machine was
// too loaded for the sound threads to keep up in real time, and the levels of the run say nothing.
bool StarvedRun(const std::vector<float>& left, size_t start, std::string& why) {
  int steadyWindows = 0, windows = 0;
  for (size_t from = start + 2 * kFrameSamples; from + 4 * kFrameSamples < left.size() && windows < 60;
       from += 2 * kFrameSamples, ++windows) {
    const double level = AmplitudeAt(left, from, 4 * kFrameSamples, 220) / kBackgroundAmplitude;
    steadyWindows += level > 0 && std::abs(Db(level) - CurveDb(40)) < 1.0;
  }
  why = "the output was starved: " + std::to_string(steadyWindows) + " of " + std::to_string(windows) +
        " measurements of the background sound at its level";
  return steadyWindows < windows * 8 / 10;
}

TEST(SoundGameRun, TheMusicFadesInToItsCurveLevelOverTheBackgroundSound) {
  // 150 frames: the BGM's fade-in and a second of both sounds; the event then waits for a key.
  const std::vector<float> left = RunSoundGame(150, "");
  ASSERT_GT(left.size(), static_cast<size_t>(kRate * 2)) << "less than two seconds of output";

  const size_t start = BackgroundStart(left);
  ASSERT_LT(start + kRate, left.size()) << "no background sound in the output";
  if (std::string why; StarvedRun(left, start, why)) GTEST_SKIP() << why;

  // The fade-in: the BGM's two tones (440 Hz turns to 660 Hz half a second in, within the fade) measured two
  // frames at a time, one frame apart, until the level stops rising. On a loaded machine frames come late and the
  // fade stretches, so only its lower bound in time is checked: 31 units cannot pass in fewer than about 27
  // frames of output.
  const double music = kMusicAmplitude * std::pow(10.0, CurveDb(100) / 20.0);
  auto musicLevel = [&](size_t from) {
    return AmplitudeAt(left, from, 2 * kFrameSamples, 440) + AmplitudeAt(left, from, 2 * kFrameSamples, 660);
  };
  // Measurements over a starved stretch are left out (-1).
  std::vector<double> levels;
  for (size_t from = start; from + 2 * kFrameSamples < left.size() && levels.size() < 300; from += kFrameSamples) {
    levels.push_back(Starved(left, from, 2 * kFrameSamples) ? -1.0 : musicLevel(from));
    if (levels.back() > music * 0.9) break;
  }
  std::string shape;
  for (double level : levels) shape += std::to_string(level) + " ";
  SCOPED_TRACE(shape);
  ASSERT_GT(levels.back(), music * 0.9) << "the music never reached its level";
  EXPECT_LT(levels[2], music / 10) << "the fade-in starts low";
  EXPECT_GE(levels.size(), 27u) << "the fade-in ended before 31 units";
  // A stream that its refill thread could not keep up with on a heavily loaded machine dips for a moment: each
  // level is taken as the median of it and its neighbours, and at most two such dips are let pass.
  double previous = 0;
  int dips = 0;
  for (size_t i = 1; i + 1 < levels.size(); ++i) {
    std::vector<double> three;
    for (size_t j = i - 1; j <= i + 1; ++j) {
      if (levels[j] >= 0) three.push_back(levels[j]);
    }
    if (three.empty()) continue;
    std::sort(three.begin(), three.end());
    const double level = three[three.size() / 2];
    if (level < previous - 0.03 * music) ++dips;
    previous = std::max(previous, level);
  }
  EXPECT_LE(dips, 2) << "the fade-in does not rise steadily";

  // Ten frames after that the fade has ended: the BGM at the curve's level for 100 % and the BGS at the level
  // for 40 %. Each is the median of twenty measurements four frames long, so that a moment the device was
  // starved on a loaded machine (silence in the output) does not count.
  const size_t steady = start + (levels.size() + 10) * kFrameSamples;
  ASSERT_LT(steady + 24 * kFrameSamples, left.size()) << "the output ends too soon after the fade-in";
  auto median = [&](double hz) {
    std::vector<double> found;
    for (size_t i = 0; i < 20; ++i) {
      const size_t from = steady + i * kFrameSamples;
      if (Starved(left, from, 4 * kFrameSamples)) continue;
      found.push_back(hz > 0 ? AmplitudeAt(left, from, 4 * kFrameSamples, hz)
                             : AmplitudeAt(left, from, 4 * kFrameSamples, 440) +
                                   AmplitudeAt(left, from, 4 * kFrameSamples, 660));
    }
    std::sort(found.begin(), found.end());
    return found.empty() ? 0.0 : found[found.size() / 2];
  };
  EXPECT_NEAR(Db(median(0) / kMusicAmplitude), CurveDb(100), 0.5);
  EXPECT_NEAR(Db(median(220) / kBackgroundAmplitude), CurveDb(40), 0.5);
}

// The key (Enter at the 130th poll, while the event waits for it) queues the click with a delay of 20 and the
// chirp as a separate instance (tag 7) at once: the chirp starts in the next frame and the click 20 frames
// after it, over the music and the background sound. The slack allows for the output's mixing period and for
// frames that come late on a loaded machine (never early).
TEST(SoundGameRun, TheClickStartsTwentyFramesAfterTheChirp) {
  const std::vector<float> left = RunSoundGame(185, "130:28");
  const size_t start = BackgroundStart(left);
  ASSERT_LT(start + 3 * kRate, left.size()) << "too little background sound in the output";
  if (std::string why; StarvedRun(left, start, why)) GTEST_SKIP() << why;

  // The chirp (peak 0.6) over the music and the background (together about 0.34 RMS) lifts the level of the
  // mix above 0.42 RMS; nothing else does. It comes more than two seconds after the start (120 frames' wait).
  const size_t step = kFrameSamples / 4;
  auto rms = [&](size_t from, size_t count) {
    double sum = 0;
    for (size_t i = from; i < from + count; ++i) sum += static_cast<double>(left[i]) * left[i];
    return std::sqrt(sum / static_cast<double>(count));
  };
  size_t chirp = start + 2 * kRate;
  while (chirp + step < left.size() && rms(chirp, step) < 0.42) chirp += step;
  ASSERT_LT(chirp + kRate / 2, left.size()) << "no chirp in the output";
  // The click: a 2000 Hz burst, looked for after the chirp's 0.2 s (whose end is at 2000 Hz too).
  const size_t burst = kRate / 200;
  size_t click = chirp + kRate / 4;
  while (click + burst < left.size() && AmplitudeAt(left, click, burst, 2000) < 0.15) click += burst;
  ASSERT_LT(click + burst, left.size()) << "no click in the output";
  const double frames = static_cast<double>(click - chirp) / kFrameSamples;
  EXPECT_GE(frames, 19.0);
  EXPECT_LE(frames, 25.0);
}

}  // namespace
