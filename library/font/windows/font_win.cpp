/*
 * Builds GDI fonts for font records through the library's table of Windows functions, and renders
 * their glyphs. Font_Win_Create makes the GDI font, and may make it a second time to make up for
 * the leading; it then fills in the record's cell size, height, ascent, Unicode ranges and sorted
 * kerning pairs. A face whose space has no outline is marked for TextOutW drawing, which
 * Font_Win_CreateCacheDIB backs with an 8-bit DIB that is cellSize pixels square. Glyphs are
 * rendered between Font_Win_GetCacheDC and Font_Win_ReleaseDC, which share the single module-level
 * TextDC, and each result goes to WriteGlyphToCache. Font_Win_EnumFontNames and its callbacks test
 * for face names or collect them into fixed 64-unit entries.
 */
#include "library/font/windows/font_win.h"

#include "library/core/char_code.h"
#include "library/core/log.h"
#include "library/core/tracked_memory.h"
#include "library/core/winapi_table.h"
#include "library/font/font_names.h"
#include "library/font/glyph_cache.h"
#include "library/window/window.h"
#include "platform/include/win_gdi.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#define GDI32(name) WINAPI_FN(gdi32, name)

namespace {

// Every face-name entry is this many UTF-16 units, zero-padded. That holds in the caller's buffer,
// in the growable list and in the face-match list, so entries are compared and copied whole.
constexpr int kEntryUnits = 64;
const MAT2 kIdentity = {{0, 1}, {0, 0}, {0, 0}, {0, 1}};

// The text DC: module state of the main thread between Font_Win_GetCacheDC and Font_Win_ReleaseDC.
struct TEXT_DC_STATE {
  HDC dc;
  // These are the objects the DC held before the font, and the DIB for faces without outlines,
  // were selected; Font_Win_ReleaseDC selects them back before deleting the DC.
  HGDIOBJ replacedFont;
  HGDIOBJ replacedBitmap;
  // Metrics of the selected font; Font_Win_RenderGlyph takes tmAscent from here to place each
  // outline bitmap below the cell top.
  TEXTMETRICW metrics;
};
// There is one text DC at a time. Font_Win_GetCacheDC resets it on every call, so each call is
// paired with Font_Win_ReleaseDC before the next font's DC is taken.
TEXT_DC_STATE TextDC;

// The weight is the record's thickness x 100, so thickness 4 gives 400. Width 0 lets GDI pick the
// width, and the quality setting asks for no antialiasing.
HFONT MakeGdiFont(int height, const FONT_HANDLE_DATA* font, int italic, DWORD charSet, const char16_t* name) {
  return WinAPI_CreateFontW(height, 0, 0, 0, font->thickness * 100, static_cast<DWORD>(italic), 0, 0, charSet,
                            OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, NONANTIALIASED_QUALITY, FIXED_PITCH, name);
}

// Used on the failure paths once creation has begun. It frees the kerning pairs and every GDI
// object and tracked block the platform part holds, and nulls each pointer and zeroes each size it
// frees.
void FreePlatformParts(FONT_HANDLE_DATA* font) {
  FONT_PLATFORM_DATA& p = *font->platform;
  TrackedFree(font->kerningPairs);
  font->kerningPairs = nullptr;
  font->kerningPairCount = 0;
  if (p.font) GDI32(DeleteObject)(p.font);
  p.font = nullptr;
  if (p.cacheDib) GDI32(DeleteObject)(p.cacheDib);
  p.cacheDib = nullptr;
  p.cacheDibBits = nullptr;
  TrackedFree(p.outlineBuffer);
  p.outlineBuffer = nullptr;
  p.outlineBufferSize = 0;
  TrackedFree(p.unicodeRanges);
  p.unicodeRanges = nullptr;
}

// Both the ASCII space and the ideographic space U+3000 count as blank: they get an advance but no
// bitmap.
bool IsSpace(uint32_t code) { return code == 0x20 || code == 0x3000; }

// Appends a name to the context's buffer or growable list unless it is there already; false once the maximum
// is reached (the enumeration stops).
bool AppendName(FONT_ENUM_CONTEXT* c, const char16_t* name) {
  char16_t* entries = c->names ? c->names : c->growable;
  // Duplicates are found by comparing all 64 units, which works because EntryOf zero-pads every
  // entry. A duplicate returns true without being counted, so the enumeration goes on.
  for (int i = 0; entries && i < c->count; ++i) {
    if (std::char_traits<char16_t>::compare(entries + static_cast<size_t>(i) * kEntryUnits, name, kEntryUnits) == 0) {
      return true;
    }
  }
  // The caller's buffer is never grown. Without one, the list starts at 64 entries and doubles
  // (64, 128, 256 …). If reallocation fails, c->growable is left as it was and false stops the
  // enumeration.
  if (!c->names) {
    if (c->count >= c->growableCapacity) {
      int capacity = c->growableCapacity ? c->growableCapacity * 2 : 64;
      auto* grown = static_cast<char16_t*>(
          TrackedRealloc(c->growable, static_cast<size_t>(capacity) * kEntryUnits * sizeof(char16_t), "Font", __LINE__));
      if (!grown) return false;
      c->growable = grown;
      c->growableCapacity = capacity;
    }
    entries = c->growable;
  }
  std::memcpy(entries + static_cast<size_t>(c->count) * kEntryUnits, name, kEntryUnits * sizeof(char16_t));
  ++c->count;
  // With maximum 3, the third new name returns false; maximum 0 never stops the enumeration.
  return !(c->maximum > 0 && c->count >= c->maximum);
}

// A name as one entry: at most 63 units, not ending on the first half of a surrogate pair.
void EntryOf(const char16_t* name, char16_t* entry) {
  // Zeroing the whole entry first both terminates the name and pads it for the whole-entry
  // comparison in AppendName.
  std::memset(entry, 0, kEntryUnits * sizeof(char16_t));
  int n = 0;
  while (n < kEntryUnits - 1 && name[n]) ++n;
  // A unit is dropped only when the name was cut (a unit remains at index 63) and the last kept
  // unit is in 0xD800–0xDBFF. The entry then holds 62 units.
  if (n == kEntryUnits - 1 && name[n] && name[n - 1] >= 0xD800 && name[n - 1] < 0xDC00) --n;
  std::memcpy(entry, name, static_cast<size_t>(n) * sizeof(char16_t));
}

}  // namespace

