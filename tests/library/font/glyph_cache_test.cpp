// The glyph cache: texture and software layouts, the pixels each bitmap kind leaves in the cache (byte for byte,
// with hardware rendering forced through fake graphics calls), edges, slot reuse, the wide list, selectors,
// glyphs larger than their slot and surrogates at the end of a counted string. Font files are the rasteriser.
#include "font_file_support.h"

#include <memory>
#include <string>

namespace {

using font_files::Font;
using font_files::Solid;

class GlyphCacheTest : public FontModuleTest {
 protected:
  void TearDown() override {
    font_fake::Uninstall();
    FontModuleTest::TearDown();
  }
  static FONT_HANDLE_DATA* Data(int handle) {
    EXPECT_GE(handle, 0);
    return GetFontHandleData(handle);
  }
  static uint32_t Pixel(const FONT_HANDLE_DATA* f, int x, int y) {
    const uint8_t* p = static_cast<const uint8_t*>(f->cacheImage.pixels) + static_cast<size_t>(y) * f->cacheImage.pitch +
                       static_cast<size_t>(x) * f->cacheImage.format.bytesPerPixel;
    return f->cacheImage.format.bytesPerPixel == 2 ? static_cast<uint32_t>(p[0] | p[1] << 8)
                                                   : static_cast<uint32_t>(p[0] | p[1] << 8 | p[2] << 16) |
                                                         static_cast<uint32_t>(p[3]) << 24;
  }
  static uint8_t Soft(const FONT_HANDLE_DATA* f, int slot, int x, int y) {
    return static_cast<const uint8_t*>(f->softCachePixels)[(static_cast<size_t>(slot) * f->cellSize + y) *
                                                               f->softCachePitch + x];
  }
};

TEST_F(GlyphCacheTest, TextureGrowsToTheScreenAreaWithinTheDeviceLimit) {
  font_fake::Install(true);
  // Cell 24 on a 640 x 480 screen with a 4096 limit: 8x8, 16x8, 16x16, ... 512x512, 21 x 21 slots.
  FONT_HANDLE_DATA* f = Data(font_files::Make(Font(24, 0)));
  ASSERT_EQ(f->textureCache, 1);
  EXPECT_EQ(f->cellSize, 24);
  EXPECT_EQ(f->cacheWidth, 512);
  EXPECT_EQ(f->cacheHeight, 512);
  EXPECT_EQ(f->slotCount, 441);
  EXPECT_EQ(f->cacheRows, 21);
  EXPECT_EQ(f->cacheImage.width, 512);
  EXPECT_EQ(f->cacheImage.format.colorBits, 16);
  EXPECT_EQ(f->glyphs[441].slotIndex, -1);
  EXPECT_EQ(f->glyphs[22].column, 1);
  EXPECT_EQ(f->glyphs[22].row, 1);
  ASSERT_EQ(font_fake::Fake().graphs.size(), 1u);
  EXPECT_EQ(font_fake::Fake().graphs[0].width, 512);
  EXPECT_EQ(font_fake::Fake().graphs[0].alphaTest, 1);
  EXPECT_EQ(font_fake::Fake().graphs[0].lostFlag, &f->cacheTextureLost);

  // With an edge (cell 22 + 2 x 1): the image doubles in width and the edge graph covers its right half.
  font_fake::Install(true);
  FONT_HANDLE_DATA* edged = Data(font_files::Make(Font(22, 0), 1));
  EXPECT_EQ(edged->fontType, FONTTYPE_EDGE);
  EXPECT_EQ(edged->cellSize, 24);
  EXPECT_EQ(edged->slotCount, 441);
  EXPECT_EQ(edged->cacheImage.width, 1024);
  EXPECT_EQ(edged->cacheImage.height, 512);
  ASSERT_EQ(font_fake::Fake().graphs.size(), 2u);
  EXPECT_EQ(font_fake::Fake().graphs[0].width, 1024);
  EXPECT_EQ(edged->cacheEdgeGraph, font_fake::Fake().graphs[1].handle);
  EXPECT_EQ(font_fake::Fake().graphs[1].derivedRect.left, 512);
  EXPECT_EQ(font_fake::Fake().graphs[1].derivedRect.right, 1024);
  EXPECT_EQ(font_fake::Fake().graphs[1].derivedRect.bottom, 512);
}

TEST_F(GlyphCacheTest, SoftwareCacheSlotsFollowTheCellArea) {
  struct Case {
    int cell, slots;
  } cases[] = {{128, 20}, {16, 1280}, {8, 2024}};
  for (const Case& c : cases) {
    FONT_HANDLE_DATA* f = Data(font_files::Make(Font(c.cell, 0)));
    EXPECT_EQ(f->textureCache, 0);
    EXPECT_EQ(f->slotCount, c.slots) << c.cell;
    EXPECT_EQ(f->softCachePitch, (c.cell + 7) / 8);
    EXPECT_EQ(f->cacheHeight, c.cell * c.slots);
  }
}

TEST_F(GlyphCacheTest, TexturePixelsByKindAndOneUploadPerBatch) {
  font_fake::Install(true);
  // 1-bit glyphs in a 16-bit A1R5G5B5 cache, one pixel in from the slot's corner.
  FONT_HANDLE_DATA* f = Data(font_files::Make(Font(24, 0, {Solid('A', 0, 3, 2), Solid('B', 0, 2, 2)})));
  int count = 0;
  ASSERT_EQ(CacheStringGlyphs(f, u"ABA", -1, nullptr, nullptr, &count), 0);
  EXPECT_EQ(count, 3);
  EXPECT_EQ(Pixel(f, 0, 0), 0x7FFFu);
  EXPECT_EQ(Pixel(f, 1, 1), 0xFFFFu);
  EXPECT_EQ(Pixel(f, 3, 2), 0xFFFFu);
  EXPECT_EQ(Pixel(f, 4, 1), 0x7FFFu);
  EXPECT_EQ(Pixel(f, 1, 24 + 1), 0xFFFFu);   // 'B' in slot 1, the next row of slots
  ASSERT_EQ(font_fake::Fake().transfers.size(), 1u);
  EXPECT_EQ(font_fake::Fake().transfers[0].second.bottom, 48);
  EXPECT_EQ(font_fake::Fake().transfers[0].second.right, 24);
  FONT_GLYPH* a = GetFontGlyph(f, 'A', 0, nullptr, nullptr, nullptr, 1, 1);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->slotIndex, 0);
  EXPECT_EQ(a->width, 3);
  EXPECT_EQ(font_fake::Fake().transfers.size(), 1u);   // a hit uploads nothing

