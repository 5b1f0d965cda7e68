#include "platform/midi/smf_tempo_map.h"

#include <algorithm>
#include <cinttypes>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <utility>

namespace {

// No file we play needs more: it keeps a hostile file from making the walk or the map unbounded.
constexpr size_t kMaxTempoChanges = 1 << 16;
constexpr int64_t kMaxTick = int64_t{1} << 40;
// The largest delta time a file can write: the music the synthesiser is given ends by this tick, so that every gap
// between two of its events is one delta time again.
constexpr int64_t kLastPlayableTick = 0x0FFFFFFF;
// SMPTE time played as metrical time: a quarter of one second makes the ticks per quarter the ticks per second.
constexpr uint32_t kSmpteMicrosPerQuarter = 1000000;
// 30 drop-frame: three frames of a tick each last 3 x 1001/30000 s, so three times the ticks of a frame to a
// quarter of 100100 microseconds give a tick its 1001/(30000 x ticks per frame) s exactly.
constexpr int kDropFrameCode = 29;
constexpr uint32_t kDropFrameMicrosPerQuarter = 100100;

// Floods. What MIDI hardware could play is music: a cable carries 3,125 bytes a second, and a file whose messages
// stay within what a few cables carry over any second (a chord, a setup block or a panic block at one instant
// among them) reaches the synthesiser whole, so that it sounds exactly as the file does. Only what goes past that
// is thinned: thousands of messages at one instant held the render for seconds while the music fell silent. Each
// kind of message has an allowance of its own, so that a flood of one kind never takes what another needs (system
// exclusive messages never use up the program changes and bank selects of the setup after them): a burst of one
// second of kCableBytesPerSecond, refilled at that rate in the music's time. Past its allowance a message is still
// given where leaving it out could be heard and costs little:
// - a note-off of a key that sounds (one releases every voice of its key, so the others are no-ops, left out);
// - a value that stands (a controller, the bend, a pressure, the program): no message of its slot follows within
//   kStandingNs, so it is what the channel keeps;
// - every tempo change, which times the music and costs the synthesiser nothing.
// Program changes have a smaller allowance of their own besides: the synthesiser reads or lets go of an
// instrument's samples for each, which costs it a tenth of a millisecond to over one, where a controller, a bend or
// a note costs it a few microseconds with every voice sounding. No music changes its instruments hundreds of times
// a second for long.
//
// The thinning is its own fixed point: every decision depends only on what was given before it and on what follows
// in the file, in such a way that leaving messages out can only make later ones pass (an allowance only grows when
// less is taken from it; a value only stands longer when fewer follow it), so the copy of the copy is the copy.
//
// The allowances count in whole nanoseconds of the music (a byte on four cables takes 80,000 of them), so that the
// same events meet the same sums on every reading, whatever was left out around them.
constexpr int64_t kSecondNs = 1000000000;
constexpr int64_t kCableBytesPerSecond = 4 * 3125;
constexpr int64_t kNsPerCableByte = kSecondNs / kCableBytesPerSecond;
constexpr int64_t kProgramBurst = 256;
constexpr int64_t kProgramsPerSecond = 128;
constexpr int64_t kNsPerProgram = kSecondNs / kProgramsPerSecond;
constexpr int64_t kStandingNs = kSecondNs;

uint32_t Big32(const uint8_t* p) {
  return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3];
}
uint16_t Big16(const uint8_t* p) { return static_cast<uint16_t>((p[0] << 8) | p[1]); }

bool IsTrackChunk(const uint8_t* p) { return p[0] == 'M' && p[1] == 'T' && p[2] == 'r' && p[3] == 'k'; }

enum class VarLen { kRead, kCut, kTooLong };

// A variable-length quantity of at most four bytes.
VarLen ReadVarLen(const uint8_t* data, size_t end, size_t& at, uint32_t& value) {
  value = 0;
  for (int i = 0; i < 4; ++i) {
    if (at >= end) return VarLen::kCut;
    uint8_t b = data[at++];
    value = (value << 7) | (b & 0x7F);
    if (!(b & 0x80)) return VarLen::kRead;
  }
  return VarLen::kTooLong;
}

