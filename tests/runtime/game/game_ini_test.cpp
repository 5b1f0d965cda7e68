/*
 * Checks the Game.ini reader and writer at two levels. ParseGameIniText is checked on text held in
 * memory. ReadGameIni and WriteGameIni are checked on a real file in a temporary folder that
 * ExeFolder points to. The file tests share the runtime's globals: ExeFolder and MessageLanguage
 * are saved in SetUp and restored in TearDown, and each test resets the proxy and other settings
 * it changed, so later tests start from defaults. A last test runs the saved fuzz inputs through
 * the text parser.
 */
#include "runtime/game/game_ini.h"

#include "runtime/catalogue/message_catalogue.h"
#include "runtime/services/runtime_globals.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

namespace fs = std::filesystem;

namespace {

TEST(GameIniText, ReadsEachKeyAsThePartSays) {
  struct Case {
    const char* text;
    GameIniSettings want;
  };
  GameIniSettings defaults;
  // Builds an expected value from the defaults plus one change, so each case states only the
  // fields it differs in.
  auto with = [&](auto change) {
    GameIniSettings s = defaults;
    change(s);
    return s;
  };
  // The cases show the rules the parser keeps: key names are case-sensitive ("start" is ignored),
  // spaces around "=" are allowed, a non-number reads as 0, a trailing comment after the value is
  // dropped, and "FrameSkip=12" is expected to give 1.
  const Case cases[] = {
      {"", defaults},
      {"FrameSkip=12\r\n", with([](GameIniSettings& s) { s.frameSkip = 1; })},
      {"WindowModeFlag=-1\r\n", with([](GameIniSettings& s) { s.windowModeFlag = -1; })},
      {"WindowModeFlag=1\r\n", with([](GameIniSettings& s) { s.windowModeFlag = 1; })},
      {"SoftModeFlag=x\r\n", with([](GameIniSettings& s) { s.softModeFlag = 0; })},
      {"Start = 1\r\n", with([](GameIniSettings& s) { s.start = 1; })},
      {"start=1\r\n", defaults},
      {"SEandBGM=0", with([](GameIniSettings& s) { s.soundKinds = 0; })},
      {"SEandBGM=2  # 0:SE･BGMなし 1:SEのみ 2:BGMのみ 3:SE+BGMあり\r\n",
       with([](GameIniSettings& s) { s.soundKinds = 2; })},
      {"Proxy=host.example\r\nProxyPort=8080", with([](GameIniSettings& s) {
         s.proxyHost = "host.example";
         s.proxyPort = "8080";
       })},
      // An LF-only file keeps the last character of its Proxy value.
      {"Proxy=host.example\nProxyPort=8080\n", with([](GameIniSettings& s) {
         s.proxyHost = "host.example";
         s.proxyPort = "8080";
       })},
      {"ProxyPort=81\r", with([](GameIniSettings& s) { s.proxyPort = "81"; })},
      {"Display_Number=2\r\nOld_DirectX_Use=1\r\nClipBoard_Use=0\r\nMainText_to_ClipBoard=1\r\n"
       "SelectedText_to_ClipBoard_F2=1\r\nScreenShotFlag=0\r\nF12_Reset=0\r\n",
       with([](GameIniSettings& s) {
         s.displayNumber = 2;
         s.useDirect3D9 = 1;
         s.clipboardUse = 0;
         s.messageTextToClipboard = 1;
         s.selectedTextToClipboardF2 = 1;
         s.screenShotKeyEnabled = 0;
         s.resetKeyEnabled = 0;
       })},
  };
  // Each field is compared on its own, and the case's text is streamed with it, so a failure names
  // the input and the field.
  for (const Case& c : cases) {
    GameIniSettings got = ParseGameIniText(c.text);
    const GameIniSettings& w = c.want;
    EXPECT_EQ(got.start, w.start) << c.text;
    EXPECT_EQ(got.softModeFlag, w.softModeFlag) << c.text;
    EXPECT_EQ(got.windowModeFlag, w.windowModeFlag) << c.text;
    EXPECT_EQ(got.soundKinds, w.soundKinds) << c.text;
    EXPECT_EQ(got.frameSkip, w.frameSkip) << c.text;
    EXPECT_EQ(got.proxyHost, w.proxyHost) << c.text;
    EXPECT_EQ(got.proxyPort, w.proxyPort) << c.text;
    EXPECT_EQ(got.screenShotKeyEnabled, w.screenShotKeyEnabled) << c.text;
    EXPECT_EQ(got.resetKeyEnabled, w.resetKeyEnabled) << c.text;
    EXPECT_EQ(got.displayNumber, w.displayNumber) << c.text;
    EXPECT_EQ(got.useDirect3D9, w.useDirect3D9) << c.text;
    EXPECT_EQ(got.clipboardUse, w.clipboardUse) << c.text;
    EXPECT_EQ(got.messageTextToClipboard, w.messageTextToClipboard) << c.text;
    EXPECT_EQ(got.selectedTextToClipboardF2, w.selectedTextToClipboardF2) << c.text;
  }
}

// A game folder of its own for each test, as ExeFolder.
class GameIniFile : public ::testing::Test {
 protected:
  void SetUp() override {
    std::random_device rd;
    // A random suffix gives every test its own folder, so runs never see each other's Game.ini.
    folder_ = fs::temp_directory_path() / ("zarv_game_ini_" + std::to_string(rd()));
    fs::create_directories(folder_);
    savedExeFolder_ = ExeFolder;
    // Pointing ExeFolder here makes ReadGameIni and WriteGameIni use this folder's Game.ini.
    ExeFolder = folder_.string() + "/";
    savedLanguage_ = MessageLanguage;
  }
  void TearDown() override {
    ExeFolder = savedExeFolder_;
    MessageLanguage = savedLanguage_;
    fs::remove_all(folder_);
  }
  std::string ReadBytes() {
    std::ifstream in(folder_ / "Game.ini", std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  // Binary mode keeps CR LF and LF bytes exactly as written, which the line-ending cases depend
  // on.
  void WriteBytes(const std::string& bytes) { std::ofstream(folder_ / "Game.ini", std::ios::binary) << bytes; }

  fs::path folder_;
  std::string savedExeFolder_;
  int savedLanguage_ = 0;
};

TEST_F(GameIniFile, WritesCrLfLinesThatReadBackTheSame) {
  MessageLanguage = 0;
  SoftModeFlag = 1;
  WindowModeFlag = 0;
  SoundKindsSetting = 2;
  ProxyHost = "proxy.local";
  ProxyPort = "3128";
  DisplayNumber = 2;
  // The two arguments appear in the file as Start=1 and FrameSkip=2.
  ASSERT_TRUE(WriteGameIni(1, 2));
  const std::string bytes = ReadBytes();
  EXPECT_EQ(bytes.rfind("Start=1\r\nSoftModeFlag=1\r\nWindowModeFlag=0\r\n"
                        "SEandBGM=2  # 0:SE･BGMなし 1:SEのみ 2:BGMのみ 3:SE+BGMあり\r\nFrameSkip=2\r\n"
                        "Proxy=proxy.local\r\nProxyPort=3128\r\n",
                        0),
            0u)
      << bytes;
  // A doubled line feed would mean CR LF was written through a text-mode translation or a line was
  // left empty.
  EXPECT_EQ(bytes.find("\n\n"), std::string::npos);

  int start = 0, soft = 0, window = 0, sound = 0, skip = 0;
  // The proxy and display globals are cleared so that the read, not the write, must put them back.
  ProxyHost.clear();
  ProxyPort.clear();
  DisplayNumber = 0;
  ReadGameIni(&start, &soft, &window, &sound, &skip);
  EXPECT_EQ(start, 1);
  EXPECT_EQ(soft, 1);
  EXPECT_EQ(window, 0);
  EXPECT_EQ(sound, 2);
  EXPECT_EQ(skip, 2);
  EXPECT_EQ(ProxyHost, "proxy.local");
  EXPECT_EQ(ProxyPort, "3128");
  EXPECT_EQ(DisplayNumber, 2);
  EXPECT_TRUE(GameIniWasRead);
  // Puts the globals back to the values a missing file gives, since later tests read them.
  SoftModeFlag = 0;
  WindowModeFlag = 1;
  SoundKindsSetting = 3;
  DisplayNumber = 0;
  ProxyHost.clear();
  ProxyPort.clear();
}

TEST_F(GameIniFile, ReadsAnLfFileAndOnlyTheFirstBytesOfAHugeOne) {
  WriteBytes("Start=0\nProxy=lf.host\nProxyPort=80\n");
  // Outputs start at 9 so any that the read leaves unset would show; Window is absent from the
  // file and comes back as its default 1.
  int start = 9, soft = 9, window = 9, sound = 9, skip = 9;
  ReadGameIni(&start, &soft, &window, &sound, &skip);
  EXPECT_EQ(ProxyHost, "lf.host");
  EXPECT_EQ(ProxyPort, "80");
  EXPECT_EQ(start, 0);
  EXPECT_EQ(window, 1);

  // Keys past the read limit are not seen; the read stays inside its buffer.
  WriteBytes("SEandBGM=1\r\n" + std::string(10000, '#') + "\r\nFrameSkip=2\r\n");
  ReadGameIni(&start, &soft, &window, &sound, &skip);
  EXPECT_EQ(sound, 1);
  EXPECT_EQ(skip, 0);
  ProxyHost.clear();
  ProxyPort.clear();
}

TEST_F(GameIniFile, AMissingFileGivesTheDefaults) {
  // With no Game.ini, every output is overwritten with its default.
  int start = 9, soft = 9, window = 9, sound = 9, skip = 9;
  ReadGameIni(&start, &soft, &window, &sound, &skip);
  EXPECT_EQ(start, 0);
  EXPECT_EQ(soft, 0);
  EXPECT_EQ(window, 1);
  EXPECT_EQ(sound, 3);
  EXPECT_EQ(skip, 0);
  // The read also resets globals that have no output pointer.
  EXPECT_EQ(ScreenShotKeyEnabled, 1);
  EXPECT_EQ(ClipboardUse, 1);
}

}  // namespace

namespace {

TEST(GameIniText, SavedFuzzInputsReadWithinTheirText) {
  for (const auto& entry : fs::directory_iterator(fs::path(ZARV_FIXTURES_DIR) / "fuzz" / "game_ini")) {
    std::ifstream in(entry.path(), std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    // The input is cut to kGameIniReadLimit, as a file read would see it.
    GameIniSettings settings = ParseGameIniText(s.str().substr(0, kGameIniReadLimit));
    // The proxy strings are copied out of the input, so together they cannot be longer than it; a
    // larger size would mean the parser read past its text.
    EXPECT_LE(settings.proxyHost.size() + settings.proxyPort.size(), s.str().size()) << entry.path();
  }
}

}  // namespace