// An index outside 0–7 falls back to DEFAULT_CHARSET instead of reading past the table.
int Font_Win_CharSetOf(int charSetIndex) {
  static const int kCharSets[8] = {DEFAULT_CHARSET,     SHIFTJIS_CHARSET, HANGUL_CHARSET, CHINESEBIG5_CHARSET,
                                   GB2312_CHARSET,      ANSI_CHARSET,     ANSI_CHARSET,   DEFAULT_CHARSET};
  return charSetIndex >= 0 && charSetIndex < 8 ? kCharSets[charSetIndex] : DEFAULT_CHARSET;
}

int Font_Win_SizeCorrection(int h, int leading, int fullHeight) {
  if (leading <= 0 || leading >= fullHeight) return 0;
  // For example, h 16, leading 4 and fullHeight 16 give 4/16 − 1 = −0.75 and t = 16 / −0.75 =
  // −21.33, truncated to −21. The correction is then −(−21 + 16) = 5, so the font is asked for
  // again at height 21.
  float t = static_cast<float>(h) / (static_cast<float>(leading) / static_cast<float>(fullHeight) - 1.0f);
  return -(static_cast<int>(t) + h);
}

int Font_Win_Create(const FONT_CREATE_PARAM* param, FONT_HANDLE_DATA* font, int checkFace) {
  // No font is made once the main window has been destroyed. Records made from font files skip GDI
  // altogether and succeed.
  if (MainWindow.windowDestroyedFlag) return -1;
  if (font->isFontFile) return 0;
  WinAPI_EnsureLoaded();
  FONT_PLATFORM_DATA& p = *font->platform;
  // GDI works at size x s, and every metric read back below is divided by s to give the record's
  // pixel values.
  const int s = FontSampleFactor(font->fontType);
  const int h = font->size * s;
  int correction = 0;
  int firstHeight = 0;
  bool adjusted = false;
  HDC dc = nullptr;
  HGDIOBJ replaced = nullptr;
  TEXTMETRICW tm{};
  // There are at most two passes. The second runs only when the first measured a nonzero
  // correction, and it builds the font again at h + correction. Each pass deletes the previous
  // pass's GDI font first.
  for (int pass = 0; pass < 2; ++pass) {
    if (p.font) GDI32(DeleteObject)(p.font);
    p.font = nullptr;
    if (font->fontName[0] != 0) {
      // A leading '@' is ignored for the check. If no enumerated face of the requested character
      // set has exactly this name, the character-set index is reset to 0, so the font is made with
      // DEFAULT_CHARSET.
      if (checkFace) {
        const char16_t* name = font->fontName[0] == u'@' ? font->fontName + 1 : font->fontName;
        char16_t* list = nullptr;
        int count = EnumFontFaceMatches(name, font->charSetIndex, &list);
        bool same = false;
        for (int i = 0; i < count && list && !same; ++i) {
          same = std::u16string_view(list + static_cast<size_t>(i) * kEntryUnits) == std::u16string_view(name);
        }
        TrackedFree(list);
        if (!same) font->charSetIndex = 0;
      }
      p.font = MakeGdiFont(h + correction, font, font->italic, static_cast<DWORD>(Font_Win_CharSetOf(font->charSetIndex)),
                           font->fontName);
      // When creation fails, the fallbacks are DEFAULT_CHARSET and then SHIFTJIS_CHARSET; if all
      // three attempts fail, the error is logged and −1 returned.
      if (!p.font) p.font = MakeGdiFont(h + correction, font, font->italic, DEFAULT_CHARSET, font->fontName);
      if (!p.font) p.font = MakeGdiFont(h + correction, font, font->italic, SHIFTJIS_CHARSET, font->fontName);
      if (!p.font) {
        LogWriteTextUTF16LE(u"指定のフォントの作成に失敗しました\n");
        return -1;
      }
      // GDI gives back the name as it was asked for, whatever face it chose: the record keeps the requested
      // name, so that asking again for the same font finds it unchanged.
      LOGFONTW chosen{};
      if (GDI32(GetObjectW)(p.font, sizeof(chosen), &chosen) == static_cast<int>(sizeof(chosen))) {
        size_t n = 0;
        while (n < LF_FACESIZE && chosen.lfFaceName[n]) ++n;
        std::memcpy(font->fontName, chosen.lfFaceName, n * sizeof(char16_t));
        font->fontName[n] = 0;
      }
    } else {
      // With no name, a fixed default face is tried in the requested character set, then with
      // DEFAULT_CHARSET and no italic, and last with no face name at all.
      p.font = MakeGdiFont(h + correction, font, font->italic,
                           static_cast<DWORD>(Font_Win_CharSetOf(font->charSetIndex)), u"ＭＳ ゴシック");
      if (!p.font) p.font = MakeGdiFont(h + correction, font, 0, DEFAULT_CHARSET, u"ＭＳ ゴシック");
      if (!p.font) p.font = MakeGdiFont(h + correction, font, 0, DEFAULT_CHARSET, nullptr);
      if (!p.font) {
        LogWriteTextUTF16LE(u"フォントの作成に失敗しました\n");
        return -1;
      }
      // The record's name stays empty: the default face was asked for, not a named one.
    }
    // A memory DC compatible with the screen is enough to select the font and read its metrics.
    dc = GDI32(CreateCompatibleDC)(nullptr);
    if (!dc) {
      LogWriteTextUTF16LE(u"デバイスコンテキストの取得に失敗しました\n");
      FreePlatformParts(font);
      return -1;
    }
    replaced = GDI32(SelectObject)(dc, p.font);
    WinAPI_GetTextMetricsW(dc, &tm);
    // Only pass 0 can ask for a correction, so there is never a third pass. The DC is closed
    // before continuing because the next pass opens its own.
    if (pass == 0 && !param->noSizeAdjustment) {
      int leading = tm.tmInternalLeading + tm.tmExternalLeading;
      int c = Font_Win_SizeCorrection(h, leading, tm.tmHeight);
      if (c != 0) {
        firstHeight = tm.tmHeight;
        correction = c;
        adjusted = true;
        GDI32(SelectObject)(dc, replaced);
        GDI32(DeleteDC)(dc);
        dc = nullptr;
        continue;
      }
    }
    // Leaving the loop keeps dc open with the final font selected. The outline, range and kerning
    // queries below all use it, and every exit after this point puts back the replaced object and
    // deletes the DC.
    break;
  }

  // heightAdjust is how much taller the corrected font came out, in record pixels: a first
  // tmHeight of 16, a second of 21 and s 1 give 5. It stays 0 without a correction.
  font->heightAdjust = static_cast<int16_t>(adjusted ? (tm.tmHeight - firstHeight) / s : 0);
  // The cell is maxCharWidth/s + 4 wide, or about 1.35 x maxCharWidth/s + 5.4 for italics, in
  // integer arithmetic. Width 16 and s 1 give 20 plain and (2160 + 540) / 100 = 27 italic.
  font->cellSize = static_cast<uint16_t>(font->italic ? (tm.tmMaxCharWidth * 135 / s + 540) / 100
                                                      : tm.tmMaxCharWidth / s + 4);
  // height is tmHeight/s plus one. ascent is tmAscent/s rounded half up, so with s 4, 13 gives 3
  // and 14 gives 4.
  font->height = static_cast<uint16_t>(tm.tmHeight / s + 1);
  font->ascent = static_cast<uint16_t>(tm.tmAscent / s + (tm.tmAscent % s >= s / 2 ? 1 : 0));

  GLYPHMETRICS gm{};
  // A face that cannot return an outline for the space (GDI_ERROR) is drawn with TextOutW later,
  // and the record is given 16 cache bits.
  if (WinAPI_GetGlyphOutlineW(dc, u' ', GGO_BITMAP, &gm, 0, nullptr, &kIdentity) == GDI_ERROR) {
    p.noOutline = 1;
    font->cacheBits = 16;
  }

  // This is the shared failure path once the DC is open: log, put back the replaced object, delete
  // the DC and free whatever the record already holds.
  auto fail = [&](const char16_t* message) {
    LogWriteTextUTF16LE(message);
    GDI32(SelectObject)(dc, replaced);
    GDI32(DeleteDC)(dc);
    FreePlatformParts(font);
    return -1;
  };

  if (auto ranges = GDI32(GetFontUnicodeRanges)) {
    // The first call, with no buffer, returns the GLYPHSET size in bytes, and the second fills the
    // tracked block. When the function is missing or reports 0 bytes, unicodeRanges stays null.
    DWORD bytes = ranges(dc, nullptr);
    if (bytes > 0) {
      p.unicodeRanges = TrackedAlloc(bytes, "Font", __LINE__);
      if (!p.unicodeRanges) return fail(u"フォントが持つ文字の情報を格納するメモリの確保に失敗しました");
      ranges(dc, static_cast<GLYPHSET*>(p.unicodeRanges));
    }
  }

  auto kerning = GDI32(GetKerningPairsW);
  // Called with 0 and null, the function returns the number of pairs. A missing entry in the
  // function table counts as no pairs.
  font->kerningPairCount = kerning ? kerning(dc, 0, nullptr) : 0;
  if (font->kerningPairCount > 0) {
    const uint32_t count = font->kerningPairCount;
    auto* raw = static_cast<KERNINGPAIR*>(TrackedAlloc(sizeof(KERNINGPAIR) * count, "Font", __LINE__));
    if (!raw) return fail(u"カーニングペア情報を一時的に格納するメモリの確保に失敗しました in CFont");
    font->kerningPairs =
        static_cast<FONT_KERNING_PAIR*>(TrackedAllocZero(sizeof(FONT_KERNING_PAIR) * count, "Font", __LINE__));
    if (!font->kerningPairs) {
      TrackedFree(raw);
      return fail(u"カーニングペア情報を格納するメモリの確保に失敗しました in CFont");
    }
    DWORD read = kerning(dc, count, raw);
    // If fewer pairs come back than were counted, only those are kept; the table was allocated
    // zeroed for the full count.
    if (read < count) font->kerningPairCount = read;
    // Each pair goes before the first entry that is not smaller: a stable sort of the pairs taken in reverse
    // order gives the same table.
    std::vector<FONT_KERNING_PAIR> sorted;
    sorted.reserve(font->kerningPairCount);
    for (uint32_t i = font->kerningPairCount; i-- > 0;) {
      // Amounts are scaled back by s, rounding up from a quarter: amount 10 with s 4 gives (10 +
      // 1) / 4 = 2. The reserved field is set to 0.
      sorted.push_back({raw[i].wFirst, raw[i].wSecond, (raw[i].iKernAmount + s / 4) / s, 0});
    }
    std::stable_sort(sorted.begin(), sorted.end(), [](const FONT_KERNING_PAIR& a, const FONT_KERNING_PAIR& b) {
      // The key is first x 65536 + second, computed in 64 bits, so pairs order by first code and
      // then by second.
      return a.first * 65536ull + a.second < b.first * 65536ull + b.second;
    });
    std::copy(sorted.begin(), sorted.end(), font->kerningPairs);
    TrackedFree(raw);
  }

  // On success only the DC goes; the GDI font stays in the record for later glyph rendering.
  GDI32(SelectObject)(dc, replaced);
  GDI32(DeleteDC)(dc);
  return 0;
}

