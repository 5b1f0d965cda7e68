// The default font and the font module's lifecycle: keep or rebuild, settings made before start, the
// re-creation after a device re-creation (handles, spacing, code formats, no leak), and the built-in 8 x 16 font
// when fontconfig offers no face at all.
#include "font_file_support.h"
#include "library/core/tracked_memory.h"
#include "library/font/builtin_font.h"
#include "library/font/default_font.h"
#include "library/image/base_image_pixel.h"

#include <filesystem>
#include <fstream>

namespace {

// Tear-down ends the font module before removing the fake graphics, because ending it deletes
// glyph graphs through that table, as the built-in font test's deleted list shows.
class DefaultFontTest : public ::testing::Test {
 protected:
  void SetUp() override {
    TextEncodingSettingsReset();
    SetNarrowTextEncoding(65001);
    font_fake::Install(false);
  }
  void TearDown() override {
    TerminateFontModule();
    font_fake::Uninstall();
  }
  static void Start() {
    font_test::UseTestFonts();
    ASSERT_EQ(InitializeFontModule(), 0);
  }
  // The number of live font handles. Because it stays at 1, each rebuild of the default font
  // replaces the old handle instead of adding one.
  static int LiveFonts() { return HandleTypeTables[HANDLE_TYPE_FONT].liveCount; }
};

TEST_F(DefaultFontTest, KeptWhenUnchangedRebuiltWhenTheCharacterSetChanges) {
  Start();
  // A second start while the module is running returns -1.
  EXPECT_EQ(InitializeFontModule(), -1);
  const int first = GetDefaultFontHandle();
  ASSERT_GE(first, 0);
  EXPECT_EQ(GetDefaultFontHandle(), first);
  // Size 16 and thickness -1 match the defaults in use (16 is the size a fresh start gives), so
  // the handle is kept.
  SetDefaultFontSize(16);
  SetDefaultFontThickness(-1);
  EXPECT_EQ(GetDefaultFontHandle(), first);
  EXPECT_EQ(LiveFonts(), 1);
  // The same (empty) name with another character set rebuilds it.
  int charSet = 0;
  // Reads the current character set so the next call picks the other of 0 and 1, which makes the
  // change real.
  GetFontState(first, nullptr, nullptr, nullptr, nullptr, &charSet, nullptr, nullptr);
  SetDefaultFontName(nullptr, charSet == 1 ? 0 : 1);
  const int second = GetDefaultFontHandle();
  EXPECT_NE(second, first);
  // A result of 0 means the old handle is no longer valid.
  EXPECT_EQ(CheckFontHandle(first), 0);
  EXPECT_EQ(LiveFonts(), 1);
  SetDefaultFontSize(20);
  // A size change through the default handle also rebuilds it, yet still leaves a single live
  // font.
  EXPECT_EQ(GetFontSize(FONT_DEFAULT_HANDLE), 20);
  EXPECT_EQ(LiveFonts(), 1);
}

TEST_F(DefaultFontTest, SettingsMadeBeforeStartSurviveIt) {
  SetDefaultFontSize(22);
  SetDefaultFontSpace(3);
  Start();
  EXPECT_EQ(GetFontSize(FONT_DEFAULT_HANDLE), 22);
  EXPECT_EQ(GetFontSpace(FONT_DEFAULT_HANDLE), 3);
  // Settings not made before this start go back to their defaults at the next one.
  ASSERT_EQ(TerminateFontModule(), 0);
  // Ending the module a second time returns -1.
  EXPECT_EQ(TerminateFontModule(), -1);
  Start();
  // The size of 22 set before the first start is gone, and the default of 16 is back.
  EXPECT_EQ(GetFontSize(FONT_DEFAULT_HANDLE), 16);
}

TEST_F(DefaultFontTest, StateWithAWideEdgeTakesTheEdgeType) {
  Start();
  // An edge size of 2 given with FONTTYPE_NORMAL comes back as FONTTYPE_EDGE.
  ASSERT_EQ(SetDefaultFontState(u"", 18, 6, FONTTYPE_NORMAL, -1, 2, 0), 0);
  int type = -1, edge = -1, size = -1;
  ASSERT_EQ(GetFontState(FONT_DEFAULT_HANDLE, nullptr, &size, nullptr, &type, nullptr, &edge, nullptr), 0);
  EXPECT_EQ(type, FONTTYPE_EDGE);
  EXPECT_EQ(edge, 2);
  EXPECT_EQ(size, 18);
}

TEST_F(DefaultFontTest, ReinitializeKeepsTheDefaultFontAndDropsTheOthers) {
  Start();
  SetDefaultFontSize(20);
  const int other = MakeFontHandle("DejaVu Sans", 12, -1, 0, 7, -1, 0, -1);
  ASSERT_GE(other, 0);
  // Re-initialising invalidates the other handle but keeps the default font with its size of 20.
  ASSERT_EQ(ReinitializeFonts(), 0);
  EXPECT_EQ(CheckFontHandle(other), 0);
  EXPECT_EQ(GetFontSize(FONT_DEFAULT_HANDLE), 20);
  EXPECT_EQ(LiveFonts(), 1);
}

TEST_F(DefaultFontTest, RecreatingEveryFontKeepsHandlesAndSettingsAndLeaksNothing) {
  Start();
  SetDefaultFontSpace(4);
  const int defaultFont = GetDefaultFontHandle();
  const int face = MakeFontHandle("DejaVu Sans", 14, -1, FONTTYPE_ANTIALIASING, 7, -1, 0, -1);
  ASSERT_GE(face, 0);
  SetFontSpace(3, face);
  SetFontLineSpacing(21, face);
  SetFontCharCodeFormat(932, face);
  // A file font of bitmap kind 1 with edge 1; after re-creation its type must read
  // FONTTYPE_ANTIALIASING_EDGE_4X4.
  const int file = font_files::Make(font_files::Font(16, 1, {font_files::Solid('A', 1, 3, 3, 15)}), 1);
  ASSERT_GE(file, 0);
  SetFontSpace(-1, file);
  // The fake reports 8 x 16 for any graph handle of 1000 or more, so 1005 gives the image glyph
  // its size.
  ASSERT_EQ(AddFontImageGlyphW(file, u"x", 1005, 0, 0, 8), 0);
  // Fetching 'A' fills the cache before re-creation, so the check further down that its entry
  // reads 0 shows that re-creation empties the cache.
  ASSERT_NE(GetFontGlyph(GetFontHandleData(file), 'A', 0, nullptr, nullptr, nullptr, 1, 1), nullptr);

  ASSERT_EQ(RecreateAllFonts(), 0);
  // The baseline is taken after one re-creation, so any allocation that the first pass keeps is
  // already counted. The 300 passes that follow must then leave the count unchanged.
  const int liveBlocks = GetTrackedAllocCount();
  for (int i = 0; i < 300; ++i) ASSERT_EQ(RecreateAllFonts(), 0);
  EXPECT_EQ(GetDefaultFontHandle(), defaultFont);
  EXPECT_EQ(LiveFonts(), 3);
  EXPECT_EQ(GetTrackedAllocCount(), liveBlocks);
  EXPECT_EQ(GetFontSpace(FONT_DEFAULT_HANDLE), 4);
  EXPECT_EQ(GetFontSpace(face), 3);
  EXPECT_EQ(GetFontHandleData(face)->lineSpacing, 21);
  EXPECT_EQ(GetFontCharCodeFormat(face), 932);
  EXPECT_EQ(GetFontSize(face), 14);
  FONT_HANDLE_DATA* f = GetFontHandleData(file);
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f->space, -1);
  EXPECT_EQ(f->edgeSize, 1);
  EXPECT_EQ(f->fontType, FONTTYPE_ANTIALIASING_EDGE_4X4);
  EXPECT_EQ(f->imageGlyphCount, 1);
  EXPECT_EQ(f->codeTable['A'].cached, 0u);   // the cache starts empty
  EXPECT_NE(GetFontGlyph(f, 'A', 0, nullptr, nullptr, nullptr, 1, 1), nullptr);
}

