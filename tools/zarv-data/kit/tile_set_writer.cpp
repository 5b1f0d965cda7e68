/*
 * Serializes a list of tile set records in the TileSetData.dat layout at one of four levels, then
 * wraps the body in the tile set envelope. The level, clamped to 1-4, chooses the format byte from
 * kTileSetFormatBytes, the number of file names each record stores, and whether flags are written
 * as bytes.
 */
#include "tools/zarv-data/kit/tile_set_writer.h"

std::vector<uint8_t> MakeTileSetFileBody(const std::vector<Game_TileSet>& list, const TileSetFileSettings& settings) {
  // Out-of-range levels are clamped: 0 becomes 1 and 7 becomes 4.
  const int level = settings.level < 1 ? 1 : settings.level > 4 ? 4 : settings.level;
  StoredFormWriter out;
  out.Byte(kTileSetFormatBytes[level - 1]);
  out.Int32(static_cast<int32_t>(list.size()));
  // Level 4 stores 32 file names, level 3 stores 16, and levels 1 and 2 store 8; tileSet.files is
  // read at indexes 0 to fileCount - 1.
  const size_t fileCount = level == 4 ? 32 : level == 3 ? 16 : 8;
  for (const Game_TileSet& tileSet : list) {
    WriteGameText(out, tileSet.name, settings);
    for (size_t i = 0; i < fileCount; ++i) WriteGameText(out, tileSet.files[i], settings);
    out.Byte(settings.mark);
    out.Int32(static_cast<int32_t>(tileSet.tags.size()));
    out.Bytes(tileSet.tags);
    out.Byte(0);  // skipped by the reader
    out.Int32(static_cast<int32_t>(tileSet.flags.size()));
    for (int32_t flag : tileSet.flags) {
      if (level == 1) {
        // At level 1 each flag is cut to its low byte.
        out.Byte(static_cast<uint8_t>(flag));
      } else {
        out.Int32(flag);
      }
    }
  }
  out.Byte(settings.lastByte);
  return out.Take();
}

std::vector<uint8_t> MakeTileSetFile(const std::vector<Game_TileSet>& list, const TileSetFileSettings& settings) {
  return WrapDataEnvelope(TileSetEnvelope, MakeTileSetFileBody(list, settings), settings.envelope);
}
