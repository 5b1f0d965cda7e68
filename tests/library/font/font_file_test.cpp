// FNTF font files: versions, bitmap kinds, packed glyphs, the wide-code list, and files whose counts, offsets,
// pitches or sizes do not hold together (refused whole); image glyphs; the saved fuzz inputs.
#include "font_file_support.h"
#include "fuzz/font_file_input.h"
#include "runtime/data/fuzz_replay_support.h"

#include <cstring>
#include <string>

namespace {

using font_files::Font;
using font_files::Solid;

// Tear-down removes the fake graphics before the base tear-down, because some tests here install
// them.
class FontFileTest : public FontModuleTest {
 protected:
  void TearDown() override {
    font_fake::Uninstall();
    FontModuleTest::TearDown();
  }
  // Writes v little-endian, low byte first: 100000 = 0x000186A0 becomes A0 86 01 00.
  static void Put32(std::vector<uint8_t>& bytes, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<uint8_t>(v >> (8 * i));
  }
};

TEST_F(FontFileTest, HeaderMetricsAndTypesComeFromTheFile) {
  struct Case {
    int kind, edge, type, bitmapKind;
  } cases[] = {{0, 0, 0, 0}, {0, 2, 1, 0}, {1, 0, 18, 4}, {1, 1, 19, 4}, {2, 0, 34, 8}, {2, 3, 35, 8}};
  for (const Case& c : cases) {
    // The trace value is kind * 10 + edge, e.g. 23 for kind 2 with edge 3.
    SCOPED_TRACE(c.kind * 10 + c.edge);
    FntfFont file = Font(20, c.kind, {Solid('A', c.kind, 4, 4, 9)});
    file.kerning = {{'A', 'V', -2}, {'A', 'W', -1}};
    const int handle = font_files::Make(file, c.edge);
    ASSERT_GE(handle, 0);
    FONT_HANDLE_DATA* f = GetFontHandleData(handle);
    EXPECT_EQ(f->isFontFile, 1);
    EXPECT_EQ(f->fontType, c.type);
    EXPECT_EQ(f->fileBitmapKind, c.bitmapKind);
    EXPECT_EQ(f->edgeSize, c.edge);
    EXPECT_EQ(std::u16string(f->fontName), u"Test Face");
    EXPECT_STREQ(f->fontNameNarrow, "Test Face");
    // Font(20, ...) writes a size of 20 - 4 = 16.
    EXPECT_EQ(f->size, 16);
    ASSERT_EQ(f->kerningPairCount, 2u);
    EXPECT_EQ(f->kerningPairs[1].second, static_cast<uint32_t>('W'));
    FONT_GLYPH* a = GetFontGlyph(f, 'A', 0, nullptr, nullptr, nullptr, 1, 1);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->kerningCount, 2u);
    // The edge widens the glyph on both sides: with edge 3, 4 + 6 = 10.
    EXPECT_EQ(a->width, 4 + 2 * c.edge);
  }
}

TEST_F(FontFileTest, VersionZeroHasNoKerningAndVersionTwoIsRefused) {
  FntfFont file = Font(16, 1, {Solid('A', 1, 3, 3, 15)});
  file.version = 0;
  file.kerning = {{'A', 'V', -2}};   // dropped with the gap: version 0 has no room for pairs
  const int handle = font_files::Make(file);
  ASSERT_GE(handle, 0);
  FONT_HANDLE_DATA* f = GetFontHandleData(handle);
  EXPECT_EQ(f->kerningPairCount, 0u);
  EXPECT_EQ(f->kerningPairs, nullptr);
  EXPECT_EQ(f->fileBitmapKind, 4);   // the kind byte moved up into place
  // The version-0 gap lies in the block after the fixed header, and after loading it must be all
  // zeros.
  const uint8_t* block = static_cast<const uint8_t*>(f->fileHeader) + FNTF_HEADER_SIZE;
  for (int i = FNTF_VERSION0_GAP_AT; i < FNTF_VERSION0_GAP_AT + FNTF_VERSION0_GAP; ++i) EXPECT_EQ(block[i], 0) << i;
  ASSERT_NE(GetFontGlyph(f, 'A', 0, nullptr, nullptr, nullptr, 1, 1), nullptr);
  // The 4-bit level 15 arrives in the cache as 15.
  EXPECT_EQ(static_cast<const uint8_t*>(f->softCachePixels)[0], 15);

  std::vector<uint8_t> two = WriteFntf(Font(16, 0));
  // Byte 4 holds the version, and setting it to 2 must make the file refused.
  two[4] = 2;
  const int before = HandleTypeTables[HANDLE_TYPE_FONT].liveCount;
  EXPECT_EQ(font_files::MakeFromBytes(two), -1);
  // An unchanged live count shows that the refused file left no handle behind.
  EXPECT_EQ(HandleTypeTables[HANDLE_TYPE_FONT].liveCount, before);
}

