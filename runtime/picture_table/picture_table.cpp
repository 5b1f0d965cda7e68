#include "runtime/picture_table/picture_table.h"

#include "library/core/log.h"
#include "runtime/data/data_stream.h"
#include "runtime/picture_table/picture_file_cache.h"
#include "runtime/services/text_helpers.h"

#include <algorithm>

Game_PictureTable PictureTable;

int32_t Game_PictureTable::FindIndex(int32_t number) const {
  int32_t index = 0;
  for (int32_t j = 0; j < 31 && sampleNumbers[j] < number;) {
    ++j;
    index = static_cast<int32_t>(static_cast<int64_t>(sampleCount) * j / 32);
  }
  const int32_t count = static_cast<int32_t>(entries.size());
  // A sample position past the real end (entries removed without a rebuild) must not index outside the table.
  index = std::min(index, count);
  while (index < count && entries[index].pictureNumber < number) ++index;
  return index;
}

void FindPictureIndex(const int32_t& number, int32_t& index) { index = PictureTable.FindIndex(number); }

Game_PictureEntry* FindLivePicture(int32_t number) {
  const auto index = static_cast<size_t>(PictureTable.FindIndex(number));
  std::vector<Game_PictureEntry>& entries = PictureTable.entries;
  return index < entries.size() && entries[index].pictureNumber == number ? &entries[index] : nullptr;
}

void Game_PictureTable::RebuildSampleIndex() {
  sampleCount = static_cast<int32_t>(entries.size());
  if (sampleCount <= 0) return;
  for (int32_t i = 0; i < 31; ++i) {
    sampleNumbers[i] = entries[static_cast<size_t>(static_cast<int64_t>(sampleCount) * (i + 1) / 32)].pictureNumber;
  }
}

void Game_PictureTable::Reset(bool clearFileCache) {
  std::vector<Game_PictureEntry>().swap(entries);
  sampleCount = 0;
  std::fill(std::begin(sampleNumbers), std::end(sampleNumbers), 0);
  if (clearFileCache) PictureFileCache.Clear();
}

void Game_PictureTable::MoveAssign(Game_PictureTable& other) {
  if (&other != this) {
    entries = std::move(other.entries);
    other.entries.clear();
  }
  sampleCount = other.sampleCount;
  std::copy(std::begin(other.sampleNumbers), std::end(other.sampleNumbers), std::begin(sampleNumbers));
  lastFoundIndex = other.lastFoundIndex;
}

void Game_PictureTable::WriteState(Game_SaveStream& stream) const {
  int32_t count = static_cast<int32_t>(entries.size());
  if (count > kMaxSavedPictures) {
    // A wrapped count would make the whole save unreadable; the pictures of the highest numbers are left out.
    if (!stream.measureOnly) {
      LogWriteText(FormatText("Pictures: %d pictures shown, only the first %d are saved\n", count,
                              kMaxSavedPictures).c_str());
    }
    count = kMaxSavedPictures;
  }
  stream.WriteInt16(static_cast<int16_t>(count));
  for (int32_t i = 0; i < count; ++i) entries[static_cast<size_t>(i)].WriteState(stream);
}

bool Game_PictureTable::ReadState(Game_SaveStream& stream, bool loadGraphics) {
  if (stream.size - stream.position < 2) {
    stream.overflow = true;
    return false;
  }
  int16_t n = 0;
  if (!stream.ReadInt16(n)) return false;
  if (n < 0) return false;
  // A count the rest of the save cannot hold is damage, not a size for the table.
  const int64_t left = static_cast<int64_t>(stream.size) - stream.position;
  if (static_cast<int64_t>(n) * Game_PictureEntry::kLeastStateBytes > left) {
    stream.overflow = true;
    return false;
  }
  // Every record is read into a fresh one: an older save carries fewer items, and a record kept from before
  // would show the newer fields of a picture that is not in this save.
  entries.assign(static_cast<size_t>(n), Game_PictureEntry());
  for (Game_PictureEntry& entry : entries) {
    if (!entry.ReadState(stream, loadGraphics)) break;
  }
  entries.erase(std::remove_if(entries.begin(), entries.end(),
                               [](const Game_PictureEntry& entry) { return entry.isErased != 0; }),
                entries.end());
  RebuildSampleIndex();
  return true;
}
