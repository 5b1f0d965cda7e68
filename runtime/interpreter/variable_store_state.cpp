// The store's section of a save file. Every count is checked against the bytes left before anything is sized, so
// that a damaged section is refused instead of growing the store without bound.
#include "runtime/interpreter/variable_store.h"

#include "runtime/interpreter/interpreter_seams.h"

#include "runtime/data/common_event_file.h"
#include "runtime/data/data_stream.h"
#include "runtime/data/marked_text.h"

#include <algorithm>

namespace {

// Upper bound on the number of variable lists a save may declare, checked on top of the bytes-left
// test.
constexpr int32_t kMaxVariableLists = 9999;
// Upper bound on the entry counts of both common-event sections.
constexpr int32_t kMaxCommonEntries = 10000;
// Save format versions: texts with an int16 length before 111.
constexpr int16_t kFirstInt32TextVersion = 111;

int32_t BytesLeft(const Game_SaveStream& stream) { return stream.size - stream.position; }

// A count that is negative or needs more than the bytes left (each entry takes at least `minBytes`).
bool CountFits(const Game_SaveStream& stream, int32_t count, int32_t minBytes) {
  // The product is taken in 64 bits because a count such as 600,000,000 entries of 4 bytes (2.4
  // billion) would overflow int32 and could wrap to a value that passes the test.
  return count >= 0 && static_cast<int64_t>(count) * minBytes <= BytesLeft(stream);
}

int32_t TextLengthWidth(const Game_SaveStream& stream) {
  // The width of a text's length prefix, which is also the fewest bytes one saved text can take.
  // An empty text still has its prefix, so CountFits uses it as the per-entry minimum.
  return stream.saveFormatVersion < kFirstInt32TextVersion ? 2 : 4;
}

bool ReadSavedText(Game_SaveStream& stream, std::string& text) {
  if (!stream.ReadText(text, TextLengthWidth(stream), true)) return false;
  // Saves older than kSaveVersionLongMarkers hold texts with the short marker form, so those texts
  // are converted as they are read.
  if (stream.saveFormatVersion < kSaveVersionLongMarkers) text = ConvertShortMarkers(std::move(text));
  return true;
}

// The caller must have sized `values` to at least `count`. On a failed read it stops at once and
// leaves the values read so far in place.
bool ReadInts(Game_SaveStream& stream, std::vector<int32_t>& values, size_t count) {
  for (size_t i = 0; i < count; ++i) {
    if (!stream.ReadInt32(values[i])) return false;
  }
  return true;
}

}  // namespace

void Game_VariableStore::WriteState(Game_SaveStream& stream) const {
  // The seed comes from the running generator through HostSeam, not from savedRandomSeed. A game
  // saved after a load therefore records the seed that was live at save time.
  stream.WriteInt32(HostSeam().RandomSeed());
  stream.WriteInt32(static_cast<int32_t>(mapSelf.size()));
  for (const auto& events : mapSelf) {
    stream.WriteInt32(static_cast<int32_t>(events.size()));
    for (const auto& slots : events) {
      // Slot counts go out as a single byte, the same width ReadState reads back.
      stream.WriteByte(static_cast<uint8_t>(slots.size()));
      for (int32_t value : slots) stream.WriteInt32(value);
    }
  }
  stream.WriteInt32(static_cast<int32_t>(variables.size()));
  for (const auto& list : variables) {
    stream.WriteInt32(static_cast<int32_t>(list.size()));
    for (int32_t value : list) stream.WriteInt32(value);
  }
  stream.WriteInt32(static_cast<int32_t>(strings.size()));
  // The length-prefix width follows the stream's save format version, so a write and a read of the
  // same version use the same layout.
  const int textLengthWidth = TextLengthWidth(stream);
  for (const auto& text : strings) stream.WriteText(text, textLengthWidth);
  stream.WriteInt32(static_cast<int32_t>(commonSelfInts.size()));
  for (const auto& slots : commonSelfInts) {
    stream.WriteByte(static_cast<uint8_t>(slots.size()));
    for (int32_t value : slots) stream.WriteInt32(value);
  }
  stream.WriteInt32(static_cast<int32_t>(commonSelfStrings.size()));
  for (const auto& texts : commonSelfStrings) {
    stream.WriteByte(static_cast<uint8_t>(texts.size()));
    for (const auto& text : texts) stream.WriteText(text, textLengthWidth);
  }
}