// An event the synthesiser is given: its status, and where its bytes after the status lie in the file (for a
// system exclusive message, the bytes after its length; for a tempo change, the three bytes of the tempo).
// Sixteen bytes, as a file of millions of events is read with one for each: a file read whole is smaller than
// 4 GiB, and one whose ticks run past what a delta time can give is refused before its events are used.
struct SmfEvent {
  uint32_t tick;
  uint32_t at;
  uint32_t length;
  uint8_t status;
};
constexpr size_t kLargestWholeFile = UINT32_MAX;

// Why a track's walk stopped before the end of its chunk and its end-of-track event.
enum class TrackStop { kWhole, kCut, kLongNumber, kNoStatus, kSystemMessage };

struct TrackWalk {
  int64_t lastTick = 0;
  TrackStop stop = TrackStop::kWhole;
  size_t stopAt = 0;   // byte of the file where the event that stopped the walk begins
  uint8_t status = 0;  // for kSystemMessage, the message's status
};

// Walks one track's events between begin and end, collecting tempo changes and, when `events` is given, every
// event the synthesiser is given; `counted`, when given, counts those events.
TrackWalk WalkTrack(const uint8_t* data, size_t begin, size_t end, std::vector<SmfTempoChange>& changes,
                    std::vector<SmfEvent>* events, size_t* counted = nullptr) {
  TrackWalk walk;
  const auto give = [events, counted](int64_t tick, size_t at, uint32_t length, uint8_t status) {
    if (counted) ++*counted;
    if (events) {
      events->push_back({static_cast<uint32_t>(std::min(tick, kLastPlayableTick + 1)), static_cast<uint32_t>(at),
                         length, status});
    }
  };
  size_t at = begin;
  int64_t tick = 0;
  uint8_t running = 0;
  auto stop = [&walk, &tick](TrackStop why, size_t where) {
    walk.stop = why;
    walk.stopAt = where;
    walk.lastTick = tick;
    return walk;
  };
  while (at < end) {
    const size_t eventAt = at;
    uint32_t delta = 0;
    if (VarLen read = ReadVarLen(data, end, at, delta); read != VarLen::kRead) {
      return stop(read == VarLen::kCut ? TrackStop::kCut : TrackStop::kLongNumber, eventAt);
    }
    tick = std::min(kMaxTick, tick + delta);
    if (at >= end) return stop(TrackStop::kCut, eventAt);
    uint8_t status = data[at];
    if (status & 0x80) {
      ++at;
    } else if (running) {
      status = running;  // running status: the byte is the first data byte
    } else {
      return stop(TrackStop::kNoStatus, eventAt);
    }
    if (status == 0xFF) {
      if (at >= end) return stop(TrackStop::kCut, eventAt);
      uint8_t type = data[at++];
      uint32_t length = 0;
      if (VarLen read = ReadVarLen(data, end, at, length); read != VarLen::kRead) {
        return stop(read == VarLen::kCut ? TrackStop::kCut : TrackStop::kLongNumber, eventAt);
      }
      if (length > end - at) return stop(TrackStop::kCut, eventAt);
      if (type == 0x51 && length >= 3 && changes.size() < kMaxTempoChanges) {
        uint32_t us = (uint32_t{data[at]} << 16) | (uint32_t{data[at + 1]} << 8) | data[at + 2];
        if (us > 0) {
          changes.push_back({tick, us});
          give(tick, at, 3, status);
        }
      }
      at += length;
      if (type == 0x2F) break;  // end of track: what follows in the chunk is not read
      running = 0;
    } else if (status == 0xF0 || status == 0xF7) {
      uint32_t length = 0;
      if (VarLen read = ReadVarLen(data, end, at, length); read != VarLen::kRead) {
        return stop(read == VarLen::kCut ? TrackStop::kCut : TrackStop::kLongNumber, eventAt);
      }
      if (length > end - at) return stop(TrackStop::kCut, eventAt);
      // An escaped message (0xF7) may hold anything, even real-time bytes: the synthesiser's reader refuses the
      // whole file for one, so it is left out.
      if (status == 0xF0) give(tick, at, length, status);
      at += length;
      running = 0;
    } else if (status >= 0xF0) {
      walk.status = status;  // system common and real-time messages have no place in a file
      return stop(TrackStop::kSystemMessage, eventAt);
    } else {
      running = status;
      uint32_t bytes = ((status & 0xE0) == 0xC0) ? 1 : 2;  // program change and channel pressure carry one
      if (bytes > end - at) return stop(TrackStop::kCut, eventAt);
      give(tick, at, bytes, status);
      at += bytes;
    }
  }
  walk.lastTick = tick;
  return walk;
}

