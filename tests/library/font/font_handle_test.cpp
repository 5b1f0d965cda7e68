// Font handles: creation defaults and settings, the handle table's limit, the name checks and the default font.
#include "font_library_test_support.h"
#include "library/font/default_font.h"
#include "library/font/font_names.h"

#include <cstring>
#include <string>
#include <vector>

namespace {

// Each case creates a handle with automatic size and thickness (-1), which come back as 16 and 6;
// the type and edge arguments decide whether the edge survives and whether a disc brush is built.
// For example, edge 5 on an edged type gives a brush 2 x 5 + 1 = 11 pixels wide, while edge 4
// gives none.
TEST_F(FontModuleTest, CreationDefaultsAndTheEdgeRules) {
  struct Case {
    int type, edge;
    int wantType, wantEdge;
    int brushSide;  // 0 = no brush
  } cases[] = {
      {-1, -1, FONTTYPE_NORMAL, 0, 0},           // automatic type, no edge bit: the edge is dropped
      {FONTTYPE_EDGE, -1, FONTTYPE_EDGE, 1, 0},  // an edge type gets edge size 1
      {FONTTYPE_EDGE, 4, FONTTYPE_EDGE, 4, 0},
      {FONTTYPE_ANTIALIASING_EDGE, 5, FONTTYPE_ANTIALIASING_EDGE, 5, 11},
      {FONTTYPE_ANTIALIASING, 7, FONTTYPE_ANTIALIASING, 0, 0},
  };
  for (const Case& c : cases) {
    // The trace tags each case by type and edge; for instance, type -1 with edge -1 shows as -101.
    SCOPED_TRACE(c.type * 100 + c.edge);
    int handle = MakeFontHandle("DejaVu Sans", -1, -1, c.type, -1, c.edge, 0, -1);
    ASSERT_GE(handle, 0);
    char16_t name[256];
    int size, thickness, type, charSet, edge, italic;
    ASSERT_EQ(GetFontState(handle, name, &size, &thickness, &type, &charSet, &edge, &italic), 0);
    EXPECT_EQ(size, 16);
    EXPECT_EQ(thickness, 6);
    EXPECT_EQ(type, c.wantType);
    EXPECT_EQ(edge, c.wantEdge);
    EXPECT_EQ(GetFontSpace(handle), 0);
    FONT_HANDLE_DATA* f = GetFontHandleData(handle);
    EXPECT_EQ(f->edgeBrush.width, c.brushSide);
    if (c.brushSide) {
      // A filled disc: the centre and the middle of each side are inked, the corners are not.
      const auto* px = static_cast<const uint8_t*>(f->edgeBrush.pixels);
      // With e = 5 the disc centre sits at (5, 5), and px[e * pitch] is the left end of that
      // middle row.
      const int e = c.wantEdge, pitch = f->edgeBrush.pitch;
      EXPECT_NE(px[e * pitch + e], 0);
      EXPECT_NE(px[e * pitch + 0], 0);
      EXPECT_EQ(px[0], 0);
    }
    DeleteFontHandle(handle);
  }
}

TEST_F(FontModuleTest, CharacterSetGivesTheStringFormat) {
  // Character set 3 maps to code page 950; setting 1200 afterwards overrides it for this handle
  // only.
  int big5 = MakeFontHandle("DejaVu Sans", 16, -1, 0, 3, -1, 0, -1);
  EXPECT_EQ(GetFontCharCodeFormat(big5), 950);
  EXPECT_EQ(SetFontCharCodeFormat(1200, big5), 0);
  EXPECT_EQ(GetFontCharCodeFormat(big5), 1200);
  int current = MakeFontHandle("DejaVu Sans", 16, -1, 0, -1, -1, 0, -1);
  // With the character set left at -1, the format follows the narrow encoding, which SetUp sets to
  // 65001.
  EXPECT_EQ(GetFontCharCodeFormat(current), 65001);
  // An out-of-range handle and one that was never made both give -1.
  EXPECT_EQ(GetFontCharCodeFormat(-2), -1);
  EXPECT_EQ(GetFontCharCodeFormat(12345), -1);
}

TEST_F(FontModuleTest, SettingsAndDeletedFlag) {
  int handle = MakeFontHandle("DejaVu Sans", 20, -1, 0, 7, -1, 0, -1);
  EXPECT_EQ(SetFontSpace(3, handle), 0);
  EXPECT_EQ(GetFontSpace(handle), 3);
  EXPECT_EQ(SetFontLineSpacing(25, handle), 0);
  FONT_HANDLE_DATA* f = GetFontHandleData(handle);
  EXPECT_EQ(f->lineSpacing, 25);
  EXPECT_EQ(f->lineSpacingSet, 1);
  EXPECT_EQ(GetFontSize(handle), 20);
  EXPECT_EQ(CheckFontHandle(handle), 1);
  // The flag starts at 7, so the test can see registration clear it to 0 and deletion set it to 1.
  int deleted = 7;
  EXPECT_EQ(SetFontDeletedFlag(handle, &deleted), 0);
  EXPECT_EQ(deleted, 0);
  DeleteFontHandle(handle);
  EXPECT_EQ(deleted, 1);
  // Once deleted, the handle fails every check: CheckFontHandle gives 0, and the getters and
  // setters give -1.
  EXPECT_EQ(CheckFontHandle(handle), 0);
  EXPECT_EQ(GetFontSize(handle), -1);
  EXPECT_EQ(SetFontSpace(1, handle), -1);
}

TEST_F(FontModuleTest, DefaultHandleStandsForTheDefaultFont) {
  SetDefaultFontSize(24);
  // FONT_DEFAULT_HANDLE resolves to the default font, so a space set through it is read back
  // through GetDefaultFontHandle.
  EXPECT_EQ(GetFontSize(FONT_DEFAULT_HANDLE), 24);
  EXPECT_EQ(SetFontSpace(2, FONT_DEFAULT_HANDLE), 0);
  EXPECT_EQ(GetFontSpace(GetDefaultFontHandle()), 2);
  SetDefaultFontSize(16);
}

TEST_F(FontModuleTest, TheTwoHundredFiftySeventhFontFails) {
  std::vector<int> handles;
  // The handle table takes 256 fonts, so the 257th creation below returns -1 and leaves all the
  // earlier handles valid.
  for (int i = 0; i < 256; ++i) {
    int handle = MakeFontHandle("DejaVu Sans", 12, -1, 0, 7, -1, 0, -1);
    ASSERT_GE(handle, 0) << i;
    handles.push_back(handle);
  }
  EXPECT_EQ(MakeFontHandle("DejaVu Sans", 12, -1, 0, 7, -1, 0, -1), -1);
  for (int handle : handles) EXPECT_EQ(CheckFontHandle(handle), 1);
  // Deleting any one handle frees exactly one slot, and the next creation takes it.
  DeleteFontHandle(handles[10]);
  EXPECT_GE(MakeFontHandle("DejaVu Sans", 12, -1, 0, 7, -1, 0, -1), 0);
}

TEST_F(FontModuleTest, NameChecksFollowTheAliases) {
  struct Case {
    const char* name;
    int installed;
  } cases[] = {
      {"ＭＳ ゴシック", 1}, {"MS Gothic", 1},     {"Meiryo", 1},        {"MS UI Gothic", 1}, {"Arial", 1},
      {"Segoe UI", 1},      {"IPAGothic", 1},     {"Malgun Gothic", 0}, {"PMingLiu", 0},     {"SimSun", 0},
      {"No Such Face", 0},  {"@IPAGothic", 0},
  };
  // With set -1, the names are checked through their aliases against the installed faces, while
  // the vertical "@" form of a face is not installed.
  for (const Case& c : cases) EXPECT_EQ(CheckFontNameInstalled(c.name, -1), c.installed) << c.name;
  // A null name gives -1, not 0.
  EXPECT_EQ(CheckFontNameInstalled(nullptr, -1), -1);
  // Under a set the face lacks: not installed.
  EXPECT_EQ(CheckFontNameInstalled("DejaVu Sans", 1), 0);
  EXPECT_EQ(CheckFontNameInstalled("IPAGothic", 1), 1);
}

TEST_F(FontModuleTest, NameListsAreDistinctAndCutAtWholeCharacters) {
  // Japanese TrueType faces only, each once (the enumeration gives one entry per set and a vertical twin).
  char names[16 * FONT_NAME_ENTRY_BYTES] = {};
  int count = EnumFontNamesFiltered(names, 16, 1, 0, -1, nullptr, 0);
  std::vector<std::string> list;
  // Each name takes a fixed FONT_NAME_ENTRY_BYTES entry and ends at its own terminator.
  for (int i = 0; i < count; ++i) list.emplace_back(names + i * FONT_NAME_ENTRY_BYTES);
  EXPECT_EQ(list, (std::vector<std::string>{"IPAGothic", "IPAPGothic"}));
  // A null buffer only counts the names.
  EXPECT_EQ(EnumFontNamesFiltered(nullptr, 0, 0, 0, -1, nullptr, 0), 3);
  // A one-entry buffer caps the result at 1.
  EXPECT_EQ(EnumFontNamesFiltered(names, 1, 0, 0, -1, nullptr, 0), 1);
  // Asking for a single name resolves it through its alias, so "MS Gothic" is found.
  EXPECT_EQ(EnumFontNamesFiltered(nullptr, 0, 0, 1, -1, "MS Gothic", 1), 1);

  // A face name of 75 bytes fills a 64-byte entry with 21 whole characters (63 bytes) and the terminator.
  const std::string path = font_test::WriteBitmapFont("long.bdf", font_test::kLongBitmapFamily);
  ASSERT_EQ(win::AddFontResourceExW(std::u16string(path.begin(), path.end()).c_str(), FR_PRIVATE, nullptr), 1);
  char entry[2 * FONT_NAME_ENTRY_BYTES];
  // The buffer is filled with 'x' so that any byte the call does not write stays visible.
  std::memset(entry, 'x', sizeof(entry));
  ASSERT_EQ(EnumFontNamesFiltered(entry, 0, 0, 1, -1, font_test::kLongBitmapFamily, 0), 1);
  // 63 bytes hold 21 three-byte UTF-8 characters, so the cut never splits a character.
  EXPECT_EQ(std::string(entry), std::string(font_test::kLongBitmapFamily).substr(0, 63));
  EXPECT_EQ(entry[63], 0);
  EXPECT_EQ(entry[FONT_NAME_ENTRY_BYTES], 'x');  // the next entry is not touched
}

}  // namespace
