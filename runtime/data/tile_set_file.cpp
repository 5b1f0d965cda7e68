/*
 * Reads the tile-set data file into Game_TileSet records. LoadTileSetFile puts the file into the
 * shared GameDataStream. ParseTileSetFile checks the envelope and the format byte, stores the
 * level in TileSetFormatLevel, and reads each record with ReadTileSet. ReadTileSet reads at that
 * level and widens older records so they line up with 32 autotile entries. The stream's overrun
 * flag is tested after groups of reads, and damage releases the stream and shows a message through
 * FailDamaged.
 */
#include "runtime/data/tile_set_file.h"

#include "runtime/catalogue/message_catalogue.h"
#include "runtime/data/data_stream.h"
#include "runtime/data/envelope.h"
#include "runtime/data/game_folders.h"
#include "runtime/data/loader_support.h"

// ReadTileSet reads at level 4 until a parse sets another level.
int TileSetFormatLevel = 4;

namespace {

// File names were copied into 1024-byte buffers.
constexpr size_t kFileNameLimit = 1023;

// Inserts `count` zero entries at `index`, padding a shorter list with zeros up to it first.
template <typename T>
void InsertZeros(std::vector<T>& list, size_t index, size_t count) {
  // Example: a list of 5 entries, with index 8 and count 8, is first padded to 8 entries and then
  // grows to 16.
  if (list.size() < index) list.resize(index, 0);
  list.insert(list.begin() + static_cast<std::ptrdiff_t>(index), count, 0);
}

int FailDamaged() {
  GameDataStream.Release();
  ShowLoaderMessageBox(LocalizeText("ファイル読み込みエラー"), LocalizeText("タイルセットデータの読み込みに失敗しました"),
                       kLoaderBoxOkCancel);
  return 0;
}

}  // namespace

Game_TileSet::Game_TileSet() : tags(32), flags(32, 0) {
  for (size_t i = 0; i < tags.size(); ++i) tags[i] = static_cast<uint8_t>(i);
}

std::vector<Game_TileSet> CreateTileSetList() { return std::vector<Game_TileSet>(1); }

bool ReadTileSet(Game_TileSet& tileSet) {
  Game_DataStream& stream = GameDataStream;
  const int level = TileSetFormatLevel;
  tileSet.name = stream.ReadText();
  LimitTextBytes(tileSet.name, kFileNameLimit);
  // Level 4 stores 32 file names, level 3 stores 16, and levels 1 and 2 store 8. The remaining
  // slots are cleared.
  const size_t fileCount = level >= 4 ? 32 : level == 3 ? 16 : 8;
  for (size_t i = 0; i < tileSet.files.size(); ++i) {
    if (i < fileCount) {
      tileSet.files[i] = stream.ReadText();
      LimitTextBytes(tileSet.files[i], kFileNameLimit);
    } else {
      tileSet.files[i].clear();
    }
  }
  if (stream.overrun) return false;
  const uint8_t mark = stream.ReadByte();
  if (stream.overrun) return false;
  // A wrong mark only warns; reading goes on.
  if (mark != 0xFF) {
    ShowLoaderMessageBox("", LocalizeText("タイルセットのロードに失敗しました、ファイル破損の可能性があります"), kLoaderBoxOk);
  }

  const int32_t tagCount = stream.ReadInt32();
  if (stream.overrun || !stream.CountFits(tagCount, 1)) return false;
  tileSet.tags.assign(static_cast<size_t>(tagCount), 0);
  if (tagCount > 0) stream.ReadBytes(tileSet.tags.data(), tagCount);
  // One byte between the tags and the flags is skipped unread.
  stream.Skip(1);
  const int32_t flagCount = stream.ReadInt32();
  if (stream.overrun || !stream.CountFits(flagCount, level == 1 ? 1 : 4)) return false;
  tileSet.flags.assign(static_cast<size_t>(flagCount), 0);
  // Level 1 stores each flag as one byte; later levels store 32-bit integers.
  for (int32_t& flag : tileSet.flags) flag = level == 1 ? stream.ReadByte() : stream.ReadInt32();
  if (stream.overrun) return false;

  // Older levels had 8 (levels 1, 2) or 16 (level 3) autotile slots; the widened lists line up with 32.
  if (level <= 2) {
    InsertZeros(tileSet.tags, 8, 8);
    InsertZeros(tileSet.flags, 8, 8);
    // This runs after the insertion, so the eight inserted zeros stay zero.
    for (int32_t& flag : tileSet.flags) {
      if ((flag & 0x10) != 0 || (flag & 0x100) != 0) flag |= 0x200;
    }
  }
  // Levels 1 and 2 also pass through here: a list of n entries gains 8 and then 16 entries, n + 24
  // in all. Level 3 gains only the 16.
  if (level <= 3) {
    InsertZeros(tileSet.tags, 16, 16);
    InsertZeros(tileSet.flags, 16, 16);
  }
  return true;
}

int LoadTileSetFile(std::vector<Game_TileSet>& list) {
  const std::string path = DataFolderFullPath + "BasicData/TileSetData.dat";
  std::vector<uint8_t> bytes;
  if (!ReadWholeGameFile(path.c_str(), bytes)) return 0;
  GameDataStream.Fill(std::move(bytes));
  return ParseTileSetFile(list, path);
}

int ParseTileSetFile(std::vector<Game_TileSet>& list, const std::string& path) {
  Game_DataStream& stream = GameDataStream;
  if (!OpenDataEnvelope(stream, TileSetEnvelope)) return FailDamaged();
  const uint8_t format = stream.ReadByte();
  int level = 0;
  for (int i = 0; i < 4; ++i) {
    // The level is the index of the matching byte plus one. No match leaves 0, and the parse ends
    // without a message.
    if (format == kTileSetFormatBytes[i]) level = i + 1;
  }
  if (stream.overrun || level == 0) {
    stream.Release();
    return 0;
  }
  TileSetFormatLevel = level;
  const int32_t count = stream.ReadInt32();
  // The record count is checked against the smallest possible record, so a count too large for the
  // file fails before the list is resized.
  if (stream.overrun || !stream.CountFits(count, kMinTileSetBytes)) return FailDamaged();
  list.resize(static_cast<size_t>(count));
  for (Game_TileSet& tileSet : list) {
    if (!ReadTileSet(tileSet)) return FailDamaged();
  }
  const uint8_t last = stream.ReadByte();
  // The file always ends with the level-1 byte, whatever its level.
  if (stream.overrun || last != kTileSetFormatBytes[0]) return FailDamaged();
  if (!VerifyDataEnvelope(stream, TileSetEnvelope, path.c_str())) {
    stream.Release();
    return 0;
  }
  stream.Release();
  return 1;
}
