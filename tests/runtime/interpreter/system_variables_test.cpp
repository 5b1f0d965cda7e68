// System variables and strings: the layout defaults written as -1, the clamps, the key swap and its refusal, the
// unlisted numbers, the clock with UTC and offset, the window scale's floor, the window mode, scrolling with no
// map and the graphic-name normalisation.
#include "event_language_fixture.h"

#include "runtime/interpreter/system_variables.h"

#include <array>

namespace interpreter_test {
namespace {

// A host that keeps the key configuration, the clock and the window as the game's does, and records the calls.
class SystemHost : public FakeHost {
 public:
  // The keyboard codes of key entries 0 to 2. SetKeyConfigCode mirrors each one into system
  // variable 52 + entry.
  std::array<int32_t, 3> keys{144, 145, 146};
  int64_t clock = 0;
  // What WindowScaleRate returns; system variable 137 reads it back as a percentage.
  double scaleRate = 1.0;
  std::vector<int32_t> scaleCalls;
  std::vector<int32_t> modeCalls;
  // The desktop size bounds the largest window scale: with a 480-pixel screen, 1080 * 100 / 480
  // gives 225.
  int32_t desktopWidth = 1920, desktopHeight = 1080;
  std::vector<std::pair<int32_t, int32_t>> volumeCalls;
  int32_t fontResets = 0;

  // Only keyboard codes are kept. An entry that already holds `code` takes the old code of
  // `entry`, so Set(52, 145) turns 144/145 into 145/144 and never leaves two entries with one
  // code.
  void SetKeyConfigCode(int32_t code, int32_t entry, bool keyboard) override {
    if (!keyboard) return;
    for (size_t i = 0; i < keys.size(); ++i) {
      if (static_cast<int32_t>(i) != entry && keys[i] == code) keys[i] = keys[static_cast<size_t>(entry)];
    }
    keys[static_cast<size_t>(entry)] = code;
    // Mirroring the code lets a read of the system variable return the new value.
    systemVariables[52 + entry] = code;
  }
  int64_t ClockSeconds() override { return clock; }
  double WindowScaleRate() override { return scaleRate; }
  void DesktopSize(int32_t& w, int32_t& h) override { w = desktopWidth, h = desktopHeight; }
  void SetWindowScalePercent(int32_t percent) override { scaleCalls.push_back(percent); }
  void SetWindowMode(int32_t mode) override { modeCalls.push_back(mode); }
  void SetSoundVolume(int32_t kind, int32_t volume) override { volumeCalls.emplace_back(kind, volume); }
  void ResetFontHandleCache() override { ++fontResets; }
};

class GraphicMap : public FakeMap {
 public:
  std::map<int32_t, std::string> names;
  Interpreter_MapGeometry geometry;
  // Always succeeds. An ID never written reads as "" because `operator[]` inserts an empty name.
  bool ReadGraphicName(int32_t id, std::string& name) override {
    name = names[id];
    return true;
  }
  void WriteGraphicName(int32_t id, std::string name) override { names[id] = std::move(name); }
  // Returns the test's `geometry`, which stays zero until a test fills it in.
  Interpreter_MapGeometry Geometry() override { return geometry; }
};

class SystemVariablesTest : public EventLanguageTest {
 protected:
  SystemHost system;
  GraphicMap graphics;