int Font_Win_Release(FONT_HANDLE_DATA* font) {
  FONT_PLATFORM_DATA& p = *font->platform;
  // Only the GDI font is released here; the buffers, cache DIB and Unicode ranges stay with the
  // record.
  if (p.font) GDI32(DeleteObject)(p.font);
  p.font = nullptr;
  return 0;
}

int Font_Win_Terminate(FONT_HANDLE_DATA* font) {
  FONT_PLATFORM_DATA& p = *font->platform;
  TrackedFree(p.outlineBuffer);
  p.outlineBuffer = nullptr;
  p.outlineBufferSize = 0;
  if (p.font) GDI32(DeleteObject)(p.font);
  p.font = nullptr;
  if (p.cacheDib) GDI32(DeleteObject)(p.cacheDib);
  p.cacheDib = nullptr;
  p.cacheDibBits = nullptr;
  TrackedFree(p.unicodeRanges);
  p.unicodeRanges = nullptr;
  return 0;
}

int Font_Win_CreateCacheDIB(const FONT_CREATE_PARAM*, FONT_HANDLE_DATA* font, int) {
  FONT_PLATFORM_DATA& p = *font->platform;
  // The fields are cleared first, so a font with outlines ends with no DIB and pitch 0 and
  // succeeds at once.
  p.cacheDib = nullptr;
  p.cacheDibBits = nullptr;
  p.cacheDibPitch = 0;
  if (!p.noOutline) return 0;
  WinAPI_EnsureLoaded();
  auto fail = [&](HDC dc, HGDIOBJ replaced, void* info) {
    TrackedFree(info);
    if (dc) {
      GDI32(SelectObject)(dc, replaced);
      GDI32(DeleteDC)(dc);
    }
    FreePlatformParts(font);
    return -1;
  };
  HDC dc = GDI32(CreateCompatibleDC)(nullptr);
  if (!dc) {
    LogWriteTextUTF16LE(u"デバイスコンテキストの取得に失敗しました\n");
    return fail(nullptr, nullptr, nullptr);
  }
  HGDIOBJ replaced = GDI32(SelectObject)(dc, p.font);
  // A face without outlines gives no grey levels.
  switch (font->fontType) {
    case 2: case 18: case 34: case 50: font->fontType = 0; break;
    case 3: case 19: case 35: case 51: font->fontType = 1; break;
    default: break;
  }
  // This is the header plus a 256-entry colour table for the 8-bit DIB.
  const size_t infoBytes = sizeof(BITMAPINFOHEADER) + 256 * sizeof(RGBQUAD);
  auto* info = static_cast<BITMAPINFO*>(TrackedAllocZero(infoBytes, "Font", __LINE__));
  if (!info) {
    LogWriteTextUTF16LE(u"メモリの確保に失敗しました in CFont");
    return fail(dc, replaced, nullptr);
  }
  info->bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  info->bmiHeader.biWidth = font->cellSize;
  // A negative height makes the DIB top-down: row 0 is the top of the cell, and rows run downward
  // from cacheDibBits.
  info->bmiHeader.biHeight = -static_cast<LONG>(font->cellSize);
  info->bmiHeader.biPlanes = 1;
  info->bmiHeader.biBitCount = 8;
  info->bmiHeader.biCompression = BI_RGB;
  info->bmiHeader.biSizeImage = static_cast<DWORD>(font->cellSize) * font->cellSize;
  // RGBQUAD is blue, green, red, reserved, so entry i holds i in blue and red and 0 in green.
  for (int i = 0; i < 256; ++i) {
    info->bmiColors[i] = RGBQUAD{static_cast<BYTE>(i), 0, static_cast<BYTE>(i), 0};
  }
  void* bits = nullptr;
  p.cacheDib = GDI32(CreateDIBSection)(dc, info, DIB_PAL_COLORS, &bits, nullptr, 0);
  if (!p.cacheDib) {
    LogWriteTextUTF16LE(u"フォントキャッシュ用の DIB の作成に失敗しました in CFont");
    return fail(dc, replaced, info);
  }
  p.cacheDibBits = bits;
  BITMAP bm{};
  GDI32(GetObjectW)(p.cacheDib, sizeof(bm), &bm);
  // The row pitch is read back from GDI, not computed from cellSize, and Font_Win_RenderGlyph
  // passes it with the pixels.
  p.cacheDibPitch = bm.bmWidthBytes;
  // The DIB outlives this DC, which is deleted here; Font_Win_GetCacheDC selects the DIB into its
  // own DC.
  TrackedFree(info);
  GDI32(SelectObject)(dc, replaced);
  GDI32(DeleteDC)(dc);
  return 0;
}

