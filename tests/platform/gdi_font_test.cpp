// The gdi32 and usp10 font functions over FreeType and fontconfig, with only the test fonts installed.
#include "font_test_config.h"
#include "platform/gdi/kern_table.h"
#include "platform/include/win_gdi.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

namespace {

// GDI's FIXED is {fract, value}, so {0, 1} is 1.0 and this matrix is the identity; every
// GetGlyphOutlineW call below passes it, so glyphs come back unscaled and unrotated.
const MAT2 kIdentity = {{0, 1}, {0, 0}, {0, 0}, {0, 1}};

// Fixture that shares one lazily created memory DC within a test and keeps every font Select made,
// so TearDown can free them all.
class GdiFontTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { font_test::UseTestFonts(); }
  // The DC is deleted before the fonts, so no font is freed while it is still selected into a live
  // DC.
  void TearDown() override {
    if (dc_) win::DeleteDC(dc_);
    for (HFONT f : fonts_) win::DeleteObject(f);
  }
  // A memory DC with a new font of that face selected.
  HDC Select(const char16_t* face, int height, int weight = FW_NORMAL, int italic = 0,
             int charSet = DEFAULT_CHARSET) {
    // Each call makes a fresh font, even for a face already used. Selecting it into the one DC
    // replaces whatever font an earlier Select put there, so a test reads metrics right after each
    // Select.
    HFONT font = win::CreateFontW(height, 0, 0, 0, weight, italic, 0, 0, charSet, 0, 0, NONANTIALIASED_QUALITY,
                                  FIXED_PITCH, face);
    EXPECT_NE(font, nullptr);
    // Recorded before selecting, so TearDown deletes it even if a later assertion ends the test.
    fonts_.push_back(font);
    // Created on first use only; later calls reuse it.
    if (!dc_) dc_ = win::CreateCompatibleDC(nullptr);
    win::SelectObject(dc_, font);
    return dc_;
  }
  // Gives just the file name of the font file the handle resolved to, so cases compare against
  // names like "ipag.ttf" whatever directory the fonts sit in.
  std::string FileOf(HFONT font) {
    char path[512];
    EXPECT_TRUE(PlatformFontFace(font, path, sizeof(path), nullptr, nullptr));
    return std::filesystem::path(path).filename().string();
  }
  HDC dc_ = nullptr;
  std::vector<HFONT> fonts_;
};

// Counts bytes with any bit set, not pixels: a mono bitmap packs eight pixels into a byte, so the
// result only tells ink from no ink.
int InkOf(const std::vector<uint8_t>& bits) {
  int ink = 0;
  for (uint8_t b : bits) ink += b != 0;
  return ink;
}

TEST_F(GdiFontTest, FaceNamesReachTheirAliasTargetsAndUnknownNamesStillGiveAFont) {
  struct Case {
    const char16_t* face;
    const char* file;
  } cases[] = {
      {u"ＭＳ ゴシック", "ipag.ttf"}, {u"MS Gothic", "ipag.ttf"},    {u"Meiryo", "ipagp.ttf"},
      {u"MS UI Gothic", "ipagp.ttf"}, {u"Arial", "DejaVuSans.ttf"}, {u"Segoe UI", "DejaVuSans.ttf"},
      {u"IPAGothic", "ipag.ttf"},     {u"DejaVu Sans", "DejaVuSans.ttf"},
  };
  // Each font is made straight from the handle without a DC and deleted here, since it is not in
  // fonts_. The fullwidth and Latin spellings of one alias must reach the same file.
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.file));
    HFONT font = win::CreateFontW(16, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 3, 1, c.face);
    ASSERT_NE(font, nullptr);
    EXPECT_EQ(FileOf(font), c.file);
    win::DeleteObject(font);
  }
  // No family of that name: a font all the same, and GetObjectW gives back the name as asked for.
  HFONT unknown = win::CreateFontW(16, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 3, 1, u"Nonexistent Face");
  ASSERT_NE(unknown, nullptr);
  LOGFONTW lf{};
  // GetObjectW returns the byte count it filled, which must be the whole LOGFONTW.
  ASSERT_EQ(win::GetObjectW(unknown, sizeof(lf), &lf), static_cast<int>(sizeof(lf)));
  EXPECT_EQ(std::u16string(lf.lfFaceName), u"Nonexistent Face");
  LOGFONTA narrow{};
  // The narrow form must give the same name as single-byte text.
  ASSERT_EQ(win::GetObjectA(unknown, sizeof(narrow), &narrow), static_cast<int>(sizeof(narrow)));
  EXPECT_STREQ(narrow.lfFaceName, "Nonexistent Face");
  win::DeleteObject(unknown);
}

