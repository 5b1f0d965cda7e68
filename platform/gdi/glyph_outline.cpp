// Glyphs of a font: GetGlyphOutlineW's bitmaps, glyph indices and advances, and TextOutW for faces without
// outlines.
#include "platform/gdi/gdi_objects.h"

#include "platform/include/platform_modules.h"
#include "platform/kernel/utf_convert.h"

#include FT_OUTLINE_H
#include FT_SYNTHESIS_H

#include <algorithm>
#include <cstring>

namespace {

using namespace gdi;

// A null matrix counts as the identity; each FIXED is packed into a 16.16 integer, so the identity
// has 65536 (value 1, fract 0) on the diagonal and 0 elsewhere.
bool IsIdentity(const MAT2* m) {
  if (!m) return true;
  auto fixed = [](FIXED f) { return static_cast<int32_t>(f.value) * 65536 + f.fract; };
  return fixed(m->eM11) == 65536 && fixed(m->eM12) == 0 && fixed(m->eM21) == 0 && fixed(m->eM22) == 65536;
}

// Uses the same 16.16 packing that FT_Fixed takes: value -1 with fract 32768 gives -32768, that is
// -0.5.
FT_Fixed ToFt(FIXED f) { return static_cast<FT_Fixed>(static_cast<int32_t>(f.value) * 65536 + f.fract); }

// Loads (and with render set, renders) a glyph into the face's slot with the synthetic styles applied. Caller
// holds the font's lock.
bool LoadGlyph(FontObject* f, FT_UInt glyph, bool render, bool mono, const MAT2* matrix) {
  // FT_LOAD_NO_BITMAP makes scalable faces give outlines, so the synthetic styles and the matrix
  // below can act on them; faces without outlines load with the defaults so their embedded bitmaps
  // are used.
  FT_Int32 flags = FT_LOAD_NO_BITMAP | (mono ? FT_LOAD_TARGET_MONO : FT_LOAD_TARGET_NORMAL);
  if (!f->scalable) flags = FT_LOAD_DEFAULT;
  if (FT_Load_Glyph(f->face, glyph, flags) != 0) return false;
  FT_GlyphSlot slot = f->face->glyph;
  // Only outlines are slanted, emboldened or transformed, in that order, so the caller's matrix
  // acts on the styled shape; a bitmap glyph comes through unchanged.
  if (slot->format == FT_GLYPH_FORMAT_OUTLINE) {
    if (f->oblique) FT_GlyphSlot_Oblique(slot);
    if (f->embolden) FT_GlyphSlot_Embolden(slot);
    if (!IsIdentity(matrix)) {
      // MAT2's eM21 goes into the FT_Matrix's xy and eM12 into yx.
      FT_Matrix m{ToFt(matrix->eM11), ToFt(matrix->eM21), ToFt(matrix->eM12), ToFt(matrix->eM22)};
      FT_Outline_Transform(&slot->outline, &m);
    }
  }
  if (!render) return true;
  // A bitmap glyph is already rendered, so there is nothing to do.
  if (slot->format == FT_GLYPH_FORMAT_BITMAP) return true;
  return FT_Render_Glyph(slot, mono ? FT_RENDER_MODE_MONO : FT_RENDER_MODE_NORMAL) == 0;
}

// The levels of a grey format: GGO_GRAY2 0 to 4, GRAY4 0 to 16, GRAY8 0 to 64.
int GreyLevels(UINT format) { return format == GGO_GRAY2_BITMAP ? 4 : format == GGO_GRAY4_BITMAP ? 16 : 64; }

// Renders into f->last; caller holds the lock.
bool RenderInto(FontObject* f, UINT glyph, UINT format, const MAT2* matrix) {
  // Only GGO_BITMAP renders monochrome; the grey formats render anti-aliased and are scaled down
  // below.
  bool mono = format == GGO_BITMAP;
  RenderedGlyph& r = f->last;
  // Cleared before loading, so a failed load leaves no stale glyph behind for GetGlyphOutlineW to
  // reuse.
  r.valid = false;
  // GGO_METRICS only loads the outline; every other format renders it.
  if (!LoadGlyph(f, glyph, format != GGO_METRICS, mono, matrix)) return false;
  FT_GlyphSlot slot = f->face->glyph;
  r.glyph = glyph;
  r.format = format;
  r.bits.clear();
  GLYPHMETRICS& gm = r.metrics;
  gm = GLYPHMETRICS{};
  // The advance is 26.6 fixed point, rounded to the nearest pixel: 650 gives (650 + 32) >> 6 = 10.
  gm.gmCellIncX = static_cast<short>((slot->advance.x + 32) >> 6);
  if (format == GGO_METRICS) {
    // 26.6 fixed point outline box, widened to whole pixels.
    FT_BBox box{};
    if (slot->format == FT_GLYPH_FORMAT_OUTLINE) FT_Outline_Get_CBox(&slot->outline, &box);
    // The minimum is floored and the maximum ceiled to whole pixels: xMin 70 and xMax 600 give 1
    // and 10, a box 9 wide.
    int x0 = static_cast<int>(box.xMin >> 6), x1 = static_cast<int>((box.xMax + 63) >> 6);
    int y0 = static_cast<int>(box.yMin >> 6), y1 = static_cast<int>((box.yMax + 63) >> 6);
    gm.gmBlackBoxX = static_cast<UINT>(std::max(1, x1 - x0));
    gm.gmBlackBoxY = static_cast<UINT>(std::max(1, y1 - y0));
    // The origin is the box's left edge and its top row, y1.
    gm.gmptGlyphOrigin = {x0, y1};
    r.valid = true;
    return true;
  }
  const FT_Bitmap& bm = slot->bitmap;
  int width = static_cast<int>(bm.width), rows = static_cast<int>(bm.rows);
  // An empty bitmap still reports a 1 by 1 box; the empty-glyph check just below leaves bits
  // empty, so the size returned is 0.
  gm.gmBlackBoxX = static_cast<UINT>(std::max(1, width));
  gm.gmBlackBoxY = static_cast<UINT>(std::max(1, rows));
  gm.gmptGlyphOrigin = {slot->bitmap_left, slot->bitmap_top};
  if (width == 0 || rows == 0) {
    r.valid = true;  // empty outline: size 0
    return true;
  }
  // Only the magnitude of FreeType's pitch is used, as the row stride.
  int srcPitch = bm.pitch < 0 ? -bm.pitch : bm.pitch;
  const uint8_t* src = bm.buffer;
  if (format == GGO_BITMAP) {
    // GGO_BITMAP rows are padded to 32 bits: width 10 gives rowBytes 2 and pitch 4.
    int pitch = ((width + 31) / 32) * 4;
    r.bits.assign(static_cast<size_t>(pitch) * rows, 0);
    int rowBytes = (width + 7) / 8;
    for (int y = 0; y < rows; ++y) {
      const uint8_t* s = src + static_cast<size_t>(y) * srcPitch;
      uint8_t* d = r.bits.data() + static_cast<size_t>(y) * pitch;
      // A monochrome source is copied byte for byte; an anti-aliased one is thresholded at 128
      // into bits, leftmost pixel in the high bit.
      if (bm.pixel_mode == FT_PIXEL_MODE_MONO) {
        std::memcpy(d, s, static_cast<size_t>(rowBytes));
      } else {
        for (int x = 0; x < width; ++x) {
          if (s[x] >= 128) d[x >> 3] |= static_cast<uint8_t>(0x80 >> (x & 7));
        }
      }
    }
  } else {
    // Grey rows are padded to 4 bytes: width 10 gives pitch 12.
    int pitch = (width + 3) & ~3;
    int levels = GreyLevels(format);
    r.bits.assign(static_cast<size_t>(pitch) * rows, 0);
    for (int y = 0; y < rows; ++y) {
      const uint8_t* s = src + static_cast<size_t>(y) * srcPitch;
      uint8_t* d = r.bits.data() + static_cast<size_t>(y) * pitch;
      if (bm.pixel_mode == FT_PIXEL_MODE_MONO) {
        // A monochrome source pixel becomes the format's full level, 4, 16 or 64.
        for (int x = 0; x < width; ++x) d[x] = (s[x >> 3] & (0x80 >> (x & 7))) ? static_cast<uint8_t>(levels) : 0;
      } else {
        // 0 to 255 is scaled to 0 to levels, rounded: 255 gives levels, and 128 with GGO_GRAY2
        // gives (512 + 127) / 255 = 2.
        for (int x = 0; x < width; ++x) d[x] = static_cast<uint8_t>((s[x] * levels + 127) / 255);
      }
    }
  }
  // An outline without ink (a space drawn as a degenerate contour) is an empty glyph, as GDI reports it.
  if (std::all_of(r.bits.begin(), r.bits.end(), [](uint8_t b) { return b == 0; })) r.bits.clear();
  r.valid = true;
  return true;
}

// Code points of a UTF-16 text (an unpaired surrogate stands for itself).
std::vector<char32_t> CodePoints(LPCWSTR text, int count) {
  // A high surrogate followed by a low one becomes one code point: D83D DE00 gives 0x3D << 10 +
  // 0x200 + 0x10000 = 0x1F600.
  std::vector<char32_t> out;
  for (int i = 0; i < count; ++i) {
    char32_t c = text[i];
    if (c >= 0xD800 && c < 0xDC00 && i + 1 < count && text[i + 1] >= 0xDC00 && text[i + 1] < 0xE000) {
      c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
      ++i;
    }
    out.push_back(c);
  }
  return out;
}

// The caller holds the font's lock. Loads without rendering or a matrix; a failed load counts as
// 0, and a character missing from the face uses glyph 0's advance.
int AdvanceOf(FontObject* f, char32_t c) {
  FT_UInt glyph = FT_Get_Char_Index(f->face, c);
  if (!LoadGlyph(f, glyph, false, false, nullptr)) return 0;
  return static_cast<int>((f->face->glyph->advance.x + 32) >> 6);
}

}  // namespace

