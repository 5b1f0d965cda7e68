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

}  // namespace smf_test