TEST_F(GdiFontTest, PositiveHeightIsTheCellAndNegativeTheEm) {
  TEXTMETRICW cell{}, em{};
  ASSERT_TRUE(win::GetTextMetricsW(Select(u"DejaVu Sans", 16), &cell));
  // DejaVu Sans: unitsPerEm 2048, usWinAscent + usWinDescent 2384: ppem 14 for a 16-pixel cell.
  EXPECT_EQ(cell.tmHeight, 16);
  EXPECT_EQ(cell.tmAscent + cell.tmDescent, cell.tmHeight);
  // A 16-pixel cell minus the 14-pixel em leaves 2 pixels of internal leading.
  EXPECT_EQ(cell.tmInternalLeading, 2);
  // A negative height asks for the em itself, so the cell grows by the leading instead.
  ASSERT_TRUE(win::GetTextMetricsW(Select(u"DejaVu Sans", -16), &em));
  EXPECT_EQ(em.tmHeight - em.tmInternalLeading, 16);
  // A 16-pixel em is larger than the 14-pixel em of the first font, so the widest glyph is wider
  // too.
  EXPECT_GT(em.tmMaxCharWidth, cell.tmMaxCharWidth);
}

TEST_F(GdiFontTest, GlyphBitmapsInMonoAndGrey) {
  for (const char16_t* face : {u"DejaVu Sans", u"IPAGothic"}) {
    HDC dc = Select(face, 24);
    for (UINT code : {UINT{'A'}, UINT{u'漢'}}) {
      // The ideograph is checked against IPAGothic only.
      if (code == u'漢' && std::u16string(face) == u"DejaVu Sans") continue;
      SCOPED_TRACE(code);
      GLYPHMETRICS gm{};
      // A size of 0 and a null buffer ask only for the byte count, and the call still fills gm.
      DWORD size = win::GetGlyphOutlineW(dc, code, GGO_BITMAP, &gm, 0, nullptr, &kIdentity);
      ASSERT_NE(size, GDI_ERROR);
      // Mono rows are padded to 32 bits: a box 13 pixels wide gives (13 + 31) / 32 = 1 word, so 4
      // bytes a row.
      const DWORD pitch = ((gm.gmBlackBoxX + 31) / 32) * 4;
      EXPECT_EQ(size, pitch * gm.gmBlackBoxY);
      std::vector<uint8_t> mono(size);
      EXPECT_EQ(win::GetGlyphOutlineW(dc, code, GGO_BITMAP, &gm, size, mono.data(), &kIdentity), size);
      EXPECT_GT(InkOf(mono), 0);
      EXPECT_GT(gm.gmCellIncX, 0);
      // A buffer too small is refused.
      EXPECT_EQ(win::GetGlyphOutlineW(dc, code, GGO_BITMAP, &gm, size - 1, mono.data(), &kIdentity), GDI_ERROR);
      for (UINT format : {GGO_GRAY4_BITMAP, GGO_GRAY8_BITMAP}) {
        // GGO_GRAY4_BITMAP uses levels 0 to 16 and GGO_GRAY8_BITMAP uses 0 to 64, so a fully
        // covered pixel reaches the top value; the check below demands at least one such pixel.
        const int top = format == GGO_GRAY4_BITMAP ? 16 : 64;
        DWORD greySize = win::GetGlyphOutlineW(dc, code, format, &gm, 0, nullptr, &kIdentity);
        ASSERT_NE(greySize, GDI_ERROR);
        // Grey rows hold one byte a pixel, padded to 4 bytes: width 13 rounds up to 16, so a 13 by
        // 20 box needs 320 bytes.
        EXPECT_EQ(greySize, ((gm.gmBlackBoxX + 3) & ~3u) * gm.gmBlackBoxY);
        std::vector<uint8_t> grey(greySize);
        ASSERT_EQ(win::GetGlyphOutlineW(dc, code, format, &gm, greySize, grey.data(), &kIdentity), greySize);
        EXPECT_EQ(*std::max_element(grey.begin(), grey.end()), top);
      }
    }
  }
}