namespace win {

DWORD GetGlyphOutlineW(HDC dc, UINT character, UINT format, GLYPHMETRICS* metrics, DWORD bufferSize, void* buffer,
                       const MAT2* matrix) {
  // Null when the DC is no memory DC or has no font selected.
  FontObject* f = FontOfDc(dc);
  if (!f || !metrics) return GDI_ERROR;
  // GGO_GLYPH_INDEX is the only flag allowed beside the format; any other bit makes kind unmatched
  // and fails.
  UINT kind = format & ~GGO_GLYPH_INDEX;
  if (kind != GGO_METRICS && kind != GGO_BITMAP && kind != GGO_GRAY2_BITMAP && kind != GGO_GRAY4_BITMAP &&
      kind != GGO_GRAY8_BITMAP) {
    return GDI_ERROR;
  }
  // Held for the whole call, since f->last is shared by every caller of this font.
  std::lock_guard<std::mutex> g(f->lock);
  // No outlines, no GetGlyphOutline: such faces are drawn with TextOutW.
  if (!f->scalable) return GDI_ERROR;
  UINT glyph = (format & GGO_GLYPH_INDEX) ? character : FT_Get_Char_Index(f->face, character);
  // An unmapped character maps to glyph 0, which passes this check on any face with glyphs.
  if (glyph >= static_cast<UINT>(f->face->num_glyphs)) return GDI_ERROR;
  RenderedGlyph& r = f->last;
  const bool plain = IsIdentity(matrix);
  // The cache serves only an untransformed request for the same glyph and format, so the usual
  // size-then-bits pair of calls renders once.
  if (!(plain && r.valid && r.glyph == glyph && r.format == kind)) {
    if (!RenderInto(f, glyph, kind, matrix)) return GDI_ERROR;
  }
  *metrics = r.metrics;
  // With no buffer or a zero bufferSize the call returns the byte count the bits need.
  DWORD result = static_cast<DWORD>(r.bits.size());
  if (kind == GGO_METRICS) {
    result = 0;
  } else if (buffer && bufferSize != 0) {
    // A buffer too small gives GDI_ERROR and nothing is copied.
    if (bufferSize < result) result = GDI_ERROR;
    else std::memcpy(buffer, r.bits.data(), result);
  }
  // A transformed glyph is not kept: the next plain request must render again.
  if (!plain) r.valid = false;
  return result;
}

// The flags and the maximum extent are ignored. nGlyphs is read as the capacity and written back
// as the number of glyph indices stored, each truncated to a WCHAR; nMaxFit is the count of code
// points, not measured against any width.
DWORD GetCharacterPlacementW(HDC dc, LPCWSTR text, int count, int, GCP_RESULTSW* results, DWORD) {
  FontObject* f = FontOfDc(dc);
  if (!f || !text || count < 0) return 0;
  std::lock_guard<std::mutex> g(f->lock);
  std::vector<char32_t> codes = CodePoints(text, count);
  int width = 0;
  UINT written = 0;
  for (char32_t c : codes) {
    // written counts every code point, even past the capacity, so the clamp below gives the stored
    // count.
    if (results && results->lpGlyphs && written < results->nGlyphs) {
      results->lpGlyphs[written] = static_cast<WCHAR>(FT_Get_Char_Index(f->face, c));
    }
    ++written;
    width += AdvanceOf(f, c);
  }
  if (results) {
    if (results->lpGlyphs) results->nGlyphs = std::min<UINT>(written, results->nGlyphs);
    results->nMaxFit = static_cast<int>(codes.size());
  }
  // Returns 0 when the width and the font's height are both zero.
  if (width == 0 && f->metrics.tmHeight == 0) return 0;
  // Width in the low word, height in the high word.
  return (static_cast<DWORD>(f->metrics.tmHeight) << 16) | (static_cast<DWORD>(width) & 0xFFFF);
}

// A null text with a count of 0 measures as zero width; the height is always tmHeight, and no
// kerning is applied.
BOOL GetTextExtentPoint32W(HDC dc, LPCWSTR text, int count, SIZE* size) {
  FontObject* f = FontOfDc(dc);
  if (!f || !size || (!text && count > 0) || count < 0) return 0;
  std::lock_guard<std::mutex> g(f->lock);
  int width = 0;
  for (char32_t c : CodePoints(text, count)) width += AdvanceOf(f, c);
  size->cx = width;
  size->cy = f->metrics.tmHeight;
  return 1;
}

// Draws into the DIB selected into the memory DC: the background box (OPAQUE) in the background colour, then
// the ink. An 8-bit DIB takes the colours' grey level as the pixel value, so white ink on black gives 255 on 0.
BOOL TextOutW(HDC dc, int x, int y, LPCWSTR text, int count) {
  auto* d = static_cast<DcObject*>(Find(dc, ObjectKind::Dc));
  FontObject* f = FontOfDc(dc);
  if (!d || !f || (!text && count > 0) || count < 0) return 0;
  // The DC's bitmap must still be a live bitmap object.
  auto* b = static_cast<BitmapObject*>(Find(d->bitmap, ObjectKind::Bitmap));
  if (!b) return 0;
  if (b->bitsPerPixel != 8 && b->bitsPerPixel != 32) return 0;
  // Clips to the bitmap and flips rows of a bottom-up DIB: with height 10, py 0 is stored in row
  // 9. A COLORREF holds red in its low byte.
  auto put = [&](int px, int py, COLORREF colour) {
    if (px < 0 || py < 0 || px >= b->width || py >= b->height) return;
    int row = b->topDown ? py : b->height - 1 - py;
    uint8_t* p = b->pixels.data() + static_cast<size_t>(row) * b->pitch;
    uint8_t r = colour & 0xFF, gr = (colour >> 8) & 0xFF, bl = (colour >> 16) & 0xFF;
    if (b->bitsPerPixel == 8) {
      // The plain average of the three channels: white gives 255, pure red gives 85.
      p[px] = static_cast<uint8_t>((r + gr + bl) / 3);
    } else {
      p += static_cast<size_t>(px) * 4;
      p[0] = bl;
      p[1] = gr;
      p[2] = r;
      // The alpha byte of a 32-bit pixel is always written as 0.
      p[3] = 0;
    }
  };
  std::lock_guard<std::mutex> g(f->lock);
  std::vector<char32_t> codes = CodePoints(text, count);
  int penX = x;
  const int ascent = f->metrics.tmAscent;
  for (char32_t c : codes) {
    FT_UInt glyph = FT_Get_Char_Index(f->face, c);
    // Scalable faces render monochrome; faces without outlines load their embedded bitmaps.
    FT_Int32 flags = FT_LOAD_RENDER | (f->scalable ? FT_LOAD_TARGET_MONO : 0);
    if (FT_Load_Glyph(f->face, glyph, flags) != 0) continue;
    FT_GlyphSlot slot = f->face->glyph;
    // A glyph still an outline after loading is rendered monochrome; a glyph that fails either
    // step is skipped without moving the pen.
    if (slot->format != FT_GLYPH_FORMAT_BITMAP && FT_Render_Glyph(slot, FT_RENDER_MODE_MONO) != 0) continue;
    int advance = static_cast<int>((slot->advance.x + 32) >> 6);
    // The background box spans the glyph's advance and the font's full height, downward from y.
    if (d->backMode == OPAQUE) {
      for (int py = y; py < y + f->metrics.tmHeight; ++py) {
        for (int px = penX; px < penX + advance; ++px) put(px, py, d->backColour);
      }
    }
    const FT_Bitmap& bm = slot->bitmap;
    int srcPitch = bm.pitch < 0 ? -bm.pitch : bm.pitch;
    for (int row = 0; row < static_cast<int>(bm.rows); ++row) {
      const uint8_t* s = bm.buffer + static_cast<size_t>(row) * srcPitch;
      for (int col = 0; col < static_cast<int>(bm.width); ++col) {
        // An anti-aliased source counts as ink at 128 and above.
        bool ink = bm.pixel_mode == FT_PIXEL_MODE_MONO ? (s[col >> 3] & (0x80 >> (col & 7))) != 0 : s[col] >= 128;
        // The baseline sits at y + ascent, and bitmap_top is the glyph's height above it: ascent
        // 12 and bitmap_top 9 put the first glyph row at y + 3.
        if (ink) put(penX + slot->bitmap_left + col, y + ascent - slot->bitmap_top + row, d->textColour);
      }
    }
    // Pens move by the rounded advance alone, with no kerning.
    penX += advance;
  }
  return 1;
}

// ---- Narrow forms: UTF-8 in, the wide forms' work ----

DWORD GetGlyphOutlineA(HDC dc, UINT character, UINT format, GLYPHMETRICS* metrics, DWORD bufferSize, void* buffer,
                       const MAT2* matrix) {
  // A glyph index is no character and passes through unconverted.
  if (format & GGO_GLYPH_INDEX) return GetGlyphOutlineW(dc, character, format, metrics, bufferSize, buffer, matrix);
  // The character's bytes, the first one highest.
  char bytes[4];
  size_t count = 0;
  // Bytes are taken from the highest nonzero byte down, always at least one: 0xC3A9 gives C3 A9,
  // and 0 gives a single zero byte.
  for (int shift = 24; shift >= 0; shift -= 8) {
    const char b = static_cast<char>((character >> shift) & 0xFF);
    if (b != 0 || count > 0 || shift == 0) bytes[count++] = b;
  }
  std::u16string wide;
  if (!kernel::Utf8ToUtf16Append(bytes, count, kernel::Utf8Replacement::MaximalSubpart, wide)) return GDI_ERROR;
  const std::vector<char32_t> codes = CodePoints(wide.c_str(), static_cast<int>(wide.size()));
  // The bytes must decode to exactly one code point, so 0x4100 (41 00, two characters) fails.
  if (codes.size() != 1) return GDI_ERROR;
  return GetGlyphOutlineW(dc, static_cast<UINT>(codes[0]), format, metrics, bufferSize, buffer, matrix);
}

// count is in bytes; the conversion's result is not checked, and bad bytes are replaced as
// MaximalSubpart decides.
BOOL GetTextExtentPoint32A(HDC dc, LPCSTR text, int count, SIZE* size) {
  if ((!text && count > 0) || count < 0) return 0;
  std::u16string wide;
  if (text) kernel::Utf8ToUtf16Append(text, static_cast<size_t>(count), kernel::Utf8Replacement::MaximalSubpart, wide);
  return GetTextExtentPoint32W(dc, wide.c_str(), static_cast<int>(wide.size()), size);
}

// Converted as in GetTextExtentPoint32A, then drawn by TextOutW at the same position.
BOOL TextOutA(HDC dc, int x, int y, LPCSTR text, int count) {
  if ((!text && count > 0) || count < 0) return 0;
  std::u16string wide;
  if (text) kernel::Utf8ToUtf16Append(text, static_cast<size_t>(count), kernel::Utf8Replacement::MaximalSubpart, wide);
  return TextOutW(dc, x, y, wide.c_str(), static_cast<int>(wide.size()));
}

// Walks the face's character map in rising order up to 0xFFFF, the walk ending when
// FT_Get_Next_Char gives glyph 0; each run of consecutive codes merges into one range, capped at
// 0xFFFF glyphs.
DWORD GetFontUnicodeRanges(HDC dc, GLYPHSET* set) {
  FontObject* f = FontOfDc(dc);
  if (!f) return 0;
  std::lock_guard<std::mutex> g(f->lock);
  std::vector<WCRANGE> ranges;
  DWORD supported = 0;
  FT_UInt glyph = 0;
  for (FT_ULong c = FT_Get_First_Char(f->face, &glyph); glyph != 0 && c <= 0xFFFF;
       c = FT_Get_Next_Char(f->face, c, &glyph)) {
    ++supported;
    if (!ranges.empty() && ranges.back().wcLow + ranges.back().cGlyphs == c && ranges.back().cGlyphs < 0xFFFF) {
      ++ranges.back().cGlyphs;
    } else {
      ranges.push_back({static_cast<WCHAR>(c), 1});
    }
  }
  // Always leaves room for at least one range; with a null set only this size is returned, so
  // callers can query before they fill.
  DWORD size = static_cast<DWORD>(offsetof(GLYPHSET, ranges) + sizeof(WCRANGE) * std::max<size_t>(1, ranges.size()));
  if (!set) return size;
  set->cbThis = size;
  set->flAccel = 0;
  set->cGlyphsSupported = supported;
  set->cRanges = static_cast<DWORD>(ranges.size());
  if (!ranges.empty()) std::memcpy(set->ranges, ranges.data(), sizeof(WCRANGE) * ranges.size());
  return size;
}

}  // namespace win

