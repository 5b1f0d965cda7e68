// A MIDI piece listed (read and thinned) and two seconds of it rendered through the MIDI player module's render
// source, as the audio device renders it (blocks of 512 frames at 44100 Hz): floods of note-ons, of note-offs and of
// every other kind of event over 256 sounding keys, against the 256 keys alone and ordinary dense music. A flood
// once kept the render busy far longer than it lasted; it must now cost within a second of what the 256 keys alone
// cost. The soundfont is the one the module finds (ZARV_MIDI_SOUNDFONT names another). Also the first block of a
// piece of sixteen instruments against a later one.
#include "bench/bench_ratio.h"
#include "platform/include/win_audio.h"
#include "platform/include/win_midi_player.h"
#include "tests/platform/smf_test_files.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <iterator>
#include <string>
#include <vector>

namespace {

constexpr int kRate = 44100;
constexpr int kBlock = 512;

void RenderTwoSeconds(benchmark::State& state, const std::vector<uint8_t>& piece) {
  if (!*PlatformMidiSoundFontPath()) {
    state.SkipWithError("no General MIDI soundfont installed");
    return;
  }
  if (win::GGS4OpenDevice(-1, nullptr) != 0) {
    state.SkipWithError("the device did not open");
    return;
  }
  std::vector<float> block(2 * kBlock);
  for (auto _ : state) {
    if (win::GGS4AddListFromMemory(piece.data(), static_cast<int>(piece.size()), 1, 1) != 0) {
      state.SkipWithError("the piece was not listed");
      break;
    }
    win::GGS4Play(0, 1, 0, 0, 0);
    for (int frames = 0; frames < 2 * kRate; frames += kBlock) {
      std::fill(block.begin(), block.end(), 0.0f);
      PlatformAudioRenderSourceInto(block.data(), kBlock, kRate);
      benchmark::DoNotOptimize(block.data());
    }
    state.PauseTiming();
    win::GGS4Stop(0);
    win::GGS4ClearList();
    for (int frames = 0; frames < 3 * kRate; frames += kBlock) PlatformAudioRenderSourceInto(block.data(), kBlock, kRate);
    state.ResumeTiming();
  }
  win::GGS4CloseDevice();
}

// The 256 keys that the floods are played over, alone for two seconds: every voice of the synthesiser sounds.
void BM_TwoHundredFiftySixVoices(benchmark::State& state) {
  RenderTwoSeconds(state, smf_test::FloodOverSoundingKeys(smf_test::Flood::kOneController, 0, 1));
}
// Three million note-offs, or note-ons of velocity 0, at one tick over the 256 keys: a file of 9 MB.
void BM_ThreeMillionNoteOffsAtOneTick(benchmark::State& state) {
  static const std::vector<uint8_t> piece = smf_test::FloodOverSoundingKeys(smf_test::Flood::kNoteOff, 3000000, 1);
  RenderTwoSeconds(state, piece);
}
void BM_ThreeMillionVelocityZeroNoteOnsAtOneTick(benchmark::State& state) {
  static const std::vector<uint8_t> piece =
      smf_test::FloodOverSoundingKeys(smf_test::Flood::kVelocityZero, 3000000, 1);
  RenderTwoSeconds(state, piece);
}

void BM_OrdinaryDenseMusic(benchmark::State& state) { RenderTwoSeconds(state, smf_test::DenseOrdinaryMusic()); }
void BM_ThirtyThousandNoteOnsAtOneTick(benchmark::State& state) {
  RenderTwoSeconds(state, smf_test::FixtureBytes("midi/note_ons_at_one_tick.mid"));
}
void BM_FortyThousandNoteOnsOverEightTicks(benchmark::State& state) {
  RenderTwoSeconds(state, smf_test::NoteOnFlood(40000, 8));
}
void BM_FortyThousandNoteOnsOfEveryKeyOverEightTicks(benchmark::State& state) {
  RenderTwoSeconds(state, smf_test::NoteOnFlood(40000, 8, true));
}

// Sixteen instruments struck at once: the synthesiser reads an instrument's samples when a channel selects it.
std::vector<uint8_t> SixteenInstruments() {
  std::vector<sound_kit::SmfEvent> track;
  for (uint8_t c = 0; c < 16; ++c) {
    track.push_back({0, {static_cast<uint8_t>(0xC0 | c), static_cast<uint8_t>(c * 8 + 1)}});
    track.push_back({0, {static_cast<uint8_t>(0x90 | c), 60, 100}});
  }
  return sound_kit::MakeSmf(0, 480, {track}, 1920);
}

// The first block the device renders of a piece just played, on a device opened afresh (its soundfont read when
// the piece was listed), against a block of the same piece a second later: the instruments' samples must be read
// before the render, not in it.
void RenderBlockOfSixteenInstruments(benchmark::State& state, bool first) {
  if (!*PlatformMidiSoundFontPath()) {
    state.SkipWithError("no General MIDI soundfont installed");
    return;
  }
  const std::vector<uint8_t> piece = SixteenInstruments();
  std::vector<float> block(2 * kBlock);
  for (auto _ : state) {
    state.PauseTiming();
    win::GGS4OpenDevice(-1, nullptr);
    win::GGS4AddListFromMemory(piece.data(), static_cast<int>(piece.size()), 1, 1);
    win::GGS4Play(0, 1, 0, 0, 0);
    if (!first) {
      for (int frames = 0; frames < kRate; frames += kBlock) PlatformAudioRenderSourceInto(block.data(), kBlock, kRate);
    }
    state.ResumeTiming();
    PlatformAudioRenderSourceInto(block.data(), kBlock, kRate);
    benchmark::DoNotOptimize(block.data());
    state.PauseTiming();
    win::GGS4Stop(0);
    win::GGS4ClearList();
    win::GGS4CloseDevice();
    state.ResumeTiming();
  }
}
void BM_FirstBlockOfSixteenInstruments(benchmark::State& state) { RenderBlockOfSixteenInstruments(state, true); }
void BM_LaterBlockOfSixteenInstruments(benchmark::State& state) { RenderBlockOfSixteenInstruments(state, false); }

// Floods of the other kinds of event, over the 256 keys struck before them: 30,000 at one tick, 40,000 over
// eight ticks (8 ms), and 40,000 over the two seconds.
using smf_test::Flood;
struct FloodCase {
  const char* name;
  Flood kind;
};
constexpr FloodCase kOtherFloods[] = {
    {"OneController", Flood::kOneController},
    {"EveryController", Flood::kEveryController},
    {"PitchBend", Flood::kPitchBend},
    {"ChannelPressure", Flood::kChannelPressure},
    {"KeyPressure", Flood::kKeyPressure},
    {"ProgramChange", Flood::kProgramChange},
    {"GmSystemOn", Flood::kGmSystemOn},
    {"NoteTuning", Flood::kNoteTuning},
    {"OtherSystemExclusive", Flood::kOtherSystemExclusive},
    {"NoteOff", Flood::kNoteOff},
    {"VelocityZero", Flood::kVelocityZero},
    {"Pedal", Flood::kPedal},
    {"DataEntry", Flood::kDataEntry},
    {"ChannelMode", Flood::kChannelMode},
    {"Tempo", Flood::kTempo},
    {"EveryKind", Flood::kMix},
};
constexpr int kFloodIterations = 3;

std::vector<std::string> RegisterOtherFloods() {
  std::vector<std::string> names;
  for (const FloodCase& c : kOtherFloods) {
    for (int ticks : {1, 8, 1920}) {
      const char* spread = ticks == 1 ? "AtOneTick" : ticks == 8 ? "OverEightTicks" : "OverTwoSeconds";
      const std::string name = std::string("BM_Flood") + c.name + spread;
      const Flood kind = c.kind;
      const int count = ticks == 1 ? 30000 : 40000;
      benchmark::RegisterBenchmark(name.c_str(),
                                   [kind, count, ticks](benchmark::State& state) {
                                     RenderTwoSeconds(state, smf_test::FloodOverSoundingKeys(kind, count, ticks));
                                   })
          ->Unit(benchmark::kMillisecond)
          ->Iterations(kFloodIterations);
      names.push_back(name);
    }
  }
  return names;
}

BENCHMARK(BM_TwoHundredFiftySixVoices)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_OrdinaryDenseMusic)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_ThreeMillionNoteOffsAtOneTick)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ThreeMillionVelocityZeroNoteOnsAtOneTick)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ThirtyThousandNoteOnsAtOneTick)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_FortyThousandNoteOnsOverEightTicks)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_FortyThousandNoteOnsOfEveryKeyOverEightTicks)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_FirstBlockOfSixteenInstruments)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_LaterBlockOfSixteenInstruments)->Unit(benchmark::kMillisecond)->Iterations(5);

