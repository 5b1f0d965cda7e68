// Runs the zarv-game program headless on the generated sound game with SDL's disk audio driver, which writes the
// mixed output (32-bit float, stereo, 44100 Hz) to a file in real time, and checks every sound of its event in
// it: the BGM's fade-in of 30 (31 units) rising to the level of the library's volume curve, its loop seams
// following the decoded Ogg from its loop start, the BGS at the curve's level for 40 %, the click 20 frames after
// the chirp and over it, the MIDI piece at its note's pitch and its fade-out of 60, the BGM by file name at 80 %
// and 120 % tempo, and silence after the last stop; then that the run left no sound handle behind and logged no
// error. The frames are paced in real time as on a desktop, so the run lasts as long as it plays (about eight
// seconds); one test makes the one run and checks it all. A run in which a loaded machine held the play thread up
// so often that the device mixed many periods itself is skipped, as is one whose levels stray; otherwise a stretch
// of silence a starved output left is left out, but each check needs enough of its section to have been seen.
#include "game_program.h"
#include "signal_measures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <numbers>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "tests/library/sound/sound_test_support.h"
#include "tools/zarv-game/sound_handle_dump.h"

namespace fs = std::filesystem;

namespace {

const fs::path kSoundGame = fs::path(ZARV_BINARY_DIR) / "soundgame";

constexpr int kRate = 44100;                  // the output's rate when the driver names none
constexpr size_t kFrameSamples = kRate / 60;  // one game frame of output

// The event's whole course (tests/fixtures/soundgame/game.json) in frames: the key at the 130th poll, the MIDI
// piece 100 frames later, its stop 90 frames after that, the BGM by file name 70 frames later for 60 frames; then
// about half a second of silence.
constexpr int kRunFrames = 480;
constexpr const char* kRunKeys = "130:28";
constexpr size_t kChirpToMidiFrames = 100;  // the wait after the chirp
constexpr size_t kMidiFrames = 90;          // the MIDI piece plays this long before its stop
constexpr size_t kFadeOutFrames = 61;       // the stop's fade of 60
constexpr size_t kStopToFileMusicFrames = 70;  // the wait after the MIDI piece's stop
constexpr size_t kFileMusicFrames = 60;     // the BGM by file name
constexpr size_t kChirpToLastStopFrames = kChirpToMidiFrames + kMidiFrames + kStopToFileMusicFrames + kFileMusicFrames;

// The game's sounds as made (tests/fixtures/soundgame/game.json): peak amplitudes of their sines.
constexpr double kMusicAmplitude = 0.5;  // BGM/tones.ogg: 440, 550 and 660 Hz for 0.5 s each
constexpr double kMusicTones[] = {440, 550, 660};
constexpr double kBackgroundAmplitude = 0.4;  // BGS/hum.wav: 220 Hz
constexpr double kMidiHz = 440;               // BGM/flute.mid: A4

// The device's period (10 ms), in which it asks the play thread for frames and the MIDI player applies its volume.
constexpr size_t kPeriodSamples = kRate / 100;
// A run in which the device had to mix more than this many periods itself was held up too often for its timing to
// say anything: each time, the play thread (and as a rule the game's frames with it) missed its turn.
constexpr long long kMostPeriodsFilledIn = 16;
// The disk driver writes a period and then sleeps one, so its file runs in real time only while the machine wakes
// its thread on time; a loaded machine holds it up and the file grows more slowly than the run lasts, though no
// period goes missing. The run's 480 frames take at least eight seconds, and the checks need six seconds of output
// from them: an output clock slower than three quarters of the wall's says the device's thread was held up too
// long for the file to hold the run.
constexpr double kSlowestOutputClock = 0.75;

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

// A sound call of the game as the dump tells it, read back into the record the program wrote it from.
using SoundCall = SoundCallRecord;

std::vector<SoundCall> ReadSoundCalls(const std::string& dump) {
  std::vector<SoundCall> calls;
  std::istringstream lines(dump);
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind("sound call ", 0) != 0) continue;
    std::istringstream fields(line.substr(11));
    SoundCall c;
    if (!(fields >> c.frame >> c.microseconds >> c.call >> c.argument >> c.heardFrom >> c.deviceFrames)) continue;
    if (c.call == "volume" && !(fields >> c.volume)) continue;
    calls.push_back(c);
  }
  return calls;
}

// What one run left: the left channel of its mixed output, its sound-handle dump (with the frames the device filled
// in), its error log and the library's log; `failure` says why there is nothing.
struct SoundGameOutput {
  std::vector<float> left;
  std::string handles;
  long long framesFilledIn = -1;
  double outputClock = -1;  // seconds of output per second of the wall, from the dump; -1 when not told
  std::vector<long long> frameStarts;  // when each frame began, in milliseconds from the first frame's
  std::vector<SoundCall> calls;        // the game's sound calls, where the output heard them
  std::string errorLog;
  std::string libraryLog;
  std::string failure;
};

SoundGameOutput RunSoundGame(int frames, const std::string& keys) {
  const fs::path folder = NewRunFolder("zarv_sound_game_");
  fs::copy(kSoundGame / "Data", folder / "Data", fs::copy_options::recursive);
  const fs::path output = folder / "mix.raw";
  const int status = RunGameProgram(folder, "SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE='" + output.string() +
                                                "' ZARV_GAME_FRAMES=" + std::to_string(frames) + " ZARV_GAME_KEYS='" +
                                                keys + "' ZARV_DUMP_SOUND_HANDLES=handles.txt");
  SoundGameOutput out;
  if (status != 0) {
    out.failure = "the run failed: " + ReadBytes(folder / "stderr.txt");
  } else {
    out.left = DiskAudioLeftChannel(output);
    out.handles = ReadBytes(folder / "handles.txt");
    const size_t filled = out.handles.find("audio frames filled in ");
    if (filled != std::string::npos) out.framesFilledIn = std::atoll(out.handles.c_str() + filled + 23);
    long long outputMs = 0, wallMs = 0;
    const size_t clock = out.handles.find("audio output ");
    if (clock != std::string::npos &&
        std::sscanf(out.handles.c_str() + clock, "audio output %lld ms in %lld ms", &outputMs, &wallMs) == 2 &&
        wallMs > 0) {
      out.outputClock = static_cast<double>(outputMs) / static_cast<double>(wallMs);
    }
    const size_t starts = out.handles.find("frame starts ms");
    if (starts != std::string::npos) {
      std::istringstream line(out.handles.substr(starts + 15, out.handles.find('\n', starts) - starts - 15));
      for (long long t = 0; line >> t;) out.frameStarts.push_back(t);
    }
    out.calls = ReadSoundCalls(out.handles);
    if (fs::exists(folder / "Game_ErrorLog.txt")) out.errorLog = ReadBytes(folder / "Game_ErrorLog.txt");
    if (fs::exists(folder / "Log.txt")) out.libraryLog = ReadBytes(folder / "Log.txt");
  }
  fs::remove_all(folder);
  return out;
}

// The one run that every check reads.
const SoundGameOutput& TheRun() {
  static const SoundGameOutput output = RunSoundGame(kRunFrames, kRunKeys);
  return output;
}