// Reads the header into `map`: false when the bytes are no SMF, with the reason in `why` when it is given.
bool ReadHeader(const uint8_t* data, size_t size, SmfTempoMap* map, size_t* headerEnd, std::string* why) {
  *map = SmfTempoMap{};
  if (!data || size < 14 || data[0] != 'M' || data[1] != 'T' || data[2] != 'h' || data[3] != 'd') {
    if (why) *why = "no Standard MIDI File: no \"MThd\" header of 14 bytes at its start";
    return false;
  }
  uint32_t headerLength = Big32(data + 4);
  if (headerLength < 6 || headerLength > size - 8) {
    if (why) {
      char line[160];
      std::snprintf(line, sizeof line, "its header claims %" PRIu32 " bytes where 6 to %zu belong", headerLength,
                    size - 8);
      *why = line;
    }
    return false;
  }
  map->format = Big16(data + 8);
  map->trackCount = Big16(data + 10);
  uint16_t division = Big16(data + 12);
  if (division & 0x8000) {
    int framesPerSecond = -static_cast<int8_t>(division >> 8);
    int ticksPerFrame = division & 0xFF;
    map->smpte = true;
    map->framesPerSecond = framesPerSecond;
    map->ticksPerFrame = ticksPerFrame;
    map->division = framesPerSecond * ticksPerFrame;
  } else {
    map->division = division;
  }
  if (map->division <= 0) {
    if (why) *why = "its header gives a division of 0 ticks";
    return false;
  }
  *headerEnd = 8 + static_cast<size_t>(headerLength);
  return true;
}

// The map's tempo changes from those the tracks held, in order of time, with 120 beats per minute from tick 0
// unless a change stands there.
void SortTempoChanges(SmfTempoMap* map, std::vector<SmfTempoChange>& changes) {
  std::stable_sort(changes.begin(), changes.end(),
                   [](const SmfTempoChange& a, const SmfTempoChange& b) { return a.tick < b.tick; });
  if (changes.empty() || changes.front().tick != 0) map->changes.push_back(SmfTempoChange{});
  map->changes.insert(map->changes.end(), changes.begin(), changes.end());
}

[[gnu::format(printf, 2, 3)]] bool Refuse(std::string* why, const char* format, ...) {
  char line[256];
  va_list args;
  va_start(args, format);
  std::vsnprintf(line, sizeof line, format, args);
  va_end(args);
  *why = line;
  return false;
}

const char* Plural(int n) { return n == 1 ? "" : "s"; }

bool RefuseTrack(std::string* why, int track, const TrackWalk& walk) {
  switch (walk.stop) {
    case TrackStop::kCut:
      return Refuse(why, "track %d breaks off in the event at byte %zu", track + 1, walk.stopAt);
    case TrackStop::kLongNumber:
      return Refuse(why, "track %d has a number of more than four bytes in the event at byte %zu", track + 1,
                    walk.stopAt);
    case TrackStop::kNoStatus:
      return Refuse(why, "track %d has a data byte without a status before it at byte %zu", track + 1, walk.stopAt);
    case TrackStop::kSystemMessage:
      return Refuse(why, "track %d holds the system message 0x%02X, which has no place in a file, at byte %zu",
                    track + 1, walk.status, walk.stopAt);
    case TrackStop::kWhole:
      break;
  }
  return true;
}

