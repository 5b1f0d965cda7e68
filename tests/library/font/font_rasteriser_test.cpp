// The Windows font rasteriser: face choice and the name the record keeps, the size adjustment, metrics,
// kerning pairs, glyphs by kind, and the road for faces without outlines.
#include "font_library_test_support.h"

#include <algorithm>
#include <memory>
#include <string>

namespace {

int Ink(const GLYPH_CACHE_WRITE& w) {
  return static_cast<int>(std::count_if(w.bitmap.begin(), w.bitmap.end(), [](uint8_t b) { return b != 0; }));
}

TEST(FontSizeCorrection, LeadingMakesTheCellTallerUnlessItFillsTheCell) {
  struct Case {
    int h, leading, fullHeight, correction;
  } cases[] = {
      {16, 2, 16, 2},    // t = 16 / (0.125 - 1) = -18.28, truncated -18: height 18
      {16, 0, 16, 0},    // no leading: no adjustment
      {16, 16, 16, 0},   // leading as tall as the cell: would divide by zero
      {16, 20, 16, 0},   // taller still: would make the height negative
      {64, 10, 70, 10},  // t = 64 / (1/7 - 1) = -74.67 -> -74
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Font_Win_SizeCorrection(c.h, c.leading, c.fullHeight), c.correction) << c.h << " " << c.leading;
  }
}

TEST_F(FontModuleTest, CreationKeepsTheRequestedNameAndSizesTheCell) {
  FONT_HANDLE_DATA* f = Make("Arial", 16);
  ASSERT_NE(f, nullptr);
  // The record keeps the name asked for, not the face fontconfig chose (DejaVu Sans).
  EXPECT_EQ(std::u16string(f->fontName), u"Arial");
  EXPECT_STREQ(f->fontNameNarrow, "Arial");
  // DejaVu Sans at cell 16 (ppem 14) has 2 pixels of leading: created again at cell 18, 2 pixels taller; the
  // line height is the second cell plus 1 (19), made even by the glyph cache.
  EXPECT_EQ(f->heightAdjust, 2);
  EXPECT_EQ(f->height, 20);
  // IPAGothic at cell 16 (ppem 15) has 1 pixel: cell 17.
  EXPECT_EQ(Make("MS Gothic", 16)->heightAdjust, 1);
  EXPECT_GT(f->cellSize, 4);
  FONT_HANDLE_DATA* unnamed = Make(nullptr, 16);
  EXPECT_EQ(std::u16string(unnamed->fontName), u"");
}

TEST_F(FontModuleTest, ItalicCellIsWiderThanTheUprightOne) {
  // The rasteriser's own cell, before the glyph cache rounds it to a multiple of 8.
  auto cellOf = [](int italic) {
    auto f = std::make_unique<FONT_HANDLE_DATA>();
    f->platform = &f->platformData;
    f->size = 32;
    f->thickness = 6;
    f->italic = static_cast<uint8_t>(italic);
    f->charSetIndex = 7;
    std::u16string(u"DejaVu Sans").copy(f->fontName, 11);
    FONT_CREATE_PARAM param{};
    EXPECT_EQ(Font_Win_Create(&param, f.get(), 0), 0);
    Font_Win_Terminate(f.get());
    return static_cast<int>(f->cellSize);
  };
  const int upright = cellOf(0);
  const int italic = cellOf(1);
  // upright: maximum width + 4; italic: maximum width x 1.35 + 5.4.
  EXPECT_GT(italic, upright);
  const int maxWidth = upright - 4;
  EXPECT_EQ(italic, (maxWidth * 135 + 540) / 100);
  EXPECT_EQ(Make("DejaVu Sans", 32, FONTTYPE_NORMAL, 7, -1, -1, 1)->cellSize % 8, 0);
}

TEST_F(FontModuleTest, FaceOfAnotherCharacterSetFallsBackToTheDefaultSet) {
  SetNarrowTextEncoding(932);
  FONT_HANDLE_DATA* latin = Make("DejaVu Sans", 16, FONTTYPE_NORMAL, -1);
  EXPECT_EQ(latin->charSetIndex, 0);
  EXPECT_EQ(latin->codePage, 0xFFFF);
  FONT_HANDLE_DATA* japanese = Make("IPAGothic", 16, FONTTYPE_NORMAL, -1);
  EXPECT_EQ(japanese->charSetIndex, 1);
}

TEST_F(FontModuleTest, KerningPairsAreSortedAndScaled) {
  FONT_HANDLE_DATA* f = Make("DejaVu Sans", 32);
  ASSERT_GT(f->kerningPairCount, 100u);
  const FONT_KERNING_PAIR* pairs = f->kerningPairs;
  for (uint32_t i = 1; i < f->kerningPairCount; ++i) {
    ASSERT_LE(pairs[i - 1].first * 65536ull + pairs[i - 1].second, pairs[i].first * 65536ull + pairs[i].second);
  }
  auto av = std::find_if(pairs, pairs + f->kerningPairCount,
                         [](const FONT_KERNING_PAIR& p) { return p.first == 'A' && p.second == 'V'; });
  ASSERT_NE(av, pairs + f->kerningPairCount);
  EXPECT_LT(av->amount, 0);
  EXPECT_EQ(av->reserved, 0);
  // At 4x4 super-sampling the rasteriser works at 4 times the size and the amounts come back to pixels.
  FONT_HANDLE_DATA* sampled = Make("DejaVu Sans", 32, FONTTYPE_ANTIALIASING_4X4);
  auto av4 = std::find_if(sampled->kerningPairs, sampled->kerningPairs + sampled->kerningPairCount,
                          [](const FONT_KERNING_PAIR& p) { return p.first == 'A' && p.second == 'V'; });
  EXPECT_NEAR(av4->amount, av->amount, 1);
}