// Runs in a process of its own whose fontconfig knows no font file at all.
void CheckBuiltinFont() {
  // The process id keeps concurrent runs from sharing a folder.
  const auto folder = std::filesystem::temp_directory_path() / ("zarv-no-fonts-" + std::to_string(getpid()));
  std::filesystem::create_directories(folder / "empty");
  {
    std::ofstream conf(folder / "fonts.conf");
    // The configuration lists only an empty directory and keeps the cache inside the folder, so
    // fontconfig has no face to offer.
    conf << "<?xml version=\"1.0\"?>\n<fontconfig>\n  <dir>" << (folder / "empty").string() << "</dir>\n"
         << "  <cachedir>" << (folder / "cache").string() << "</cachedir>\n</fontconfig>\n";
  }
  // Set before the start so that fontconfig reads this configuration instead of the system one.
  setenv("FONTCONFIG_FILE", (folder / "fonts.conf").c_str(), 1);
  EXPECT_EQ(InitializeFontModule(), 0);
  const int handle = GetDefaultFontHandle();
  EXPECT_GE(handle, 0);
  EXPECT_EQ(IsBuiltinFontInUse(), 1);
  FONT_HANDLE_DATA* f = GetFontHandleData(FONT_DEFAULT_HANDLE);
  if (f) {
    EXPECT_EQ(f->isFontFile, 1);
    EXPECT_EQ(std::u16string(f->fontName), u"ＭＳ ゴシック");
    EXPECT_EQ(f->size, 16);
    EXPECT_EQ(f->ascent, 15);
    // There are 128 image glyphs, one for each code from 0 to 127: 'A' is entry 65, and code 200
    // has no glyph.
    EXPECT_EQ(f->imageGlyphCount, 128);
    FONT_GLYPH* a = GetFontGlyph(f, 'A', 0, nullptr, nullptr, nullptr, 1, 0);
    EXPECT_EQ(a, &f->imageGlyphs[65]);
    if (a) {
      // The fake numbers the cells from 1000, so 'A' gets 1065.
      EXPECT_EQ(a->slotIndex, font_fake::Fake().cellHandles.at(65));
      EXPECT_EQ(a->advance, 8);
      EXPECT_EQ(a->width, 8);
    }
    EXPECT_EQ(GetFontGlyph(f, 200, 0, nullptr, nullptr, nullptr, 1, 0), nullptr);
  }
  // The sheet: 16 x 8 cells of 8 x 16, magenta where there is no ink; 'A' (column 1, row 4) has ink, the
  // control characters none.
  BASEIMAGE& sheet = font_fake::Fake().sheet;
  // 16 columns of 8 pixels give 128 pixels of width, and 8 rows of 16 pixels give 128 of height.
  EXPECT_EQ(sheet.width, 128);
  EXPECT_EQ(sheet.height, 128);
  auto inkIn = [&](int cell) {
    int ink = 0;
    for (int y = 0; y < 16; ++y) {
      for (int x = 0; x < 8; ++x) {
        int r, g, b, a;
        // Cell to pixels: 'A' = 65 is column 65 % 16 = 1 and row 65 / 16 = 4, so its cell starts
        // at x 8, y 64.
        GetBaseImagePixel(&sheet, (cell % 16) * 8 + x, (cell / 16) * 16 + y, &r, &g, &b, &a);
        if (r == 255 && g == 255 && b == 255) ++ink;
        else EXPECT_TRUE(r == 255 && g == 0 && b == 255) << cell;
      }
    }
    return ink;
  };
  if (sheet.pixels) {
    EXPECT_GT(inkIn('A'), 15);
    EXPECT_GT(inkIn('g'), 10);
    EXPECT_EQ(inkIn(0), 0);
    EXPECT_EQ(inkIn(' '), 0);
  }
  // Kept while its glyph graphs live, and still the default after a device re-creation.
  EXPECT_EQ(GetDefaultFontHandle(), handle);
  EXPECT_EQ(RecreateAllFonts(), 0);
  EXPECT_EQ(GetDefaultFontHandle(), handle);
  EXPECT_EQ(HandleTypeTables[HANDLE_TYPE_FONT].liveCount, 1);
  if (FONT_HANDLE_DATA* again = GetFontHandleData(FONT_DEFAULT_HANDLE)) {
    EXPECT_EQ(again->imageGlyphCount, 128);
  }
  EXPECT_EQ(TerminateFontModule(), 0);
  // Ending the module deletes at least the 128 cell graphs through the fake.
  EXPECT_GE(font_fake::Fake().deleted.size(), 128u);
  std::filesystem::remove_all(folder);
}

TEST_F(DefaultFontTest, WithoutAnyFaceTheBuiltInFontServes) {
  // The "threadsafe" style runs the child in a fresh run of the test binary, so the changed
  // FONTCONFIG_FILE and fontconfig's state never reach the parent process.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The exit code 0 carries "no failure" back to the parent. _Exit leaves at once, without running
  // destructors or exit handlers.
  EXPECT_EXIT(
      {
        CheckBuiltinFont();
        std::_Exit(::testing::Test::HasFailure() ? 1 : 0);
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace
