// Our own reading of a Standard MIDI File's timing: the division, every tempo change of every track and the
// last tick, so that milliseconds and ticks convert both ways without asking the synthesiser. Everything is
// read with bounds checked against the bytes actually there; a file that breaks off ends its track there.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

struct SmfTempoChange {
  int64_t tick = 0;
  uint32_t microsPerQuarter = 500000;  // 120 beats per minute until the first change
};

struct SmfTempoMap {
  int format = 0;
  int trackCount = 0;
  // Ticks per quarter note; for SMPTE time the ticks per second instead (then `smpte` is set).
  int division = 480;
  bool smpte = false;
  std::vector<SmfTempoChange> changes;  // sorted by tick, the first at tick 0
  int64_t lastTick = 0;                 // tick of the last event of any track

  // Milliseconds from the start to a tick, and the tick reached after a number of milliseconds.
  double TickToMs(int64_t tick) const;
  int64_t MsToTick(double ms) const;
  double LengthMs() const { return TickToMs(lastTick); }
};

// Reads the header and walks every track chunk. False when the bytes are no SMF (no "MThd" header of at least
// six bytes, a division of 0); a damaged track only ends early.
bool ReadSmfTempoMap(const uint8_t* data, size_t size, SmfTempoMap* map);