  // Levels of 0..64 in a 32-bit cache: 64 fills the alpha field, 1 gives 3; worked in 32 bits.
  font_fake::Install(true);
  FONT_HANDLE_DATA* grey = Data(font_files::Make(Font(24, 2)));
  ASSERT_EQ(grey->cacheBits, 32);
  const uint8_t levels64[] = {64, 1, 0, 32};
  ASSERT_EQ(WriteGlyphToCache(grey, &grey->glyphs[0], 'x', 0, 0, GLYPH_BITMAP_LEVEL64, levels64, 4, 1, 4, 0, 0, 5, 1), 0);
  EXPECT_EQ(Pixel(grey, 1, 1), 0xFFFFFFFFu);
  EXPECT_EQ(Pixel(grey, 2, 1), 0x03FFFFFFu);
  EXPECT_EQ(Pixel(grey, 3, 1), 0x00FFFFFFu);
  EXPECT_EQ(Pixel(grey, 4, 1), 0x7FFFFFFFu);
  const uint8_t levels255[] = {200};
  ASSERT_EQ(WriteGlyphToCache(grey, &grey->glyphs[1], 'y', 0, 0, GLYPH_BITMAP_LEVEL255, levels255, 1, 1, 1, 0, 0, 5, 1), 0);
  EXPECT_EQ(Pixel(grey, 1, 24 + 1), 0xC8FFFFFFu);
  // 4-bit font files go through the 0..64 table: 15 -> 64 -> 255, 1 -> 4 -> 15.
  font_fake::Install(true);
  FONT_HANDLE_DATA* nibbles = Data(font_files::Make(Font(24, 1, {Solid('m', 1, 1, 1, 15), Solid('n', 1, 1, 1, 1)})));
  ASSERT_EQ(CacheStringGlyphs(nibbles, u"mn", -1, nullptr, nullptr, nullptr), 0);
  EXPECT_EQ(Pixel(nibbles, 1, 1), 0xFFFFFFFFu);
  EXPECT_EQ(Pixel(nibbles, 1, 24 + 1), 0x0FFFFFFFu);
}