TEST_F(FontFileTest, PackedGlyphsDrawAsTheUnpackedOnes) {
  for (int kind : {0, 1, 2}) {
    SCOPED_TRACE(kind);
    FONT_HANDLE_DATA* f = GetFontHandleData(
        font_files::Make(Font(16, kind, {Solid('p', kind, 7, 9, 0xCC, true), Solid('u', kind, 7, 9, 0xCC, false)})));
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(CacheStringGlyphs(f, u"pu", -1, nullptr, nullptr, nullptr), 0);
    const auto* cache = static_cast<const uint8_t*>(f->softCachePixels);
    const size_t slotBytes = static_cast<size_t>(f->cellSize) * f->softCachePitch;
    EXPECT_EQ(std::memcmp(cache, cache + slotBytes, slotBytes), 0);
    // This guards the comparison against two empty slots.
    EXPECT_NE(cache[0], 0);
  }
}

TEST_F(FontFileTest, CodesAboveTheBasicPlaneAreFoundInTheWideList) {
  FONT_HANDLE_DATA* f =
      GetFontHandleData(font_files::Make(Font(16, 0, {Solid(0x20B9F, 0, 3, 3), Solid(0x845B, 0, 3, 3)})));
  ASSERT_NE(f, nullptr);
  // The wide code is found only with selector 0. Selector 0xE0100 matches neither it nor the
  // basic-plane code, and the neighbouring code 0x20BA0 is absent.
  EXPECT_NE(FindFontFileGlyph(f, 0x20B9F, 0), nullptr);
  EXPECT_EQ(FindFontFileGlyph(f, 0x20B9F, 0xE0100), nullptr);
  EXPECT_EQ(FindFontFileGlyph(f, 0x845B, 0xE0100), nullptr);
  EXPECT_EQ(FindFontFileGlyph(f, 0x20BA0, 0), nullptr);
  EXPECT_NE(GetFontGlyph(f, 0x20B9F, 0, nullptr, nullptr, nullptr, 1, 1), nullptr);
  // More wide records than the header announces: the extra ones are dropped, not written past the list.
  FntfFont file = Font(16, 0, {Solid(0x20000, 0, 2, 2), Solid(0x20001, 0, 2, 2), Solid(0x20002, 0, 2, 2)});
  // The header announces 1 wide glyph while three are written, so only 0x20000 is kept.
  file.wideCountOverride = 1;
  FONT_HANDLE_DATA* g = GetFontHandleData(font_files::Make(file));
  ASSERT_NE(g, nullptr);
  EXPECT_NE(FindFontFileGlyph(g, 0x20000, 0), nullptr);
  EXPECT_EQ(FindFontFileGlyph(g, 0x20001, 0), nullptr);
}

TEST_F(FontFileTest, AGlyphWithoutPixelsGivesOnlyItsAdvance) {
  // Its bitmap offset points far beyond the image: with no pixels it is never read.
  FntfFont file = Font(16, 0, {Solid(' ', 0, 0, 0), Solid('A', 0, 3, 3, 255, true)});
  file.glyphs[0].advance = 5;
  std::vector<uint8_t> bytes = WriteFntf(file);
  FONT_HANDLE_DATA* f = GetFontHandleData(font_files::MakeFromBytes(bytes));
  ASSERT_NE(f, nullptr);
  auto* record = const_cast<uint8_t*>(FindFontFileGlyph(f, ' ', 0));
  ASSERT_NE(record, nullptr);
  // The record is altered in place after loading, so only the glyph read sees the damage, not the
  // file check.
  record[16] = record[17] = record[18] = record[19] = 0xFF;
  record[4] = 1;
  FONT_GLYPH* space = GetFontGlyph(f, ' ', 0, nullptr, nullptr, nullptr, 1, 1);
  ASSERT_NE(space, nullptr);
  EXPECT_EQ(space->width, 0);
  EXPECT_EQ(space->advance, 5);
}