TEST_F(GdiFontTest, SpacesAndGlyphIndicesAboveTheBasicPlane) {
  HDC dc = Select(u"IPAGothic", 24);
  // Both the ASCII space and the ideographic space U+3000 have no ink, so the bitmap size is 0
  // while the advance still moves on.
  for (UINT space : {UINT{0x20}, UINT{0x3000}}) {
    GLYPHMETRICS gm{};
    EXPECT_EQ(win::GetGlyphOutlineW(dc, space, GGO_BITMAP, &gm, 0, nullptr, &kIdentity), 0u);
    EXPECT_GT(gm.gmCellIncX, 0);
  }
  // U+20B9F as a surrogate pair: one glyph, which GetGlyphOutlineW takes by index.
  const char16_t text[] = {0xD842, 0xDF9F};
  WCHAR glyphs[2] = {};
  GCP_RESULTSW results{};
  // lStructSize gives the struct's size and nGlyphs gives the capacity of lpGlyphs (2); the call
  // writes back how many glyphs it produced.
  results.lStructSize = sizeof(results);
  results.lpGlyphs = glyphs;
  results.nGlyphs = 2;
  ASSERT_NE(win::GetCharacterPlacementW(dc, text, 2, 0, &results, GCP_GLYPHSHAPE), 0u);
  EXPECT_EQ(results.nGlyphs, 1u);
  ASSERT_NE(glyphs[0], 0) << "IPAGothic carries U+20B9F";
  GLYPHMETRICS byIndex{}, byCode{};
  // GGO_GLYPH_INDEX makes the first argument a glyph index rather than a character code.
  DWORD size = win::GetGlyphOutlineW(dc, glyphs[0], GGO_BITMAP | GGO_GLYPH_INDEX, &byIndex, 0, nullptr, &kIdentity);
  ASSERT_NE(size, GDI_ERROR);
  EXPECT_GT(size, 0u);
  // By code the same glyph comes out.
  EXPECT_EQ(win::GetGlyphOutlineW(dc, 0x20B9F, GGO_BITMAP, &byCode, 0, nullptr, &kIdentity), size);
  // Same box width too, not just the same byte count.
  EXPECT_EQ(byCode.gmBlackBoxX, byIndex.gmBlackBoxX);
}

TEST_F(GdiFontTest, SyntheticBoldAndItalicWhenTheFaceLacksThem) {
  GLYPHMETRICS regular{}, bold{}, italic{};
  std::vector<uint8_t> bits(4096);
  // Three fonts of the one face are selected in turn into the shared DC: regular, weight 700 and
  // italic. 'l' is a lone stem, so any widening comes from emboldening or slant. GGO_METRICS fills
  // gm only, so no buffer is passed.
  ASSERT_NE(win::GetGlyphOutlineW(Select(u"DejaVu Sans", 32), 'l', GGO_METRICS, &regular, 0, nullptr, &kIdentity),
            GDI_ERROR);
  ASSERT_NE(win::GetGlyphOutlineW(Select(u"DejaVu Sans", 32, 700), 'l', GGO_METRICS, &bold, 0, nullptr, &kIdentity),
            GDI_ERROR);
  ASSERT_NE(win::GetGlyphOutlineW(Select(u"DejaVu Sans", 32, FW_NORMAL, 1), 'l', GGO_METRICS, &italic, 0, nullptr,
                                  &kIdentity),
            GDI_ERROR);
  // Emboldening must thicken the ink and push the advance out as well.
  EXPECT_GT(bold.gmBlackBoxX, regular.gmBlackBoxX);
  EXPECT_GT(bold.gmCellIncX, regular.gmCellIncX);
  // Slanted: the stem leans right, so its box widens while its height stays.
  EXPECT_GT(italic.gmBlackBoxX, regular.gmBlackBoxX + 2);
  EXPECT_EQ(italic.gmBlackBoxY, regular.gmBlackBoxY);
}