TEST_F(FontModuleTest, GlyphsComeInTheKindOfTheirType) {
  struct Case {
    const char* face;
    int type;
    uint32_t code;
    int kind;
  } cases[] = {
      {"DejaVu Sans", FONTTYPE_NORMAL, 'A', 0},
      {"DejaVu Sans", FONTTYPE_ANTIALIASING, 'A', 6},
      {"IPAGothic", FONTTYPE_NORMAL, u'漢', 0},
      {"IPAGothic", FONTTYPE_ANTIALIASING, u'漢', 6},
      {"IPAGothic", FONTTYPE_ANTIALIASING_4X4, u'漢', 1},
      {"IPAGothic", FONTTYPE_ANTIALIASING_EDGE_16X16, u'漢', 3},
      {"IPAGothic", FONTTYPE_NORMAL, 0x20B9F, 0},  // above the basic plane: by glyph index
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type * 1000000 + c.code);
    FONT_HANDLE_DATA* f = Make(c.face, 24, c.type);
    ASSERT_EQ(Render(f, c.code), 0);
    const GLYPH_CACHE_WRITE& w = LastGlyphCacheWrite();
    EXPECT_EQ(w.code, c.code);
    EXPECT_EQ(w.noBitmap, 0);
    EXPECT_EQ(w.bitmapKind, c.kind);
    EXPECT_GT(w.width, 0);
    EXPECT_EQ(w.pitch % 4, 0);
    EXPECT_GT(Ink(w), 0);
    EXPECT_GT(w.advance, 0);
    if (c.kind == 6) {
      EXPECT_EQ(*std::max_element(w.bitmap.begin(), w.bitmap.end()), 16);
    }
  }
}

TEST_F(FontModuleTest, SpacesGiveOnlyAnAdvance) {
  FONT_HANDLE_DATA* f = Make("IPAGothic", 24, FONTTYPE_ANTIALIASING);
  for (uint32_t space : {0x20u, 0x3000u}) {
    ASSERT_EQ(Render(f, space), 0);
    EXPECT_EQ(LastGlyphCacheWrite().noBitmap, 1);
    EXPECT_GT(LastGlyphCacheWrite().advance, 0);
    EXPECT_TRUE(LastGlyphCacheWrite().bitmap.empty());
  }
  EXPECT_GT(Render(f, 0x3000) == 0 ? LastGlyphCacheWrite().advance : 0, 20);  // a full-width space
}

TEST_F(FontModuleTest, VariationSelectorGoesThroughScriptShape) {
  FONT_HANDLE_DATA* f = Make("IPAGothic", 24);
  ASSERT_EQ(Render(f, 0x845B, 0xE0100), 0);
  const GLYPH_CACHE_WRITE withSelector = LastGlyphCacheWrite();
  EXPECT_EQ(withSelector.selector, 0xE0100u);
  ASSERT_EQ(Render(f, 0x845B), 0);
  // The face has no variant for the pair: the base glyph.
  EXPECT_EQ(withSelector.bitmap, LastGlyphCacheWrite().bitmap);
}

TEST_F(FontModuleTest, FaceWithoutOutlinesDrawsOneBitTextThroughTheDib) {
  const std::string path = font_test::WriteBitmapFont("bitmap.bdf", font_test::kBitmapFamily);
  ASSERT_EQ(win::AddFontResourceExW(std::u16string(path.begin(), path.end()).c_str(), FR_PRIVATE, nullptr), 1);
  FONT_HANDLE_DATA* f = Make(font_test::kBitmapFamily, 16, FONTTYPE_ANTIALIASING);
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f->platform->noOutline, 1);
  EXPECT_EQ(f->fontType, FONTTYPE_NORMAL);  // no grey levels without outlines
  EXPECT_NE(f->platform->cacheDib, nullptr);
  ASSERT_EQ(Render(f, 'A'), 0);
  const GLYPH_CACHE_WRITE& w = LastGlyphCacheWrite();
  EXPECT_EQ(w.bitmapKind, 5);
  EXPECT_EQ(w.advance, 8);
  EXPECT_EQ(w.pitch, f->platform->cacheDibPitch);
  EXPECT_EQ(Ink(w), 6 * std::min(10, w.height - 2));
  win::RemoveFontResourceExW(std::u16string(path.begin(), path.end()).c_str(), FR_PRIVATE, nullptr);
}

TEST_F(FontModuleTest, FontFilesHaveNoWindowsSide) {
  FONT_HANDLE_DATA record{};
  record.platform = &record.platformData;
  record.isFontFile = 1;
  FONT_CREATE_PARAM param{};
  EXPECT_EQ(Font_Win_Create(&param, &record, 0), 0);
  EXPECT_EQ(record.platform->font, nullptr);
}

}  // namespace
