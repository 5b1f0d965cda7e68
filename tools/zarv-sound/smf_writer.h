// A small Standard MIDI File writer: format 0 or 1 images built from timed events, for the games the tools make
// and for the MIDI player's tests. Numbers are big-endian as the format stores them; delta times are
// variable-length quantities.
#pragma once

#include <cstdint>
#include <vector>

namespace sound_kit {

// One event of a track at an absolute tick: the status byte and its data bytes (a meta event starts with 0xFF).
struct SmfEvent {
  uint32_t tick = 0;
  std::vector<uint8_t> bytes;
};

// A tempo meta event: microseconds per quarter note.
std::vector<uint8_t> SmfTempoEvent(uint32_t microsPerQuarter);

// The file: a header of the format, the track count and the division (ticks per quarter), then one track
// chunk per list. Each track's events are written in tick order (a stable sort keeps events of one tick in the
// given order) and end with an end-of-track event at the last tick, or at `endTick` when that is later.
std::vector<uint8_t> MakeSmf(int format, int division, const std::vector<std::vector<SmfEvent>>& tracks,
                             uint32_t endTick = 0);

// A melody on one channel in a format-0 file: the tempo, a program change, then each note held for its ticks
// (key 0..127, velocity 1..127) with no gap; a note of key -1 is a rest.
struct SmfNote {
  int key = 69;
  uint32_t ticks = 480;
  int velocity = 100;
};
std::vector<uint8_t> MakeMelodySmf(int division, uint32_t microsPerQuarter, int program,
                                   const std::vector<SmfNote>& notes);

}  // namespace sound_kit