void PutVarLen(std::vector<uint8_t>& out, uint32_t value) {
  uint8_t groups[4];
  int n = 0;
  do {
    groups[n++] = value & 0x7F;
    value >>= 7;
  } while (value && n < 4);
  while (n > 1) out.push_back(groups[--n] | 0x80);
  out.push_back(groups[0]);
}

// The milliseconds of ticks met in order of time, by the map.
class TickClock {
 public:
  explicit TickClock(const SmfTempoMap& map) : map_(map) {}
  double Ms(int64_t tick) {
    if (map_.smpte) return static_cast<double>(tick) * 1000.0 / map_.TicksPerSecond();
    while (next_ + 1 < map_.changes.size() && map_.changes[next_ + 1].tick <= tick) {
      ms_ += Span(next_, map_.changes[next_ + 1].tick);
      ++next_;
    }
    return ms_ + Span(next_, tick);
  }

 private:
  double Span(size_t change, int64_t to) const {
    return static_cast<double>(to - map_.changes[change].tick) * map_.changes[change].microsPerQuarter / 1000.0 /
           map_.division;
  }
  const SmfTempoMap& map_;
  size_t next_ = 0;  // the change in force
  double ms_ = 0;    // at that change's tick
};

bool IsNoteOn(const uint8_t* data, const SmfEvent& e) { return (e.status & 0xF0) == 0x90 && data[e.at + 1] != 0; }
bool IsNoteOff(const uint8_t* data, const SmfEvent& e) {
  return (e.status & 0xF0) == 0x80 || ((e.status & 0xF0) == 0x90 && data[e.at + 1] == 0);
}

// The slot of a channel's state that a channel message sets, whose last value is what the channel keeps: a
// controller's value, the pitch bend, the channel pressure, the program, a key's pressure; -1 for the messages
// that act on what came before them (note messages; data entry, increment and decrement and the parameter numbers,
// which select what data entry sets) and for the system exclusive and tempo events.
constexpr int kSlotPitchBend = 128, kSlotChannelPressure = 129, kSlotProgram = 130, kSlotKeyPressure = 131;
constexpr int kSlotsOfAChannel = kSlotKeyPressure + 128;
int SlotSet(const uint8_t* data, const SmfEvent& e) {
  switch (e.status & 0xF0) {
    case 0xA0:
      return kSlotKeyPressure + (data[e.at] & 0x7F);
    case 0xB0: {
      const int controller = data[e.at] & 0x7F;
      const bool acts = controller == 6 || controller == 38 || (controller >= 96 && controller <= 101);
      return acts ? -1 : controller;
    }
    case 0xC0:
      return kSlotProgram;
    case 0xD0:
      return kSlotChannelPressure;
    case 0xE0:
      return kSlotPitchBend;
    default:
      return -1;
  }
}

// All sound off and all notes off: no key of the channel sounds after them.
bool SilencesChannel(const uint8_t* data, const SmfEvent& e) {
  return (e.status & 0xF0) == 0xB0 && (data[e.at] == 120 || data[e.at] == 123);
}

// The time a message takes on four MIDI cables: its status and what follows it (a system exclusive message's bytes
// up to its end).
int64_t CableNs(const SmfEvent& e) { return (1 + int64_t{e.length}) * kNsPerCableByte; }

// An allowance of the music's time, refilled as the music goes on, up to `burstNs`. Taking from it never leaves
// less than nothing, so that what it holds at any moment only grows when less was taken before.
class Allowance {
 public:
  explicit Allowance(int64_t burstNs) : burst_(burstNs), held_(burstNs) {}
  // Refills up to `ns` (met in order of time) and tells whether `cost` fits.
  bool Fits(int64_t ns, int64_t cost) {
    held_ = std::min(burst_, held_ + (ns - lastNs_));
    lastNs_ = ns;
    return held_ >= cost;
  }
  void Take(int64_t cost) { held_ = std::max<int64_t>(0, held_ - cost); }

 private:
  int64_t burst_, held_, lastNs_ = 0;
};