TEST_F(GdiFontTest, KerningComesFromTheKernTable) {
  HDC dc = Select(u"DejaVu Sans", 32);
  // A count of 0 and a null array ask only for the number of pairs.
  DWORD count = win::GetKerningPairsW(dc, 0, nullptr);
  // The 'kern' table must yield more than 100 pairs.
  ASSERT_GT(count, 100u);
  std::vector<KERNINGPAIR> pairs(count);
  ASSERT_EQ(win::GetKerningPairsW(dc, count, pairs.data()), count);
  // Pairs are matched by character codes, not glyph indices; 'A' followed by 'V' must be pulled
  // together.
  auto av = std::find_if(pairs.begin(), pairs.end(), [](const KERNINGPAIR& p) { return p.wFirst == 'A' && p.wSecond == 'V'; });
  ASSERT_NE(av, pairs.end());
  EXPECT_LT(av->iKernAmount, 0);
  // A short buffer takes what fits.
  EXPECT_EQ(win::GetKerningPairsW(dc, 3, pairs.data()), 3u);
  // IPAGothic has no 'kern' table (its kerning, if any, would be GPOS): none.
  EXPECT_EQ(win::GetKerningPairsW(Select(u"IPAGothic", 16), 0, nullptr), 0u);
}

// One entry per callback in three parallel vectors, so index i of each vector describes the same
// enumerated font.
struct EnumResult {
  std::vector<std::u16string> names;
  std::vector<std::u16string> scripts;
  std::vector<DWORD> types;
};

// EnumFontFamiliesExW passes an ENUMLOGFONTEXW behind the LOGFONTW pointer, which is what gives
// the full name and script; returning 1 keeps the enumeration going.
int Collect(const LOGFONTW* font, const TEXTMETRICW*, DWORD type, LPARAM data) {
  auto* r = reinterpret_cast<EnumResult*>(data);
  const auto* e = reinterpret_cast<const ENUMLOGFONTEXW*>(font);
  r->names.push_back(e->elfFullName);
  r->scripts.push_back(e->elfScript);
  r->types.push_back(type);
  return 1;
}

// A null face leaves lfFaceName empty, which enumerates every family; DEFAULT_CHARSET takes all
// character sets.
EnumResult Enumerate(const char16_t* face, BYTE charSet = DEFAULT_CHARSET) {
  LOGFONTW lf{};
  lf.lfCharSet = charSet;
  // Copies at most 31 units, so the value-initialised last of the 32 slots stays the terminator.
  for (int i = 0; face && face[i] && i < 31; ++i) lf.lfFaceName[i] = face[i];
  EnumResult r;
  // No DC is passed; r lives on this frame, and the callbacks all run before the call returns.
  win::EnumFontFamiliesExW(nullptr, &lf, Collect, reinterpret_cast<LPARAM>(&r), 0);
  return r;
}

bool Has(const std::vector<std::u16string>& v, const std::u16string& s) {
  return std::find(v.begin(), v.end(), s) != v.end();
}