int Font_Win_GetCacheDC(FONT_HANDLE_DATA* font) {
  WinAPI_EnsureLoaded();
  FONT_PLATFORM_DATA& p = *font->platform;
  // The state is reset first, so on failure TextDC.dc is null; Font_Win_RenderGlyph then returns
  // −1 and Font_Win_ReleaseDC does nothing.
  TextDC = TEXT_DC_STATE{};
  TextDC.dc = GDI32(CreateCompatibleDC)(nullptr);
  if (TextDC.dc) TextDC.replacedFont = GDI32(SelectObject)(TextDC.dc, p.font);
  if (!TextDC.dc || !TextDC.replacedFont) {
    LogWriteTextUTF16LE(u"テキストキャッシュサーフェスのデバイスコンテキストの取得に失敗しました");
    if (TextDC.dc) GDI32(DeleteDC)(TextDC.dc);
    TextDC = TEXT_DC_STATE{};
    return -1;
  }
  // The metrics are kept for the whole DC session; the outline path places each bitmap using their
  // tmAscent.
  WinAPI_GetTextMetricsW(TextDC.dc, &TextDC.metrics);
  if (p.noOutline) {
    // For faces without outlines, the DIB becomes the drawing surface. Text is white on an opaque
    // black background, so each TextOutW repaints its whole extent over the previous glyph.
    TextDC.replacedBitmap = GDI32(SelectObject)(TextDC.dc, p.cacheDib);
    GDI32(SetTextColor)(TextDC.dc, 0xFFFFFF);
    GDI32(SetBkColor)(TextDC.dc, 0);
    GDI32(SetBkMode)(TextDC.dc, OPAQUE);
  }
  return 0;
}