// The timing the plain copy is written with: SMPTE time becomes the metrical time of the same ticks a second (see
// WritePlayable).
struct CopyTiming {
  int division;
  uint32_t microsPerQuarter;
};
CopyTiming TimingOfCopy(const SmfTempoMap& map) {
  if (!map.smpte) return {map.division, 0};
  if (map.framesPerSecond == kDropFrameCode) return {3 * map.ticksPerFrame, kDropFrameMicrosPerQuarter};
  return {map.division, kSmpteMicrosPerQuarter};
}

// The file's times as the copy's reading will find them, so that a copy thinned again meets the same times to the
// nanosecond: SMPTE time read through the copy's metrical tempo.
SmfTempoMap ClockOfCopy(const SmfTempoMap& map) {
  if (!map.smpte) return map;
  const CopyTiming timing = TimingOfCopy(map);
  SmfTempoMap clock;
  clock.division = timing.division;
  clock.changes = {{0, timing.microsPerQuarter}};
  return clock;
}

// Leaves out what goes past the allowances of a flood (see kCableBytesPerSecond); ordinary music stays whole.
void ThinFloods(const uint8_t* data, const SmfTempoMap& map, std::vector<SmfEvent>& events) {
  if (events.empty()) return;
  std::vector<int64_t> ns(events.size());
  const SmfTempoMap timing = ClockOfCopy(map);
  TickClock clock(timing);
  for (size_t i = 0; i < events.size(); ++i) ns[i] = std::llround(clock.Ms(events[i].tick) * 1e6);
  // Whether each message's value stands: no message of its slot follows within kStandingNs.
  std::vector<bool> stands(events.size(), false);
  {
    std::vector<int64_t> nextOfSlot(16 * kSlotsOfAChannel, INT64_MAX);
    for (size_t i = events.size(); i-- > 0;) {
      const SmfEvent& e = events[i];
      if (e.status >= 0xF0) continue;
      const int slot = SlotSet(data, e);
      if (slot < 0) continue;
      int64_t& next = nextOfSlot[static_cast<size_t>((e.status & 0x0F) * kSlotsOfAChannel + slot)];
      stands[i] = next - ns[i] > kStandingNs;
      next = ns[i];
    }
  }
  Allowance notes(kSecondNs), messages(kSecondNs), exclusive(kSecondNs), programs(kProgramBurst * kNsPerProgram);
  std::vector<bool> sounding(16 * 128, false);
  size_t n = 0;
  for (size_t i = 0; i < events.size(); ++i) {
    const SmfEvent& e = events[i];
    const int64_t cost = CableNs(e);
    bool keep = true;
    if (e.status == 0xF0) {
      keep = exclusive.Fits(ns[i], cost);
      if (keep) exclusive.Take(cost);
    } else if (e.status < 0xF0) {
      const size_t channel = e.status & 0x0F;
      const bool on = IsNoteOn(data, e), off = IsNoteOff(data, e);
      if (on || off) {
        const size_t key = channel * 128 + (data[e.at] & 0x7F);
        keep = notes.Fits(ns[i], cost) || (off && sounding[key]);
        if (keep) {
          notes.Take(cost);
          sounding[key] = on;
        }
      } else {
        const bool program = (e.status & 0xF0) == 0xC0;
        Allowance& allowance = program ? programs : messages;
        const int64_t amount = program ? kNsPerProgram : cost;
        keep = allowance.Fits(ns[i], amount) || stands[i];
        if (keep) {
          allowance.Take(amount);
          if (SilencesChannel(data, e)) {
            std::fill_n(sounding.begin() + static_cast<std::ptrdiff_t>(channel * 128), 128, false);
          }
        }
      }
    }
    if (keep) events[n++] = e;
  }
  events.resize(n);
}

