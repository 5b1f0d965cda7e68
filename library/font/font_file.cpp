/*
 * Reads an FNTF image into a font handle and adds graph-drawn glyphs. MakeFontHandleFromFileImage
 * takes a handle and either runs the core at once or queues it as an async load. The core checks
 * every header field, then makes one zeroed allocation holding a copy of the image, the unpacked
 * header block, a code table, the list of codes above 0xFFFF and the unpack buffer, and points the
 * handle's file fields into it. FindFontFileGlyph and FontFileGlyphBitmap later read glyphs
 * through those fields. On any failure, Refuse frees the allocation and clears every pointer into
 * it.
 */
#include "library/font/font_file.h"

#include "library/core/async_load.h"
#include "library/core/byte_order.h"
#include "library/core/char_code.h"
#include "library/core/log.h"
#include "library/core/system_base.h"
#include "library/core/tracked_memory.h"
#include "library/file/archive_lz.h"
#include "library/font/font_graphics_calls.h"
#include "library/font/glyph_cache.h"
#include "library/font/windows/font_win.h"
#include "library/window/message_pump.h"
#include "library/window/window.h"

#include <cstring>

namespace {

// Cells and lines beyond this are no font a game draws with; refusing them keeps a damaged file from asking
// for gigabytes of cache.
constexpr uint32_t kMaxCellPixels = 1024;

uint16_t U16(const uint8_t* p) { return ReadLe16(p); }
uint32_t U32(const uint8_t* p) { return ReadLe32(p); }

// Rounds up to a multiple of 8 so each part of the font allocation starts 8-aligned: 13 gives 16,
// and 16 stays 16.
size_t Align8(size_t n) { return (n + 7) & ~size_t{7}; }

// Bits per pixel of a header kind: 0 gives 1, 1 gives 4 and any other kind gives 8, matching the
// bitmap kinds the core picks.
int BitsOfKind(int headerKind) { return headerKind == 0 ? 1 : headerKind == 1 ? 4 : 8; }

// Checks every glyph record against the image: the bitmap inside the data, a pitch wide enough for its row,
// a packed stream inside the data and unpacking to no more than the unpack buffer holds.
bool GlyphsHoldTogether(const uint8_t* image, uint32_t imageSize, uint32_t dataOffset, const uint8_t* records,
                        uint32_t count, int bits, uint32_t unpackSize) {
  // The core refuses a dataOffset past the image size before calling this, so the subtraction
  // cannot wrap; glyph offsets count from the bitmap data.
  const uint64_t available = imageSize - dataOffset;
  const uint8_t* data = image + dataOffset;
  for (uint32_t i = 0; i < count; ++i) {
    const FONT_FILE_GLYPH g = ReadFontFileGlyphRecord(records + static_cast<size_t>(i) * FNTF_GLYPH_RECORD_SIZE);
    if (g.width == 0 || g.height == 0) continue;
    // Bytes one row needs, rounded up: a 13-pixel-wide glyph at 4 bits needs (52 + 7) / 8 = 7, so
    // its pitch must be at least 7.
    const uint64_t rowBytes = (static_cast<uint64_t>(g.width) * bits + 7) / 8;
    if (g.pitch < rowBytes) return false;
    const uint64_t bytes = static_cast<uint64_t>(g.pitch) * g.height;
    if (g.bitmapOffset > available) return false;
    if (!g.packed) {
      if (bytes > available - g.bitmapOffset) return false;
      continue;
    }
    const uint64_t streamRoom = available - g.bitmapOffset;
    // A packed stream begins with its unpacked size at byte 0 and its own length at byte 4, so
    // both must lie inside the data before either is read.
    if (streamRoom < ARCHIVE_LZ_HEADER_SIZE) return false;
    const uint8_t* stream = data + g.bitmapOffset;
    const uint32_t decoded = U32(stream);
    const uint32_t streamSize = U32(stream + 4);
    if (streamSize < ARCHIVE_LZ_HEADER_SIZE || streamSize > streamRoom) return false;
    // The stream must unpack into the unpack buffer yet still cover the pitch x height bytes of
    // the glyph.
    if (decoded > unpackSize || decoded < bytes) return false;
  }
  return true;
}

// Everything the loader-thread task needs, passed as one byte copy; image is only a pointer, so
// the caller's image must stay readable until the task has run and copied it.
struct ASYNC_FILE_PARAMS {
  FONT_CREATE_PARAM param;
  int handle;
  const void* image;
  int imageSize;
  int edgeSize;
};

// Runs on the loader thread and takes the parameters back out of the item's block, leaving them
// zeroed if the stored size differs; the core's result is then reported for the handle.
void MakeFontHandleFromFileImageASyncTask(ASYNC_LOAD_ITEM* item) {
  const unsigned char* block = ASyncLoadParamBlock(item);
  size_t offset = 0;
  size_t bytes = 0;
  ASYNC_FILE_PARAMS p{};
  const void* raw = ParamBlockGetBytes(block, &offset, &bytes);
  if (raw && bytes == sizeof(p)) std::memcpy(&p, raw, sizeof(p));
  FinishFontHandleLoad(p.handle,
                       MakeFontHandleFromFileImageCore(&p.param, p.handle, p.image, p.imageSize, p.edgeSize, 1));
}

// Undoes a partial load by releasing the system face, freeing the single allocation and clearing
// every pointer into it. It gives -1 so callers can return it directly.
int Refuse(FONT_HANDLE_DATA* font) {
  Font_Win_Release(font);
  TrackedFree(font->fileImage);
  font->fileImage = nullptr;
  font->fileHeader = font->fileGlyphs = font->fileBitmaps = nullptr;
  font->fileCodeTable = font->fileWideCodes = font->fileUnpackBuffer = nullptr;
  font->kerningPairs = nullptr;
  font->kerningPairCount = 0;
  return -1;
}

}  // namespace

