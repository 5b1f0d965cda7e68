// Standard MIDI Files for the MIDI player's tests, made by the zarv-sound SMF writer.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <utility>
#include <vector>

#include "tools/zarv-sound/smf_writer.h"

namespace smf_test {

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

}  // namespace smf_test