TEST_F(GdiFontTest, EnumerationListsFamiliesAndAliasesWhoseTargetIsInstalled) {
  EnumResult all = Enumerate(nullptr);
  EXPECT_TRUE(Has(all.names, u"DejaVu Sans"));
  EXPECT_TRUE(Has(all.names, u"IPAGothic"));
  EXPECT_TRUE(Has(all.names, u"@IPAGothic"));   // CJK faces have a vertical twin
  EXPECT_FALSE(Has(all.names, u"@DejaVu Sans"));
  // Every listed entry, aliases and vertical twins included, reports as TrueType.
  for (DWORD type : all.types) EXPECT_EQ(type, TRUETYPE_FONTTYPE);

  // Under SHIFTJIS_CHARSET only Japanese-capable families appear, and their script name is checked
  // below.
  EnumResult japanese = Enumerate(nullptr, SHIFTJIS_CHARSET);
  EXPECT_TRUE(Has(japanese.names, u"IPAPGothic"));
  EXPECT_FALSE(Has(japanese.names, u"DejaVu Sans"));
  EXPECT_TRUE(Has(japanese.scripts, u"日本語"));

  struct Case {
    const char16_t* face;
    bool listed;
  } cases[] = {
      {u"MS Gothic", true},        {u"ＭＳ ゴシック", true}, {u"Meiryo", true},
      {u"Arial", true},            {u"ipagothic", true},     {u"IPAゴシック", true},
      {u"Malgun Gothic", false},   {u"SimSun", false},       {u"Nonexistent Face", false},
  };
  // A face counts as listed when any entry comes back. Fullwidth and Japanese spellings, lower
  // case and aliases are found, while Malgun Gothic, SimSun and unknown names give none.
  for (const Case& c : cases) {
    EnumResult r = Enumerate(c.face);
    EXPECT_EQ(!r.names.empty(), c.listed) << std::string(c.face, c.face + 1).size();
  }
  // An alias is reported under its own name; a family under its own spelling.
  EXPECT_TRUE(Has(Enumerate(u"MS Gothic").names, u"MS Gothic"));
  EXPECT_TRUE(Has(Enumerate(u"ipagothic").names, u"IPAGothic"));
  // An alias of a Japanese face under a Western set: no entry.
  EXPECT_TRUE(Enumerate(u"Arial", SHIFTJIS_CHARSET).names.empty());
}

TEST_F(GdiFontTest, PrivateBitmapFontHasNoOutlinesAndDrawsWithTextOut) {
  const std::string path = font_test::WriteBitmapFont("bitmap.bdf", font_test::kBitmapFamily);
  const std::u16string wide(path.begin(), path.end());
  // FR_PRIVATE registers the file for this process only; 1 is the number of fonts added.
  ASSERT_EQ(win::AddFontResourceExW(wide.c_str(), FR_PRIVATE, nullptr), 1);
  EXPECT_FALSE(Enumerate(u"ZarvTestBitmap").names.empty());
  // Read at index 0, so this relies on the line above having found an entry.
  EXPECT_EQ(Enumerate(u"ZarvTestBitmap").types[0], RASTER_FONTTYPE);

  HDC dc = Select(u"ZarvTestBitmap", 16);
  // The file name shows the face resolved to the private BDF and not to a fallback.
  EXPECT_EQ(FileOf(fonts_.back()), "bitmap.bdf");
  GLYPHMETRICS gm{};
  // Even the size query fails, because a bitmap font has no outline to render.
  EXPECT_EQ(win::GetGlyphOutlineW(dc, ' ', GGO_BITMAP, &gm, 0, nullptr, &kIdentity), GDI_ERROR);
  TEXTMETRICW tm{};
  ASSERT_TRUE(win::GetTextMetricsW(dc, &tm));
  // An ascent of 12 in a 16-pixel cell leaves 4 pixels below the baseline.
  EXPECT_EQ(tm.tmAscent, 12);
  EXPECT_EQ(tm.tmHeight, 16);

  // An 8-bit section without a colour count reads a whole table of 256 entries after the header.
  struct {
    BITMAPINFOHEADER header;
    RGBQUAD colours[256];
  } info{};
  // Width 16 and height -16 make a top-down 16 by 16 image with row 0 at the top, 8 bits a pixel
  // and biSizeImage 256 = 16 × 16.
  info.header = {sizeof(BITMAPINFOHEADER), 16, -16, 1, 8, BI_RGB, 256, 0, 0, 0, 0};
  void* bits = nullptr;
  HBITMAP dib = win::CreateDIBSection(dc, reinterpret_cast<const BITMAPINFO*>(&info), DIB_PAL_COLORS, &bits, nullptr, 0);
  ASSERT_NE(dib, nullptr);
  win::SelectObject(dc, dib);
  // White text on an opaque black background, so drawn pixels differ from untouched ones.
  win::SetTextColor(dc, 0xFFFFFF);
  win::SetBkColor(dc, 0);
  SIZE extent{};
  ASSERT_TRUE(win::GetTextExtentPoint32W(dc, u"A", 1, &extent));
  // One cell 8 pixels wide and 16 high, matching tmHeight.
  EXPECT_EQ(extent.cx, 8);
  EXPECT_EQ(extent.cy, 16);
  ASSERT_TRUE(win::TextOutW(dc, 0, 0, u"A", 1));
  const auto* p = static_cast<const uint8_t*>(bits);
  // The box of 'A': columns 1 to 6 of rows 2 to 11, white (255) on black.
  EXPECT_EQ(p[2 * 16 + 1], 255);
  EXPECT_EQ(p[11 * 16 + 6], 255);
  // Offsets are row * 16 + column since rows are 16 bytes; row 1 lies above the box and column 0
  // to its left, so both stay black.
  EXPECT_EQ(p[1 * 16 + 1], 0);
  EXPECT_EQ(p[2 * 16 + 0], 0);
  BITMAP bm{};
  ASSERT_EQ(win::GetObjectW(dib, sizeof(bm), &bm), static_cast<int>(sizeof(bm)));
  // 16 pixels at one byte each is already a multiple of 4, so rows need no padding.
  EXPECT_EQ(bm.bmWidthBytes, 16);
  // The DC forgets a deleted bitmap instead of drawing into freed memory.
  win::DeleteObject(dib);
  EXPECT_FALSE(win::TextOutW(dc, 0, 0, u"A", 1));

  // The first removal succeeds and hides the family; a second removal finds nothing registered and
  // fails.
  EXPECT_TRUE(win::RemoveFontResourceExW(wide.c_str(), FR_PRIVATE, nullptr));
  EXPECT_TRUE(Enumerate(u"ZarvTestBitmap").names.empty());
  EXPECT_FALSE(win::RemoveFontResourceExW(wide.c_str(), FR_PRIVATE, nullptr));
}