// Renders with a face of its own, with no synthetic styles or caches, and sums each glyph's rows
// times pitch; characters that fail are skipped, and -1 means the face did not open. Only opening
// and closing take the library lock, as the face is this call's alone.
long long PlatformRenderCharsWithPlainFreeType(const char* path, int faceIndex, int ppem, const uint32_t* codes,
                                               int count) {
  FT_Face face = nullptr;
  {
    std::lock_guard<std::mutex> g(FreeTypeLock());
    if (FT_New_Face(FreeTypeLibrary(), path, faceIndex, &face) != 0) return -1;
  }
  long long total = 0;
  // A width of 0 makes the width follow the pixel height.
  FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(ppem));
  for (int i = 0; i < count; ++i) {
    if (FT_Load_Char(face, codes[i], FT_LOAD_DEFAULT) != 0) continue;
    if (FT_Render_Glyph(face->glyph, FT_RENDER_MODE_NORMAL) != 0) continue;
    total += static_cast<long long>(face->glyph->bitmap.rows) * face->glyph->bitmap.pitch;
  }
  std::lock_guard<std::mutex> g(FreeTypeLock());
  FT_Done_Face(face);
  return total;
}

// Exports the eight glyph and text functions above under the glyph exports table.
PLATFORM_DEFINE_EXPORTS(Gdi32GlyphExports, PLATFORM_EXPORT_FN(GetGlyphOutlineW), PLATFORM_EXPORT_FN(GetGlyphOutlineA),
                        PLATFORM_EXPORT_FN(GetCharacterPlacementW), PLATFORM_EXPORT_FN(GetTextExtentPoint32W),
                        PLATFORM_EXPORT_FN(GetTextExtentPoint32A), PLATFORM_EXPORT_FN(TextOutW),
                        PLATFORM_EXPORT_FN(TextOutA), PLATFORM_EXPORT_FN(GetFontUnicodeRanges));