TEST_F(GlyphCacheTest, NoDeviceNoGlyphAndALostTextureComesBackEmpty) {
  font_fake::Install(true);
  FONT_HANDLE_DATA* f = Data(font_files::Make(Font(24, 0, {Solid('A', 0, 3, 2)})));
  font_fake::Fake().deviceReady = 0;
  EXPECT_EQ(GetFontGlyph(f, 'A', 0, nullptr, nullptr, nullptr, 1, 1), nullptr);
  font_fake::Fake().deviceReady = 1;
  ASSERT_NE(GetFontGlyph(f, 'A', 0, nullptr, nullptr, nullptr, 1, 1), nullptr);
  const int before = f->cacheGraph;
  *font_fake::Fake().graphs[0].lostFlag = 1;   // what the graph front end does on device loss
  ASSERT_EQ(CreateFontCacheTexture(f, 0), 0);
  EXPECT_NE(f->cacheGraph, before);
  EXPECT_EQ(f->codeTable['A'].cached, 0u);
  EXPECT_EQ(Pixel(f, 1, 1), 0x7FFFu);
  EXPECT_NE(GetFontGlyph(f, 'A', 0, nullptr, nullptr, nullptr, 1, 1), nullptr);
}

TEST_F(GlyphCacheTest, SlotsAreReusedRoundRobin) {
  std::vector<FntfGlyph> glyphs;
  for (uint32_t i = 0; i < 2025; ++i) glyphs.push_back(Solid(0x4E00 + i, 0, 2, 2));
  FONT_HANDLE_DATA* f = Data(font_files::Make(Font(8, 0, glyphs)));
  ASSERT_EQ(f->slotCount, 2024);
  FONT_GLYPH* last = nullptr;
  for (uint32_t i = 0; i < 2025; ++i) last = GetFontGlyph(f, 0x4E00 + i, 0, nullptr, nullptr, nullptr, 1, 1);
  EXPECT_EQ(last, &f->glyphs[0]);
  EXPECT_EQ(f->codeTable[0x4E00].cached, 0u);
  EXPECT_EQ(f->codeTable[0x4E00 + 2024].glyph, &f->glyphs[0]);
  // The first character is cached again, into the next slot, which drops the second.
  EXPECT_EQ(GetFontGlyph(f, 0x4E00, 0, nullptr, nullptr, nullptr, 1, 1), &f->glyphs[1]);
  EXPECT_EQ(f->codeTable[0x4E01].cached, 0u);
}

TEST_F(GlyphCacheTest, LongStringsAreCachedWhole) {
  std::vector<FntfGlyph> glyphs;
  for (uint32_t i = 0; i < 40; ++i) glyphs.push_back(Solid('0' + i, 0, 2, 2));
  FONT_HANDLE_DATA* f = Data(font_files::Make(Font(8, 0, glyphs)));
  for (int length : {1024, 1025, 3000}) {
    std::u16string text;
    for (int i = 0; i < length; ++i) text += static_cast<char16_t>('0' + i % 40);
    std::vector<uint32_t> codes(length), selectors(length);
    int count = 0;
    ASSERT_EQ(CacheStringGlyphs(f, text.c_str(), length, codes.data(), selectors.data(), &count), 0);
    EXPECT_EQ(count, length);
    EXPECT_EQ(codes[length - 1], static_cast<uint32_t>('0' + (length - 1) % 40));
    for (int i = 0; i < 40; ++i) EXPECT_EQ(f->codeTable['0' + i].cached, 1u);
  }
}

TEST_F(GlyphCacheTest, TheWideListEvictsItsOldestEntry) {
  std::vector<FntfGlyph> glyphs;
  for (uint32_t i = 0; i < 1025; ++i) glyphs.push_back(Solid(0x20000 + i, 0, 2, 2));
  FONT_HANDLE_DATA* f = Data(font_files::Make(Font(8, 0, glyphs)));
  for (uint32_t i = 0; i < 1025; ++i) {
    ASSERT_NE(GetFontGlyph(f, 0x20000 + i, 0, nullptr, nullptr, nullptr, 1, 1), nullptr) << i;
  }
  EXPECT_EQ(f->wideGlyphCount, 1024);
  EXPECT_EQ(f->glyphs[0].valid, 0);
  EXPECT_EQ(f->wideGlyphs[0]->code, 0x20001u);
  EXPECT_EQ(f->wideGlyphs[1023]->code, 0x20000u + 1024);
  EXPECT_EQ(GetFontGlyph(f, 0x20000, 0, nullptr, nullptr, nullptr, 1, 1), &f->glyphs[1025]);
  EXPECT_EQ(f->wideGlyphs[0]->code, 0x20002u);
  // A font file has no glyph for a code with a selector.
  EXPECT_EQ(GetFontGlyph(f, 0x20005, 0xE0100, nullptr, nullptr, nullptr, 1, 0), nullptr);
}