TEST_F(GdiFontTest, ScriptShapeMapsBaseAndSelectorToOneGlyph) {
  HDC dc = Select(u"IPAGothic", 24);
  const char16_t text[] = {u'葛', 0xDB40, 0xDD00};  // U+845B U+E0100
  SCRIPT_ITEM items[3] = {};
  int itemCount = 0;
  // cMaxItems 2 leaves room for the one real item plus the closing item, whose iCharPos marks the
  // end of the text, 3 here.
  ASSERT_EQ(win::ScriptItemize(text, 3, 2, nullptr, nullptr, items, &itemCount), S_OK);
  EXPECT_EQ(itemCount, 1);
  EXPECT_EQ(items[1].iCharPos, 3);
  WORD glyphs[4] = {};
  WORD clusters[3] = {};
  int glyphCount = 0;
  SCRIPT_CACHE cache = nullptr;
  // cMaxGlyphs 4 leaves room, yet the three UTF-16 units become one glyph.
  ASSERT_EQ(win::ScriptShape(dc, &cache, text, 3, 4, &items[0].a, glyphs, clusters, nullptr, &glyphCount), S_OK);
  EXPECT_EQ(glyphCount, 1);
  // Without a variant glyph for the pair the base glyph stands in.
  WCHAR base[2] = {};
  // The base character alone, looked up with GetCharacterPlacementW, gives the glyph to compare
  // against.
  GCP_RESULTSW results{};
  results.lpGlyphs = base;
  results.nGlyphs = 2;
  win::GetCharacterPlacementW(dc, text, 1, 0, &results, GCP_GLYPHSHAPE);
  EXPECT_NE(glyphs[0], 0);
  EXPECT_EQ(glyphs[0], base[0]);
  // The selector's low surrogate maps to cluster 0, the only glyph.
  EXPECT_EQ(clusters[2], 0);
  // Two characters, room for one glyph.
  EXPECT_EQ(win::ScriptShape(dc, &cache, u"漢字", 2, 1, &items[0].a, glyphs, clusters, nullptr, &glyphCount),
            E_OUTOFMEMORY);
  // With no DC the call answers E_PENDING, even though the calls above have used the cache.
  EXPECT_EQ(win::ScriptShape(nullptr, &cache, text, 3, 4, &items[0].a, glyphs, clusters, nullptr, &glyphCount),
            E_PENDING);
}

}  // namespace
