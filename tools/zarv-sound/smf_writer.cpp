/*
 * Builds Standard MIDI File images in memory. MakeMelodySmf turns a note list into events at
 * absolute ticks and hands them to MakeSmf, which sorts each track by tick, writes every event
 * behind its delta from the previous one as a variable-length quantity, ends the track with an
 * end-of-track meta event and prefixes the track's big-endian length. Every helper appends to the
 * caller's vector, so the header is complete before any track chunk follows it.
 */
#include "tools/zarv-sound/smf_writer.h"

#include <algorithm>

namespace sound_kit {

namespace {

void PutBe16(std::vector<uint8_t>& out, uint32_t v) {
  out.push_back(static_cast<uint8_t>(v >> 8));
  out.push_back(static_cast<uint8_t>(v));
}

void PutBe32(std::vector<uint8_t>& out, uint32_t v) {
  PutBe16(out, v >> 16);
  PutBe16(out, v);
}

// Groups of seven bits are collected lowest first and written highest first, each but the last
// with bit 7 set. Example: 200 (0xC8) gives groups 0x48 and 0x01, written as 0x81 0x48; zero gives
// the single byte 0x00.
void PutVarLen(std::vector<uint8_t>& out, uint32_t v) {
  // At most four bytes of seven bits each: the format's largest quantity is 0x0FFFFFFF.
  v &= 0x0FFFFFFF;
  uint8_t bytes[4];
  int n = 0;
  do {
    bytes[n++] = v & 0x7F;
    v >>= 7;
  } while (v);
  while (n > 1) out.push_back(static_cast<uint8_t>(bytes[--n] | 0x80));
  out.push_back(bytes[0]);
}

}  // namespace

std::vector<uint8_t> SmfTempoEvent(uint32_t microsPerQuarter) {
  return {0xFF, 0x51, 0x03, static_cast<uint8_t>(microsPerQuarter >> 16), static_cast<uint8_t>(microsPerQuarter >> 8),
          static_cast<uint8_t>(microsPerQuarter)};
}

std::vector<uint8_t> MakeSmf(int format, int division, const std::vector<std::vector<SmfEvent>>& tracks,
                             uint32_t endTick) {
  std::vector<uint8_t> out{'M', 'T', 'h', 'd', 0, 0, 0, 6};
  PutBe16(out, static_cast<uint32_t>(format));
  PutBe16(out, static_cast<uint32_t>(tracks.size()));
  PutBe16(out, static_cast<uint32_t>(division));
  for (const std::vector<SmfEvent>& events : tracks) {
    std::vector<SmfEvent> sorted = events;
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const SmfEvent& a, const SmfEvent& b) { return a.tick < b.tick; });
    std::vector<uint8_t> body;
    uint32_t now = 0;
    for (const SmfEvent& event : sorted) {
      // The sort makes every tick at least `now`, so the unsigned delta never wraps.
      PutVarLen(body, event.tick - now);
      now = event.tick;
      body.insert(body.end(), event.bytes.begin(), event.bytes.end());
    }
    // A later endTick stretches the track; an earlier one leaves the end at the last event's tick.
    PutVarLen(body, endTick > now ? endTick - now : 0);
    body.insert(body.end(), {0xFF, 0x2F, 0x00});
    out.insert(out.end(), {'M', 'T', 'r', 'k'});
    PutBe32(out, static_cast<uint32_t>(body.size()));
    out.insert(out.end(), body.begin(), body.end());
  }
  return out;
}

std::vector<uint8_t> MakeMelodySmf(int division, uint32_t microsPerQuarter, int program,
                                   const std::vector<SmfNote>& notes) {
  std::vector<SmfEvent> track;
  track.push_back({0, SmfTempoEvent(microsPerQuarter)});
  track.push_back({0, {0xC0, static_cast<uint8_t>(program & 0x7F)}});
  uint32_t tick = 0;
  for (const SmfNote& note : notes) {
    if (note.key >= 0 && note.key <= 127) {
      const auto key = static_cast<uint8_t>(note.key);
      // Velocity is clamped to at least 1 because a note-on with velocity 0 is read as a note-off.
      track.push_back({tick, {0x90, key, static_cast<uint8_t>(std::clamp(note.velocity, 1, 127))}});
      track.push_back({tick + note.ticks, {0x80, key, 0}});
    }
    // A rest, or any key outside 0..127, writes no events but still moves later notes by its
    // ticks.
    tick += note.ticks;
  }
  // Passing the summed ticks as endTick keeps a trailing rest as length at the end of the track.
  return MakeSmf(0, division, {track}, tick);
}

}  // namespace sound_kit