const char* const kFloods[] = {"BM_ThirtyThousandNoteOnsAtOneTick", "BM_FortyThousandNoteOnsOverEightTicks",
                               "BM_FortyThousandNoteOnsOfEveryKeyOverEightTicks", "BM_ThreeMillionNoteOffsAtOneTick",
                               "BM_ThreeMillionVelocityZeroNoteOnsAtOneTick"};

}  // namespace

int main(int argc, char** argv) {
  static const std::vector<std::string> otherFloods = RegisterOtherFloods();
  return bench::RunWithRatios(
      argc, argv,
      {{"256 voices/30,000 at one tick", kFloods[0], "BM_TwoHundredFiftySixVoices", 0},
       {"256 voices/40,000 over 8 ticks", kFloods[1], "BM_TwoHundredFiftySixVoices", 0},
       {"256 voices/40,000 of every key over 8 ticks", kFloods[2], "BM_TwoHundredFiftySixVoices", 0},
       {"256 voices/3,000,000 note-offs at one tick", kFloods[3], "BM_TwoHundredFiftySixVoices", 0},
       {"later block/first block of 16 instruments", "BM_FirstBlockOfSixteenInstruments",
        "BM_LaterBlockOfSixteenInstruments", 0}},
      [](const bench::RatioReporter& r) {
        const double voices = r.Seconds("BM_TwoHundredFiftySixVoices");
        std::vector<std::string> floods(std::begin(kFloods), std::end(kFloods));
        floods.insert(floods.end(), otherFloods.begin(), otherFloods.end());
        for (const std::string& flood : floods) {
          if (voices <= 0 || r.Seconds(flood) <= 0) continue;
          std::printf("flood - 256 voices: %s = %+.3f s to list and render 2 s  (goal < +1 s)\n", flood.c_str(),
                      r.Seconds(flood) - voices);
        }
      });
}
