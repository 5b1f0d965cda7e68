// Standard MIDI Files for the MIDI player's tests, made by the zarv-sound SMF writer.
#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <utility>
#include <vector>

#include "tools/zarv-sound/smf_writer.h"

namespace smf_test {

// A file of tests/fixtures (a path below it), whole; empty when it cannot be read.
inline std::vector<uint8_t> FixtureBytes(const std::filesystem::path& relative) {
  std::ifstream in(std::filesystem::path(ZARV_FIXTURES_DIR) / relative, std::ios::binary);
  return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// One track of a format-0 file: (delta, bytes of the event) in order, an end of track appended.
inline std::vector<uint8_t> Smf(int division, std::initializer_list<std::pair<uint32_t, std::vector<uint8_t>>> events) {
  std::vector<sound_kit::SmfEvent> track;
  uint32_t tick = 0;
  for (const auto& [delta, bytes] : events) {
    tick += delta;
    track.push_back({tick, bytes});
  }
  return sound_kit::MakeSmf(0, division, {track});
}

inline std::vector<uint8_t> Tempo(uint32_t micros) { return sound_kit::SmfTempoEvent(micros); }
using sound_kit::SmfTempoEvent;

// A4 on a flute for 2 s: one second at 120 beats per minute (960 ticks at 480 a quarter), then a change to 60
// beats per minute and 480 ticks more; 1440 ticks in all.
inline std::vector<uint8_t> HeldA4() {
  return Smf(480, {{0, Tempo(500000)},
                   {0, {0xC0, 73}},
                   {0, {0x90, 69, 100}},
                   {960, Tempo(1000000)},
                   {480, {0x80, 69, 0}}});
}

// `count` note-ons spread evenly over `ticks` ticks from tick 0 at 480 ticks a quarter and 120 beats per minute,
// never let go: a flood the synthesiser would spend seconds on. Of middle C on the first channel, or of every
// key of every channel in turn.
inline std::vector<uint8_t> NoteOnFlood(int count, int ticks, bool everyKey = false) {
  std::vector<sound_kit::SmfEvent> track;
  track.reserve(static_cast<size_t>(count));
  for (int i = 0; i < count; ++i) {
    const auto tick = static_cast<uint32_t>(static_cast<int64_t>(i) * ticks / count);
    if (everyKey) {
      track.push_back({tick, {static_cast<uint8_t>(0x90 | (i % 16)), static_cast<uint8_t>(i / 16 % 128), 64}});
    } else {
      track.push_back({tick, {0x90, 60, 64}});
    }
  }
  return sound_kit::MakeSmf(0, 480, {track}, 480);
}

// The kinds of event a flood other than of note-ons is made of.
enum class Flood {
  kOneController,      // the volume controller, again and again
  kEveryController,    // controllers 0 to 119 in turn, data entry and the parameter numbers among them
  kPitchBend,
  kChannelPressure,
  kKeyPressure,        // of the keys sounding
  kProgramChange,      // every program in turn
  kGmSystemOn,         // the universal system exclusive message that resets the synthesiser
  kNoteTuning,         // real-time system exclusive messages that retune a sounding key
  kOtherSystemExclusive,  // a manufacturer's message the synthesiser does not know
  kNoteOff,            // of keys sounding and not
  kVelocityZero,       // note-ons of velocity 0, which let a key go as a note-off does
  kPedal,              // the sustain pedal down and up
  kDataEntry,          // parameter numbers, data entries, increments and decrements
  kChannelMode,        // all sound off, controllers reset, all notes off and the mode messages
  kTempo,              // tempo changes
  kMix,                // every kind above in turn
};

// The `index`th event of a flood of `kind`, cycling over the sixteen channels.
inline std::vector<uint8_t> FloodEvent(Flood kind, int index) {
  const auto channel = static_cast<uint8_t>(index % 16);
  const auto value = static_cast<uint8_t>(index / 16 % 128);
  const auto key = static_cast<uint8_t>(48 + index / 16 % 16);
  switch (kind) {
    case Flood::kOneController:
      return {static_cast<uint8_t>(0xB0 | channel), 7, value};
    case Flood::kEveryController:
      return {static_cast<uint8_t>(0xB0 | channel), static_cast<uint8_t>(index / 16 % 120), value};
    case Flood::kPitchBend:
      return {static_cast<uint8_t>(0xE0 | channel), value, static_cast<uint8_t>(32 + index / 16 % 64)};
    case Flood::kChannelPressure:
      return {static_cast<uint8_t>(0xD0 | channel), value};
    case Flood::kKeyPressure:
      return {static_cast<uint8_t>(0xA0 | channel), key, value};
    case Flood::kProgramChange:
      return {static_cast<uint8_t>(0xC0 | channel), value};
    case Flood::kGmSystemOn:
      return {0xF0, 5, 0x7E, 0x7F, 0x09, 0x01, 0xF7};
    case Flood::kNoteTuning:  // key `key` of tuning program 0 a few cents off
      return {0xF0, 11, 0x7F, 0x7F, 0x08, 0x02, 0x00, 0x01, key, key, value, 0, 0xF7};
    case Flood::kOtherSystemExclusive:
      return {0xF0, 7, 0x43, 0x10, 0x4C, 0x00, 0x00, value, 0xF7};
    case Flood::kNoteOff:
      return {static_cast<uint8_t>(0x80 | channel), static_cast<uint8_t>(index / 16 % 128), 0};
    case Flood::kVelocityZero:
      return {static_cast<uint8_t>(0x90 | channel), static_cast<uint8_t>(index / 16 % 128), 0};
    case Flood::kPedal:
      return {static_cast<uint8_t>(0xB0 | channel), 64, static_cast<uint8_t>(index / 16 % 2 * 127)};
    case Flood::kDataEntry: {
      static const uint8_t kControllers[] = {101, 100, 6, 38, 96, 97, 99, 98};
      return {static_cast<uint8_t>(0xB0 | channel), kControllers[index / 16 % 8], static_cast<uint8_t>(value % 3)};
    }
    case Flood::kChannelMode:
      return {static_cast<uint8_t>(0xB0 | channel), static_cast<uint8_t>(120 + index / 16 % 8), 0};
    case Flood::kTempo:
      return SmfTempoEvent(400000 + static_cast<uint32_t>(index % 1000) * 200);
    case Flood::kMix:
      return FloodEvent(static_cast<Flood>(index / 16 % static_cast<int>(Flood::kMix)), index);
  }
  return {};
}

// 256 keys struck at tick 0 (sixteen on each channel, so that every voice of the synthesiser sounds), then `count`
// events of `kind` spread evenly over `ticks` ticks from tick 0; 2 s at 480 ticks a quarter and 120 beats per
// minute.
inline std::vector<uint8_t> FloodOverSoundingKeys(Flood kind, int count, int ticks) {
  std::vector<sound_kit::SmfEvent> track;
  track.reserve(256 + static_cast<size_t>(count));
  for (int i = 0; i < 256; ++i) {
    track.push_back({0, {static_cast<uint8_t>(0x90 | (i % 16)), static_cast<uint8_t>(48 + i / 16), 100}});
  }
  for (int i = 0; i < count; ++i) {
    track.push_back({static_cast<uint32_t>(static_cast<int64_t>(i) * ticks / count), FloodEvent(kind, i)});
  }
  return sound_kit::MakeSmf(0, 480, {track}, 1920);
}

// Ordinary dense music for 20 s at 120 beats per minute: eight channels each strike a chord of four keys on every
// eighth note and let it go at the next, with the volume swept by a controller and the pitch bent in between.
inline std::vector<uint8_t> DenseOrdinaryMusic() {
  std::vector<sound_kit::SmfEvent> track;
  for (uint8_t channel = 0; channel < 8; ++channel) {
    track.push_back({0, {static_cast<uint8_t>(0xC0 | channel), static_cast<uint8_t>(channel * 8)}});
  }
  for (uint32_t step = 0; step < 80; ++step) {
    const uint32_t tick = step * 240;
    for (uint8_t channel = 0; channel < 8; ++channel) {
      const uint8_t base = static_cast<uint8_t>(48 + channel * 3 + step % 5);
      for (uint8_t k = 0; k < 4; ++k) {
        const uint8_t key = static_cast<uint8_t>(base + k * 4);
        track.push_back({tick, {static_cast<uint8_t>(0x90 | channel), key, 80}});
        track.push_back({tick + 240, {static_cast<uint8_t>(0x80 | channel), key, 0}});
      }
      for (uint32_t t = 0; t < 240; t += 30) {
        track.push_back({tick + t, {static_cast<uint8_t>(0xB0 | channel), 7, static_cast<uint8_t>(60 + t / 8)}});
        track.push_back({tick + t, {static_cast<uint8_t>(0xE0 | channel), 0, static_cast<uint8_t>(64 + t / 30)}});
      }
    }
  }
  return sound_kit::MakeSmf(0, 480, {track});
}

// Ordinary music with the controller automation of a sequencer, 10 s at 120 beats per minute and 500 ticks a
// quarter (a tick a millisecond): the synthesiser reset and every channel set up at tick 0 (bank, program,
// volume, pan, effects, the bend range through its parameter number), then on all sixteen channels a chord of
// three keys every quarter second, the sustain pedal down and up every half second, and the pitch bent and the
// expression swelled a hundred times a second: 3,200 controller messages a second.
inline std::vector<uint8_t> AutomatedOrdinaryMusic() {
  std::vector<sound_kit::SmfEvent> track;
  track.push_back({0, SmfTempoEvent(500000)});
  track.push_back({0, {0xF0, 5, 0x7E, 0x7F, 0x09, 0x01, 0xF7}});
  for (uint8_t c = 0; c < 16; ++c) {
    const auto cc = [&track, c](uint32_t tick, uint8_t controller, uint8_t value) {
      track.push_back({tick, {static_cast<uint8_t>(0xB0 | c), controller, value}});
    };
    cc(0, 0, 0);
    cc(0, 32, 0);
    track.push_back({0, {static_cast<uint8_t>(0xC0 | c), static_cast<uint8_t>(c * 7)}});
    cc(0, 7, 100);
    cc(0, 10, static_cast<uint8_t>(c * 8));
    cc(0, 91, 40);
    cc(0, 93, 10);
    cc(0, 101, 0);
    cc(0, 100, 0);
    cc(0, 6, 12);
    cc(0, 38, 0);
    cc(0, 101, 127);
    cc(0, 100, 127);
  }
  for (uint32_t tick = 0; tick < 10000; tick += 10) {
    for (uint8_t c = 0; c < 16; ++c) {
      if (tick % 250 == 0) {
        for (uint8_t k = 0; k < 3; ++k) {
          const auto key = static_cast<uint8_t>(40 + c * 2 + k * 5 + tick / 250 % 7);
          track.push_back({tick, {static_cast<uint8_t>(0x90 | c), key, 90}});
          track.push_back({tick + 240, {static_cast<uint8_t>(0x80 | c), key, 0}});
        }
      }
      if (tick % 500 == 0) {
        track.push_back({tick + 5, {static_cast<uint8_t>(0xB0 | c), 64, 127}});
        track.push_back({tick + 495, {static_cast<uint8_t>(0xB0 | c), 64, 0}});
      }
      const auto phase = static_cast<uint8_t>((tick / 10 + c * 5) % 64);
      track.push_back({tick, {static_cast<uint8_t>(0xE0 | c), static_cast<uint8_t>(phase * 2),
                              static_cast<uint8_t>(48 + phase / 2)}});
      track.push_back({tick, {static_cast<uint8_t>(0xB0 | c), 11, static_cast<uint8_t>(64 + phase)}});
    }
  }
  return sound_kit::MakeSmf(0, 500, {track}, 10000);
}

}  // namespace smf_test
