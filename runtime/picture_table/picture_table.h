// Every numbered picture the game shows, sorted by picture number, with a small sample index that starts a
// search close to the wanted number. One table is live; each saved state holds another.
#pragma once

#include "runtime/picture_table/picture_entry.h"

#include <algorithm>
#include <cstdint>
#include <vector>

struct Game_SaveStream;

// A save stores the picture count as an int16: a table of more pictures is saved with its first 32,767.
inline constexpr int32_t kMaxSavedPictures = 32767;

struct Game_PictureTable {
  std::vector<Game_PictureEntry> entries;  // ascending pictureNumber, no two alike
  int32_t sampleCount = 0;                 // entry count at the last rebuild; 0 = no samples
  // sampleNumbers[i] is the number of the entry at sampleCount x (i + 1) / 32 at the last rebuild. Stale samples
  // still give a correct search while the only changes since the rebuild were insertions: an insertion only
  // moves entries to higher positions, so the search still starts at or before the lower bound.
  int32_t sampleNumbers[31] = {};
  int32_t lastFoundIndex = 0;  // scratch place for the command handlers' search results

  // The position of the first entry whose number is at least `number`, or the entry count.
  int32_t FindIndex(int32_t number) const;
  void RebuildSampleIndex();
  // Destroys every entry and clears the samples; with clearFileCache also deletes every graph of the picture
  // file cache and empties it.
  void Reset(bool clearFileCache);
  // Unless other is this table, the entries are replaced by other's, leaving other empty; the samples and
  // lastFoundIndex are copied in every case.
  void MoveAssign(Game_PictureTable& other);
  // The int16 count, then each record (the first kMaxSavedPictures, with a log line when there are more).
  void WriteState(Game_SaveStream& stream) const;
  // Reads a table written by WriteState (or an older format) into fresh records, drops the erased pictures and
  // rebuilds the samples. False only for a missing or negative count; a record that ends early sets the stream's
  // overflow flag, which the save loader judges.
  bool ReadState(Game_SaveStream& stream, bool loadGraphics);
};

// The live table.
extern Game_PictureTable PictureTable;

// The position in the live table of the first picture numbered at least `number`, or its entry count.
void FindPictureIndex(const int32_t& number, int32_t& index);
// The live table's picture numbered `number`, or null when none is.
Game_PictureEntry* FindLivePicture(int32_t number);

// The pictures of the live table whose numbers lie in first..last, in table order.
template <typename Visit>
void ForEachPictureInRange(int32_t first, int32_t last, Visit visit) {
  int32_t index = 0;
  FindPictureIndex(first, index);
  for (size_t i = static_cast<size_t>(std::max(index, 0)); i < PictureTable.entries.size(); ++i) {
    Game_PictureEntry& picture = PictureTable.entries[i];
    if (picture.pictureNumber > last) break;
    if (picture.pictureNumber >= first) visit(picture);
  }
}