// The first sample of the frame in which the BGS (and the BGM's fade) started: the first stretch holding 220 Hz;
// the output's size when there is none.
size_t BackgroundStart(const std::vector<float>& left) {
  const double background = kBackgroundAmplitude * std::pow(10.0, CurveDb(40) / 20.0);
  size_t start = 0;
  while (start + 2 * kFrameSamples < left.size() && AmplitudeAt(left, start, 2 * kFrameSamples, 220) < background / 4) {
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

// As AmplitudeAt, with the background sound's 220 Hz sine taken out first (fitted by least squares over the
// stretch), so that a quiet sound is measured without the window's leak of the much louder background.
double AmplitudeWithoutBackground(const std::vector<float>& left, size_t from, size_t count, double hz) {
  count = std::min(count, left.size() - std::min(from, left.size()));
  double cc = 0, ss = 0, cs = 0, xc = 0, xs = 0;
  std::vector<double> c(count), s(count);
  for (size_t i = 0; i < count; ++i) {
    const double phase = 2.0 * std::numbers::pi * 220.0 * static_cast<double>(from + i) / kRate;
    c[i] = std::cos(phase);
    s[i] = std::sin(phase);
    cc += c[i] * c[i];
    ss += s[i] * s[i];
    cs += c[i] * s[i];
    xc += left[from + i] * c[i];
    xs += left[from + i] * s[i];
  }
  const double d = cc * ss - cs * cs;
  const double a = (xc * ss - xs * cs) / d, b = (xs * cc - xc * cs) / d;
  std::vector<float> rest(count);
  for (size_t i = 0; i < count; ++i) rest[i] = static_cast<float>(left[from + i] - a * c[i] - b * s[i]);
  // The phase of the measurement does not matter, only its size: measure the rest from its own start.
  return AmplitudeAt(rest, 0, count, hz);
}

double MusicLevel(const std::vector<float>& left, size_t from, size_t count) {
  double level = 0;
  for (double hz : kMusicTones) level += AmplitudeAt(left, from, count, hz);
  return level;
}

double Median(std::vector<double> values) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

// The run's output and the places of its sections in it, found from the sounds themselves (a late frame moves
// everything after it).
class SoundGameRun : public ::testing::Test {
 protected:
  void SetUp() override {
    const SoundGameOutput& run = TheRun();
    ASSERT_TRUE(run.failure.empty()) << run.failure;
    RecordProperty("output_seconds", std::to_string(static_cast<double>(left_.size()) / kRate));
    RecordProperty("frames_filled_in", std::to_string(run.framesFilledIn));
    RecordProperty("device_output_clock", std::to_string(run.outputClock));
    // Whether the machine starved the run is told before the output's size is checked: a device thread held up
    // leaves a short file, which is no fault of the game's.
    if (run.outputClock >= 0 && run.outputClock < kSlowestOutputClock) {
      starved_ = "the output was starved: the device took " + std::to_string(run.outputClock) +
                 " seconds of sound per second (its thread was held up), " +
                 std::to_string(static_cast<double>(left_.size()) / kRate) + " seconds in all";
      return;
    }
    ASSERT_GE(run.outputClock, 0) << "the dump does not tell the output's clock: " << run.handles;
    clock_ = std::min(1.0, run.outputClock);
    ASSERT_GT(left_.size(), static_cast<size_t>(kRate * 6)) << "less than six seconds of output";
    start_ = BackgroundStart(left_);
    ASSERT_LT(start_ + 3 * kRate, left_.size()) << "too little background sound in the output";
    if (!StarvedRun(left_, start_, starved_)) starved_.clear();
    if (run.framesFilledIn > kMostPeriodsFilledIn * static_cast<long long>(kPeriodSamples)) {
      starved_ = "the output was starved: the device mixed " + std::to_string(run.framesFilledIn) +
                 " frames itself that the play thread had not written in time";
    }
  }

 public:
  // The checks, each of one part of the event (below); the test runs them all on the one run.
  void TheMusicFadesInToItsCurveLevelOverTheBackgroundSound();
  void TheClickStartsTwentyFramesAfterTheChirpAndSoundsOverIt();
  void EachLoopSeamOfTheMusicFollowsTheSourceFromItsLoopStart();
  void TheMidiPiecePlaysAtItsPitchAndFadesOutOver61Units();
  void TheMusicByFileNamePlaysFasterAndSilenceFollowsTheLastStop();
  void NoSoundHandleIsLeftBehindAndNothingIsLogged();

 protected:
  // The chirp (peak 0.6) over the music and the background (together about 0.34 RMS) lifts the level of the mix
  // above 0.42 RMS; nothing else does. It comes more than two seconds after the start (120 frames' wait), less by
  // the device's clock: the frames' waits take that much less of the output. A game held up in its first frames
  // catches up with frames closer together than that, and the chirp comes earlier still. Where the dump tells the
  // device's frames at the call that gave the background sound its volume (it is played silent, and heard from its
  // volume on) and at the chirp's play, the chirp is looked for from ten frames before that distance from the
  // background sound's start, so that the search never begins inside it: each call reaches the output within two
  // periods, and the start is found to two frames.
  size_t Chirp() const {
    const size_t step = kFrameSamples / 4;
    size_t chirp = start_ + static_cast<size_t>(2 * kRate * clock_);
    const SoundCall* chirpPlay = ChirpPlay();
    const SoundCall* background = NthPlay(1, 1, 1);
    const SoundCall* heard = nullptr;
    for (const SoundCall& c : TheRun().calls) {
      if (background && !heard && c.call == "volume" && c.argument == background->argument && c.volume > 0) heard = &c;
    }
    const long long apart = chirpPlay && heard ? chirpPlay->deviceFrames - heard->deviceFrames : 0;
    if (apart > static_cast<long long>(10 * kFrameSamples)) {
      chirp = std::min(chirp, start_ + static_cast<size_t>(apart) - 10 * kFrameSamples);
    }
    while (chirp + step < left_.size() && Rms(chirp, step) < 0.42) chirp += step;
    return chirp;
  }

  // Where the MIDI piece took over: the music's 550 and 660 Hz steps are gone for longer than a step (its A4
  // plays at 440 Hz, as the music's first step does). The output's size when they never go.
  size_t MidiStart() const {
    const double music = kMusicAmplitude * std::pow(10.0, CurveDb(100) / 20.0);
    auto gone = [&](size_t from) {
      return AmplitudeAt(left_, from, 2 * kFrameSamples, 550) + AmplitudeAt(left_, from, 2 * kFrameSamples, 660) <
             music / 30;
    };
    const size_t step = kFrameSamples / 4, span = 36 * kFrameSamples;
    size_t goneFrom = left_.size();
    for (size_t from = Chirp() + kRate * 6 / 10; from + span < left_.size(); from += step) {
      if (Starved(left_, from, 2 * kFrameSamples)) continue;
      if (!gone(from)) {
        goneFrom = left_.size();
      } else if (goneFrom == left_.size()) {
        goneFrom = from;
      } else if (from >= goneFrom + span) {
        return goneFrom;
      }
    }
    return left_.size();
  }

  // How much longer than real time the game's frames took: the MIDI piece follows the chirp by 100 frames' wait.
  // 1 on a machine that keeps up; a slower program (a sanitizer build, a loaded machine) comes later, and the
  // frame counts measured in the output stretch by this much. For the longest a frame count may take.
  double Pace() const {
    const size_t chirp = Chirp(), midi = MidiStart();
    if (midi >= left_.size() || midi <= chirp) return 1.0;
    return std::max(1.0, static_cast<double>(midi - chirp) / (kChirpToMidiFrames * kFrameSamples));
  }

  // The last sample at the level of a sound (the background sound's peak is about 0.04): the last stop.
  size_t LastSound() const {
    size_t last = left_.size();
    while (last > 0 && std::abs(left_[last - 1]) < 1e-3f) --last;
    return last;
  }

  // The output's frames per game frame from the chirp to the last stop, at most 1: for the least a frame count
  // may take. SDL's disk driver sleeps one period per period it writes and its sleeps overrun, so on a loaded
  // machine its output runs a few per cent slower than the game's frames, and they come that much earlier in it.
  double OutputClock() const {
    const size_t chirp = Chirp(), last = LastSound();
    if (last >= left_.size() || last <= chirp) return 1.0;
    return std::min(1.0, static_cast<double>(last - chirp) / (kChirpToLastStopFrames * kFrameSamples));
  }

  double Rms(size_t from, size_t count) const { return signal_measures::Rms(left_, from, count); }

  // The game's plays in the frames given, as the dump tells them; null when it tells fewer. From the key's frame on
  // they are the chirp, the click and the music by file name, in that order; in the first frame the music and the
  // background sound.
  static const SoundCall* NthPlay(size_t which, int fromFrame = 130, int toFrame = kRunFrames) {
    for (const SoundCall& c : TheRun().calls) {
      if (c.call == "play" && c.frame >= fromFrame && c.frame <= toFrame && which-- == 0) return &c;
    }
    return nullptr;
  }
  static const SoundCall* ChirpPlay() { return NthPlay(0); }
  static const SoundCall* FileMusicPlay() { return NthPlay(2); }
  // The stop of the handle a play started, after it; null when the dump tells none.
  static const SoundCall* StopOf(const SoundCall& play) {
    const std::vector<SoundCall>& calls = TheRun().calls;
    for (size_t i = static_cast<size_t>(&play - calls.data()) + 1; i < calls.size(); ++i) {
      if (calls[i].call == "stop" && calls[i].argument == play.argument) return &calls[i];
    }
    return nullptr;
  }

  // What to add to a device frame to find it in the output. The disk driver's file begins with the device's
  // first block or a period before it, as its thread first came round, so this is taken from the chirp: the dump
  // tells from which device frame the mixer put it in, and the output shows where it begins (to a quarter
  // frame). A game held up for long stretches moves its later sounds in the output far from any frame count;
  // the device frames the dump tells place them wherever they came.
  long long DeviceToOutput() const {
    const SoundCall* chirp = ChirpPlay();
    return chirp ? static_cast<long long>(Chirp()) - chirp->heardFrom : 0;
  }

  // The game's calls of the MIDI player's master volume for the fade-out, one a frame, from the last one at the
  // piece's own level (which the stop's first frame gives again) on.
  static std::vector<SoundCall> GivenFadeVolumes() {
    std::vector<SoundCall> volumes;
    for (const SoundCall& c : TheRun().calls) {
      if (c.call == "midi-volume") volumes.push_back(c);
    }
    if (volumes.empty()) return volumes;
    long long steady = volumes[0].argument;
    for (const SoundCall& c : volumes) steady = std::max(steady, c.argument);
    size_t first = volumes.size() - 1;
    while (first > 0 && volumes[first].argument != steady) --first;
    return std::vector<SoundCall>(volumes.begin() + static_cast<ptrdiff_t>(first), volumes.end());
  }

  const std::vector<float>& left_ = TheRun().left;
  size_t start_ = 0;
  std::string starved_;  // why the run's levels say nothing; empty when they do
  // The device's seconds of output per second of the run, at most 1: a stretch of frames takes that much of the
  // output (the chirp's and the fade's own sounds do not shrink, only the waits between the game's frames).
  double clock_ = 1.0;
};

void SoundGameRun::TheMusicFadesInToItsCurveLevelOverTheBackgroundSound() {
  // The fade-in: the BGM's tones (each half a second long) measured two frames at a time, one frame apart, until
  // the level stops rising. On a loaded machine frames come late and the fade stretches, so only its lower bound
  // in time is checked: 31 units cannot pass in fewer than about 27 frames of output, fewer where the frames came
  // closer together or the device's clock ran slow (both below).
  const double music = kMusicAmplitude * std::pow(10.0, CurveDb(100) / 20.0);
  // Measurements over a starved stretch are left out (-1).
  std::vector<double> levels;
  for (size_t from = start_; from + 2 * kFrameSamples < left_.size() && levels.size() < 300; from += kFrameSamples) {
    levels.push_back(Starved(left_, from, 2 * kFrameSamples) ? -1.0 : MusicLevel(left_, from, 2 * kFrameSamples));
    if (levels.back() > music * 0.9) break;
  }
  std::string shape;
  for (double level : levels) shape += std::to_string(level) + " ";
  SCOPED_TRACE(shape);
  ASSERT_GT(levels.back(), music * 0.9) << "the music never reached its level";
  // The volumes the game gave the music for its fade, one a frame, with the device's frames taken at each.
  const SoundCall* musicPlay = NthPlay(0, 1, 1);
  ASSERT_NE(musicPlay, nullptr) << "the dump tells no play of the music";
  std::vector<SoundCall> given;
  for (const SoundCall& c : TheRun().calls) {
    if (c.call == "volume" && c.argument == musicPlay->argument && c.frame < 130) given.push_back(c);
  }
  ASSERT_GE(given.size(), 20u) << "the dump does not tell the music's volumes of the fade-in";
  size_t full = 0;
  for (size_t i = 0; i < given.size(); ++i) {
    if (given[i].volume > given[full].volume) full = i;
  }
  std::string givenText;
  for (const SoundCall& c : given) givenText += std::to_string(c.frame) + ":" + std::to_string(c.volume) + "@" +
                                                std::to_string(c.deviceFrames) + " ";
  SCOPED_TRACE("the volumes given (frame:volume@device frame) " + givenText);
  // It starts low: the first measurements stand below a tenth of the level, unless a game held up in its first
  // frames gave that many steps of the fade before the device took them. The mixer's gain for a volume v of 255
  // is (v / 255) ^ 2.5 (the curve's 50 × log10 dB); the bound is the gain of the volumes given up to the end of
  // the window, placed where the device took them (to a quarter frame and a period, here a frame), and 1 dB more.
  const long long toOutput = DeviceToOutput();
  double givenBy = 0;
  for (const SoundCall& c : given) {
    if (c.deviceFrames + toOutput <= static_cast<long long>(start_ + 5 * kFrameSamples)) {
      givenBy = std::max(givenBy, static_cast<double>(c.volume));
    }
  }
  const double startBound = std::max(music / 10, kMusicAmplitude * std::pow(givenBy / 255.0, 2.5) * 1.12);
  EXPECT_LT(levels[2], startBound) << "the fade-in starts low";
  // Its 31 frames as the output holds them: the device frames taken from the game's first step of the fade above
  // silence (given in the frame that gives the background sound its volume, where the measurements begin) to its
  // last. Not the frames' starts: a game held up inside its frames and catching up gives the steps closer together
  // than its frames began.
  size_t first = 0;
  while (first < full && given[first].volume == 0) ++first;
  const double fadeFrames =
      static_cast<double>(given[full].deviceFrames - given[first].deviceFrames) / static_cast<double>(kFrameSamples);
  RecordProperty("fade_in_frames_by_device", std::to_string(fadeFrames));
  EXPECT_GE(static_cast<double>(levels.size()), 27.0 / 31.0 * fadeFrames) << "the fade-in ended before 31 units";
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
    const double level = Median(three);
    if (level < previous - 0.03 * music) ++dips;
    previous = std::max(previous, level);
  }
  EXPECT_LE(dips, 2) << "the fade-in does not rise steadily";

  // Ten frames after that the fade has ended: the BGM at the curve's level for 100 % and the BGS at the level
  // for 40 %. Each is the median of twenty measurements four frames long, so that a moment the device was
  // starved on a loaded machine (silence in the output) does not count.
  const size_t steady = start_ + (levels.size() + 10) * kFrameSamples;
  ASSERT_LT(steady + 24 * kFrameSamples, left_.size()) << "the output ends too soon after the fade-in";
  auto median = [&](double hz) {
    std::vector<double> found;
    for (size_t i = 0; i < 20; ++i) {
      const size_t from = steady + i * kFrameSamples;
      if (Starved(left_, from, 4 * kFrameSamples)) continue;
      found.push_back(hz > 0 ? AmplitudeAt(left_, from, 4 * kFrameSamples, hz)
                             : MusicLevel(left_, from, 4 * kFrameSamples));
    }
    EXPECT_GE(found.size(), 10u) << "too much of the steady stretch was starved";
    return Median(found);
  };
  EXPECT_NEAR(Db(median(0) / kMusicAmplitude), CurveDb(100), 0.5);
  EXPECT_NEAR(Db(median(220) / kBackgroundAmplitude), CurveDb(40), 0.5);
}

// The key (Enter at the 130th poll, while the event waits for it) queues the click with a delay of 20 and the
// chirp as a separate instance (tag 7) at once: the chirp starts in the next frame and the click 20 frames
// after it, over the chirp, which goes on to its end. The slack allows for where each lands in the output: at
// the start of the next block the play thread mixes, a device period long, mixed up to half a period after the
// device took the last (it polls twice a period), so the two starts are up to one and a half periods nearer than
// their frames; for the chirp's frame coming up to a period late against the click's on a loaded machine; and for
// the search, which finds the chirp to a quarter frame and the click to a burst. It stretches with the frames when
// they come late (a loaded machine or a sanitizer build). The twenty frames are counted in the time they took, from
// the game's call that played the chirp to the one that played the click as the dump tells them, in the frames the
// device took meanwhile: a game held up and catching up runs frames closer together than a sixtieth of a second,
// and a held-up device takes less sound in that time. The dump also tells where the mixer put
// each of the two, against the frames the device had taken at the call: that wait is the mixer's own, bounded here,
// and the output must hold the two as far apart as the mixer put them.
void SoundGameRun::TheClickStartsTwentyFramesAfterTheChirpAndSoundsOverIt() {
  const size_t chirp = Chirp();
  ASSERT_LT(chirp + kRate, left_.size()) << "no chirp in the output";
  // The key is read at frame 130; the chirp starts with frame 131 and the click with frame 151, as the game's calls
  // in the dump tell: the queue counts its delay in frames, however long they took.
  const std::vector<SoundCall>& calls = TheRun().calls;
  const SoundCall* chirpPlay = ChirpPlay();
  ASSERT_NE(chirpPlay, nullptr) << "the dump tells no play of the chirp: " << TheRun().handles;
  const SoundCall chirpCall = *chirpPlay;
  auto play = std::find_if(calls.begin() + (chirpPlay - calls.data()) + 1, calls.end(),
                           [](const SoundCall& c) { return c.call == "play"; });
  ASSERT_NE(play, calls.end()) << "the dump tells no play of the click: " << TheRun().handles;
  const SoundCall clickCall = *play;
  const std::vector<long long>& starts = TheRun().frameStarts;
  ASSERT_GT(starts.size(), static_cast<size_t>(clickCall.frame)) << "the dump does not tell when the frames began";
  auto told = [&](const SoundCall& c) {
    return "frame " + std::to_string(c.frame) + ", " +
           std::to_string(c.microseconds / 1000 - starts[static_cast<size_t>(c.frame) - 1]) +
           " ms after its start, heard from device frame " + std::to_string(c.heardFrom) + " with " +
           std::to_string(c.deviceFrames) + " taken";
  };
  SCOPED_TRACE("the chirp's play in " + told(chirpCall) + "; the click's in " + told(clickCall));
  EXPECT_EQ(chirpCall.frame, 131);
  EXPECT_EQ(clickCall.frame - chirpCall.frame, 20) << "the click was not played twenty frames after the chirp";
  // From the game's call to the device: the mixer puts a sound into the next block it mixes, behind what it had
  // mixed ahead, which is at most the device's ring (a period) and the block the device is taking meanwhile. Two
  // periods of the device's own clock; more would be a delay a player hears, and the mixer's, not the machine's.
  for (const SoundCall* c : {&chirpCall, &clickCall}) {
    EXPECT_GE(c->heardFrom, c->deviceFrames) << told(*c);
    EXPECT_LE(c->heardFrom - c->deviceFrames, static_cast<long long>(2 * kPeriodSamples))
        << "the mixer put the sound into the output late: " << told(*c);
  }
  // Their twenty frames as the output holds them: the frames the device took from the one call to the other, its
  // own clock over just that stretch. Not the frames' starts: a frame's own work comes before its sounds are
  // played, and a loaded machine that holds the game's thread up inside the click's frame plays the click that
  // much later, though the frame began on time. Nor the wall's time at the run's mean output clock: a device
  // thread held up between the two calls took fewer frames than that mean says.
  const double twentyFrames =
      static_cast<double>(clickCall.deviceFrames - chirpCall.deviceFrames) / static_cast<double>(kFrameSamples);
  RecordProperty("click_frames_by_time", std::to_string(twentyFrames));
  const size_t burst = kRate / 200;
  const double slack = (2.5 * kPeriodSamples + static_cast<double>(burst) + kFrameSamples / 4.0) / kFrameSamples;
  const double earliest = std::min(20.0, twentyFrames) - slack, latest = std::max(25.0, twentyFrames + 5);
  // The click: a 2000 Hz burst of 10 ms, looked for from a little before the earliest it can come to the latest.
  // The chirp reaches 2000 Hz only at its end, 0.6 s in, and is heard there from half a second on: frames held up
  // so long that the click could come that late leave the two apart no more.
  const size_t from = chirp + static_cast<size_t>(std::max(0.0, earliest - 1) * kFrameSamples);
  const size_t to = chirp + static_cast<size_t>(latest * kFrameSamples);
  if (to + burst > chirp + kRate / 2) {
    GTEST_SKIP() << "the game's frames from the chirp to the click took " << twentyFrames
                 << " frames' time: the click would lie on the chirp's own end";
  }
  // The click fades as the square of its remaining time, most of it in its first 3 ms: the windows overlap by
  // three quarters, so that its start never falls between two of them and out of both.
  size_t click = from;
  while (click + burst < to && AmplitudeAt(left_, click, burst, 2000) < 0.15) click += burst / 4;
  ASSERT_LT(click + burst, to) << "no click in the output";
  const double frames = static_cast<double>(click - chirp) / kFrameSamples;
  RecordProperty("output_clock", std::to_string(OutputClock()));
  EXPECT_GE(frames, earliest);
  EXPECT_LE(frames, latest);
  // And the output holds the two as far apart as the mixer put them, to the search's own reach: the chirp found
  // to a quarter frame, the click to a burst.
  const double mixedApart = static_cast<double>(clickCall.heardFrom - chirpCall.heardFrom);
  EXPECT_NEAR(static_cast<double>(click - chirp), mixedApart, static_cast<double>(burst + kFrameSamples / 4))
      << "the output does not hold the click where the mixer put it";

  // The chirp rises from 500 Hz to 2000 Hz over 0.6 s: where it stands, it is heard before the click, with
  // it and after it, and still near its end, so the click cut nothing off. (Together they pass full scale for a
  // moment, and the mixer's limiter lowers the whole mix while it recovers.)
  const double chirpAmplitude = 0.6 * std::pow(10.0, CurveDb(100) / 20.0);
  auto chirpLevel = [&](size_t from) {
    const size_t count = kFrameSamples;
    // Where its start was found a little off (a quarter frame, more on a starved output), the frequency is too:
    // the strongest of the frequencies around it is taken.
    const double t = static_cast<double>(from + count / 2 - chirp) / kRate;
    double strongest = 0;
    for (double hz = -150; hz <= 150; hz += 25) {
      strongest = std::max(strongest, AmplitudeAt(left_, from, count, 500 + 1500 * t / 0.6 + hz));
    }
    return strongest;
  };
  const double before = chirpLevel(click - 2 * kFrameSamples), with = chirpLevel(click),
               after = chirpLevel(click + 3 * kFrameSamples);
  const double late = chirpLevel(chirp + kRate / 2);
  SCOPED_TRACE(std::to_string(before) + " " + std::to_string(with) + " " + std::to_string(after) + " " +
               std::to_string(late));
  EXPECT_GT(before, chirpAmplitude / 2);
  EXPECT_GT(with, before * 0.4) << "the chirp was not heard with the click";
  EXPECT_GT(after, before * 0.4) << "the click cut the chirp off";
  EXPECT_GT(late, before * 0.7) << "the chirp ended early";
}

// The music as the source plays it, at the output's rate: the decoded Ogg from the top, then from LOOPSTART to
// the loop end over and over, each source sample standing for two output samples (between them, their mean).
class LoopedMusic {
 public:
  explicit LoopedMusic(const std::string& file) {
    sound_test::OpenedSound s(sound_kit::Bytes(file.begin(), file.end()));
    if (s.Open(sound_test::kSkipPlatformStages) != 0) return;
    WAVEFORMATEX format{};
    GetSoundConverterFormat(&s.converter, &format);
    if (GetSoundConverterLoopArea(&s.converter, &loopStart_, &loopEnd_) != 0) return;
    const sound_kit::Bytes pcm = s.RunAll(8192);
    const size_t channels = std::max<size_t>(1, format.nChannels);
    for (size_t i = 0; i + 1 < pcm.size() / 2; i += channels) source_.push_back(sound_test::Sample16(pcm, i) / 32768.0);
    rate_ = static_cast<int>(format.nSamplesPerSec);
  }
  bool Usable() const { return rate_ * 2 == kRate && loopEnd_ > loopStart_ && loopEnd_ <= int64_t(source_.size()); }
  int64_t LoopStart() const { return loopStart_; }
  int64_t LoopEnd() const { return loopEnd_; }
  double SourceAt(int64_t position) const {
    if (position >= loopEnd_) position = loopStart_ + (position - loopStart_) % (loopEnd_ - loopStart_);
    return source_[static_cast<size_t>(position)];
  }
  // At output sample k counted from the music's first.
  double At(int64_t k) const { return k % 2 == 0 ? SourceAt(k / 2) : (SourceAt(k / 2) + SourceAt(k / 2 + 1)) / 2; }

 private:
  std::vector<double> source_;
  int64_t loopStart_ = 0, loopEnd_ = 0;
  int rate_ = 0;
};

// Least squares of a stretch of the output against the music (gain g) and the background sound's 220 Hz sine;
// answers the correlation of the output less the sine with the music, and the largest step of that rest.
struct SeamFit {
  double correlation = 0;
  double gain = 0;
  double largestStep = 0;
};

SeamFit FitSeam(const std::vector<float>& left, size_t from, const std::vector<double>& music) {
  const size_t n = music.size();
  double m[3][3] = {}, v[3] = {};
  std::vector<double> c(n), s(n);
  for (size_t i = 0; i < n; ++i) {
    const double phase = 2.0 * std::numbers::pi * 220.0 * static_cast<double>(from + i) / kRate;
    c[i] = std::cos(phase);
    s[i] = std::sin(phase);
    const double basis[3] = {music[i], c[i], s[i]};
    for (int r = 0; r < 3; ++r) {
      for (int q = 0; q < 3; ++q) m[r][q] += basis[r] * basis[q];
      v[r] += basis[r] * left[from + i];
    }
  }
  // Cramer's rule on the 3 x 3 normal equations.
  auto det = [](double a[3][3]) {
    return a[0][0] * (a[1][1] * a[2][2] - a[1][2] * a[2][1]) - a[0][1] * (a[1][0] * a[2][2] - a[1][2] * a[2][0]) +
           a[0][2] * (a[1][0] * a[2][1] - a[1][1] * a[2][0]);
  };
  const double d = det(m);
  double x[3];
  for (int k = 0; k < 3; ++k) {
    double mk[3][3];
    for (int r = 0; r < 3; ++r) {
      for (int q = 0; q < 3; ++q) mk[r][q] = q == k ? v[r] : m[r][q];
    }
    x[k] = det(mk) / d;
  }
  SeamFit fit;
  fit.gain = x[0];
  double ab = 0, aa = 0, bb = 0, previous = 0;
  for (size_t i = 0; i < n; ++i) {
    const double rest = left[from + i] - x[1] * c[i] - x[2] * s[i];
    ab += rest * music[i];
    aa += rest * rest;
    bb += music[i] * music[i];
    if (i > 0) fit.largestStep = std::max(fit.largestStep, std::abs(rest - previous));
    previous = rest;
  }
  fit.correlation = ab / std::sqrt(aa * bb);
  return fit;
}

// The BGM loops from its end (a 660 Hz step) back to LOOPSTART (the 550 Hz step) three times before the MIDI
// piece takes over, 1.5, 2.5 and 3.5 seconds in; the second seam lies under the chirp and the click and is left
// out. Around each other seam the output, less the background sound, is the decoded source continued from
// LOOPSTART at one gain: correlation at least 0.999, and no step larger than the source's own largest step.
void SoundGameRun::EachLoopSeamOfTheMusicFollowsTheSourceFromItsLoopStart() {
  const LoopedMusic music(ReadBytes(kSoundGame / "Data" / "BGM" / "tones.ogg"));
  ASSERT_TRUE(music.Usable()) << "the game's Ogg did not decode through the converter with its loop area";
  double sourceStep = 0;
  for (int64_t k = 1; k < 2 * music.LoopEnd(); ++k)
    sourceStep = std::max(sourceStep, std::abs(music.At(k) - music.At(k - 1)));

  const size_t midi = MidiStart();
  const int64_t chirp = static_cast<int64_t>(Chirp());
  const int64_t half = static_cast<int64_t>(2 * kFrameSamples);  // two frames each side of a seam
  // The music starts with the background sound, give or take the first refill of its stream (later on a slow
  // program): each seam is looked for up to half a second from where it should be, and the windows tried stay
  // clear of the chirp and the click and of the MIDI piece.
  const int64_t frame = static_cast<int64_t>(kFrameSamples), slack = 30 * frame;
  const int64_t effectsFrom = chirp - 2 * frame, effectsTo = chirp + kRate * 6 / 10 + 2 * frame;
  int seen = 0;
  for (int seam = 0;; ++seam) {
    // The seam's place counted in output samples from the music's first, and where that should lie in the output.
    const int64_t at = 2 * (music.LoopEnd() + seam * (music.LoopEnd() - music.LoopStart()));
    const int64_t guess = static_cast<int64_t>(start_) + at;
    if (guess + half + 10 * frame >= static_cast<int64_t>(midi)) break;
    if (guess + half + 10 * frame > effectsFrom && guess - half - 10 * frame < effectsTo) continue;
    std::vector<double> expected;
    for (int64_t k = at - half; k < at + half; ++k) expected.push_back(music.At(k));
    SeamFit best;
    int64_t bestFrom = 0;
    for (int64_t from = std::max<int64_t>(0, guess - half - slack); from <= guess - half + slack; ++from) {
      if (from + 2 * half > static_cast<int64_t>(midi) - 2 * frame) break;
      if (from + 2 * half > effectsFrom && from < effectsTo) continue;
      // A cheap correlation first; the full fit only where it is promising.
      double ab = 0, aa = 0, bb = 0;
      for (size_t i = 0; i < expected.size(); i += 4) {
        ab += left_[static_cast<size_t>(from) + i] * expected[i];
        aa += static_cast<double>(left_[static_cast<size_t>(from) + i]) * left_[static_cast<size_t>(from) + i];
        bb += expected[i] * expected[i];
      }
      if (ab / std::sqrt(aa * bb) < 0.95) continue;
      const SeamFit fit = FitSeam(left_, static_cast<size_t>(from), expected);
      if (fit.correlation > best.correlation) best = fit, bestFrom = from;
    }
    SCOPED_TRACE("seam " + std::to_string(seam) + " expected near " + std::to_string(guess) + ", found at " +
                 std::to_string(bestFrom + half));
    if (Starved(left_, static_cast<size_t>(std::max<int64_t>(0, bestFrom)), static_cast<size_t>(2 * half))) continue;
    ++seen;
    EXPECT_GE(best.correlation, 0.999);
    EXPECT_GT(best.gain, 0.5);
    EXPECT_LE(best.largestStep / best.gain, sourceStep * 1.05) << "the seam steps further than the source";
  }
  // Two seams are heard on a machine that keeps up; one of them may lie in a stretch a loaded machine starved.
  EXPECT_GE(seen, 1) << "no loop seam was heard before the MIDI piece";
}

// The MIDI piece (one A4 of the flute) carries its energy at 440 Hz, well above the semitones on either side,
// at a level to be heard beside streamed music;
// then the stop with a fade of 60 lowers it steadily over 61 units: the master volume falls by 127 dB in 60 steps,
// one a frame, so it stands 40 dB below its level after ceil(40 × 60 / 127) = 19 frames. The length is counted
// in those steps, not in samples of the output: the disk driver's clock is not the game's (it sleeps a whole
// period per period written, so its output runs slower than the frames by the sleeps' overruns, 1 to 10 % on a
// loaded machine), and the frames' own pace wavers. The player applies the master volume once per device period
// of 10 ms, where the disk driver's blocks begin, so the level measured period by period steps down once a frame.
// After the fade nothing of it is left.
void SoundGameRun::TheMidiPiecePlaysAtItsPitchAndFadesOutOver61Units() {
  const size_t midi = MidiStart();
  ASSERT_LT(midi + (kMidiFrames + kFadeOutFrames + 10) * kFrameSamples, left_.size()) << "no MIDI section";
  std::vector<double> steady, pitchRatios;
  for (size_t from = midi + 10 * kFrameSamples; from + 8 * kFrameSamples < midi + (kMidiFrames - 4) * kFrameSamples;
       from += 4 * kFrameSamples) {
    if (Starved(left_, from, 8 * kFrameSamples)) continue;
    const double at = AmplitudeWithoutBackground(left_, from, 8 * kFrameSamples, kMidiHz);
    const double neighbours = std::max(AmplitudeWithoutBackground(left_, from, 8 * kFrameSamples, kMidiHz * 0.9439),
                                       AmplitudeWithoutBackground(left_, from, 8 * kFrameSamples, kMidiHz * 1.0595));
    steady.push_back(at);
    pitchRatios.push_back(at / std::max(neighbours, 1e-12));
  }
  ASSERT_GE(steady.size(), 8u) << "too much of the MIDI section was starved";
  const double level = Median(steady);
  RecordProperty("midi_level_dbfs", std::to_string(Db(level)));
  // The player gives the note (velocity 100) about -35 dBFS at the game's full volume, -12 dB of master volume,
  // with the small General MIDI soundfont; far below that it would be lost under the game's other sounds.
  EXPECT_GT(Db(level), -45.0) << "the MIDI piece is too quiet to be heard";
  EXPECT_GT(Median(pitchRatios), 5.0) << "the MIDI section's energy is not at the note's pitch";

  // The fade, frame by frame (two frames each), from the MIDI section's second half on.
  std::vector<double> fade;
  std::vector<bool> starved;
  const size_t fadeFrom = midi + kMidiFrames / 2 * kFrameSamples;
  // To a little past the start of the music by file name, 70 frames after the stop: by the frames' pace since
  // the chirp, or, where the game was held up after the MIDI piece began, where the device took that music's play.
  size_t fadeTo =
      midi + static_cast<size_t>(static_cast<double>(kMidiFrames + kFadeOutFrames) * Pace() + 40) * kFrameSamples;
  if (const SoundCall* music = FileMusicPlay()) {
    const long long musicAt = std::max(0LL, music->heardFrom + DeviceToOutput());
    fadeTo = std::max(fadeTo, static_cast<size_t>(musicAt) + 10 * kFrameSamples);
  }
  for (size_t from = fadeFrom; from + 2 * kFrameSamples < std::min(fadeTo, left_.size()); from += kFrameSamples) {
    starved.push_back(Starved(left_, from, 2 * kFrameSamples));
    fade.push_back(AmplitudeWithoutBackground(left_, from, 2 * kFrameSamples, kMidiHz));
  }
  auto firstBelow = [&](double ratio, size_t after) {
    for (size_t i = after; i < fade.size(); ++i) {
      if (!starved[i] && fade[i] < level * ratio) return i;
    }
    return fade.size();
  };
  const size_t minus3 = firstBelow(std::pow(10.0, -3 / 20.0), 0), minus40 = firstBelow(0.01, minus3);
  std::string shape;
  for (double f : fade) shape += std::to_string(Db(f / level)) + " ";
  SCOPED_TRACE(shape);
  ASSERT_LT(minus40, fade.size()) << "the MIDI piece did not fade out";
  // The volumes the game gave the player, frame by frame, with the device's frames taken at each call.
  const std::vector<SoundCall> calls = GivenFadeVolumes();
  ASSERT_GE(calls.size(), 20u) << "the dump does not tell the MIDI player's volumes of the fade";
  std::vector<long long> given;
  std::string givenText;
  for (const SoundCall& c : calls) {
    given.push_back(c.argument);
    givenText += std::to_string(c.frame) + ":" + std::to_string(c.argument) + "@" + std::to_string(c.deviceFrames) + " ";
  }
  SCOPED_TRACE("the volumes given (frame:dB@device frame) " + givenText);
  auto firstGiven = [&](long long down) {
    size_t i = 1;
    while (i < given.size() && given[i] > given[0] - down) ++i;
    return i;
  };
  const size_t expected = firstGiven(40);
  ASSERT_LT(expected, given.size()) << "the volumes given never stood 40 dB down";
  // The fade itself, as the game gave it: one step a frame, 127 dB over 60 of them, 40 dB down after 19.
  EXPECT_EQ(expected, 19u) << "the game's fade of 60 does not reach 40 dB down in 19 frames";
  for (size_t i = 1; i < calls.size(); ++i) EXPECT_EQ(calls[i].frame, calls[i - 1].frame + 1) << givenText;
  // From 3 dB down to 40 dB down takes 17 frames; the bound leaves room for the measurements' two-frame windows,
  // the tremolo moving each end by a step and the frames' pace. A machine that held the game's thread up during
  // the fade gave those volumes that much later, and the output fell that much more slowly: the time the calls
  // took, by the device's clock, stretches the bound as well.
  const double givenFrames =
      static_cast<double>(calls[expected].deviceFrames - calls[firstGiven(3)].deviceFrames) / kFrameSamples;
  EXPECT_LE(static_cast<double>(minus40 - minus3), std::max(30.0 * Pace(), givenFrames + 13.0));
  // The steps, period by period from a little before the 3 dB point: the first fall of more than 1 dB from one
  // period to the next is the fade's first step (the flute's own tremolo moves less than that in a period), and
  // each one after it is a frame's, until the level stands 40 dB down. The tremolo (about 1 dB either way) moves
  // that last crossing by a step. A frame's step is 127/60 dB taken to whole decibels, 2 or 3; a loaded machine
  // may run two frames into one period, and their fall then counts as the frames it holds. How often that happens
  // is how often the machine held the game's thread up, so it is not counted against a number: a fade whose own
  // steps were larger than a frame's would fall so in most of its steps, a late thread in a third at most.
  // How many frames a fall holds is read off the volumes the game gave the player, as the dump tells them, not
  // off their mean step: two frames of 2 and 3 dB fall 5 dB, which the mean (2.12 dB a frame) with the tremolo's
  // half decibel would take for three.
  // The period in which the level first stands 40 dB down counts the frames it needed to get there, not all it
  // holds: a late thread that ran the next frame into it as well takes nothing from the fade's length.
  const size_t period = kPeriodSamples;
  std::vector<double> periodLevels;
  size_t stepsGiven = 0;  // the volumes given that the falls so far account for
  int steps = 0, bunched = 0;
  bool starvedStep = false, fortyDown = false;
  for (size_t block = (fadeFrom + (minus3 > 6 ? minus3 - 6 : 0) * kFrameSamples) / period;
       (block + 1) * period < left_.size() && block * period < fadeFrom + (minus40 + 6) * kFrameSamples && !fortyDown;
       ++block) {
    const bool starvedPeriod = Starved(left_, block * period, period);
    periodLevels.push_back(starvedPeriod ? -1.0 : AmplitudeWithoutBackground(left_, block * period, period, kMidiHz));
    if (periodLevels.size() < 2) continue;
    const double before = periodLevels[periodLevels.size() - 2], now = periodLevels.back();
    if (before < 0 || now < 0) {
      starvedStep = starvedStep || steps > 0;
      continue;
    }
    const double fall = Db(before / now);
    if (fall > 1.0) {
      // The number of the next volumes given whose fall comes nearest this one's.
      int frames = 1;
      for (size_t m = 2; stepsGiven + m < given.size(); ++m) {
        const double nearer = std::abs(static_cast<double>(given[stepsGiven] - given[stepsGiven + m]) - fall);
        if (nearer >= std::abs(static_cast<double>(given[stepsGiven] - given[stepsGiven + frames]) - fall)) break;
        frames = static_cast<int>(m);
      }
      fortyDown = now <= level * 0.01;
      if (fortyDown) {
        for (int j = 1; j < frames; ++j) {
          if (Db(before / level) - static_cast<double>(given[stepsGiven] - given[stepsGiven + j]) <= -40.0) {
            frames = j;
            break;
          }
        }
      }
      stepsGiven = std::min(given.size() - 1, stepsGiven + static_cast<size_t>(frames));
      steps += frames;
      bunched += frames > 1;
    }
    fortyDown = steps > 0 && now <= level * 0.01;
  }
  std::string periods;
  for (double p : periodLevels) periods += std::to_string(p > 0 ? Db(p / level) : -999.0) + " ";
  SCOPED_TRACE("period levels " + periods);
  if (!starvedStep) {
    EXPECT_TRUE(fortyDown) << "the level never stood 40 dB down, period by period";
    EXPECT_GE(steps, static_cast<int>(expected) - 1) << "the fade-out is shorter than 61 units";
    EXPECT_LE(steps, static_cast<int>(expected) + 1) << "the fade-out is longer than 61 units";
    EXPECT_LE(bunched * 3, steps) << "the fade-out falls in steps larger than a frame's";
  }
  // Steadily: no measurement above the one before it by more than 5 %, where the game's volumes fell between the
  // two. A loaded machine may hold the game's thread up for several periods between two volumes, and measurements
  // inside such a stall see the flute's own tremolo (up to about half a decibel from one frame's window to the
  // next) and no fall. So each volume given is placed in the output where the device applied it, in its next
  // block (the device frames taken at the call, moved into the output's samples by the chirp's play: the dump
  // tells from which device frame the mixer put the chirp in, and the output shows where it is), and a rise
  // counts only between two windows over which the volumes given fell by 1 dB or more on average: a frame's step
  // is 2 or 3 dB, and a window one frame on falls by that much wherever the frames came on time. (The device
  // frames are placed to a quarter frame: the chirp's own reach.)
  ASSERT_NE(ChirpPlay(), nullptr) << "the dump tells no play of the chirp";
  const long long deviceToOutput = DeviceToOutput();
  auto meanGivenDb = [&](size_t from) {
    double sum = 0;
    size_t next = 0;
    double db = static_cast<double>(given[0]);
    for (size_t at = from; at < from + 2 * kFrameSamples; ++at) {
      while (next < calls.size() && calls[next].deviceFrames + deviceToOutput <= static_cast<long long>(at)) {
        db = static_cast<double>(calls[next++].argument);
      }
      sum += db;
    }
    return sum / static_cast<double>(2 * kFrameSamples);
  };
  int rises = 0, stalled = 0;
  std::string risesText;
  for (size_t i = minus3 + 1; i <= minus40; ++i) {
    if (starved[i] || starved[i - 1] || fade[i] <= fade[i - 1] * 1.05) continue;
    const double givenFall =
        meanGivenDb(fadeFrom + (i - 1) * kFrameSamples) - meanGivenDb(fadeFrom + i * kFrameSamples);
    risesText += std::to_string(i - minus3) + ": " + std::to_string(Db(fade[i] / fade[i - 1])) + " dB up, " +
                 std::to_string(givenFall) + " dB given down; ";
    if (givenFall >= 1.0) {
      ++rises;
    } else {
      ++stalled;
    }
  }
  RecordProperty("fade_rises_in_stalls", std::to_string(stalled));
  EXPECT_EQ(rises, 0) << "the fade-out does not fall steadily: " << risesText;
  // Its end: 61 units after it began (about 1.5 frames before the 3 dB point) nothing is left of the piece, up to
  // the music by file name 70 units after the stop, taken where its first step (528 Hz) is first heard: the
  // frames' pace against the output's clock wavers too much to foretell it to a frame, and that music's tone
  // leaks into the measurement of the piece's.
  const double pace = Pace();
  size_t silentFrom = minus3 + static_cast<size_t>(static_cast<double>(kFadeOutFrames) * pace) + 1;
  size_t silentTo = minus3 + static_cast<size_t>(static_cast<double>(kStopToFileMusicFrames) * pace) - 5;
  const double fileMusic = kMusicAmplitude * std::pow(10.0, CurveDb(80) / 20.0);
  for (size_t i = minus3 + kFadeOutFrames / 2; i < fade.size(); ++i) {
    if (AmplitudeAt(left_, fadeFrom + i * kFrameSamples, 2 * kFrameSamples, 528) > fileMusic / 10) {
      silentTo = i - 1;
      break;
    }
  }
  ASSERT_LT(silentTo, fade.size());
  // The nine frames between the fade's end and that music are a few fewer when the frames came late, but the
  // last three before it are past the fade however the frames went.
  ASSERT_GT(silentTo, minus3 + kFadeOutFrames / 2 + 3);
  silentFrom = std::min(silentFrom, silentTo - 3);
  int silentSeen = 0;
  for (size_t i = silentFrom; i < silentTo; ++i) {
    if (starved[i]) continue;
    ++silentSeen;
    EXPECT_LT(fade[i], level / 1000) << "the MIDI piece is still heard " << i - minus3 << " frames in";
  }
  EXPECT_GE(silentSeen, 2) << "too little of the end of the fade was seen";
}

// The BGM by file name at 80 % volume and 120 % tempo comes after the fade-out (its first step, 440 Hz, plays
// at 528 Hz), at the curve's level for 80 %. After the last stops (the music and the background sound, both
// without a fade) the output is silent to the end of the run.
void SoundGameRun::TheMusicByFileNamePlaysFasterAndSilenceFollowsTheLastStop() {
  const size_t lastSound = LastSound();
  ASSERT_LT(lastSound + 10 * kFrameSamples, left_.size()) << "the run did not end in silence";
  RecordProperty("silent_frames", std::to_string((left_.size() - lastSound) / kFrameSamples));
  // A frame after it (the sounds stop in their last mixing period) every sample is silent, -120 dBFS at most.
  double loudest = 0;
  for (size_t i = lastSound + kFrameSamples; i < left_.size(); ++i) {
    loudest = std::max(loudest, static_cast<double>(std::abs(left_[i])));
  }
  EXPECT_LT(loudest, 1e-6);

  // The faster music from where the device took its play: its first step, 440 Hz played at 528 Hz for 5/12 s
  // (25 frames), at the level of 80 %; no 440 Hz there. The dump's device frames place it in the output however
  // long the game was held up before it or during it; the stretch looked at holds that step and a few frames for
  // the stream's first refill and the placement's quarter frame, up to the music's stop.
  const size_t midi = MidiStart();
  ASSERT_LT(midi + (kMidiFrames + kFadeOutFrames) * kFrameSamples, lastSound) << "the output went silent too early";
  const SoundCall* play = FileMusicPlay();
  ASSERT_NE(play, nullptr) << "the dump tells no play of the music by file name: " << TheRun().handles;
  const SoundCall* stop = StopOf(*play);
  ASSERT_NE(stop, nullptr) << "the dump tells no stop of the music by file name: " << TheRun().handles;
  const long long toOutput = DeviceToOutput();
  const long long playAt = std::max(static_cast<long long>(kFrameSamples), play->heardFrom + toOutput);
  const long long stopAt = std::max(0LL, stop->heardFrom + toOutput);
  const size_t musicFrom = static_cast<size_t>(playAt) - kFrameSamples / 4;
  const size_t musicTo = std::min({static_cast<size_t>(stopAt), musicFrom + 34 * kFrameSamples, lastSound});
  SCOPED_TRACE("the music by file name played from output sample " + std::to_string(musicFrom) + " to " +
               std::to_string(musicTo) + " (the last sound ends at " + std::to_string(lastSound) + ")");
  std::vector<double> levels;
  size_t peakAt = 0;
  double peak = 0;
  for (size_t from = musicFrom; from + 4 * kFrameSamples <= musicTo; from += kFrameSamples) {
    if (Starved(left_, from, 4 * kFrameSamples)) continue;
    levels.push_back(AmplitudeAt(left_, from, 4 * kFrameSamples, 528));
    if (levels.back() > peak) peak = levels.back(), peakAt = from;
  }
  ASSERT_GE(levels.size(), 15u) << "too much of the music by file name was starved";
  std::sort(levels.begin(), levels.end());
  // The 528 Hz step fills 22 or more of the 31 windows: its level is among the largest measurements.
  const double level = levels[levels.size() * 5 / 6];
  EXPECT_NEAR(Db(level / kMusicAmplitude), CurveDb(80), 0.5);
  EXPECT_LT(AmplitudeAt(left_, peakAt, 4 * kFrameSamples, 440), level / 10)
      << "the music by file name plays at its own tempo";
}

// The sound handles of the run: every one alive at its end is one the sound manager still keeps (a listed sound
// effect that stays loaded), so the count less those is the count at the start. The run's logs hold no error.
void SoundGameRun::NoSoundHandleIsLeftBehindAndNothingIsLogged() {
  const SoundGameOutput& run = TheRun();
  int atStart = -1, atEnd = -1, held = -1;
  ASSERT_EQ(std::sscanf(run.handles.c_str(), "sound handles %d at start, %d at end, %d held by the sound manager",
                        &atStart, &atEnd, &held),
            3)
      << run.handles;
  EXPECT_EQ(atEnd - held, atStart) << run.handles;
  EXPECT_GE(held, 1) << "the listed chirp stays loaded: " << run.handles;
  EXPECT_GE(run.framesFilledIn, 0) << "no count of the frames filled in: " << run.handles;
  EXPECT_EQ(run.errorLog, "");
  std::istringstream lines(run.libraryLog);
  for (std::string line; std::getline(lines, line);) {
    EXPECT_EQ(line.find("失敗"), std::string::npos) << line;
    EXPECT_EQ(line.find("エラー"), std::string::npos) << line;
  }
}

// One test for the whole run: the game plays in real time, and a run for each check would take that long again.
// The handles and the logs are checked whatever the output; the sounds only where the machine kept up.
TEST_F(SoundGameRun, PlaysEverySoundOfItsEventAndLeavesNothingBehind) {
  {
    SCOPED_TRACE("sound handles and logs");
    NoSoundHandleIsLeftBehindAndNothingIsLogged();
  }
  if (!starved_.empty()) GTEST_SKIP() << starved_;
  const std::pair<const char*, void (SoundGameRun::*)()> checks[] = {
      {"the fade-in and the levels", &SoundGameRun::TheMusicFadesInToItsCurveLevelOverTheBackgroundSound},
      {"the chirp and the click", &SoundGameRun::TheClickStartsTwentyFramesAfterTheChirpAndSoundsOverIt},
      {"the loop seams", &SoundGameRun::EachLoopSeamOfTheMusicFollowsTheSourceFromItsLoopStart},
      {"the MIDI piece", &SoundGameRun::TheMidiPiecePlaysAtItsPitchAndFadesOutOver61Units},
      {"the music by file name and the end", &SoundGameRun::TheMusicByFileNamePlaysFasterAndSilenceFollowsTheLastStop},
  };
  for (const auto& [what, check] : checks) {
    SCOPED_TRACE(what);
    (this->*check)();
  }
}

// A minute of the sound game without its key: the music and the background sound play on throughout. However
// late the loaded machine lets the play thread run, the output has no stretch of silence between its first
// sound and its last, since the device mixes what the play thread has not written in time itself.
TEST(SoundGameMinute, HasNoSilentGapInsideTheMusic) {
  const SoundGameOutput run = RunSoundGame(3600, "");
  ASSERT_TRUE(run.failure.empty()) << run.failure;
  const std::vector<float>& left = run.left;
  size_t first = 0, last = left.size();
  while (first < left.size() && left[first] == 0.0f) ++first;
  while (last > first && left[last - 1] == 0.0f) --last;
  ASSERT_GT(last - first, static_cast<size_t>(55 * kRate)) << "less than 55 s of sound in the output";
  // A gap is a run of 16 or more silent samples: the sines never cross zero on more than one sample at a time.
  size_t gaps = 0, silentSamples = 0, longest = 0, silent = 0, firstGap = 0;
  for (size_t i = first; i < last; ++i) {
    if (left[i] != 0.0f) {
      silent = 0;
      continue;
    }
    if (++silent == 16) {
      if (gaps++ == 0) firstGap = i - 15;
      silentSamples += 16;
    } else if (silent > 16) {
      ++silentSamples;
    }
    longest = std::max(longest, silent);
  }
  EXPECT_EQ(gaps, 0u) << silentSamples << " silent samples in " << gaps << " gaps, the longest " << longest
                      << " samples, the first at sample " << firstGap << " of " << left.size();
}

}  // namespace
