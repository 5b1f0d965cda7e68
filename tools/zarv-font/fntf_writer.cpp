/*
 * Serialises an FntfFont into the FNTF byte layout. One block is built first, holding a fixed
 * 388-byte header area, a 32-byte record per glyph and a 16-byte record per kerning pair; it is
 * then LZ-packed after a 24-byte file header. Glyph bitmaps follow the packed block as a separate
 * data area, each stored raw or LZ-packed on its own, and each glyph record holds its offset into
 * that area. The file header's data offset, largest unpacked size and wide-glyph count are
 * computed while writing, unless the matching override field is non-negative. Version 0 removes 44
 * bytes from the block before packing.
 */
#include "fntf_writer.h"

#include "tools/zarv-archive/archive_lz_encoder.h"

#include <algorithm>

namespace {

// Little-endian 16-bit store into a buffer that is already sized; the upper bits of v are dropped,
// and at + 1 must lie inside out.
void Put16(std::vector<uint8_t>& out, size_t at, uint32_t v) {
  out[at] = static_cast<uint8_t>(v);
  out[at + 1] = static_cast<uint8_t>(v >> 8);
}
void Put32(std::vector<uint8_t>& out, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) out[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

}  // namespace

// Kind 0 gives 1 bit per pixel, kind 1 gives 4, and any other kind gives 8, rounded up to whole
// bytes: a 1-bit glyph 10 wide takes (10 + 7) / 8 = 2 bytes, and a 4-bit glyph 3 wide takes (12 +
// 7) / 8 = 2 bytes.
uint32_t FntfRowBytes(int bitmapKind, int width) {
  const int bits = bitmapKind == 0 ? 1 : bitmapKind == 1 ? 4 : 8;
  return static_cast<uint32_t>((width * bits + 7) / 8);
}

std::vector<uint8_t> WriteFntf(const FntfFont& font) {
  // The header block as version 1 lays it out; version 0 drops 44 bytes at 276.
  const size_t glyphsAt = 388;
  // Sized and zero-filled up front, so every Put call lands inside and reserved bytes stay 0; 2
  // glyphs and 1 pair give 388 + 64 + 16 = 468 bytes.
  std::vector<uint8_t> block(glyphsAt + 32 * font.glyphs.size() + 16 * font.kerning.size(), 0);
  // The name is stored as UTF-16 units at bytes 0 to 253, at most 127 units, so at least one zero
  // unit stays before the metrics at 256.
  for (size_t i = 0; i < font.name.size() && i < 127; ++i) Put16(block, 2 * i, font.name[i]);
  const size_t m = 256;
  Put16(block, m + 0, font.thickness);
  Put16(block, m + 2, font.size);
  Put16(block, m + 4, font.height);
  Put16(block, m + 6, static_cast<uint16_t>(font.heightAdjust));
  block[m + 8] = font.italic;
  Put16(block, m + 10, font.cellSize);
  Put16(block, m + 12, font.charSetIndex);
  Put16(block, m + 14, font.codePage);
  Put16(block, m + 16, font.ascent);
  Put32(block, m + 20, static_cast<uint32_t>(font.kerning.size()));
  block[320] = static_cast<uint8_t>(font.bitmapKind);

  std::vector<uint8_t> data;
  uint32_t unpackSize = 0, wideCount = 0;
  for (size_t i = 0; i < font.glyphs.size(); ++i) {
    const FntfGlyph& g = font.glyphs[i];
    const size_t r = glyphsAt + 32 * i;
    Put32(block, r, g.code);
    block[r + 4] = g.packed ? 1 : 0;
    Put16(block, r + 6, static_cast<uint16_t>(g.xOffset));
    Put16(block, r + 8, static_cast<uint16_t>(g.yOffset));
    Put16(block, r + 10, static_cast<uint16_t>(g.advance));
    Put16(block, r + 12, g.width);
    Put16(block, r + 14, g.height);
    // The offset is relative to the start of the data area, not to the file; the header's data
    // offset at 8 marks where that area begins.
    Put32(block, r + 16, static_cast<uint32_t>(data.size()));
    Put32(block, r + 20, g.pitch);
    if (g.code > 0xFFFF) ++wideCount;
    if (g.packed) {
      const std::vector<uint8_t> packed = ArchiveLzEncode(g.bitmap.data(), g.bitmap.size());
      data.insert(data.end(), packed.begin(), packed.end());
      // Keeps the largest raw bitmap size among the packed glyphs only; it stays 0 when no glyph
      // is packed.
      unpackSize = std::max<uint32_t>(unpackSize, static_cast<uint32_t>(g.bitmap.size()));
    } else {
      data.insert(data.end(), g.bitmap.begin(), g.bitmap.end());
    }
  }
  const size_t pairsAt = glyphsAt + 32 * font.glyphs.size();
  for (size_t i = 0; i < font.kerning.size(); ++i) {
    Put32(block, pairsAt + 16 * i, font.kerning[i].first);
    Put32(block, pairsAt + 16 * i + 4, font.kerning[i].second);
    Put32(block, pairsAt + 16 * i + 8, static_cast<uint32_t>(font.kerning[i].amount));
  }
  // The erase comes after every record was written at version-1 offsets, so the glyph table moves
  // from 388 to 344 and the kind byte from 320 to 276.
  if (font.version == 0) block.erase(block.begin() + 276, block.begin() + 320);

  const std::vector<uint8_t> packedBlock = ArchiveLzEncode(block.data(), block.size());
  // Bytes 0 to 3 hold the magic and byte 4 the version; bytes 5 to 7 stay zero, and the four
  // 32-bit fields at 8 to 23 are filled once the sizes are known.
  std::vector<uint8_t> out(24, 0);
  out[0] = 'F';
  out[1] = 'N';
  out[2] = 'T';
  out[3] = 'F';
  out[4] = static_cast<uint8_t>(font.version);
  out.insert(out.end(), packedBlock.begin(), packedBlock.end());
  // The data area starts right after the packed block, at 24 plus the packed length.
  const uint32_t dataOffset = static_cast<uint32_t>(out.size());
  out.insert(out.end(), data.begin(), data.end());
  Put32(out, 8, font.dataOffsetOverride >= 0 ? static_cast<uint32_t>(font.dataOffsetOverride) : dataOffset);
  Put32(out, 12, font.unpackSizeOverride >= 0 ? static_cast<uint32_t>(font.unpackSizeOverride) : unpackSize);
  Put32(out, 16, static_cast<uint32_t>(font.glyphs.size()));
  Put32(out, 20, font.wideCountOverride >= 0 ? static_cast<uint32_t>(font.wideCountOverride) : wideCount);
  return out;
}
