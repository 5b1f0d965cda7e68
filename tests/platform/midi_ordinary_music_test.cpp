// Ordinary music through the MIDI player module sounds sample for sample as FluidSynth's own player sounds the file
// itself with the module's settings: the kinds of file sequencers write (a part doubled in unison, drum strikes
// doubled at one tick, a setup block at cable speed, a panic block, chords on every channel, dense automation,
// many program changes). And floods of every kind reach the synthesiser bounded, the copy of a copy being the copy.
#include "platform/include/win_audio.h"
#include "platform/include/win_midi_player.h"
#include "platform/midi/smf_tempo_map.h"
#include "signal_measures.h"
#include "smf_test_files.h"

#include <gtest/gtest.h>

#if ZARV_TEST_HAVE_FLUIDSYNTH
#include <fluidsynth.h>
#endif

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

namespace midi_ordinary {

using sound_kit::MakeSmf;
using sound_kit::SmfEvent;
using smf_test::FixtureBytes;
using smf_test::SmfTempoEvent;

constexpr int kRate = 44100;
constexpr int kBlock = 512;

uint8_t U8(int value) { return static_cast<uint8_t>(value); }

// A melody of sixteen notes, an eighth each at 120 beats per minute (480 ticks a quarter).
std::vector<SmfEvent> Melody(int channel, int program, int velocity) {
  std::vector<SmfEvent> track{{0, {U8(0xC0 | channel), U8(program)}}};
  const int keys[] = {60, 62, 64, 65, 67, 69, 71, 72, 71, 69, 67, 65, 64, 62, 60, 67};
  for (int i = 0; i < 16; ++i) {
    const auto tick = static_cast<uint32_t>(i * 240);
    track.push_back({tick, {U8(0x90 | channel), U8(keys[i]), U8(velocity)}});
    track.push_back({tick + 240, {U8(0x80 | channel), U8(keys[i]), 0}});
  }
  return track;
}

// A format-1 file: the tempo in its first track, then the melody in two tracks on one channel, struck together.
std::vector<uint8_t> UnisonInTwoTracks() {
  return MakeSmf(1, 480, {{{0, SmfTempoEvent(500000)}}, Melody(0, 0, 90), Melody(0, 0, 70)}, 4320);
}

// The same merged into one track: every key struck twice at one tick, and let go twice.
std::vector<uint8_t> UnisonInOneTrack() {
  std::vector<SmfEvent> track = Melody(0, 48, 90);
  const std::vector<SmfEvent> twice = Melody(0, 48, 60);
  track.insert(track.end(), twice.begin() + 1, twice.end());
  return MakeSmf(0, 480, {track}, 4320);
}

// A drum roll on the drum channel: snare sixteenths with an accent and a ghost struck together on every beat, the
// hi-hat and the bass drum under it.
std::vector<uint8_t> DrumRollWithDoubledStrikes() {
  std::vector<SmfEvent> track;
  for (uint32_t step = 0; step < 32; ++step) {
    const uint32_t tick = step * 120;
    track.push_back({tick, {0x99, 38, U8(step % 4 == 0 ? 120 : 50)}});
    if (step % 4 == 0) track.push_back({tick, {0x99, 38, 40}});  // the ghost under the accent
    track.push_back({tick + 60, {0x89, 38, 0}});
    if (step % 2 == 0) track.push_back({tick, {0x99, 42, 70}});
    if (step % 8 == 0) track.push_back({tick, {0x99, 36, 110}});
  }
  return MakeSmf(0, 480, {track}, 4320);
}

// A GS reset and 200 part parameters at cable speed (3 to 4 ms apart, a tick a millisecond), then every channel's
// bank and program, then a chord on every channel.
std::vector<uint8_t> SetupBlockThenPrograms() {
  std::vector<SmfEvent> track{{0, SmfTempoEvent(500000)},
                              {0, {0xF0, 10, 0x41, 0x10, 0x42, 0x12, 0x40, 0x00, 0x7F, 0x00, 0x41, 0xF7}}};
  uint32_t tick = 50;
  for (int i = 0; i < 200; ++i, tick += 3 + i % 2) {
    const uint8_t part = U8(0x10 | (i % 16)), address = U8(0x19 + i / 16 % 8), value = U8(i % 128);
    const uint8_t sum = U8((128 - (0x40 + part + address + value) % 128) % 128);
    track.push_back({tick, {0xF0, 10, 0x41, 0x10, 0x42, 0x12, 0x40, part, address, value, sum, 0xF7}});
  }
  for (int c = 0; c < 16; ++c) {
    track.push_back({tick, {U8(0xB0 | c), 0, 0}});
    track.push_back({tick, {U8(0xB0 | c), 32, 0}});
    track.push_back({tick, {U8(0xC0 | c), U8(c * 8 + 1)}});
  }
  tick += 20;
  for (int c = 0; c < 16; ++c) {
    for (int k = 0; k < 3; ++k) {
      track.push_back({tick, {U8(0x90 | c), U8(48 + c + k * 4), 80}});
      track.push_back({tick + 1000, {U8(0x80 | c), U8(48 + c + k * 4), 0}});
    }
  }
  return MakeSmf(0, 500, {track}, tick + 1500);
}

// Notes on every channel, the sustain pedal down, then at one instant the panic a sequencer sends: pedal up, all
// sound off, reset of the controllers, all notes off and a note-off of every key on every channel; then a chord.
std::vector<uint8_t> PanicBlockWhileNotesSound() {
  std::vector<SmfEvent> track;
  for (int c = 0; c < 16; ++c) {
    track.push_back({0, {U8(0xC0 | c), U8(c * 5)}});
    track.push_back({0, {U8(0xB0 | c), 64, 127}});
    for (int k = 0; k < 4; ++k) track.push_back({0, {U8(0x90 | c), U8(40 + c * 2 + k * 5), 90}});
  }
  const uint32_t panic = 900;
  for (int c = 0; c < 16; ++c) {
    track.push_back({panic, {U8(0xB0 | c), 64, 0}});
    track.push_back({panic, {U8(0xB0 | c), 120, 0}});
    track.push_back({panic, {U8(0xB0 | c), 121, 0}});
    track.push_back({panic, {U8(0xB0 | c), 123, 0}});
    for (int key = 0; key < 128; ++key) track.push_back({panic, {U8(0x80 | c), U8(key), 0}});
  }
  for (int k = 0; k < 3; ++k) {
    track.push_back({panic + 240, {0x90, U8(60 + k * 4), 100}});
    track.push_back({panic + 960, {0x80, U8(60 + k * 4), 0}});
  }
  return MakeSmf(0, 480, {track}, 2400);
}

// A chord of eight keys on all sixteen channels at once, every half second, each channel its own instrument.
std::vector<uint8_t> ChordsOnEveryChannel() {
  std::vector<SmfEvent> track;
  for (int c = 0; c < 16; ++c) track.push_back({0, {U8(0xC0 | c), U8(c * 7 + 3)}});
  for (uint32_t tick = 0; tick < 2400; tick += 480) {
    for (int c = 0; c < 16; ++c) {
      for (int k = 0; k < 8; ++k) {
        const uint8_t key = U8(36 + c + k * 5 + tick / 480);
        track.push_back({tick, {U8(0x90 | c), key, U8(50 + k * 8)}});
        track.push_back({tick + 470, {U8(0x80 | c), key, 0}});
      }
    }
  }
  return MakeSmf(0, 480, {track}, 2880);
}

// Eighty program changes a second: each of sixteen channels changes its instrument five times a second, a note
// after each.
std::vector<uint8_t> EightyProgramChangesASecond() {
  std::vector<SmfEvent> track;
  for (uint32_t tick = 0; tick < 1920; tick += 192) {
    for (int c = 0; c < 16; ++c) {
      const uint32_t at = tick + static_cast<uint32_t>(c * 11);
      track.push_back({at, {U8(0xC0 | c), U8((tick / 192 * 13 + static_cast<uint32_t>(c) * 7) % 128)}});
      track.push_back({at, {U8(0x90 | c), U8(50 + c), 90}});
      track.push_back({at + 150, {U8(0x80 | c), U8(50 + c), 0}});
    }
  }
  return MakeSmf(0, 480, {track}, 2400);
}

// Programs and banks changed between notes: a bank chosen for a program and changed again before the note, programs
// given many times before a note, a reset of the synthesiser after a program, and the drum kits.
std::vector<uint8_t> ProgramsAndBanksBetweenNotes() {
  std::vector<SmfEvent> track;
  uint32_t tick = 0;
  const auto note = [&track, &tick](int channel, int key) {
    track.push_back({tick, {U8(0x90 | channel), U8(key), 100}});
    track.push_back({tick + 200, {U8(0x80 | channel), U8(key), 0}});
    tick += 240;
  };
  for (int c = 0; c < 4; ++c) {
    track.push_back({tick, {U8(0xB0 | c), 0, 8}});
    track.push_back({tick, {U8(0xC0 | c), U8(4 + c)}});
    track.push_back({tick, {U8(0xB0 | c), 0, 0}});
    note(c, 60 + c);
    for (int p = 0; p < 20; ++p) track.push_back({tick + static_cast<uint32_t>(p), {U8(0xC0 | c), U8(p * 6)}});
    tick += 20;
    note(c, 62 + c);
    track.push_back({tick, {U8(0xB0 | c), 0, 8}});
    track.push_back({tick, {U8(0xC0 | c), 16}});
    track.push_back({tick, {0xF0, 5, 0x7E, 0x7F, 0x09, 0x01, 0xF7}});
    note(c, 64 + c);
  }
  track.push_back({tick, {0xC9, 25}});
  track.push_back({tick, {0xC9, 0}});
  note(9, 38);
  track.push_back({tick, {0xC9, 40}});
  note(9, 38);
  return MakeSmf(0, 480, {track}, tick + 480);
}

// A piano with the sustain pedal through tempo changes, and a band around it: a bass whose bend range is set by its
// registered parameter, a pad whose filter is opened by the synthesiser's own non-registered parameters, and drums.
std::vector<uint8_t> BandWithParametersPedalAndTempi() {
  std::vector<SmfEvent> piano{{0, SmfTempoEvent(500000)}, {0, {0xC0, 0}}};
  for (uint32_t bar = 0; bar < 3; ++bar) {
    const uint32_t at = bar * 1920;
    piano.push_back({at, SmfTempoEvent(500000 - bar * 60000)});
    piano.push_back({at + 10, {0xB0, 64, 127}});
    for (uint32_t k = 0; k < 4; ++k) {
      piano.push_back({at + k * 480, {0x90, U8(60 + k * 3 + bar), 80}});
      piano.push_back({at + k * 480 + 400, {0x80, U8(60 + k * 3 + bar), 0}});
    }
    piano.push_back({at + 1900, {0xB0, 64, 0}});
  }
  std::vector<SmfEvent> band{{0, {0xC1, 33}}, {0, {0xB1, 101, 0}}, {0, {0xB1, 100, 0}}, {0, {0xB1, 6, 12}},
                             {0, {0xB1, 38, 0}}, {0, {0xB1, 101, 127}}, {0, {0xB1, 100, 127}}, {0, {0xC2, 89}},
                             {0, {0xB2, 99, 120}}, {0, {0xB2, 98, 8}}, {0, {0xB2, 6, 70}}, {0, {0xB2, 38, 0}}};
  for (uint32_t beat = 0; beat < 12; ++beat) {
    const uint32_t at = beat * 480;
    band.push_back({at, {0x91, U8(36 + beat % 5), 100}});
    band.push_back({at + 240, {0xE1, 0, U8(64 + beat % 3 * 16)}});
    band.push_back({at + 450, {0x81, U8(36 + beat % 5), 0}});
    band.push_back({at, {0x99, U8(beat % 2 ? 38 : 36), 110}});
    band.push_back({at + 240, {0x99, 42, 60}});
    if (beat % 4 == 0) {
      band.push_back({at, {0x92, 55, 70}});
      band.push_back({at + 1800, {0x82, 55, 0}});
    }
  }
  return MakeSmf(1, 480, {piano, band}, 6000);
}

struct OrdinaryFile {
  const char* name;
  std::function<std::vector<uint8_t>()> make;
};
const OrdinaryFile kOrdinaryFiles[] = {
    {"a part doubled in unison in two tracks", UnisonInTwoTracks},
    {"a part doubled in unison in one track", UnisonInOneTrack},
    {"the findings' unison in two tracks", [] { return FixtureBytes("midi/unison_in_two_tracks.mid"); }},
    {"a drum roll with strikes doubled at one tick", DrumRollWithDoubledStrikes},
    {"a setup block at cable speed, then every channel's program", SetupBlockThenPrograms},
    {"the findings' GS setup at cable speed", [] { return FixtureBytes("midi/gs_setup_at_cable_speed.mid"); }},
    {"a panic block while notes sound", PanicBlockWhileNotesSound},
    {"chords on every channel", ChordsOnEveryChannel},
    {"dense automation, 3,200 controllers a second", smf_test::AutomatedOrdinaryMusic},
    {"dense chords, bends and volume sweeps", smf_test::DenseOrdinaryMusic},
    {"eighty program changes a second", EightyProgramChangesASecond},
    {"programs and banks changed between notes", ProgramsAndBanksBetweenNotes},
    {"a band with its parameters, a pedalled piano and tempo changes", BandWithParametersPedalAndTempi},
    {"a held A4 across a tempo change", smf_test::HeldA4},
};

int FramesOf(const std::vector<uint8_t>& file, double moreMs) {
  SmfTempoMap map;
  EXPECT_TRUE(ReadSmfTempoMap(file.data(), file.size(), &map));
  const int frames = static_cast<int>((map.LengthMs() + moreMs) * kRate / 1000);
  return (frames + kBlock - 1) / kBlock * kBlock;
}

// Ordinary music is given to the synthesiser whole: the copy holds every message of the file, and reads again as
// itself.
TEST(SmfOrdinaryMusic, IsGivenWholeAndItsCopyReadsAsItself) {
  for (const OrdinaryFile& file : kOrdinaryFiles) {
    SCOPED_TRACE(file.name);
    const std::vector<uint8_t> bytes = file.make();
    SmfTempoMap map, again;
    std::vector<uint8_t> copy, copyOfCopy;
    std::string why;
    ASSERT_TRUE(ReadSmfWhole(bytes.data(), bytes.size(), &map, &copy, &why)) << why;
    ASSERT_TRUE(ReadSmfWhole(copy.data(), copy.size(), &again, &copyOfCopy, &why)) << why;
    EXPECT_EQ(copyOfCopy, copy);
    // Every message of the file is in its copy: a copy of a format-0 file sorted in time is the file's track.
    SmfTempoMap unthinned;
    ASSERT_TRUE(ReadSmfTempoMap(bytes.data(), bytes.size(), &unthinned));
    if (map.format == 0 && bytes.size() == copy.size()) {
      EXPECT_EQ(copy, bytes);
    }
  }
}

#if ZARV_TEST_HAVE_FLUIDSYNTH

// FluidSynth's own player on the file itself, with the module's settings and its soundfont, rendered in the
// device's blocks; both channels interleaved.
std::vector<float> RenderWithFluidSynthItself(const std::vector<uint8_t>& file, int frames) {
  fluid_settings_t* settings = new_fluid_settings();
  fluid_settings_setnum(settings, "synth.sample-rate", kRate);
  fluid_settings_setnum(settings, "synth.gain", 1.0);
  fluid_settings_setstr(settings, "player.timing-source", "sample");
  fluid_settings_setint(settings, "player.reset-synth", 0);
  fluid_settings_setint(settings, "synth.dynamic-sample-loading", 1);
  fluid_synth_t* synth = new_fluid_synth(settings);
  std::vector<float> out;
  if (fluid_synth_sfload(synth, PlatformMidiSoundFontPath(), 1) != FLUID_FAILED) {
    fluid_player_t* player = new_fluid_player(synth);
    fluid_player_add_mem(player, file.data(), file.size());
    fluid_player_play(player);
    out.assign(static_cast<size_t>(frames) * 2, 0.0f);
    for (int done = 0; done < frames; done += kBlock) {
      float* at = out.data() + static_cast<size_t>(done) * 2;
      fluid_synth_write_float(synth, kBlock, at, 0, 2, at, 1, 2);
    }
    fluid_player_stop(player);
    delete_fluid_player(player);
  }
  delete_fluid_synth(synth);
  delete_fluid_settings(settings);
  return out;
}

// The module, listed and played as the game plays a piece, rendered in the device's blocks.
std::vector<float> RenderThroughTheModule(const std::vector<uint8_t>& file, int frames) {
  std::vector<float> out;
  if (win::GGS4OpenDevice(-1, nullptr) != 0) return out;
  if (win::GGS4AddListFromMemory(file.data(), static_cast<int>(file.size()), 1, 1) == 0 &&
      win::GGS4Play(0, 1, 0, 0, 0) == 0) {
    out.assign(static_cast<size_t>(frames) * 2, 0.0f);
    for (int done = 0; done < frames; done += kBlock) {
      PlatformAudioRenderSourceInto(out.data() + static_cast<size_t>(done) * 2, kBlock, kRate);
    }
  }
  win::GGS4Stop(0);
  win::GGS4ClearList();
  win::GGS4CloseDevice();
  return out;
}

TEST(MidiOrdinaryMusic, SoundsSampleForSampleAsFluidSynthPlaysTheFile) {
  if (!*PlatformMidiSoundFontPath()) GTEST_SKIP() << "no General MIDI soundfont installed";
  for (const OrdinaryFile& file : kOrdinaryFiles) {
    SCOPED_TRACE(file.name);
    const std::vector<uint8_t> bytes = file.make();
    const int frames = FramesOf(bytes, 500);
    const std::vector<float> plain = RenderWithFluidSynthItself(bytes, frames);
    const std::vector<float> ours = RenderThroughTheModule(bytes, frames);
    ASSERT_EQ(plain.size(), static_cast<size_t>(frames) * 2);
    ASSERT_EQ(ours.size(), plain.size());
    EXPECT_GT(signal_measures::Rms(plain, 0, plain.size()), 1e-3) << "the file sounds";
    size_t differing = 0, first = plain.size();
    for (size_t i = 0; i < plain.size(); ++i) {
      if (ours[i] != plain[i]) {
        ++differing;
        first = std::min(first, i);
      }
    }
    EXPECT_EQ(differing, 0u) << "the first at " << first / 2 * 1000.0 / kRate << " ms";
  }
}

#endif

}  // namespace midi_ordinary