TEST_F(GlyphCacheTest, ASelectorMakesAGlyphOfItsOwn) {
  FONT_HANDLE_DATA* f = Make("IPAGothic", 24);
  ASSERT_NE(f, nullptr);
  uint32_t codes[4] = {}, selectors[4] = {};
  int count = 0;
  ASSERT_EQ(CacheStringGlyphs(f, u"\u845B\U000E0100\u845B", -1, codes, selectors, &count), 0);
  ASSERT_EQ(count, 2);
  EXPECT_EQ(codes[0], 0x845Bu);
  EXPECT_EQ(selectors[0], 0xE0100u);
  EXPECT_EQ(codes[1], 0x845Bu);
  EXPECT_EQ(selectors[1], 0u);
  EXPECT_EQ(f->wideGlyphCount, 1);
  FONT_GLYPH* with = GetFontGlyph(f, 0x845B, 0xE0100, nullptr, nullptr, nullptr, 1, 1);
  FONT_GLYPH* without = GetFontGlyph(f, 0x845B, 0, nullptr, nullptr, nullptr, 1, 1);
  ASSERT_NE(with, nullptr);
  ASSERT_NE(without, nullptr);
  EXPECT_NE(with, without);
  EXPECT_EQ(with->codeEntry, nullptr);
  EXPECT_EQ(without->codeEntry, &f->codeTable[0x845B]);
  EXPECT_EQ(f->nextSlot, 2);   // found again, not cached again
}

TEST_F(GlyphCacheTest, EdgeShapesBySize) {
  auto font = std::make_unique<FONT_HANDLE_DATA>();
  struct Case {
    int edge, hardware, pixels;
  } cases[] = {{0, 1, 0}, {1, 1, 8}, {1, 0, 4}, {2, 0, 21}, {3, 1, 29}, {4, 0, 69}};
  for (const Case& c : cases) {
    font->edgeSize = c.edge;
    EXPECT_EQ(static_cast<int>(GlyphEdgeShape(font.get(), c.hardware).size()), c.pixels) << c.edge;
  }
  // Above 4 the shape is the font's disc brush.
  font->edgeSize = 5;
  ASSERT_EQ(MakeFontEdgeBrush(font.get()), 0);
  auto disc = GlyphEdgeShape(font.get(), 1);
  auto has = [&](int x, int y) { return std::find(disc.begin(), disc.end(), std::make_pair(x, y)) != disc.end(); };
  EXPECT_TRUE(has(5, 0) && has(-5, 0) && has(0, 5) && has(0, -5) && has(0, 0));
  EXPECT_FALSE(has(5, 5) || has(-4, -4));
  ReleaseBaseImage(&font->edgeBrush);

  // Software type 1 with edge size 2: one ink pixel leaves the size-2 shape of 2s around its 1.
  FONT_HANDLE_DATA* f = Data(font_files::Make(Font(16, 0, {Solid('.', 0, 1, 1)}), 2));
  ASSERT_EQ(f->fontType, FONTTYPE_EDGE);
  ASSERT_NE(GetFontGlyph(f, '.', 0, nullptr, nullptr, nullptr, 1, 1), nullptr);
  const char* expected[] = {".222.", "22222", "22122", "22222", ".222."};
  for (int y = 0; y < 5; ++y) {
    for (int x = 0; x < 5; ++x) {
      const int want = expected[y][x] == '.' ? 0 : expected[y][x] - '0';
      EXPECT_EQ(Soft(f, 0, x, y), want) << x << "," << y;
    }
  }
  EXPECT_EQ(f->glyphs[0].width, 5);
  EXPECT_EQ(f->glyphs[0].advance, 2 + 4);
}

