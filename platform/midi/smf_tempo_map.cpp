#include "platform/midi/smf_tempo_map.h"

#include <algorithm>
#include <cmath>

namespace {

// No file we play needs more: it keeps a hostile file from making the walk or the map unbounded.
constexpr size_t kMaxTempoChanges = 1 << 16;
constexpr int64_t kMaxTick = int64_t{1} << 40;

uint32_t Big32(const uint8_t* p) {
  return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3];
}
uint16_t Big16(const uint8_t* p) { return static_cast<uint16_t>((p[0] << 8) | p[1]); }

// A variable-length quantity of at most four bytes; false when it runs past the end.
bool ReadVarLen(const uint8_t* data, size_t end, size_t& at, uint32_t& value) {
  value = 0;
  for (int i = 0; i < 4; ++i) {
    if (at >= end) return false;
    uint8_t b = data[at++];
    value = (value << 7) | (b & 0x7F);
    if (!(b & 0x80)) return true;
  }
  return false;
}

// Walks one track's events between begin and end, collecting tempo changes; returns the track's last tick.
int64_t WalkTrack(const uint8_t* data, size_t begin, size_t end, std::vector<SmfTempoChange>& changes) {
  size_t at = begin;
  int64_t tick = 0;
  uint8_t running = 0;
  while (at < end) {
    uint32_t delta = 0;
    if (!ReadVarLen(data, end, at, delta)) break;
    tick = std::min(kMaxTick, tick + delta);
    if (at >= end) break;
    uint8_t status = data[at];
    if (status & 0x80) {
      ++at;
    } else if (running) {
      status = running;  // running status: the byte is the first data byte
    } else {
      break;
    }
    if (status == 0xFF) {
      if (at >= end) break;
      uint8_t type = data[at++];
      uint32_t length = 0;
      if (!ReadVarLen(data, end, at, length) || length > end - at) break;
      if (type == 0x51 && length >= 3 && changes.size() < kMaxTempoChanges) {
        uint32_t us = (uint32_t{data[at]} << 16) | (uint32_t{data[at + 1]} << 8) | data[at + 2];
        if (us > 0) changes.push_back({tick, us});
      }
      at += length;
      if (type == 0x2F) break;  // end of track
      running = 0;
    } else if (status == 0xF0 || status == 0xF7) {
      uint32_t length = 0;
      if (!ReadVarLen(data, end, at, length) || length > end - at) break;
      at += length;
      running = 0;
    } else if (status >= 0xF0) {
      break;  // system common and real-time messages have no place in a file
    } else {
      running = status;
      size_t bytes = ((status & 0xE0) == 0xC0) ? 1 : 2;  // program change and channel pressure carry one
      if (bytes > end - at) break;
      at += bytes;
    }
  }
  return tick;
}

}  // namespace

bool ReadSmfTempoMap(const uint8_t* data, size_t size, SmfTempoMap* map) {
  *map = SmfTempoMap{};
  if (!data || size < 14 || data[0] != 'M' || data[1] != 'T' || data[2] != 'h' || data[3] != 'd') return false;
  uint32_t headerLength = Big32(data + 4);
  if (headerLength < 6 || headerLength > size - 8) return false;
  map->format = Big16(data + 8);
  map->trackCount = Big16(data + 10);
  uint16_t division = Big16(data + 12);
  if (division & 0x8000) {
    int framesPerSecond = -static_cast<int8_t>(division >> 8);
    int ticksPerFrame = division & 0xFF;
    map->smpte = true;
    map->division = framesPerSecond * ticksPerFrame;
  } else {
    map->division = division;
  }
  if (map->division <= 0) return false;

  std::vector<SmfTempoChange> changes;
  size_t at = 8 + static_cast<size_t>(headerLength);
  for (int track = 0; track < map->trackCount && size - at >= 8; ++track) {
    uint32_t length = Big32(data + at + 4);
    bool isTrack = data[at] == 'M' && data[at + 1] == 'T' && data[at + 2] == 'r' && data[at + 3] == 'k';
    size_t begin = at + 8;
    size_t end = begin + std::min<size_t>(length, size - begin);
    if (isTrack) {
      map->lastTick = std::max(map->lastTick, WalkTrack(data, begin, end, changes));
    } else {
      --track;  // an unknown chunk is skipped and counts as no track
    }
    at = end;
  }
  std::stable_sort(changes.begin(), changes.end(),
                   [](const SmfTempoChange& a, const SmfTempoChange& b) { return a.tick < b.tick; });
  if (changes.empty() || changes.front().tick != 0) map->changes.push_back(SmfTempoChange{});
  map->changes.insert(map->changes.end(), changes.begin(), changes.end());
  return true;
}

double SmfTempoMap::TickToMs(int64_t tick) const {
  if (smpte) return static_cast<double>(tick) * 1000.0 / division;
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
  if (smpte) return static_cast<int64_t>(std::llround(std::min(ms * division / 1000.0, double(kMaxTick))));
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