bool Game_VariableStore::ReadState(Game_SaveStream& stream) {
  // Taken before any read because the version on the stream decides it for every text in the
  // section.
  const int32_t textMinBytes = TextLengthWidth(stream);
  // Kept, not applied to the generator.
  if (!stream.ReadInt32(savedRandomSeed)) return false;

  int32_t mapCount = 0;
  // Each map needs at least its 4-byte event count, so a map count larger than a quarter of the
  // bytes left is refused before the resize.
  if (!stream.ReadInt32(mapCount) || !CountFits(stream, mapCount, 4)) return false;
  mapSelf.resize(static_cast<size_t>(mapCount));
  for (auto& events : mapSelf) {
    int32_t eventCount = 0;
    // Each event needs at least its one-byte slot count.
    if (!stream.ReadInt32(eventCount) || !CountFits(stream, eventCount, 1)) return false;
    events.resize(static_cast<size_t>(eventCount));
    for (auto& slots : events) {
      uint8_t slotCount = 0;
      if (!stream.ReadByte(slotCount) || !CountFits(stream, slotCount, 4)) return false;
      slots.resize(slotCount);
      if (!ReadInts(stream, slots, slotCount)) return false;
    }
  }

  int32_t listCount = 0;
  if (!stream.ReadInt32(listCount) || listCount > kMaxVariableLists || !CountFits(stream, listCount, 4)) return false;
  variables.resize(static_cast<size_t>(listCount));
  for (auto& list : variables) {
    int32_t count = 0;
    if (!stream.ReadInt32(count) || !CountFits(stream, count, 4)) return false;
    // Lists only grow here. A list that was longer than the saved count keeps its length, and the
    // fill below zeroes the tail. For example, a list of 100 with a saved count of 60 reads 60
    // values and zeroes 40.
    if (list.size() < static_cast<size_t>(count)) list.resize(static_cast<size_t>(count));
    if (!ReadInts(stream, list, static_cast<size_t>(count))) return false;
    std::fill(list.begin() + count, list.end(), 0);
  }

  int32_t stringCount = 0;
  if (!stream.ReadInt32(stringCount) || !CountFits(stream, stringCount, textMinBytes)) return false;
  // Strings likewise only grow, and the loop clears every string past the saved count instead of
  // shrinking the vector.
  if (strings.size() < static_cast<size_t>(stringCount)) strings.resize(static_cast<size_t>(stringCount));
  for (size_t i = 0; i < strings.size(); ++i) {
    if (i >= static_cast<size_t>(stringCount)) {
      strings[i].clear();
    } else if (!ReadSavedText(stream, strings[i])) {
      return false;
    }
  }

  const size_t loadedEvents = CommonEventTable.size();
  int32_t intEntries = 0;
  if (!stream.ReadInt32(intEntries) || intEntries > kMaxCommonEntries || !CountFits(stream, intEntries, 1)) return false;
  // When the save holds fewer entries than the loaded common-event table, the store keeps one
  // entry per loaded event. Each unsaved entry is given at least 100 slots, so the fast forms can
  // still reach them.
  if (static_cast<size_t>(intEntries) < loadedEvents) {
    commonSelfInts.resize(loadedEvents);
    for (size_t i = static_cast<size_t>(intEntries); i < loadedEvents; ++i) commonSelfInts[i].resize(100, 0);
  } else {
    commonSelfInts.resize(static_cast<size_t>(intEntries));
  }
  for (int32_t e = 0; e < intEntries; ++e) {
    auto& slots = commonSelfInts[static_cast<size_t>(e)];
    uint8_t count = 0;
    if (!stream.ReadByte(count) || !CountFits(stream, count, 4)) return false;
    // A saved entry is replaced outright and gets exactly the saved number of slots.
    slots.assign(count, 0);
    if (!ReadInts(stream, slots, count)) return false;
  }

  int32_t stringEntries = 0;
  if (!stream.ReadInt32(stringEntries) || stringEntries > kMaxCommonEntries || !CountFits(stream, stringEntries, 1)) {
    return false;
  }
  if (static_cast<size_t>(stringEntries) < loadedEvents) {
    commonSelfStrings.resize(loadedEvents);
    // Unsaved string entries get at least five texts, one per slot 5-9.
    for (size_t i = static_cast<size_t>(stringEntries); i < loadedEvents; ++i) commonSelfStrings[i].resize(5);
  } else {
    commonSelfStrings.resize(static_cast<size_t>(stringEntries));
  }
  for (int32_t e = 0; e < stringEntries; ++e) {
    auto& texts = commonSelfStrings[static_cast<size_t>(e)];
    uint8_t count = 0;
    if (!stream.ReadByte(count) || !CountFits(stream, count, textMinBytes)) return false;
    texts.assign(count, std::string());
    for (auto& text : texts) {
      if (!ReadSavedText(stream, text)) return false;
    }
  }
  // Even when every read above succeeded, the section fails if the stream recorded an overflow.
  return !stream.overflow;
}