int Font_Win_ReleaseDC(FONT_HANDLE_DATA* font) {
  if (!TextDC.dc) return 0;
  GDI32(SelectObject)(TextDC.dc, TextDC.replacedFont);
  // The earlier bitmap is put back only when one was saved, which happens only for faces without
  // outlines.
  if (font->platform->noOutline && TextDC.replacedBitmap) GDI32(SelectObject)(TextDC.dc, TextDC.replacedBitmap);
  GDI32(DeleteDC)(TextDC.dc);
  TextDC = TEXT_DC_STATE{};
  return 0;
}

int Font_Win_RenderGlyph(FONT_HANDLE_DATA* font, FONT_GLYPH* slot, uint32_t code, uint32_t selector, int updateFlag) {
  FONT_PLATFORM_DATA& p = *font->platform;
  HDC dc = TextDC.dc;
  // Font_Win_GetCacheDC must come first; without a text DC no glyph is drawn.
  if (!dc) return -1;
  const bool space = IsSpace(code);
  const int wide = GetWideTextEncoding();

  if (p.noOutline) {
    char16_t text[16] = {};
    // CodePutChar writes the code in the wide text encoding and returns the bytes written. A
    // selector goes straight after it, and bytes / 2 is the number of UTF-16 units measured and
    // drawn.
    int bytes = CodePutChar(code, wide, text, sizeof(text));
    if (selector) bytes += CodePutChar(selector, wide, reinterpret_cast<char*>(text) + bytes, sizeof(text) - bytes);
    int units = bytes / 2;
    SIZE extent{};
    WinAPI_GetTextExtentPoint32W(dc, text, units, &extent);
    WinAPI_TextOutW(dc, 0, 0, text, units);
    // The DIB is cellSize square: a wider or taller extent is cut there rather than read past the pixels.
    int width = std::min<int>(extent.cx, font->cellSize);
    int height = std::min<int>(extent.cy, font->cellSize);
    // The text is always drawn at 0,0 and written as kind 5 with no offsets. The advance is the
    // unclipped extent width.
    WriteGlyphToCache(font, slot, code, selector, 0, 5, p.cacheDibBits, width, height, p.cacheDibPitch, 0, 0,
                      extent.cx, updateFlag);
    return 0;
  }

  UINT format = GGO_BITMAP;
  int kind = 0;
  // The font type picks the kind passed to the cache. Types 2 and 3 also pick a grey format:
  // GGO_GRAY8_BITMAP (kind 7) only for a texture cache with 32 cache bits, otherwise
  // GGO_GRAY4_BITMAP (kind 6). Every other type keeps the 1-bit GGO_BITMAP.
  switch (font->fontType) {
    case 0: case 1: break;
    case 18: case 19: kind = 1; break;
    case 34: case 35: kind = 2; break;
    case 50: case 51: kind = 3; break;
    case 2: case 3:
      if (font->textureCache && font->cacheBits == 32) {
        format = GGO_GRAY8_BITMAP;
        kind = 7;
      } else {
        format = GGO_GRAY4_BITMAP;
        kind = 6;
      }
      break;
    default: break;
  }

  UINT character = code;
  // GetGlyphOutlineW takes one UTF-16 unit as a character. A code above 0xFFFF, or one with a
  // variation selector, is therefore first turned into a glyph index, and GGO_GLYPH_INDEX is set.
  if (code > 0xFFFF || selector) {
    format |= GGO_GLYPH_INDEX;
    char16_t text[16] = {};
    int bytes = CodePutChar(code, wide, text, sizeof(text));
    if (selector) bytes += CodePutChar(selector, wide, reinterpret_cast<char*>(text) + bytes, sizeof(text) - bytes);
    int units = bytes / 2;
    if (selector) {
      // With a selector, Uniscribe itemizes and shapes the text so that base and selector map to
      // one glyph, and the first shaped glyph is used. A failure, or no glyph, logs and returns
      // −1.
      auto itemize = WINAPI_FN(usp10, ScriptItemize);
      auto shape = WINAPI_FN(usp10, ScriptShape);
      if (!itemize || !shape) {
        LogWriteTextUTF16LE(u"Win32API ScriptShape 又は Win32 ScriptItemize が使用できませんでした\n");
        return -1;
      }
      SCRIPT_ITEM items[3] = {};
      int itemCount = 0;
      SCRIPT_CACHE cache = nullptr;
      WORD glyphs[22] = {};
      WORD clusters[16] = {};
      SCRIPT_VISATTR attributes[22] = {};
      int glyphCount = 0;
      if (itemize(text, units, 2, nullptr, nullptr, items, &itemCount) != S_OK ||
          shape(dc, &cache, text, units, 22, &items[0].a, glyphs, clusters, attributes, &glyphCount) != S_OK ||
          glyphCount < 1) {
        LogWriteTextUTF16LE(u"Win32API ScriptShape による異体字のグリフインデックスの取得に失敗しました\n");
        return -1;
      }
      character = glyphs[0];
    } else {
      // Without a selector, GetCharacterPlacementW with GCP_GLYPHSHAPE gives the glyph for the
      // surrogate pair; a return of 0 is a failure.
      GCP_RESULTSW results{};
      char16_t glyphs[2] = {};
      results.lStructSize = sizeof(results);
      results.lpGlyphs = glyphs;
      results.nGlyphs = 2;
      if (WinAPI_GetCharacterPlacementW(dc, text, units, 0, &results, GCP_GLYPHSHAPE) == 0) {
        LogWriteTextUTF16LE(u"Win32API GetCharacterPlacement が失敗しました\n");
        return -1;
      }
      character = glyphs[0];
    }
  }

  GLYPHMETRICS gm{};
  // With a zero size and a null buffer, GetGlyphOutlineW fills the metrics and reports only how
  // many bytes the bitmap needs.
  DWORD size = WinAPI_GetGlyphOutlineW(dc, character, format, &gm, 0, nullptr, &kIdentity);
  if (size == GDI_ERROR) {
    LogWriteTextUTF16LE(u"Win32API GetGlyphOutline が失敗しました\n");
    return -1;
  }
  // A blank glyph's advance is measured on the super-sampled font like any other: its kind scales it back.
  if (space) return WriteGlyphToCache(font, slot, code, selector, 1, kind, nullptr, 0, 0, 0, 0, 0, gm.gmCellIncX,
                                      updateFlag) < 0 ? -1 : 0;
  // A glyph with no pixels (size 0) is still written, with noBitmap 0, no bitmap and only its
  // advance; a space above is written with noBitmap 1. Each returns −1 only when the cache write
  // fails.
  if (size == 0) return WriteGlyphToCache(font, slot, code, selector, 0, kind, nullptr, 0, 0, 0, 0, 0, gm.gmCellIncX,
                                          updateFlag) < 0 ? -1 : 0;

  const bool grey = (format & ~GGO_GLYPH_INDEX) != GGO_BITMAP;
  // GDI pads each bitmap row to 4 bytes; grey formats use a byte per pixel and GGO_BITMAP a bit
  // per pixel. A box 13 pixels wide gets pitch 16 in grey, and (13 + 7) / 8 = 2 rounded up to 4 in
  // 1-bit.
  const int rowBytes = grey ? static_cast<int>(gm.gmBlackBoxX) : static_cast<int>((gm.gmBlackBoxX + 7) / 8);
  const int pitch = (rowBytes + 3) & ~3;
  if (pitch <= 0) return -1;
  // The row count follows from the reported size: 64 bytes at pitch 4 are 16 rows.
  const int rows = static_cast<int>(size / static_cast<DWORD>(pitch));
  // Zero rows above the bitmap: the super-sampled reader looks up to s - 1 rows above it.
  const int margin = std::max(rows + 1, FontSampleFactor(font->fontType));
  // The buffer holds the margin's zero rows, the bitmap and one more row. 16 rows at pitch 4 with
  // margin 17 need 18 x 4 + 64 = 136 bytes. Sizes above 0x7FFFFFFF are refused so that the size
  // fits the 32-bit field.
  const uint64_t need = static_cast<uint64_t>(margin + 1) * pitch + size;
  if (need > 0x7FFFFFFFu) return -1;
  // The buffer only grows. The old block is freed before the new one is allocated, so a failure
  // leaves no buffer and size 0.
  if (need > p.outlineBufferSize) {
    TrackedFree(p.outlineBuffer);
    p.outlineBufferSize = 0;
    p.outlineBuffer = TrackedAlloc(static_cast<size_t>(need), "Font", __LINE__);
    if (!p.outlineBuffer) {
      LogWriteTextUTF16LE(u"アンチエイリアス文字取得用バッファの確保に失敗しました");
      return -1;
    }
    p.outlineBufferSize = static_cast<uint32_t>(need);
  }
  // The whole needed span is zeroed on every glyph, so the margin rows are blank whatever an
  // earlier, larger glyph left there.
  std::memset(p.outlineBuffer, 0, static_cast<size_t>(need));
  uint8_t* bitmap = static_cast<uint8_t*>(p.outlineBuffer) + static_cast<size_t>(margin) * pitch;
  if (WinAPI_GetGlyphOutlineW(dc, character, format, &gm, size, bitmap, &kIdentity) == GDI_ERROR) {
    LogWriteTextUTF16LE(u"Win32API GetGlyphOutline が失敗しました\n");
    return -1;
  }
  // yOffset is the ascent minus the origin's height above the baseline: ascent 14 and origin y 12
  // put the box 2 pixels below the cell top. xOffset is the origin's x.
  return WriteGlyphToCache(font, slot, code, selector, 0, kind, bitmap, static_cast<int>(gm.gmBlackBoxX), rows, pitch,
                           gm.gmptGlyphOrigin.x, TextDC.metrics.tmAscent - gm.gmptGlyphOrigin.y, gm.gmCellIncX,
                           updateFlag) < 0
             ? -1
             : 0;
}