// The plain format-0 file of `events` (in order of time), ended at `lastTick`.
void WritePlayable(const uint8_t* data, const SmfTempoMap& map, const std::vector<SmfEvent>& events,
                   std::vector<uint8_t>* out) {
  const CopyTiming timing = TimingOfCopy(map);
  const int division = timing.division;
  const uint32_t micros = timing.microsPerQuarter;
  out->assign({'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1});
  out->push_back(static_cast<uint8_t>(division >> 8));
  out->push_back(static_cast<uint8_t>(division));
  out->insert(out->end(), {'M', 'T', 'r', 'k', 0, 0, 0, 0});
  const size_t trackBegin = out->size();
  if (map.smpte) {
    out->insert(out->end(), {0, 0xFF, 0x51, 3});
    out->insert(out->end(), {static_cast<uint8_t>(micros >> 16), static_cast<uint8_t>(micros >> 8),
                             static_cast<uint8_t>(micros)});
  }
  int64_t tick = 0;
  for (const SmfEvent& e : events) {
    if (e.status == 0xFF && map.smpte) continue;  // SMPTE time has no tempo
    PutVarLen(*out, static_cast<uint32_t>(e.tick - tick));
    tick = e.tick;
    out->push_back(e.status);
    if (e.status == 0xFF) {
      out->insert(out->end(), {0x51, 3});
    } else if (e.status == 0xF0) {
      PutVarLen(*out, e.length);
    }
    out->insert(out->end(), data + e.at, data + e.at + e.length);
  }
  PutVarLen(*out, static_cast<uint32_t>(map.lastTick - tick));
  out->insert(out->end(), {0xFF, 0x2F, 0});
  const size_t length = out->size() - trackBegin;
  for (int i = 0; i < 4; ++i) (*out)[trackBegin - 4 + i] = static_cast<uint8_t>(length >> (24 - 8 * i));
}

}  // namespace

bool ReadSmfTempoMap(const uint8_t* data, size_t size, SmfTempoMap* map) {
  size_t at = 0;
  if (!ReadHeader(data, size, map, &at, nullptr)) return false;
  std::vector<SmfTempoChange> changes;
  for (int track = 0; track < map->trackCount && size - at >= 8; ++track) {
    uint32_t length = Big32(data + at + 4);
    size_t begin = at + 8;
    size_t end = begin + std::min<size_t>(length, size - begin);
    if (IsTrackChunk(data + at)) {
      map->lastTick = std::max(map->lastTick, WalkTrack(data, begin, end, changes, nullptr).lastTick);
    } else {
      --track;  // an unknown chunk is skipped and counts as no track
    }
    at = end;
  }
  SortTempoChanges(map, changes);
  return true;
}

bool ReadSmfWhole(const uint8_t* data, size_t size, SmfTempoMap* map, std::vector<uint8_t>* playable,
                  std::string* why) {
  playable->clear();
  why->clear();
  size_t at = 0;
  if (!ReadHeader(data, size, map, &at, why)) return false;
  const int named = map->trackCount;
  if (named == 0) return Refuse(why, "its header names no track");
  if (size > kLargestWholeFile) return Refuse(why, "it is larger than 4 GiB");
  std::vector<SmfTempoChange> changes;
  // The tracks are walked twice: first to check them and count their events, then to collect the events into a
  // list made once at its size, which a file of millions of events would otherwise make again and again.
  std::vector<std::pair<size_t, size_t>> trackBytes;
  size_t eventCount = 0;
  int tracks = 0;
  while (tracks < named) {
    if (size - at < 8) return Refuse(why, "its header names %d track%s, the file holds %d", named, Plural(named), tracks);
    const uint32_t length = Big32(data + at + 4);
    if (length > size - at - 8) {
      return Refuse(why, "its header names %d track%s, the file holds %d whole: the chunk at byte %zu claims %" PRIu32
                    " bytes where %zu are left", named, Plural(named), tracks, at, length, size - at - 8);
    }
    if (IsTrackChunk(data + at)) {
      const TrackWalk walk = WalkTrack(data, at + 8, at + 8 + length, changes, nullptr, &eventCount);
      if (walk.stop != TrackStop::kWhole) return RefuseTrack(why, tracks, walk);
      trackBytes.emplace_back(at + 8, at + 8 + length);
      map->lastTick = std::max(map->lastTick, walk.lastTick);
      ++tracks;
    }
    at += 8 + static_cast<size_t>(length);
  }
  // Nothing after the named tracks is read or played: editors that miscount their tracks in the header write
  // files that other players play by the header's count, so chunks after the named ones (another track, padding)
  // are let be.
  if (map->lastTick > kLastPlayableTick) {
    return Refuse(why, "its music lasts %" PRId64 " ticks, more than the %" PRId64 " a file can give", map->lastTick,
                  kLastPlayableTick);
  }
  std::vector<SmfEvent> events;
  events.reserve(eventCount);
  changes.clear();
  for (const auto& [begin, end] : trackBytes) WalkTrack(data, begin, end, changes, &events);
  SortTempoChanges(map, changes);
  const auto earlier = [](const SmfEvent& a, const SmfEvent& b) { return a.tick < b.tick; };
  if (!std::is_sorted(events.begin(), events.end(), earlier)) std::stable_sort(events.begin(), events.end(), earlier);
  ThinFloods(data, *map, events);
  WritePlayable(data, *map, events, playable);
  return true;
}

double SmfTempoMap::TicksPerSecond() const {
  if (framesPerSecond == kDropFrameCode) return ticksPerFrame * 30000.0 / 1001.0;
  return division;
}

double SmfTempoMap::TickToMs(int64_t tick) const {
  if (smpte) return static_cast<double>(tick) * 1000.0 / TicksPerSecond();
  double ms = 0;
  for (size_t i = 0; i < changes.size(); ++i) {
    int64_t from = changes[i].tick;
    if (tick <= from) break;
    int64_t to = (i + 1 < changes.size()) ? std::min(tick, changes[i + 1].tick) : tick;
    ms += static_cast<double>(to - from) * changes[i].microsPerQuarter / 1000.0 / division;
  }
  return ms;
}

int64_t SmfTempoMap::MsToTick(double ms) const {
  if (!(ms > 0)) return 0;
  if (smpte) return static_cast<int64_t>(std::llround(std::min(ms * TicksPerSecond() / 1000.0, double(kMaxTick))));
  double elapsed = 0;
  for (size_t i = 0; i < changes.size(); ++i) {
    double msPerTick = changes[i].microsPerQuarter / 1000.0 / division;
    bool last = i + 1 == changes.size();
    double span = last ? 0 : static_cast<double>(changes[i + 1].tick - changes[i].tick) * msPerTick;
    if (last || ms < elapsed + span) {
      double ticks = std::min((ms - elapsed) / msPerTick, double(kMaxTick));
      return changes[i].tick + static_cast<int64_t>(std::llround(ticks));
    }
    elapsed += span;
  }
  return 0;
}

std::vector<SmfPreset> SmfPresetsSelected(const std::vector<uint8_t>& playable) {
  std::vector<SmfPreset> presets;
  constexpr size_t kTrackBegin = 22;  // the header and the track chunk's head
  int bank[16] = {};
  const uint8_t* data = playable.data();
  const size_t end = playable.size();
  size_t at = kTrackBegin;
  while (at < end) {
    uint32_t delta = 0;
    if (ReadVarLen(data, end, at, delta) != VarLen::kRead || at >= end) break;
    const uint8_t status = data[at++];
    uint32_t length = 0;
    if (status == 0xFF) {
      if (at >= end) break;
      ++at;  // the type
      if (ReadVarLen(data, end, at, length) != VarLen::kRead) break;
    } else if (status == 0xF0) {
      if (ReadVarLen(data, end, at, length) != VarLen::kRead) break;
    } else {
      length = ((status & 0xE0) == 0xC0) ? 1 : 2;
      if (length > end - at) break;
      const int channel = status & 0x0F;
      if ((status & 0xF0) == 0xB0 && data[at] == 0) bank[channel] = data[at + 1];
      if ((status & 0xF0) == 0xC0) {
        const SmfPreset preset{channel == 9 ? 128 : bank[channel], data[at]};
        if (std::find(presets.begin(), presets.end(), preset) == presets.end()) presets.push_back(preset);
      }
    }
    if (length > end - at) break;
    at += length;
  }
  return presets;
}