// Each case damages a good file; every one must be refused with -1 and leave no handle.
TEST_F(FontFileTest, FilesThatDoNotHoldTogetherAreRefused) {
  const FntfFont good = Font(16, 0, {Solid('B', 0, 9, 4, 255, true), Solid('A', 0, 9, 4)});
  const std::vector<uint8_t> base = WriteFntf(good);
  ASSERT_GE(font_files::MakeFromBytes(base), 0);
  // The data offset is read as a 24-bit little-endian value from bytes 8 to 10.
  const uint32_t dataOffset = base[8] | base[9] << 8 | base[10] << 16;
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
  };
  std::vector<Case> cases;
  // Each case starts from a fresh copy of the good font, so every case carries one fault only.
  auto damaged = [&](const char* what, auto change) {
    FntfFont f = good;
    change(f);
    cases.push_back({what, WriteFntf(f)});
  };
  damaged("bitmap reaching beyond the data", [](FntfFont& f) { f.glyphs[1].bitmap.resize(4); });
  damaged("pitch narrower than a row", [](FntfFont& f) {
    f.glyphs[1].pitch = 1;
    f.glyphs[1].bitmap.resize(4);
  });
  damaged("packed glyph larger than the unpack buffer", [](FntfFont& f) { f.unpackSizeOverride = 4; });
  damaged("packed glyph smaller than its rows", [](FntfFont& f) { f.glyphs[0].height = 40; });
  // One byte past the end of the file.
  damaged("data offset beyond the file", [&](FntfFont& f) { f.dataOffsetOverride = base.size() + 1; });
  damaged("more wide glyphs than glyphs", [](FntfFont& f) { f.wideCountOverride = 3; });
  damaged("bitmap kind 3", [](FntfFont& f) { f.bitmapKind = 3; });
  damaged("cell of 4000 pixels", [](FntfFont& f) { f.cellSize = 4000; });
  {
    std::vector<uint8_t> b = base;
    Put32(b, 16, 100000);   // glyph count beyond the header block
    cases.push_back({"glyph count beyond the block", b});
  }
  {
    std::vector<uint8_t> b = base;
    // Ends three bytes before the data offset.
    b.resize(dataOffset - 3);   // the header block cut short
    cases.push_back({"truncated header block", b});
  }
  {
    // Keeps only the first 20 bytes.
    std::vector<uint8_t> b(base.begin(), base.begin() + 20);
    cases.push_back({"shorter than the header", b});
  }
  {
    std::vector<uint8_t> b = base;
    b[0] = 'X';
    cases.push_back({"wrong magic", b});
  }
  const int before = HandleTypeTables[HANDLE_TYPE_FONT].liveCount;
  // Every case must return -1, and the unchanged live count shows that none of them left a handle.
  for (const Case& c : cases) EXPECT_EQ(font_files::MakeFromBytes(c.bytes), -1) << c.what;
  EXPECT_EQ(HandleTypeTables[HANDLE_TYPE_FONT].liveCount, before);
}

TEST_F(FontFileTest, ImageGlyphsReplaceByCodeAndStopAt256) {
  font_fake::Install(false);
  const int handle = font_files::Make(Font(16, 0));
  ASSERT_GE(handle, 0);
  // Adding the same code twice replaces the entry. The count stays 1, with graph 1002 and drawX 3,
  // and the fake's 8 x 16 for graphs of 1000 or more gives the size.
  EXPECT_EQ(AddFontImageGlyphW(handle, u"x", 1001, 1, 2, 9), 0);
  EXPECT_EQ(AddFontImageGlyphW(handle, u"x", 1002, 3, 4, 7), 0);
  FONT_HANDLE_DATA* f = GetFontHandleData(handle);
  ASSERT_EQ(f->imageGlyphCount, 1);
  EXPECT_EQ(f->imageGlyphs[0].slotIndex, 1002);
  EXPECT_EQ(f->imageGlyphs[0].drawX, 3);
  EXPECT_EQ(f->imageGlyphs[0].width, 8);
  EXPECT_EQ(f->imageGlyphs[0].height, 16);
  EXPECT_EQ(GetFontGlyph(f, 'x', 0, nullptr, nullptr, nullptr, 1, 0), &f->imageGlyphs[0]);
  // Codes 0x101 to 0x1FF bring the count to 256, after which the new code '!' is refused.
  for (int i = 1; i < 256; ++i) {
    const char16_t text[2] = {static_cast<char16_t>(0x100 + i), 0};
    ASSERT_EQ(AddFontImageGlyphW(handle, text, 1000, 0, 0, 8), 0) << i;
  }
  EXPECT_EQ(AddFontImageGlyphW(handle, u"!", 1000, 0, 0, 8), -1);
  EXPECT_EQ(AddFontImageGlyphW(handle, u"x", 1003, 0, 0, 8), 0);   // a known code still takes its entry
}

TEST_F(FontFileTest, NarrowImageGlyphNamesAboveTheBasicPlaneFitTheirBuffer) {
  font_fake::Install(false);
  const int handle = font_files::Make(Font(16, 0));
  ASSERT_GE(handle, 0);
  // Code format 65001 makes the narrow text read as UTF-8.
  ASSERT_EQ(SetFontCharCodeFormat(65001, handle), 0);
  // Each character takes two units: a buffer of one unit per character would be overrun.
  for (int count : {1, 300, 504, 505, 2000}) {
    std::string text;
    for (int i = 0; i < count; ++i) text += "\xF0\x9F\x98\x80";   // U+1F600
    EXPECT_EQ(AddFontImageGlyph(handle, text.c_str(), 1000 + count, 0, 0, 8), 0) << count;
  }
  FONT_HANDLE_DATA* f = GetFontHandleData(handle);
  ASSERT_EQ(f->imageGlyphCount, 1);
  EXPECT_EQ(f->imageGlyphs[0].code, 0x1F600u);
  EXPECT_EQ(f->imageGlyphs[0].slotIndex, 3000);
}

TEST_F(FontFileTest, SavedFuzzInputsAreReadSafely) {
  // Runs every saved input through the font-file exerciser. The test fails if none was found, and
  // a crash on any input ends it.
  const int replayed = fuzz_replay::ReplaySavedInputs(fuzz_replay::SavedInputFolder("font_file"),
                                                       [](const std::vector<uint8_t>& bytes) {
                                                         fuzz::ExerciseFontFile(bytes.data(), bytes.size());
                                                       });
  EXPECT_GT(replayed, 0);
}

}  // namespace
