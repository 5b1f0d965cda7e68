// Font families, font slots, the font handle cache and the icon loading over a recording host.
#include "runtime/message/text_resources.h"
#include "runtime/picture/system_state.h"
#include "tests/runtime/message/recording_text_host.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <algorithm>
#include <unistd.h>

namespace {

class TextResourcesTest : public ::testing::Test {
 protected:
  RecordingTextHost host;
  Game_TextResources resources;
  // The host is installed before each test and removed after it, so every call that resources
  // makes during a test reaches this recording host and no later test can reach a destroyed one.
  void SetUp() override { InstallTextHost(&host); }
  void TearDown() override { InstallTextHost(nullptr); }
};

// Each case sets the setting byte and the set of installed fonts, then checks that the chosen
// family appears in three places: the resources, the first font slot and the shared system state.
TEST_F(TextResourcesTest, FamilyByCharacterSetSetting) {
  struct Case {
    int setting;
    std::set<std::string> installed;
    std::string family;
  } cases[] = {
      {1, {"Meiryo"}, "Meiryo"},
      {1, {}, "MS UI Gothic"},
      {0, {"MS UI Gothic"}, "MS UI Gothic"},
      {3, {"PMingLiu", "新細明體"}, "PMingLiu"},
      {3, {}, "Microsoft JhengHei"},
      {102, {"Batang"}, "Batang"},
      {255, {"Meiryo"}, "Meiryo"},  // the byte is signed: -1
      {5, {"Times New Roman"}, "Times New Roman"},
      {6, {}, "Arial"},
      {8, {"Meiryo"}, ""},  // no list: the family stays as it was
  };
  for (const auto& c : cases) {
    // Resources are rebuilt for each case so the family of one case cannot carry into the next;
    // the last case, with setting 8, expects the family to stay at the empty default.
    resources = Game_TextResources();
    // The setting under test is read from byte 17 of the host's basic settings.
    host.bytes[17] = c.setting;
    host.installed = c.installed;
    resources.ChooseFontFamilyForLanguage();
    EXPECT_EQ(resources.chosenFamily, c.family) << c.setting;
    // The host names no basic font for slot 0 here, so that slot takes the chosen family.
    EXPECT_EQ(resources.slotNames[0], c.family) << "an empty slot takes the family";
    EXPECT_EQ(SystemState.currentFontName, c.family);
  }
}

TEST_F(TextResourcesTest, GameFontNamesKeepTheirSlotsAndDrawingSettingChoosesTypes) {
  // Only slot 2 has a basic font name, so slots 0, 1 and 3 take the installed family, Meiryo, as
  // the expected vector shows.
  host.installed = {"Meiryo"};
  host.basicFonts[2] = "Own Font";
  host.bytes[14] = 2;
  resources.ChooseFontFamilyForLanguage();
  EXPECT_EQ(resources.slotNames, (std::vector<std::string>{"Meiryo", "Meiryo", "Own Font", "Meiryo"}));
  EXPECT_EQ(resources.textScale, 200);
  EXPECT_EQ(resources.plainFontType, 0);
  // A second call with byte 14 changed recomputes the scale and the three type values, so the
  // choice can be made again on the same resources.
  host.bytes[14] = 0;
  resources.ChooseFontFamilyForLanguage();
  EXPECT_EQ(resources.textScale, 100);
  EXPECT_EQ(resources.plainFontType, 34);
  EXPECT_EQ(resources.edgeFontType, 35);
  EXPECT_EQ(resources.smoothingFlag, 1);
}

TEST_F(TextResourcesTest, SetFontNameSlotFallsBack) {
  host.installed = {"Meiryo", "Installed"};
  host.basicFonts[1] = "Basic One";
  resources.ChooseFontFamilyForLanguage();
  // An empty name falls back to the host's basic font for the slot, here "Basic One" for slot 1.
  resources.SetFontNameSlot(1, "");
  EXPECT_EQ(resources.slotNames[1], "Basic One");
  EXPECT_EQ(SystemState.fontSlots[1], 0);
  // A name that is not installed shows the family in the slot while the system state keeps the
  // requested name, and its slot entry becomes -1.
  resources.SetFontNameSlot(2, "Missing");
  EXPECT_EQ(resources.slotNames[2], "Meiryo");
  EXPECT_EQ(SystemState.fontSlots[2], -1);
  EXPECT_EQ(SystemState.fontNames[2], "Missing");
  // An installed name keeps its slot and also becomes the current font name in the system state.
  resources.SetFontNameSlot(4, "Installed");
  EXPECT_EQ(SystemState.currentFontName, "Installed");
  EXPECT_EQ(SystemState.fontSlots[4], 1);
}

TEST_F(TextResourcesTest, HundredAndSecondCreationClearsTheCache) {
  host.installed = {"Meiryo"};
  resources.ChooseFontFamilyForLanguage();
  // Resets are counted from this baseline rather than from zero, so any reset done while choosing
  // the family is left out.
  const int resets = host.reinitializations;
  // Sizes 1 to 101 give 101 creations, one for each size.
  for (int size = 1; size <= 101; ++size) resources.CreateGameFont(0, size, 5, 0, 0);
  EXPECT_EQ(host.reinitializations, resets) << "the 101st creation after a reset works";
  EXPECT_GT(resources.GameFontHandle(0, 1, 0, 0), 0);
  // The 102nd creation reinitializes once; the older handles then read 0 while the handle just
  // made, size 102, still exists.
  resources.CreateGameFont(0, 102, 5, 0, 0);
  EXPECT_EQ(host.reinitializations, resets + 1);
  EXPECT_EQ(resources.GameFontHandle(0, 1, 0, 0), 0) << "every font is made again on its next use";
  EXPECT_GT(resources.GameFontHandle(0, 102, 0, 0), 0);
  // The font made is recorded as text, so the last line of fontsMade shows the family, the size
  // and the other values it was made with.
  resources.CreateGameFont(1, 600, 5, 3, 1);  // beyond the 500 first entries
  EXPECT_GT(resources.GameFontHandle(1, 600, 3, 1), 0);
  EXPECT_EQ(host.fontsMade.back(), "Meiryo 600 5 35 7 3");
  // A size from a system variable (the ruby's) does not grow the tables without bound.
  resources.CreateGameFont(0, 2000000000, 5, 0, 0);
  // A huge size yields no handle, and the table stays at its starting size rather than growing to
  // fit that size.
  EXPECT_EQ(resources.GameFontHandle(0, 2000000000, 0, 0), 0);
  EXPECT_EQ(resources.fontHandles[0][0][0].size(), kFontTableStartSize);
}

TEST_F(TextResourcesTest, IconsFromTheFolderSearch) {
  const std::string folder = "/game/Data/BasicData/";
  // "icon012.png" appears in both searches; it is loaded once and gives icon 12.
  host.folders[folder + "icon???.png"] = {"icon012.png", "ICON007.PNG"};
  host.folders[folder + "icon????.png"] = {"icon1234.png", "icon0005.png", "icon012.png"};
  for (const char* name : {"icon012.png", "ICON007.PNG", "icon1234.png", "icon0005.png"})
    host.graphFiles[std::string("BasicData/") + name] = {24, 16};
  resources.LoadTextIcons();
  // The table is sized to the highest number found plus one: icon1234 gives 1235 entries.
  ASSERT_EQ(resources.iconHandles.size(), 1235u);
  EXPECT_GT(resources.iconHandles[12], 0);
  EXPECT_GT(resources.iconHandles[7], 0);
  EXPECT_GT(resources.iconHandles[1234], 0);
  EXPECT_EQ(resources.iconHandles[5], 0) << "a four-digit name below 1000 adds nothing";
  EXPECT_EQ(resources.iconWidths[1234], 24);
  EXPECT_EQ(resources.iconHeights[12], 16);
  // Loading again deletes the earlier graphs.
  resources.LoadTextIcons();
  // The second load deletes the three graphs of the first (icons 12, 7 and 1234), since icon0005
  // made none.
  EXPECT_EQ(host.deletedGraphs.size(), 3u);
}

TEST_F(TextResourcesTest, IconsFromTheListFile) {
  // The list mixes "\r\n" and "\n" endings, an empty line and "ab", which has no number and is
  // skipped.
  host.files["/game/Data/BasicData/EncodedIconList.xxxxx"] = "icon0003.png\r\nsub/icon0004.png\n\nab\nicon0009.png";
  for (const char* name : {"icon0003.png", "sub/icon0004.png", "icon0009.png"})
    host.graphFiles[std::string("BasicData/") + name] = {8, 8};
  host.folders["/game/Data/BasicData/icon???.png"] = {"icon001.png"};
  host.graphFiles["BasicData/icon001.png"] = {8, 8};
  resources.LoadTextIcons();
  // The highest number in the list is 9, so the table has 10 entries.
  ASSERT_EQ(resources.iconHandles.size(), 10u);
  EXPECT_GT(resources.iconHandles[3], 0);
  EXPECT_GT(resources.iconHandles[0], 0) << "\"sub/icon0004.png\" reads its number from \"icon\": 0";
  EXPECT_GT(resources.iconHandles[9], 0) << "the last line needs no line feed";
  EXPECT_EQ(resources.iconHandles[1], 0) << "the folder is not searched when the list exists";
  // A line with no number reads -1, and "icon0012.png" reads 12.
  EXPECT_EQ(IconListLineNumber("ab"), -1);
  EXPECT_EQ(IconListLineNumber("icon0012.png"), 12);
}

// The library's own search, on a real folder: the pattern carries the folder and matches whatever the case.
TEST(TextHostFileSearchTest, FindsIconsByPatternWhateverTheirCase) {
  // The process id in the folder name keeps runs in parallel processes apart.
  const auto folder = std::filesystem::temp_directory_path() / ("zarv_icons_" + std::to_string(::getpid()));
  std::filesystem::create_directories(folder);
  for (const char* name : {"icon012.png", "ICON034.PNG", "icon1234.png", "other.png"})
    std::ofstream(folder / name) << "x";
  // The working directory is compared before and after the search, so FindFiles must leave it
  // unchanged.
  const auto before = std::filesystem::current_path();
  std::vector<std::string> names = CurrentTextHost().FindFiles(folder.string() + "/icon???.png");
  std::sort(names.begin(), names.end());
  EXPECT_EQ(std::filesystem::current_path(), before);
  // The folder is removed before the checks, which only read the names already collected.
  std::filesystem::remove_all(folder);
  EXPECT_NE(std::find(names.begin(), names.end(), "icon012.png"), names.end());
  EXPECT_NE(std::find(names.begin(), names.end(), "ICON034.PNG"), names.end());
  EXPECT_EQ(std::find(names.begin(), names.end(), "other.png"), names.end());
}

}  // namespace