// Decodes a 32-byte little-endian record: code at 0, packed flag at 4, signed offsets and advance
// at 6 to 11, width and height at 12 and 14, bitmap offset at 16 and pitch at 20.
FONT_FILE_GLYPH ReadFontFileGlyphRecord(const uint8_t* r) {
  FONT_FILE_GLYPH g{};
  g.code = U32(r);
  g.packed = r[4];
  g.xOffset = static_cast<int16_t>(U16(r + 6));
  g.yOffset = static_cast<int16_t>(U16(r + 8));
  g.advance = static_cast<int16_t>(U16(r + 10));
  g.width = U16(r + 12);
  g.height = U16(r + 14);
  g.bitmapOffset = U32(r + 16);
  g.pitch = U32(r + 20);
  return g;
}

int MakeFontHandleFromFileImage(const FONT_CREATE_PARAM* param, const void* image, int imageSize, int edgeSize,
                                int reuseHandle, int asyncFlag) {
  if (!IsMainWindowActive() && !MainWindow.activationInProgress) WaitWhileWindowInactive();
  const int handle = HandleNew(HANDLE_TYPE_FONT, 0, reuseHandle);
  if (handle < 0) return -1;
  if (!asyncFlag) {
    // On the synchronous path a failed core leaves the handle allocated, so it is deleted here
    // before -1 is returned.
    if (MakeFontHandleFromFileImageCore(param, handle, image, imageSize, edgeSize, 0) < 0) {
      HandleDelete(handle);
      return -1;
    }
    return handle;
  }
  ASYNC_FILE_PARAMS p{*param, handle, image, imageSize, edgeSize};
  size_t bytes = 0;
  // The parameter block is filled in two passes: a null block only measures the bytes needed, then
  // the item is allocated with that size and the second pass writes them.
  ParamBlockPutBytes(nullptr, &bytes, &p, sizeof(p));
  ASYNC_LOAD_ITEM* item = AllocASyncLoad(bytes);
  if (!item) {
    HandleDelete(handle);
    return -1;
  }
  size_t offset = 0;
  ParamBlockPutBytes(ASyncLoadParamBlock(item), &offset, &p, sizeof(p));
  item->loadFunction = MakeFontHandleFromFileImageASyncTask;
  return QueueFontHandleLoad(handle, item);
}