TEST_F(GlyphCacheTest, EdgedGreyTypesKeepBodyAndEdgeInTheTwoNibbles) {
  FONT_HANDLE_DATA* f = Data(font_files::Make(Font(16, 1), 1));
  ASSERT_EQ(f->fontType, FONTTYPE_ANTIALIASING_EDGE_4X4);
  for (int type : {3, 19, 35, 51}) {
    SCOPED_TRACE(type);
    f->fontType = type;
    const uint8_t levels[] = {16, 8};
    ASSERT_EQ(WriteGlyphToCache(f, &f->glyphs[0], 'n', 0, 0, GLYPH_BITMAP_LEVEL16, levels, 2, 1, 2, 0, 0, 3, 1), 0);
    // Body at (1, 1) and (2, 1); the four-neighbour edge of each takes the larger level in the high nibble.
    EXPECT_EQ(Soft(f, 0, 1, 1), 0x7F);
    EXPECT_EQ(Soft(f, 0, 2, 1), 0xF7);
    EXPECT_EQ(Soft(f, 0, 0, 1), 0xF0);
    EXPECT_EQ(Soft(f, 0, 3, 1), 0x70);
    EXPECT_EQ(Soft(f, 0, 1, 0), 0xF0);
    EXPECT_EQ(Soft(f, 0, 2, 2), 0x70);
    EXPECT_EQ(Soft(f, 0, 0, 0), 0x00);
  }
}

TEST_F(GlyphCacheTest, AGlyphLargerThanItsSlotIsClipped) {
  // An 8-bit glyph of 60 x 50 in cell 16, software: the conversion and the writes stay inside the cell.
  FONT_HANDLE_DATA* f = Data(font_files::Make(Font(16, 2, {Solid('W', 2, 60, 50), Solid('i', 2, 1, 1)})));
  ASSERT_EQ(CacheStringGlyphs(f, u"Wi", -1, nullptr, nullptr, nullptr), 0);
  FONT_GLYPH* w = GetFontGlyph(f, 'W', 0, nullptr, nullptr, nullptr, 1, 1);
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(w->width, 16);
  EXPECT_EQ(w->height, 16);
  EXPECT_EQ(Soft(f, 0, 15, 15), 15);
  EXPECT_EQ(Soft(f, 1, 0, 0), 15);   // 'i' in its own slot
  EXPECT_EQ(Soft(f, 1, 1, 0), 0);
  // The same in an edged texture cache, where the body sits further in.
  font_fake::Install(true);
  FONT_HANDLE_DATA* t = Data(font_files::Make(Font(16, 0, {Solid('W', 0, 40, 40)}), 2));
  FONT_GLYPH* tw = GetFontGlyph(t, 'W', 0, nullptr, nullptr, nullptr, 1, 1);
  ASSERT_NE(tw, nullptr);
  EXPECT_EQ(tw->width, t->cellSize - 1);
  EXPECT_EQ(Pixel(t, 0, t->cellSize), 0u);   // the slot below stays clear
}

TEST(ReadCharCode, HighSurrogatePairsOnlyInsideTheLength) {
  struct Case {
    std::u16string text;
    int unitsLeft;
    uint32_t code;
    int bytes;
  } cases[] = {
      {u"A", 1, 'A', 2},
      {u"\U0001F600", 2, 0x1F600, 4},
      {u"\U0001F600", -1, 0x1F600, 4},
      {u"\U0001F600", 1, 0xD83D, 2},     // the low half lies beyond the counted string
      {std::u16string(1, u'\xD83D'), -1, 0xD83D, 2},   // the terminator is no partner
      {std::u16string(1, u'\0'), 1, 0, 2},
  };
  for (const Case& c : cases) {
    int bytes = 0;
    EXPECT_EQ(ReadCharCodeByCodePage(c.text.c_str(), 1200, &bytes, c.unitsLeft), c.code);
    EXPECT_EQ(bytes, c.bytes);
  }
  const uint8_t bigEndian[] = {0xD8, 0x3D, 0xDE, 0x00};
  int bytes = 0;
  EXPECT_EQ(ReadCharCodeByCodePage(bigEndian, 1201, &bytes, 2), 0x1F600u);
}

TEST_F(GlyphCacheTest, ACountedStringEndingOnAHighSurrogateReadsNoFurther) {
  FONT_HANDLE_DATA* f = Data(font_files::Make(Font(8, 0, {Solid('A', 0, 2, 2)})));
  const char16_t text[] = u"A\U0001F600";
  uint32_t codes[3] = {}, selectors[3] = {};
  int count = 0;
  ASSERT_EQ(CacheStringGlyphs(f, text, 2, codes, selectors, &count), 0);
  EXPECT_EQ(count, 2);
  EXPECT_EQ(codes[1], 0xD83Du);
}

}  // namespace
