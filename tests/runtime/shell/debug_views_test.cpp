// The shell's debug views and keys by their tables: the end of the debug log the window shows, the dialog's
// place, the status-line and frame-skip keys, the window-size cycle, the screenshot's name, the title line with
// its figures and the scale notice, and the watch views' pages, bar and cuts.
#include "runtime/shell/debug_log_window.h"
#include "runtime/shell/function_keys.h"
#include "runtime/shell/watch_views.h"
#include "runtime/shell/window_title.h"
#include "runtime/data/loader_support.h"
#include "runtime/input/input_state.h"
#include "runtime/picture_table/picture_entry.h"
#include "runtime/picture_table/picture_table.h"
#include "runtime/shell/shell_host.h"
#include "runtime/services/runtime_globals.h"
#include "platform/include/win_clipboard.h"

#include <gtest/gtest.h>

#include <string>

namespace {

std::string Repeat(const std::string& piece, int count) {
  std::string out;
  for (int i = 0; i < count; ++i) out += piece;
  return out;
}

TEST(DebugLogTail, ShowsTheLast2000BytesFromAWholeCharacter) {
  const std::string ascii2001 = "X" + std::string(2000, 'a');
  EXPECT_EQ(DebugLogTail(ascii2001, 2000, 932), std::string(2000, 'a'));
  EXPECT_EQ(DebugLogTail(std::string(2000, 'a'), 2000, 932), std::string(2000, 'a'));
  // Shift_JIS: the cut would fall on the trail byte 0x9F of 亜, which also looks like a lead byte; the tail
  // starts at the next whole character instead.
  const std::string sjis = "a" + Repeat("\x88\x9f", 1000) + "b";  // 2002 bytes
  const std::string tail = DebugLogTail(sjis, 2000, 932);
  EXPECT_EQ(tail, Repeat("\x88\x9f", 999) + "b");
  // Counting starts after the last line feed before the cut.
  const std::string lines = Repeat("\x88\x9f", 10) + "\r\n" + "a" + Repeat("\x88\x9f", 1000);
  EXPECT_EQ(DebugLogTail(lines, 2000, 932), Repeat("\x88\x9f", 1000));
  // UTF-8 (a game of code page 65001, or none).
  const std::string utf8 = "a" + Repeat("あ", 667);  // 2002 bytes
  EXPECT_EQ(DebugLogTail(utf8, 2000, 65001), Repeat("あ", 666));
  EXPECT_EQ(DebugLogTail(utf8, 2000, 0), Repeat("あ", 666));
  // Up to the first NUL byte.
  EXPECT_EQ(DebugLogTail(std::string("ab\0cd", 5), 2000, 932), "ab");
}

TEST(DebugLogWindowPlace, RightOfTheGameWindowOrInsideTheMonitor) {
  const RECT monitor{0, 0, 1920, 1080};
  EXPECT_EQ(DebugLogWindowLeft(RECT{100, 50, 746, 559}, monitor), 748);
  // Near the monitor's right edge the dialog stops 200 pixels inside it and overlaps the game window.
  EXPECT_EQ(DebugLogWindowLeft(RECT{1500, 50, 2146, 559}, monitor), 1720);
}

TEST(DebugLogWindowPlace, TheMonitorListTakesRectanglesUpToItsCapacity) {
  RECT rects[2] = {};
  MonitorList list{rects, 0, 2};
  RECT a{0, 0, 1920, 1080}, b{1920, 0, 3840, 1080}, c{-1280, 0, 0, 1024};
  EXPECT_TRUE(EnumMonitorCallback(nullptr, nullptr, &a, reinterpret_cast<LPARAM>(&list)));
  EXPECT_TRUE(EnumMonitorCallback(nullptr, nullptr, &b, reinterpret_cast<LPARAM>(&list)));
  EXPECT_TRUE(EnumMonitorCallback(nullptr, nullptr, &c, reinterpret_cast<LPARAM>(&list)));
  EXPECT_EQ(list.count, 2);
  EXPECT_EQ(rects[1].left, 1920);
}

TEST(FunctionKeys, F8CyclesTheStatusLineModeWithTheDividendsSign) {
  const struct {
    int mode, next;
  } cases[] = {{0, 1}, {1, 0}, {-10, -1}, {-1, 0}};
  for (const auto& c : cases) EXPECT_EQ(NextStatusLineMode(c.mode), c.next) << c.mode;
}

TEST(FunctionKeys, F5ThreeTimesReturnsToTheStartingLevel) {
  int level = 0;
  const float steps[] = {0.5f, 0.25f, 1.0f};
  for (float step : steps) {
    level = NextFrameSkipLevel(level);
    EXPECT_EQ(FrameSkipStep(level), step);
  }
  EXPECT_EQ(level, 0);
}

TEST(FunctionKeys, F4GrowsByWholeScalesThenMaximisesThenRestores) {
  // A 640 x 480 game on a desktop whose full-screen client area is 1920 x 1017.
  WindowSizeChoice c = ChooseWindowSize(false, 1920, 1017, 640, 480, 1.0);
  EXPECT_EQ(c.step, WindowSizeStep::kNextScale);
  EXPECT_EQ(c.scale, 2);
  // x3 needs 1926.4 pixels: 1 % to spare is missing, so the window is maximised.
  c = ChooseWindowSize(false, 1920, 1017, 640, 480, 2.0);
  EXPECT_EQ(c.step, WindowSizeStep::kMaximize);
  c = ChooseWindowSize(true, 1920, 1017, 640, 480, 2.0);
  EXPECT_EQ(c.step, WindowSizeStep::kRestoreScaleOne);
  EXPECT_EQ(c.scale, 1);
  // The height decides as well; a rate just below a whole number counts as that number.
  EXPECT_EQ(ChooseWindowSize(false, 3000, 900, 640, 480, 1.0).step, WindowSizeStep::kMaximize);
  c = ChooseWindowSize(false, 3000, 2000, 640, 480, 1.995);
  EXPECT_EQ(c.step, WindowSizeStep::kNextScale);
  EXPECT_EQ(c.scale, 3);
}

TEST(FunctionKeys, TheScreenshotIsNamedAfterTheLocalTime) {
  EXPECT_EQ(ScreenShotFileName(DATE_RECORD{2026, 3, 7, 9, 5, 1}), "ScreenShot_2026_0307_09_05_01.png");
  EXPECT_EQ(ScreenShotFileName(DATE_RECORD{2025, 12, 31, 23, 59, 59}), "ScreenShot_2025_1231_23_59_59.png");
}

TEST(FunctionKeys, TheHookFollowsMaximiseAndRestoreCommands) {
  MainWindowMaximized = 0;
  MainWindowHook(nullptr, WM_SYSCOMMAND, SC_MAXIMIZE | 2, 0);
  EXPECT_EQ(MainWindowMaximized, 1);
  MainWindowHook(nullptr, WM_SYSCOMMAND, SC_CLOSE, 0);
  EXPECT_EQ(MainWindowMaximized, 1);
  MainWindowHook(nullptr, WM_SYSCOMMAND, SC_RESTORE, 0);
  EXPECT_EQ(MainWindowMaximized, 0);
}

// F9 outside test play: where the game offers the cursor lock, the lock turns over and the plain title is rebuilt
// (it shows "[ON]" or "[OFF]"); where it does not, the key does nothing.
TEST(FunctionKeys, F9TurnsTheCursorLockOverWhereTheGameOffersIt) {
  static int applied;
  int32_t cursorLock = 1, confine = 1, mode = 0;
  Shell = ShellHost();
  Shell.cursorLock = &cursorLock;
  Shell.confineMouse = &confine;
  Shell.statusLineMode = &mode;
  Shell.confineMouseSetting = [](int setting) { applied = setting; };
  InputState = Game_InputState();
  InputState.f9New = 1;
  TestPlay = 0;
  const struct {
    int32_t cursorLock, confine;
    int applied;
    int32_t mode;
  } cases[] = {{1, 1, 0, -10}, {1, 0, 1, -10}, {0, 1, -2, 0}};
  for (const auto& c : cases) {
    cursorLock = c.cursorLock;
    confine = c.confine;
    applied = -2;
    mode = 0;
    EXPECT_EQ(HandleFunctionKeys(), -1);
    EXPECT_EQ(applied, c.applied) << c.cursorLock << " " << c.confine;
    EXPECT_EQ(mode, c.mode) << c.cursorLock << " " << c.confine;
  }
  InputState = Game_InputState();
  Shell = ShellHost();
}

TEST(WindowTitleFigures, TheUpdateTimeBar) {
  const int64_t slow[5] = {31000, 0, 100, 0, 0};
  EXPECT_EQ(UpdateTimeFigure(slow), "31.0ms||||||||||■■■■■★");
  const int64_t thirty[5] = {0, 30000, 0, 0, 0};
  EXPECT_EQ(UpdateTimeFigure(thirty), "30.0ms||||||||||■■■■■");
  // A negative first value counts as 0; the figure keeps its tenths.
  const int64_t small[5] = {-5000, 2350, 0, 0, 0};
  EXPECT_EQ(UpdateTimeFigure(small), "2.3ms||");
  // At most 21 marks.
  const int64_t huge[5] = {1000000, 0, 0, 0, 0};
  const std::string bar = UpdateTimeFigure(huge);
  EXPECT_EQ(bar.rfind("1000.0ms", 0), 0u);
  size_t stars = 0;
  for (size_t at = 0; (at = bar.find("★", at)) != std::string::npos; at += 3) ++stars;
  EXPECT_EQ(stars, 21u - 10u - 5u);  // ten "|", five "■" (12 to 24), the rest "★"
}

TEST(WindowTitleFigures, TheReplayClock) {
  EXPECT_EQ(ReplayClockText(216000), "01:00:00");
  EXPECT_EQ(ReplayClockText(0), "00:00:00");
  EXPECT_EQ(ReplayClockText(216000 + 3600 * 2 + 60 * 3 + 59), "01:02:03");
}

TEST(WindowTitleFigures, PlainTitles) {
  EXPECT_EQ(PlainWindowTitle("Game", "+", 1, 1),
            "Game+ \u3000\u3000\u3000\u3000 F4:画面変更 / F8:情報変更 / F9:カーソルロック[ON]");
  EXPECT_EQ(PlainWindowTitle("Game", "+", 1, 0),
            "Game+ \u3000\u3000\u3000\u3000 F4:画面変更 / F8:情報変更 / F9:カーソルロック[OFF]");
  EXPECT_EQ(PlainWindowTitle("Game", "", 0, 1), "Game \u3000\u3000\u3000\u3000 F4:画面変更 / F8:情報変更");
}

// The title state on a fake clock.
struct TitleClock {
  Game_WindowTitle title;
  WindowTitleInputs in;
  int32_t mode = -10;
  TitleClock() {
    in.gameTitle = "Game";
    static const int64_t times[5] = {};
    in.updateTimes = times;
  }
  std::optional<std::string> At(int now, double scale) {
    in.now = now;
    in.scaleRate = scale;
    return title.Update(in, mode);
  }
};

TEST(WindowTitleNotice, RunsThreeAndAHalfSecondsAfterAScaleChange) {
  TitleClock t;
  ASSERT_EQ(t.At(1000, 1.0).value_or(""), PlainWindowTitle("Game", "", 0, 0));
  EXPECT_EQ(t.mode, 0);
  EXPECT_FALSE(t.At(1016, 1.0).has_value());
  auto notice = t.At(2000, 2.0);
  ASSERT_TRUE(notice.has_value());
  EXPECT_NE(notice->find("[消去まで 3 秒]"), std::string::npos);
  EXPECT_FALSE(t.At(2400, 2.0).has_value());
  EXPECT_NE(t.At(2600, 2.0).value_or("").find("[消去まで 2 秒]"), std::string::npos);
  EXPECT_NE(t.At(3600, 2.0).value_or("").find("[消去まで 1 秒]"), std::string::npos);
  // At 0 seconds the plain title comes back in the same call.
  EXPECT_EQ(t.At(4600, 2.0).value_or(""), PlainWindowTitle("Game", "", 0, 0));
  EXPECT_FALSE(t.At(6000, 2.0).has_value());
}

TEST(WindowTitleNotice, F8CutsTheNoticeShort) {
  TitleClock t;
  t.At(1000, 1.0);
  ASSERT_TRUE(t.At(2000, 2.0).has_value());
  t.mode = NextStatusLineMode(t.mode);  // F8
  const auto line = t.At(2100, 2.0);
  ASSERT_TRUE(line.has_value());
  EXPECT_EQ(line->find("画面が停止"), std::string::npos);
  EXPECT_NE(line->find("描画FPS"), std::string::npos);
  // The notice stays gone for the rest of its time.
  for (int now = 2116; now < 6000; now += 500) {
    auto title = t.At(now, 2.0);
    if (title) {
      EXPECT_EQ(title->find("画面が停止"), std::string::npos);
    }
  }
}

TEST(WindowTitleNotice, ScaleOneNeverShowsTheNotice) {
  TitleClock t;
  t.At(1000, 2.0);
  for (int now = 1016; now < 9000; now += 250) {
    auto title = t.At(now, now < 5000 ? 2.0 : 1.0);
    if (title && now >= 5000) {
      EXPECT_EQ(title->find("画面が停止"), std::string::npos) << now;
    }
  }
}

TEST(WindowTitleNotice, TheFrameCountIsHeldDuringTheNotice) {
  TitleClock t;
  t.mode = 1;
  t.in.testPlay = false;
  t.At(0, 1.0);
  for (int now = 16; now <= 1008; now += 16) t.At(now, 1.0);  // 64 frames, counted at the end of the second
  EXPECT_EQ(t.title.drawnFps, 64);
  for (int now = 1016; now <= 3516; now += 16) t.At(now, 2.0);  // the notice's seconds 3, 2 and 1
  EXPECT_EQ(t.title.drawnFps, 64);
  t.At(3532, 2.0);  // second 0: the first figure after the notice counts all its frames
  EXPECT_EQ(t.title.drawnFps, 158);
}

TEST(WatchViews, PicturePagesAndAScreenTooLowForOne) {
  PictureWatchPaging p = PicturePaging(480, 32, 1, 0);
  EXPECT_EQ(p.lineHeight, 10);
  EXPECT_EQ(p.perPage, 10);  // (480 - 20 - 28) / 40
  EXPECT_EQ(p.lastPage, 0);
  EXPECT_EQ(PicturePaging(480, 32, 1, 35).lastPage, 3);
  EXPECT_EQ(PicturePaging(480, 16, 1, 1).lineHeight, 9);
  EXPECT_EQ(PicturePaging(480, 16, 2, 1).lineHeight, 10);
  // Under 88 pixels high no entry fits: still one per page, and the last page is found without a division by 0.
  p = PicturePaging(60, 32, 1, 5);
  EXPECT_EQ(p.perPage, 1);
  EXPECT_EQ(p.lastPage, 4);
}

TEST(WatchViews, TheVariableBarAndNoneWithoutItems) {
  int left = 0, right = 0;
  ASSERT_TRUE(VariableBarSpan(640, 0, 50, 100, &left, &right));
  EXPECT_EQ(left, 5);
  EXPECT_EQ(right, 5 + 315);
  ASSERT_TRUE(VariableBarSpan(640, 50, 100, 100, &left, &right));
  EXPECT_EQ(right, 635);
  EXPECT_FALSE(VariableBarSpan(640, 0, 10, 0, &left, &right));
  EXPECT_FALSE(VariableBarSpan(640, 0, 10, -3, &left, &right));
}

TEST(WatchViews, LongTextsAreCutAtAWholeCharacter) {
  // The views cut their string variables to 32 bytes.
  auto cut = [](std::string text) {
    LimitTextBytes(text, 32);
    return text;
  };
  EXPECT_EQ(cut(std::string(40, 'x')), std::string(32, 'x'));
  // 31 bytes and a three-byte character: the character does not fit whole and goes.
  EXPECT_EQ(cut(std::string(31, 'x') + "あい"), std::string(31, 'x'));
  EXPECT_EQ(cut("short"), "short");
}

TEST(WatchViews, APictureIsUnderThePointWhereItWasLastDrawn) {
  Game_PictureEntry p;
  p.drawnLeft = 10;
  p.drawnRight = 110;
  p.drawnTop = 20;
  p.drawnBottom = 70;
  EXPECT_TRUE(p.IsUnderPoint(10, 20));
  EXPECT_TRUE(p.IsUnderPoint(110, 70));
  EXPECT_FALSE(p.IsUnderPoint(111, 30));
  EXPECT_FALSE(p.IsUnderPoint(50, 19));
}

// F2 with the clipboard allowed: the highlighted choice first, else the text picture under the mouse.
struct ClipboardCopy : ::testing::Test {
  int f2 = 1, use = 1, choice = -1;
  std::string choices[10];
  void SetUp() override {
    Shell = ShellHost();
    Shell.selectedTextToClipboardF2 = &f2;
    Shell.clipboardUse = &use;
    Shell.choiceValue = &choice;
    Shell.choiceStrings = choices;
    for (int i = 0; i < 10; ++i) choices[i] = "choice " + std::to_string(i);
    PictureTable.entries.clear();
    Game_PictureEntry text;
    text.pictureNumber = 5;
    text.isTextPicture = 1;
    text.textSprite.sourceText = "picture text";
    text.lastDrawnOpacity = 255;
    text.drawnLeft = 0;
    text.drawnRight = 200;
    text.drawnTop = 0;
    text.drawnBottom = 100;
    PictureTable.entries.push_back(text);
    InputState.unclampedMouseX = 50;
    InputState.unclampedMouseY = 50;
    Clipboard("");
  }
  void TearDown() override {
    PictureTable.entries.clear();
    Shell = ShellHost();
  }
  // Sets the clipboard to a text, or reads it (UTF-16 as UTF-8, ASCII here).
  static std::string Clipboard(const char* set = nullptr) {
    std::string out;
    if (!win::OpenClipboard(nullptr)) return out;
    if (set) {
      win::EmptyClipboard();
    } else if (HANDLE data = win::GetClipboardData(CF_UNICODETEXT)) {
      for (const char16_t* p = static_cast<const char16_t*>(win::GlobalLock(data)); *p; ++p) out += static_cast<char>(*p);
      win::GlobalUnlock(data);
    }
    win::CloseClipboard();
    return out;
  }
};

TEST_F(ClipboardCopy, TheHighlightedChoiceGoesAheadOfATextPictureUnderTheMouse) {
  choice = 3;
  CopySelectedTextToClipboard();
  EXPECT_EQ(Clipboard(), "choice 3");
  choice = -1;
  CopySelectedTextToClipboard();
  EXPECT_EQ(Clipboard(), "picture text");
}

TEST_F(ClipboardCopy, NothingWithoutAQualifyingPictureOrWithTheSettingsOff) {
  PictureTable.entries[0].lastDrawnOpacity = 0;  // drawn invisible
  CopySelectedTextToClipboard();
  EXPECT_EQ(Clipboard(), "");
  PictureTable.entries[0].lastDrawnOpacity = 255;
  InputState.unclampedMouseX = 300;  // not under the mouse
  CopySelectedTextToClipboard();
  EXPECT_EQ(Clipboard(), "");
  choice = 3;
  use = 0;
  CopySelectedTextToClipboard();
  EXPECT_EQ(Clipboard(), "");
}

}  // namespace