int MakeFontHandleFromFileImageCore(const FONT_CREATE_PARAM* param, int handle, const void* imageIn, int imageSize,
                                    int edgeSize, int onLoaderThread) {
  FONT_HANDLE_DATA* font = onLoaderThread ? GetFontHandleDataNoWait(handle) : GetFontHandleData(handle);
  if (!font) return -1;
  const auto* image = static_cast<const uint8_t*>(imageIn);
  // Only versions 0 and 1 are read; anything shorter than the 24-byte header or without the magic
  // is refused.
  if (!image || imageSize < FNTF_HEADER_SIZE || std::memcmp(image, "FNTF", 4) != 0 || image[4] >= 2) {
    return Refuse(font);
  }
  font->isFontFile = 1;
  const int version = image[4];
  const uint32_t size = static_cast<uint32_t>(imageSize);
  const uint32_t dataOffset = U32(image + 8);
  const uint32_t unpackSize = U32(image + 12);
  const uint32_t glyphCount = U32(image + 16);
  const uint32_t wideCount = U32(image + 20);
  const uint8_t* packedBlock = image + FNTF_HEADER_SIZE;
  const uint64_t packedSize = size - FNTF_HEADER_SIZE;
  // Decoding with no output buffer gives the unpacked length of the header block, or a negative
  // value for a bad stream.
  const int64_t blockSize = Archive_LzDecode(packedBlock, packedSize, nullptr, 0);
  // Both sizes are bounded by the most an LZ stream of the given length can unpack to, and no more
  // glyphs can lie above 0xFFFF than there are glyphs.
  if (dataOffset > size || wideCount > glyphCount || blockSize < 0 ||
      static_cast<uint64_t>(blockSize) > Archive_LzMaxDecodedSize(packedSize) ||
      unpackSize > Archive_LzMaxDecodedSize(size)) {
    return Refuse(font);
  }
  // A version 0 block lacks 44 bytes, so it is treated as 44 bytes longer and those bytes are
  // opened up after decoding.
  const uint64_t gap = version == 0 ? FNTF_VERSION0_GAP : 0;
  const uint64_t fullBlock = static_cast<uint64_t>(blockSize) + gap;
  // The fixed part of the block and the glyph records must lie inside it.
  if (fullBlock < FNTF_BLOCK_GLYPHS ||
      static_cast<uint64_t>(glyphCount) > (fullBlock - FNTF_BLOCK_GLYPHS) / FNTF_GLYPH_RECORD_SIZE) {
    return Refuse(font);
  }

  // The allocation is laid out in this order: the image copy, the header and unpacked block, one
  // pointer per code below 0x10000, the wide list with one extra slot, the unpack buffer and 8
  // spare bytes. The extra wide slot stays null and ends the search in FindFontFileGlyph.
  const size_t imagePart = Align8(size);
  const size_t headerPart = Align8(FNTF_HEADER_SIZE + fullBlock);
  const size_t tablePart = sizeof(const uint8_t*) * 65536;
  const size_t widePart = sizeof(const uint8_t*) * (static_cast<size_t>(wideCount) + 1);
  const size_t total = imagePart + headerPart + tablePart + widePart + Align8(unpackSize) + 8;
  auto* all = static_cast<uint8_t*>(TrackedAllocZero(total, "Font", __LINE__));
  if (!all) return Refuse(font);
  font->fileImage = all;
  // The image is copied whole, and glyph bitmaps and packed streams are read from this copy from
  // here on.
  std::memcpy(all, image, size);
  font->fileImageSize = imageSize;
  auto* header = all + imagePart;
  font->fileHeader = header;
  font->fileCodeTable = header + headerPart;
  font->fileWideCodes = header + headerPart + tablePart;
  font->fileUnpackBuffer = header + headerPart + tablePart + widePart;
  std::memcpy(header, image, FNTF_HEADER_SIZE);
  uint8_t* block = header + FNTF_HEADER_SIZE;
  // The second decode must produce exactly the length the first one reported.
  if (Archive_LzDecode(packedBlock, packedSize, block, static_cast<uint64_t>(blockSize)) != blockSize) {
    return Refuse(font);
  }
  if (version == 0) {
    // Version 0 has no kerning count and 40 reserved bytes: move the rest up and leave the gap zero.
    std::memmove(block + FNTF_VERSION0_GAP_AT + FNTF_VERSION0_GAP, block + FNTF_VERSION0_GAP_AT,
                 static_cast<size_t>(blockSize) - FNTF_VERSION0_GAP_AT);
    std::memset(block + FNTF_VERSION0_GAP_AT, 0, FNTF_VERSION0_GAP);
  }
  const uint8_t* metrics = block + FNTF_BLOCK_METRICS;
  // In a version 0 file these four bytes fall at block offset 276, inside the zeroed gap, so the
  // kerning count reads as 0.
  const uint32_t kerningCount = U32(metrics + 20);
  const uint8_t* records = block + FNTF_BLOCK_GLYPHS;
  const uint64_t afterGlyphs = FNTF_BLOCK_GLYPHS + static_cast<uint64_t>(glyphCount) * FNTF_GLYPH_RECORD_SIZE;
  const int headerKind = block[FNTF_BLOCK_KIND];
  const uint32_t cellSize = U16(metrics + 10);
  const uint32_t lineHeight = U16(metrics + 4);
  // The kerning pairs must fit in what follows the glyph records. Cell or line heights above 1024,
  // or any glyph that fails GlyphsHoldTogether, refuse the whole file.
  if (kerningCount > (fullBlock - afterGlyphs) / FNTF_KERNING_RECORD_SIZE || headerKind > 2 ||
      cellSize > kMaxCellPixels || lineHeight > kMaxCellPixels ||
      !GlyphsHoldTogether(all, size, dataOffset, records, glyphCount, BitsOfKind(headerKind), unpackSize)) {
    return Refuse(font);
  }

  font->kerningPairs = nullptr;
  font->fileGlyphs = const_cast<uint8_t*>(records);
  if (kerningCount != 0) {
    // Read field by field and written back in place as the record's pairs; the block is 8-aligned and the
    // pairs follow 32-byte records behind a 388-byte head, so they are 4-aligned.
    auto* pairs = reinterpret_cast<FONT_KERNING_PAIR*>(block + afterGlyphs);
    for (uint32_t i = 0; i < kerningCount; ++i) {
      const uint8_t* r = block + afterGlyphs + static_cast<size_t>(i) * FNTF_KERNING_RECORD_SIZE;
      const FONT_KERNING_PAIR pair{U32(r), U32(r + 4), static_cast<int32_t>(U32(r + 8)), 0};
      pairs[i] = pair;
    }
    font->kerningPairs = pairs;
  }
  font->fileBitmaps = all + dataOffset;
  // Any positive edgeSize picks the edged font type, which is one above the plain type for each
  // bitmap kind.
  const int edge = edgeSize > 0;
  switch (headerKind) {
    case 0: font->fileBitmapKind = GLYPH_BITMAP_1BIT; font->fontType = edge ? 1 : 0; break;
    case 1: font->fileBitmapKind = GLYPH_BITMAP_4BIT; font->fontType = edge ? 19 : 18; break;
    default: font->fileBitmapKind = GLYPH_BITMAP_LEVEL255; font->fontType = edge ? 35 : 34; break;
  }

  // Codes below 0x10000 go straight into the table, and a later record for the same code replaces
  // an earlier one. Higher codes fill the wide list in record order, and any beyond wideCount are
  // left out.
  auto** table = static_cast<const uint8_t**>(font->fileCodeTable);
  auto** wide = static_cast<const uint8_t**>(font->fileWideCodes);
  uint32_t wideUsed = 0;
  for (uint32_t i = 0; i < glyphCount; ++i) {
    const uint8_t* r = records + static_cast<size_t>(i) * FNTF_GLYPH_RECORD_SIZE;
    const uint32_t code = U32(r);
    if (code < 0x10000) table[code] = r;
    else if (wideUsed < wideCount) wide[wideUsed++] = r;
  }

  font->thickness = U16(metrics + 0);
  font->size = U16(metrics + 2);
  font->height = U16(metrics + 4);
  font->heightAdjust = static_cast<int16_t>(U16(metrics + 6));
  font->italic = metrics[8];
  font->reserved0 = metrics[9];
  font->cellSize = static_cast<uint16_t>(cellSize);
  font->charSetIndex = U16(metrics + 12);
  font->codePage = U16(metrics + 14);
  font->ascent = U16(metrics + 16);
  font->reserved1 = U16(metrics + 18);
  font->kerningPairCount = kerningCount;
  std::memcpy(font->reserved2, metrics + 24, sizeof(font->reserved2));
  // A negative edge size is stored as 0; spacing and line spacing start at 0 and the
  // character-code format at -1.
  font->edgeSize = edgeSize < 0 ? 0 : edgeSize;
  font->space = 0;
  font->lineSpacingSet = 0;
  font->lineSpacing = 0;
  font->charCodeFormat = -1;

  std::memset(font->fontName, 0, sizeof(font->fontName));
  // Copies up to 127 UTF-16 units from the start of the block, stopping at the first zero; the
  // array was zeroed first, so units not copied stay zero.
  for (int i = 0; i < 127; ++i) {
    const char16_t unit = U16(block + FNTF_BLOCK_NAME + 2 * i);
    if (!unit) break;
    font->fontName[i] = unit;
  }
  std::memset(font->fontNameNarrow, 0, sizeof(font->fontNameNarrow));
  // One byte short of the narrow buffer is passed, so its zeroed last byte stays as the
  // terminator.
  TranscodeString(font->fontName, -1, GetWideTextEncoding(), font->fontNameNarrow, sizeof(font->fontNameNarrow) - 1,
                  GetNarrowTextEncoding());
  font->deletedFlag = nullptr;

  // An edge wider than 4 pixels needs the edge brush. After that the system font and the glyph
  // cache are made, and any failure refuses the file.
  if (font->edgeSize > 4 && MakeFontEdgeBrush(font) < 0) return Refuse(font);
  if (Font_Win_Create(param, font, 0) < 0 || SetupGlyphCache(param, font, onLoaderThread) < 0) return Refuse(font);
  return 0;
}