int Font_Win_EnumFontNames(FONT_ENUM_CONTEXT* context, int extended, int charSetIndex) {
  WinAPI_EnsureLoaded();
  // The screen DC is used when GetDC is available; otherwise the enumeration runs with a null DC.
  HDC dc = WINAPI_FN(user32, GetDC) ? WINAPI_FN(user32, GetDC)(nullptr) : nullptr;
  LOGFONTW lf{};
  // Only the extended form with a non-negative index restricts the character set; with
  // DEFAULT_CHARSET every set is enumerated.
  lf.lfCharSet = static_cast<BYTE>(extended && charSetIndex >= 0 ? Font_Win_CharSetOf(charSetIndex) : DEFAULT_CHARSET);
  lf.lfPitchAndFamily = 0;
  // The filter is copied up to 31 units, and the zero-initialised last unit ends it. With a null
  // or empty filter the name stays empty and every family is enumerated.
  for (int i = 0; context->filter && i < LF_FACESIZE - 1 && context->filter[i]; ++i) lf.lfFaceName[i] = context->filter[i];
  WinAPI_EnumFontFamiliesExW(dc, &lf, extended ? Font_Win_EnumProcEx : Font_Win_EnumProc,
                             reinterpret_cast<LPARAM>(context), 0);
  if (dc && WINAPI_FN(user32, ReleaseDC)) WINAPI_FN(user32, ReleaseDC)(nullptr, dc);
  return 0;
}