  void SetUp() override {
    EventLanguageTest::SetUp();
    InstallHostSeam(&system);
    InstallMapSeam(&graphics);
    // These globals drive the derived defaults. With a 16-pixel tile, message X is 8, message Y is
    // 9.5 * 16 = 152, and choice X is 160; with a scale of 1, choice Y is 170.
    TileSize = 16;
    ScreenScale = 1;
    ScreenWidth = 640;
    ScreenHeight = 480;
  }
  void TearDown() override {
    // TileSize is put back to 32. The other screen globals set above are not restored here.
    TileSize = 32;
    EventLanguageTest::TearDown();
  }
  // System variable n is reached through the ordinary variable calls at kSystemVariableBase + n.
  int32_t Get(int32_t n) { return GetVariable(kSystemVariableBase + n); }
  void Set(int32_t n, int32_t value) { SetVariable(kSystemVariableBase + n, value); }
};

struct WriteCase {
  const char* name;
  int32_t number;
  int32_t written;
  int32_t read;
};

TEST_F(SystemVariablesTest, WritesKeepClampOrDefaultTheValue) {
  // Clamped writes keep the value's low bits and sign-extend them. For example, 0x18000 keeps
  // 0x8000, which reads as -32768, and 0x1FF keeps 0xFF, which reads as -1.
  const WriteCase cases[] = {
      {"message X default is half a tile", 1, -1, 8},
      {"message Y default is 9.5 tiles", 2, -1, 152},
      {"choice X default is ten tiles", 3, -1, 160},
      {"choice Y default is 170 / magnification", 4, -1, 170},
      {"a plain value is kept", 2, 77, 77},
      {"pause cursor keeps 16 bits, sign-extended", 5, 0x18000, -32768},
      {"choice shown keeps 8 bits", 14, 0x1FF, -1},
      {"key repeat stores at least 1", 15, 0, 1},
      {"following key repeat likewise", 16, -5, 1},
      {"choice cursor mode clamps above", 22, 5, 3},
      {"choice cursor mode clamps below", 22, -4, 0},
      {"ruby size at least 0", 23, -3, 0},
      {"string input antialias clamps", 42, 9, 3},
      {"restart cause clamps", 120, 7, 2},
      {"smoothed map drawing clamps", 122, 3, 1},
      {"font thickness clamps to 1..10", 125, 0, 1},
      {"diagonal speed clamps", 129, 20000, 10000},
      {"camera offset clamps", 131, -200000, -99999},
      {"hat switch clamps", 134, 5, 1},
      {"save data present is not written", 24, 1, 0},
      {"play time milliseconds are not written", 30, 500, 0},
  };
  for (const WriteCase& c : cases) {
    // The host's store is cleared on every row so that no earlier write shows through a variable
    // that refuses writes.
    system.systemVariables.clear();
    Set(c.number, c.written);
    EXPECT_EQ(Get(c.number), c.read) << c.name;
  }
}

TEST_F(SystemVariablesTest, ChoiceSpacingIsWrittenOnlyFromVersion230) {
  SetBehaviorVersion(229);
  Set(26, 40);
  EXPECT_EQ(Get(26), 0);
  SetBehaviorVersion(230);
  Set(26, 40);
  EXPECT_EQ(Get(26), 40);
}

TEST_F(SystemVariablesTest, UnlistedAndOutOfRangeNumbers) {
  // Unlisted numbers read -1 even when the host holds a value there, and writes to them are
  // dropped.
  for (int32_t n : {34, 38, 58, 86, 99, 109, 124, 136, 142, 144, 99999}) {
    system.systemVariables[n] = 5;
    EXPECT_EQ(Get(n), -1) << n;
    Set(n, 9);
  }
  EXPECT_EQ(Get(113), 0);
  EXPECT_EQ(Get(143), 0);
  EXPECT_EQ(Get(115), 312);
  EXPECT_EQ(GetSystemVariable(-1), -1);
  // Numbers above 138 are never written, not even kept ones.
  EXPECT_EQ(system.systemVariables.count(139), 0u);
}

TEST_F(SystemVariablesTest, KeyboardKeysSwapAndOutOfRangeCodesAreRefused) {
  // Entry 1 already holds 145, so it takes entry 0's old 144.
  Set(52, 145);  // the cancel key's code becomes the decide key
  EXPECT_EQ(system.keys[0], 145);
  EXPECT_EQ(system.keys[1], 144);

  TestPlay = 1;
  // Code 99 is refused. In test play the refusal reports a message mentioning 100; outside test
  // play, code 0 is refused without a report.
  Set(52, 99);
  EXPECT_EQ(system.keys[0], 145);
  ASSERT_EQ(Reports().size(), 1u);
  EXPECT_NE(Reports()[0].line1.find("100"), std::string::npos);
  TestPlay = 0;
  Set(53, 0);
  EXPECT_EQ(Reports().size(), 1u);  // silent outside test play
  EXPECT_EQ(system.keys[1], 144);
}

TEST_F(SystemVariablesTest, ClockFollowsModeAndOffset) {
  system.clock = 86400 * 365 + 5 * 3600 + 7 * 60 + 9;  // 1971-01-01 05:07:09 UTC
  // Writing 1 to variable 75 makes the clock variables 77 to 82 read the time as UTC.
  Set(75, 1);
  EXPECT_EQ(Get(77), 1971);
  EXPECT_EQ(Get(78), 1);
  EXPECT_EQ(Get(79), 1);
  EXPECT_EQ(Get(80), 5);
  EXPECT_EQ(Get(81), 7);
  EXPECT_EQ(Get(82), 9);
  // Variable 83 is an offset in seconds. +3600 moves the hour to 6, and -6 hours moves back across
  // midnight and the year to 1970-12-31 23:07.
  Set(83, 3600);
  EXPECT_EQ(Get(80), 6);
  Set(83, -6 * 3600);
  EXPECT_EQ(Get(80), 23);
  EXPECT_EQ(Get(79), 31);
  EXPECT_EQ(Get(77), 1970);
}

TEST_F(SystemVariablesTest, WindowScaleHasAFloorAndFitsTheDesktop) {
  // Scale percentages have a floor of 25, and 1000 is cut to what fits the desktop.
  Set(137, 10);
  Set(137, 1000);
  ASSERT_EQ(system.scaleCalls.size(), 2u);
  EXPECT_EQ(system.scaleCalls[0], 25);
  EXPECT_EQ(system.scaleCalls[1], 225);  // 1080 * 100 / 480
  system.scaleRate = 1.5;
  // A read comes from the host's live rate, so 1.5 reads as 150 whatever was written.
  EXPECT_EQ(Get(137), 150);
}

TEST_F(SystemVariablesTest, WindowModeTakesOnlyItsThreeValues) {
  // Only 0, 1 and 2 reach the host, so 3 and -1 make no call.
  Set(138, 3);
  Set(138, -1);
  EXPECT_TRUE(system.modeCalls.empty());
  Set(138, 2);
  EXPECT_EQ(system.modeCalls, std::vector<int32_t>{2});
}

TEST_F(SystemVariablesTest, ScrollingWithoutAMapReadsZeroAndFoldsOnAMap) {
  EXPECT_EQ(Get(104), 0);
  EXPECT_EQ(Get(105), 0);
  graphics.geometry.width = 40;
  graphics.geometry.height = 30;
  // Variable 104 reads scrollX / 4, here 632 pixels. Past the last 10 tiles it is folded by the
  // map's 40 * 16 = 640 pixels, so it reads -8.
  graphics.geometry.scrollX = 4 * (40 * 16 - 8);  // beyond the last 10 tiles: folded back by the map's width
  graphics.geometry.scrollY = 4 * 100;
  EXPECT_EQ(Get(104), -8);
  EXPECT_EQ(Get(105), 100);
}

TEST_F(SystemVariablesTest, VolumeGoesToTheSoundManagerAndFontThicknessResetsFonts) {
  Set(95, 60);
  EXPECT_EQ(Get(95), 60);
  ASSERT_EQ(system.volumeCalls.size(), 1u);
  EXPECT_EQ(system.volumeCalls[0], std::make_pair(0, 60));
  // The second write of the same thickness does not reset the font cache again, so the reset count
  // stays 1.
  Set(125, 4);
  Set(125, 4);
  EXPECT_EQ(system.fontResets, 1);
  // A negative write to variable 100 reads back as 0.
  Set(100, -20);
  EXPECT_EQ(Get(100), 0);
}

TEST_F(SystemVariablesTest, GraphicNamesLoseDoubledSlashesAndMarkers) {
  // System string 10 names map graphic -2. Doubled slashes collapse and the marker becomes a
  // slash.
  SetStringVariable(kSystemStringBase + 10, "CharaChip//a\x01\x02\x01" "b.png");
  EXPECT_EQ(graphics.names[-2], "CharaChip/a/b.png");
  SetStringVariable(kSystemStringBase + 12, "x///y.png");
  EXPECT_EQ(graphics.names[-4], "x/y.png");  // follower 2
  EXPECT_EQ(GetStringVariable(kSystemStringBase + 12), "x/y.png");
  SetStringVariable(kSystemStringBase + 26, "head");
  EXPECT_EQ(GetStringVariable(kSystemStringBase + 26), "head");
  // System string 25 refuses writes, and strings 7 and 56 read empty.
  SetStringVariable(kSystemStringBase + 25, "not written");
  EXPECT_EQ(GetStringVariable(kSystemStringBase + 25), "");
  EXPECT_EQ(GetStringVariable(kSystemStringBase + 7), "");
  EXPECT_EQ(GetStringVariable(kSystemStringBase + 56), "");
}

}  // namespace
}  // namespace interpreter_test
