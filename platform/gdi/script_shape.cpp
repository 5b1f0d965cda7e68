// The two Uniscribe calls of the font rasteriser. There is no shaping: one item covers the whole text, and
// each character, or base character with its variation selector, becomes one glyph (the face's variant glyph
// for the pair, else the base character's glyph).
#include "platform/gdi/gdi_objects.h"

#include "platform/include/platform_modules.h"

#include <algorithm>

namespace {

bool IsVariationSelector(char32_t c) { return (c >= 0xFE00 && c <= 0xFE0F) || (c >= 0xE0100 && c <= 0xE01EF); }

}  // namespace

namespace win {

HRESULT ScriptItemize(LPCWSTR text, int count, int maxItems, const SCRIPT_CONTROL*, const SCRIPT_STATE*,
                      SCRIPT_ITEM* items, int* itemCount) {
  if (!text || count <= 0 || !items || maxItems < 2) return E_INVALIDARG;
  // The item list ends with a sentinel item at the text's end.
  items[0] = SCRIPT_ITEM{0, {}};
  items[1] = SCRIPT_ITEM{count, {}};
  if (itemCount) *itemCount = 1;
  return S_OK;
}

HRESULT ScriptShape(HDC dc, SCRIPT_CACHE*, LPCWSTR text, int count, int maxGlyphs, SCRIPT_ANALYSIS*, WORD* glyphs,
                    WORD* clusters, SCRIPT_VISATTR* attributes, int* glyphCount) {
  gdi::FontObject* f = gdi::FontOfDc(dc);
  if (!f) return E_PENDING;
  if (!text || count <= 0 || !glyphs || !glyphCount) return E_INVALIDARG;
  std::lock_guard<std::mutex> g(f->lock);
  int n = 0;
  int i = 0;
  auto next = [&](int* at) {
    char32_t c = text[*at];
    if (c >= 0xD800 && c < 0xDC00 && *at + 1 < count && text[*at + 1] >= 0xDC00 && text[*at + 1] < 0xE000) {
      c = 0x10000 + ((c - 0xD800) << 10) + (text[*at + 1] - 0xDC00);
      ++*at;
    }
    ++*at;
    return c;
  };
  while (i < count) {
    int start = i;
    char32_t base = next(&i);
    FT_UInt glyph = 0;
    if (i < count) {
      int peek = i;
      char32_t selector = next(&peek);
      if (IsVariationSelector(selector)) {
        glyph = FT_Face_GetCharVariantIndex(f->face, base, selector);
        i = peek;
      }
    }
    if (glyph == 0) glyph = FT_Get_Char_Index(f->face, base);
    if (n >= maxGlyphs) return E_OUTOFMEMORY;
    glyphs[n] = static_cast<WORD>(glyph);
    if (attributes) attributes[n] = SCRIPT_VISATTR{};
    if (clusters) {
      for (int k = start; k < i; ++k) clusters[k] = static_cast<WORD>(n);
    }
    ++n;
  }
  *glyphCount = n;
  return S_OK;
}

}  // namespace win

PLATFORM_DEFINE_EXPORTS(Usp10ShapeExports, PLATFORM_EXPORT_FN(ScriptItemize), PLATFORM_EXPORT_FN(ScriptShape));