int Font_Win_EnumProc(const LOGFONTW* font, const TEXTMETRICW*, DWORD fontType, LPARAM data) {
  auto* c = reinterpret_cast<FONT_ENUM_CONTEXT*>(data);
  const auto* e = reinterpret_cast<const ENUMLOGFONTEXW*>(font);
  // Faces whose full name starts with '@' are skipped. Returning 1 continues the enumeration; 0
  // stops it.
  if (e->elfFullName[0] == u'@') return 1;
  // For Japanese-only lists, a face must be TrueType and report one of two script names.
  if (c->japaneseOnly) {
    std::u16string script(e->elfScript);
    if (!(fontType & TRUETYPE_FONTTYPE) || (script != u"日本語" && script != u"日文")) return 1;
  }
  // With neither a caller's buffer nor collection, only existence is recorded, and the enumeration
  // carries on.
  if (!c->names && !c->collect) {
    c->found = 1;
    return 1;
  }
  char16_t entry[kEntryUnits];
  EntryOf(e->elfFullName, entry);
  return AppendName(c, entry) ? 1 : 0;
}

// Same as Font_Win_EnumProc, without the Japanese-only test and so without any font-type check.
int Font_Win_EnumProcEx(const LOGFONTW* font, const TEXTMETRICW*, DWORD, LPARAM data) {
  auto* c = reinterpret_cast<FONT_ENUM_CONTEXT*>(data);
  const auto* e = reinterpret_cast<const ENUMLOGFONTEXW*>(font);
  if (e->elfFullName[0] == u'@') return 1;
  if (!c->names && !c->collect) {
    c->found = 1;
    return 1;
  }
  char16_t entry[kEntryUnits];
  EntryOf(e->elfFullName, entry);
  return AppendName(c, entry) ? 1 : 0;
}