const uint8_t* FindFontFileGlyph(const FONT_HANDLE_DATA* font, uint32_t code, uint32_t selector) {
  // Only font-file fonts answer here, and a glyph with a variation selector is never found.
  if (!font->isFontFile || !font->fileCodeTable || selector != 0) return nullptr;
  if (code < 0x10000) return static_cast<const uint8_t* const*>(font->fileCodeTable)[code];
  const auto* const* wide = static_cast<const uint8_t* const*>(font->fileWideCodes);
  // Header offset 20 holds the wide-glyph count. The search stops early at the first null slot,
  // and every unused slot is null because the allocation was zeroed.
  const uint32_t count = U32(static_cast<const uint8_t*>(font->fileHeader) + 20);
  for (uint32_t i = 0; i < count && wide[i]; ++i) {
    if (U32(wide[i]) == code) return wide[i];
  }
  return nullptr;
}

const void* FontFileGlyphBitmap(FONT_HANDLE_DATA* font, const FONT_FILE_GLYPH& glyph) {
  // A glyph without pixels has no bitmap to check, so its offset is never used.
  if (glyph.width == 0 || glyph.height == 0) return nullptr;
  const auto* start = static_cast<const uint8_t*>(font->fileImage);
  const auto* data = static_cast<const uint8_t*>(font->fileBitmaps) + glyph.bitmapOffset;
  if (!glyph.packed) return data;
  // The unpack buffer holds the header's unpack size, which every packed stream was checked to fit
  // when the file was read.
  const uint32_t capacity = U32(static_cast<const uint8_t*>(font->fileHeader) + 12);
  const uint64_t room = static_cast<uint64_t>(start + font->fileImageSize - data);
  if (Archive_LzDecode(data, room, font->fileUnpackBuffer, capacity) < 0) return nullptr;
  // Every glyph of the font shares this buffer, so each call overwrites the bitmap an earlier call
  // returned.
  return font->fileUnpackBuffer;
}

int AddFontImageGlyph(int fontHandle, const char* string, int graph, int xOffset, int yOffset, int advance) {
  // The narrow string is in the font's character-code format; a negative format means none could
  // be had for the handle.
  const int format = GetFontCharCodeFormat(fontHandle);
  if (format < 0 || !string) return -1;
  const int characters = CodeStrCharCount(string, format);
  if (characters < 0) return -1;
  // A character above U+FFFF takes two units: 4 bytes per character, and room for the terminator.
  char16_t local[2 * 505 + 16];
  char16_t* wide = local;
  size_t bytes = sizeof(local);
  // Below 505 characters the local 1026-unit buffer (2052 bytes) is used. From 505 on, a heap
  // buffer of 4 bytes per character plus 32 is used, so 600 characters take 2432 bytes.
  if (characters >= 505) {
    bytes = static_cast<size_t>(characters) * 4 + 32;
    wide = static_cast<char16_t*>(TrackedAlloc(bytes, "Font", __LINE__));
    if (!wide) return -1;
  }
  // The string stays empty if transcoding writes nothing, and two bytes are held back for the
  // terminator.
  std::memset(wide, 0, sizeof(char16_t) * 2);
  TranscodeString(string, -1, format, wide, static_cast<int>(bytes) - 2, GetWideTextEncoding());
  // The heap buffer, when one was taken, is freed after the wide call whatever that call returns.
  const int result = AddFontImageGlyphW(fontHandle, wide, graph, xOffset, yOffset, advance);
  if (wide != local) TrackedFree(wide);
  return result;
}

int AddFontImageGlyphW(int fontHandle, const char16_t* string, int graph, int xOffset, int yOffset, int advance) {
  FONT_HANDLE_DATA* font = GetFontHandleData(fontHandle);
  if (!font || !string) return -1;
  // Only the string's first character becomes the glyph.
  const uint32_t code = CodeGetFirstChar(string, GetWideTextEncoding(), nullptr);
  FONT_GLYPH* entry = nullptr;
  // A glyph already present for the code is replaced in place, so adding the same character twice
  // keeps one entry. A new code takes the next entry, up to FONT_IMAGE_GLYPH_MAX.
  for (int i = 0; i < font->imageGlyphCount; ++i) {
    if (font->imageGlyphs[i].code == code) entry = &font->imageGlyphs[i];
  }
  if (!entry) {
    if (font->imageGlyphCount >= FONT_IMAGE_GLYPH_MAX) return -1;
    entry = &font->imageGlyphs[font->imageGlyphCount++];
  }
  int width = 0, height = 0;
  // Without a size query from the front end, the glyph's size stays 0 x 0.
  if (FontGraphicsCalls.QueryGraphSize) FontGraphicsCalls.QueryGraphSize(graph, &width, &height);
  *entry = FONT_GLYPH{};
  entry->code = code;
  entry->selector = 0;
  entry->valid = 1;
  entry->isImage = 1;
  entry->drawX = static_cast<int16_t>(xOffset);
  entry->drawY = static_cast<int16_t>(yOffset);
  entry->advance = static_cast<int16_t>(advance);
  entry->width = static_cast<uint16_t>(width);
  entry->height = static_cast<uint16_t>(height);
  // For an image glyph the slot index carries the graph handle, and no code-table entry points at
  // it.
  entry->slotIndex = graph;
  entry->codeEntry = nullptr;
  return 0;
}
