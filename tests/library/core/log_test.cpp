// The log file: signature, stamps from the log's clock, indentation, CR LF, continuation, the writers, the
// error-code path, set-up after the end, and the echo to standard error.
#include "library/core/log.h"

#include <gtest/gtest.h>

#include <string>

#include "library/core/char_code.h"
#include "library/core/system_base.h"
#include "library/core/winapi_table.h"
#include "platform/include/platform_modules.h"
#include "memory_test_support.h"

namespace {

int g_fakeNow = 0;
int FakeClock() { return g_fakeNow; }

class LogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    LogResetForTest();
    LogSetStderrEcho(0);
    LogSetFolder(folder.path16().c_str());
    g_fakeNow = 1000;
    LogSetClock(FakeClock);
    SetNarrowTextEncoding(TEXT_ENCODING_UTF8);
  }
  void TearDown() override { RestoreTestLog(); }

  std::string LogBytes() const { return ReadFileBytes(folder.path() + "/Log.txt"); }

  TempFolder folder;
};

const std::string kBom = "\xEF\xBB\xBF";

TEST_F(LogTest, GoldenFile) {
  ASSERT_EQ(0, LogFileSetup());
  EXPECT_EQ(kBom, LogBytes()) << "set-up writes the signature only";

  g_fakeNow = 1000;
  EXPECT_EQ(0, LogWriteTextUTF16LE(u"ライブラリの初期化\n"));
  LogIndentIncrease();
  LogIndentIncrease();
  g_fakeNow = 1015;
  // A letter, a line feed, a letter: stamp and tabs, CR LF, then the second letter with neither.
  LogWriteTextUTF16LE(u"a\nb");
  g_fakeNow = 1020;
  // ... and the next text continues that line.
  LogWriteTextUTF16LE(u"c\n");
  LogIndentDecrease();
  g_fakeNow = 1234;
  // After an LF that has its CR already, the rest is copied unchanged: the bare LF stays bare.
  LogWriteTextUTF16LE(u"x\r\ny\nz\n");
  LogIndentDecrease();
  LogIndentDecrease();  // stays at 0
  g_fakeNow = 2000;
  LogWriteFormatUTF16LE(u"値 %d と %s", 42, u"文字");
  LogWriteText("narrow é ");
  LogWriteFormatWide(u"%03d", 7);
  LogWriteTextShiftJIS("\x83\x65\x83\x58\x83\x67\n");  // テスト in code page 932
  LogWriteFormatShiftJIS("%s=%d", "\x82\xa0", 5);      // あ=5
  LogWriteTextWide(u"");
  LogWriteTextWide(u"end\n");

  std::string expected = kBom +
                         "0:ライブラリの初期化\r\n"
                         "15:\t\ta\r\n"
                         "bc\r\n"
                         "234:\tx\r\n"
                         "y\n"
                         "z\n"
                         "1000:値 42 と 文字\r\n"
                         "1000:narrow é 007\r\n"
                         "1000:テスト\r\n"
                         "1000:あ=5\r\n"
                         "1000:end\r\n";
  EXPECT_EQ(expected, LogBytes());
}

TEST_F(LogTest, LaterSetUpAppendsAndAFreshStartRecreates) {
  LogWriteTextUTF16LE(u"first\n");
  LogFileEnd();
  g_fakeNow = 1500;
  // A line after the library's end sets the log up again: it must not wipe what is there.
  LogWriteTextUTF16LE(u"after end\n");
  EXPECT_EQ(kBom + "0:first\r\n500:after end\r\n", LogBytes());

  // A new program start (a fresh process state) re-creates the file with only the signature.
  LogResetForTest();
  LogSetFolder(folder.path16().c_str());
  LogFileSetup();
  EXPECT_EQ(kBom, LogBytes());
}

TEST_F(LogTest, DisabledOutputWritesNothingButStoresTheError) {
  LogFileSetup();
  SetLogOutputEnabled(0);
  EXPECT_EQ(0, LogWriteTextUTF16LE(u"hidden\n"));
  EXPECT_EQ(0, LogWriteFormatUTF16LE(u"hidden %d", 1));
  EXPECT_EQ(-1, LogWriteTextWithErrorCodeUTF16LE(0x1010002, u"二重起動されています\n"));
  EXPECT_EQ(0x1010002, GetLastErrorCode());
  EXPECT_EQ(std::u16string(u"二重起動されています\n"), std::u16string(GetLastErrorText()));
  EXPECT_EQ(-1, LogWriteFormatWithErrorCodeUTF16LE(0x1010003, u"code %x", 0x10));
  EXPECT_EQ(0x1010003, GetLastErrorCode());
  EXPECT_EQ(std::u16string(u"code 10\n"), std::u16string(GetLastErrorText()));
  SetLogOutputEnabled(1);
  EXPECT_EQ(-1, LogWriteTextWithErrorCodeUTF16LE(5, u"shown\n"));
  EXPECT_EQ(-1, LogWriteTextReturnError("failed\n"));
  EXPECT_EQ(kBom + "0:shown\r\n0:failed\r\n", LogBytes());
}

TEST_F(LogTest, FormatResultFillingTheBufferStillGetsItsLineFeed) {
  // A result as long as the format buffer: the text is cut so that the line feed and terminator fit.
  std::u16string longText(1500, u'x');
  LogWriteFormatUTF16LE(u"%s", longText.c_str());
  std::string shiftJisText(3000, 'y');
  LogWriteFormatShiftJIS("%s", shiftJisText.c_str());
  std::u16string wideText(3000, u'w');
  LogWriteFormatWide(u"%s", wideText.c_str());
  std::string expected = kBom + "0:" + std::string(1022, 'x') + "\r\n" + "0:" + std::string(2046, 'y') + "\r\n" +
                         "0:" + std::string(2046, 'w') + "\r\n";
  EXPECT_EQ(expected, LogBytes());
}

TEST_F(LogTest, LongTextsUseALargerBuffer) {
  std::u16string text(5000, u'漢');
  text += u"\n";
  LogFileSetup();  // set-up starts at indentation 0
  LogIndentIncrease();
  EXPECT_EQ(0, LogWriteTextUTF16LE(text.c_str()));
  std::string narrow(3000, 'n');
  EXPECT_EQ(0, LogWriteText(narrow.c_str()));
  std::string kanji;
  for (int i = 0; i < 5000; ++i) kanji += "漢";
  EXPECT_TRUE(kBom + "0:\t" + kanji + "\r\n0:\t" + narrow == LogBytes());
}

TEST_F(LogTest, EchoesToStandardErrorWhenSwitchedOn) {
  LogSetStderrEcho(1);
  ::testing::internal::CaptureStderr();
  LogWriteTextUTF16LE(u"to the console\n");
  LogWriteTextUTF16LE(u"again\n");
  std::string echoed = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ("0:to the console\n0:again\n", echoed);
  LogSetStderrEcho(0);
  ::testing::internal::CaptureStderr();
  LogWriteTextUTF16LE(u"quiet\n");
  EXPECT_EQ("", ::testing::internal::GetCapturedStderr());
}

std::u16string g_debuggerText;
void RecordDebuggerText(LPCWSTR text) { g_debuggerText += text; }
const PLATFORM_EXPORT kDebuggerFake[] = {{"OutputDebugStringW", reinterpret_cast<FARPROC>(&RecordDebuggerText)}};
const PLATFORM_EXPORT_LIST kDebuggerFakeList{kDebuggerFake, 1};

// The debugger gets each piece as written to the file, unless the echo to standard error already shows it.
TEST_F(LogTest, LinesGoToTheDebuggerOutputWhenNotEchoed) {
  PlatformSetTestExports("kernel32.dll", &kDebuggerFakeList);
  WinAPI_FreeAll();
  g_debuggerText.clear();
  LogWriteTextUTF16LE(u"デバッガへ\n");
  LogIndentIncrease();
  LogWriteTextUTF16LE(u"次\n");
  LogIndentDecrease();
  EXPECT_EQ(g_debuggerText, u"0:デバッガへ\r\n0:\t次\r\n");
  LogSetStderrEcho(1);
  ::testing::internal::CaptureStderr();
  LogWriteTextUTF16LE(u"echoed\n");
  ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(g_debuggerText, u"0:デバッガへ\r\n0:\t次\r\n");
  PlatformSetTestExports("kernel32.dll", nullptr);
  WinAPI_FreeAll();
}

TEST_F(LogTest, FileLivesInThePresetFolder) {
  LogFileSetup();
  EXPECT_EQ(folder.path() + "/Log.txt", std::string(LogGetFilePathUtf8()));
}

}  // namespace
