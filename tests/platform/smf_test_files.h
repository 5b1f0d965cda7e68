// Standard MIDI Files made byte by byte for the MIDI player's tests.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <vector>

namespace smf_test {

inline void Put32(std::vector<uint8_t>& out, uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<uint8_t>(v >> shift));
}
inline void PutVarLen(std::vector<uint8_t>& out, uint32_t v) {
  uint8_t bytes[4];
  int n = 0;
  do {
    bytes[n++] = v & 0x7F;
    v >>= 7;
  } while (v);
  while (n > 1) out.push_back(static_cast<uint8_t>(bytes[--n] | 0x80));
  out.push_back(bytes[0]);
}

// One track: (delta, bytes of the event) in order, an end of track appended.
inline std::vector<uint8_t> Smf(int division, std::initializer_list<std::pair<uint32_t, std::vector<uint8_t>>> events) {
  std::vector<uint8_t> track;
  for (const auto& [delta, bytes] : events) {
    PutVarLen(track, delta);
    track.insert(track.end(), bytes.begin(), bytes.end());
  }
  PutVarLen(track, 0);
  track.insert(track.end(), {0xFF, 0x2F, 0x00});
  std::vector<uint8_t> out{'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1,
                           static_cast<uint8_t>(division >> 8), static_cast<uint8_t>(division)};
  out.insert(out.end(), {'M', 'T', 'r', 'k'});
  Put32(out, static_cast<uint32_t>(track.size()));
  out.insert(out.end(), track.begin(), track.end());
  return out;
}

inline std::vector<uint8_t> Tempo(uint32_t micros) {
  return {0xFF, 0x51, 0x03, static_cast<uint8_t>(micros >> 16), static_cast<uint8_t>(micros >> 8),
          static_cast<uint8_t>(micros)};
}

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
