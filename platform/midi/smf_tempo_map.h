// Our own reading of a Standard MIDI File: the timing (the division, every tempo change of every track and the
// last tick), so that milliseconds and ticks convert both ways without asking the synthesiser; and, for a file
// read whole, the plain copy of it that the synthesiser is given in its place. Everything is read with bounds
// checked against the bytes actually there.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct SmfTempoChange {
  int64_t tick = 0;
  uint32_t microsPerQuarter = 500000;  // 120 beats per minute until the first change
};

struct SmfTempoMap {
  int format = 0;
  int trackCount = 0;
  // Ticks per quarter note; for SMPTE time (then `smpte` is set) the frames a second the header names times the
  // ticks of a frame, which is the ticks of a second except at 30 drop-frame (see TicksPerSecond).
  int division = 480;
  bool smpte = false;
  int framesPerSecond = 0;  // SMPTE time: as the header names them (24, 25, 29 for 30 drop-frame, 30)
  int ticksPerFrame = 0;    // SMPTE time
  std::vector<SmfTempoChange> changes;  // sorted by tick, the first at tick 0
  int64_t lastTick = 0;                 // tick of the last event of any track

  // SMPTE time: the ticks of one second. 30 drop-frame, which the header names -29, runs at 30000/1001 frames a
  // second (29.97), as colour television does.
  double TicksPerSecond() const;

  // Milliseconds from the start to a tick, and the tick reached after a number of milliseconds.
  double TickToMs(int64_t tick) const;
  int64_t MsToTick(double ms) const;
  double LengthMs() const { return TickToMs(lastTick); }
};

// Reads the header and walks every track chunk, as far as it can. False when the bytes are no SMF (no "MThd"
// header of at least six bytes, a division of 0); a damaged track or a file that breaks off only ends early.
bool ReadSmfTempoMap(const uint8_t* data, size_t size, SmfTempoMap* map);

// Reads the file whole or not at all: every track the header names must be there as a whole "MTrk" chunk (other
// chunks between them are skipped) whose events read to its end or to its end-of-track event; what follows the
// named tracks is not read. Then `map` holds the timing and `playable` the same music as a plain format-0 file:
// one track with every channel message, system exclusive message and tempo change of the file in order of time,
// each with its status byte, ended at the file's last tick; the other meta events, escaped (0xF7) messages and
// unknown chunks are left out, and SMPTE time is turned into the metrical time of the same ticks per second.
// Floods of any kind of message that would keep the synthesiser busy for longer than they last are thinned (see
// the reader's source); ordinary music is given whole. False otherwise,
// with one line of English in `why` (without its end) saying what was not read.
bool ReadSmfWhole(const uint8_t* data, size_t size, SmfTempoMap* map, std::vector<uint8_t>* playable, std::string* why);

// An instrument of a General MIDI soundfont: bank 128 holds the drum kits.
struct SmfPreset {
  int bank = 0;
  int program = 0;
  bool operator==(const SmfPreset&) const = default;
};

// The instruments the program changes of a plain copy (as ReadSmfWhole writes it) select, each once, in order of
// first use: the bank is the last bank select (controller 0) of the channel before it, or 128 on the drum
// channel (channel 10).
std::vector<SmfPreset> SmfPresetsSelected(const std::vector<uint8_t>& playable);
