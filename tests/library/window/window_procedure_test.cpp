// The window procedure: its pure filters (sizing, keys, characters), and the procedure at work on a live
// window with the headless video driver (characters, touch frames, wheel, hook, activation, refusals).
#include "library/window/window_test_support.h"

#include "library/core/system_base.h"
#include "library/input/input_state.h"
#include "library/input/key_input.h"
#include "library/system/library_init.h"
#include "library/system/module_calls/module_call_record.h"
#include "library/window/message_pump.h"
#include "library/window/upper_calls.h"
#include "library/window/window.h"
#include "library/window/window_procedure.h"
#include "library/window/window_style.h"
#include "platform/include/win_user.h"

#include <algorithm>
#include <string>
#include <vector>

namespace {

TEST(WindowProcedureFilters, CursorAndEditingKeysBecomeRingCharacters) {
  struct Case {
    WPARAM vk;
    int ch;
  } cases[] = {{VK_DELETE, 0x10}, {VK_LEFT, 0x1D}, {VK_RIGHT, 0x1C}, {VK_UP, 0x1E}, {VK_DOWN, 0x1F},
               {VK_HOME, 0x1A},   {VK_END, 0x19},  {VK_PRIOR, 0x17}, {VK_NEXT, 0x15}, {VK_RETURN, 0},
               {'A', 0},          {VK_INSERT, 0},  {VK_F1, 0}};
  // Cursor and editing keys turn into control codes for the ring; a result of 0 stocks nothing, as
  // Return, letters, Insert and F1 show.
  for (const Case& c : cases) EXPECT_EQ(KeyDownInputChar(c.vk), c.ch) << "vk " << c.vk;
}

TEST(WindowProcedureFilters, CharactersKeptDroppedAndTurned) {
  struct Case {
    unsigned ch;
    int stocked;
  } cases[] = {{'a', 'a'},   {0x20, 0x20}, {0x3042, 0x3042}, {0x0A, 0x0D}, {0x0D, 0x0D}, {0x01, -1},
               {0x03, 0x03}, {0x08, 0x08}, {0x09, 0x09},     {0x10, -1}, {0x16, 0x16}, {0x18, 0x18},
               {0x1B, 0x1B}, {0x00, -1},   {0x02, -1},       {0x07, -1},   {0x1A, -1},   {0x1F, -1}};
  // A result of -1 drops the character; line feed becomes carriage return, and among the control
  // codes here 0x03, 0x08, 0x09, 0x0D, 0x16, 0x18 and 0x1B pass through.
  for (const Case& c : cases) EXPECT_EQ(CharMessageInputChar(c.ch), c.stocked) << "char " << c.ch;
}

TEST(WindowProcedureFilters, FrameDraggingKeepsTheAspectOrTheLimits) {
  // A 640 x 480 graph in a window whose frame adds 16 x 39, on a 1920 x 1080 display.
  auto in = [](WPARAM edge, RECT proposed, int freeOrSet, double rate) {
    // Every case shares the frame, display and graph sizes; only the dragged edge, the proposed
    // rect, the free-or-set flag and the current rate vary.
    return SIZING_INPUT{edge, proposed, 16, 39, 1920, 1080, 640, 480, freeOrSet, rate};
  };
  struct Case {
    const char* name;
    SIZING_INPUT input;
    RECT want;
    int rateChanged;
    double rate;
  } cases[] = {
      {"right follows the width", in(WMSZ_RIGHT, {100, 100, 916, 539}, 0, 1.0), {100, 100, 916, 739}, 1, 1.25},
      {"bottom follows the height", in(WMSZ_BOTTOM, {100, 100, 816, 859}, 0, 1.0), {100, 100, 1076, 859}, 1, 1.5},
      {"corner follows the larger ratio", in(WMSZ_BOTTOMRIGHT, {100, 100, 916, 1039}, 0, 1.0), {100, 100, 1316, 1039}, 1, 1.875},
      {"top-left moves left and top", in(WMSZ_TOPLEFT, {500, 400, 1000, 900}, 0, 1.0), {370, 400, 1000, 900}, 1, 461.0 / 480},
      {"below 16 snaps to 16 high", in(WMSZ_RIGHT, {100, 100, 126, 600}, 0, 1.0), {100, 100, 137, 155}, 1, 21.0 / 640},
      {"cut to the display", in(WMSZ_LEFT, {0, 0, 3016, 100}, 0, 1.0), {1096, 0, 3016, 1467}, 1, 1904.0 / 640},
      {"free: at most graph x rate", in(WMSZ_BOTTOMRIGHT, {100, 100, 916, 439}, 1, 1.0), {100, 100, 756, 439}, 0, 0.0},
      {"free: at least 16 x 16", in(WMSZ_TOPLEFT, {100, 100, 120, 120}, 1, 1.0), {88, 65, 120, 120}, 0, 0.0},
  };
  for (const Case& c : cases) {
    // With the aspect kept, the dragged edge sets the rate from the client size: right edge 916 -
    // 100 - 16 = 800 wide gives 800 / 640 = 1.25, so the height is 600 + 39 and bottom 739. A
    // corner takes the larger ratio; top-left gets 461 / 480, width 640 x 0.96 truncates to 614,
    // and left = 1000 - 630 = 370. A window wider than the display is cut to 1920, so the client
    // is 1904 and the rate 1904 / 640.
    SIZING_RESULT r = ComputeSizingRect(c.input);
    EXPECT_EQ(r.rect.left, c.want.left) << c.name;
    EXPECT_EQ(r.rect.top, c.want.top) << c.name;
    EXPECT_EQ(r.rect.right, c.want.right) << c.name;
    EXPECT_EQ(r.rect.bottom, c.want.bottom) << c.name;
    EXPECT_EQ(r.rateChanged, c.rateChanged) << c.name;
    // The rate is checked only when the case expects it to change; free sizing only clamps the
    // rect.
    if (c.rateChanged) {
      EXPECT_DOUBLE_EQ(r.rate, c.rate) << c.name;
    }
  }
}

// ---- The procedure on a live window ----

class LiveWindow : public WindowWorld {
 protected:
  void SetUp() override {
    WindowWorld::SetUp();
    // Start-up messages are pumped first, then the character ring and module call log are emptied,
    // so each test sees only what it causes.
    ASSERT_EQ(StartWindowedLibrary(title_), 0);
    window_ = GetMainWindowHwnd();
    ASSERT_NE(window_, nullptr);
    ASSERT_EQ(ProcessWindowMessages(), 0);
    FlushInputChars();
    ClearModuleCallLog();
  }
  std::u16string DrainRing() {
    std::u16string s;
    char16_t c[2];
    while (int n = PopInputChar(c, 1)) s.append(c, n);
    return s;
  }
  HWND window_ = nullptr;
};

TEST_F(LiveWindow, CharactersReachTheRingWithoutTheRepeatFilter) {
  // Two identical characters in quick succession both arrive: the 40 ms duplicate filter stays off here.
  for (WPARAM c : {WPARAM('l'), WPARAM('l'), WPARAM(0x0A), WPARAM(0x02), WPARAM(0x3042)}) {
    win::PostMessageW(window_, WM_CHAR, c, 1);
  }
  win::PostMessageW(window_, WM_KEYDOWN, VK_LEFT, 1);
  win::PostMessageW(window_, WM_KEYDOWN, 'Q', 1);  // a letter key stocks nothing by itself
  ASSERT_EQ(ProcessWindowMessages(), 0);
  // 0x0A arrives as \r, 0x02 is dropped, and VK_LEFT adds 0x1D after the posted characters.
  EXPECT_EQ(DrainRing(), std::u16string(u"ll\r\u3042\x1D"));
}

TEST_F(LiveWindow, TheRingRefusesCharactersWhenFull) {
  // Filling the ring to its size leaves no room, so neither the 'y' nor the arrow key's 0x1D may
  // appear after draining.
  for (int i = 0; i < kInputCharRingSize; ++i) PushInputChar(u'x');
  win::SendMessageW(window_, WM_CHAR, 'y', 1);
  win::SendMessageW(window_, WM_KEYDOWN, VK_LEFT, 1);
  std::u16string s = DrainRing();
  EXPECT_EQ(s.size(), static_cast<size_t>(kInputCharRingSize));
  EXPECT_EQ(s.find(u'y'), std::u16string::npos);
}

TEST_F(LiveWindow, TouchFrameHoldsAtMostSixteenPoints) {
  std::vector<TOUCHINPUT> points(20);
  RECT client;
  GetClientScreenRect(&client);
  for (int i = 0; i < 20; ++i) {
    points[i].dwID = static_cast<DWORD>(100 + i);
    // Hundredths of a pixel: each point lands i pixels right of and 2i below the client's corner,
    // so point 15 is at (15, 30).
    points[i].x = (client.left + i) * 100 + 99;  // hundredths of a pixel, rounded toward zero
    points[i].y = (client.top + 2 * i) * 100;
    points[i].dwFlags = TOUCHEVENTF_MOVE;
    points[i].dwTime = 5000;
  }
  // Twenty points are sent; the frame keeps the first sixteen in order, so index 15 carries id
  // 115, and the 5000 ms time reads as microseconds.
  PlatformInjectTouchFrame(window_, points.data(), 20);
  ASSERT_EQ(ProcessWindowMessages(), 0);
  const TOUCH_FRAME* f = LastTouchFrame();
  EXPECT_EQ(f->pointCount, kTouchFramePointMax);
  EXPECT_EQ(f->timeMicroseconds, 5000000u);
  EXPECT_EQ(f->points[15].id, 115);
  EXPECT_EQ(f->points[15].x, 15);
  EXPECT_EQ(f->points[15].y, 30);

  // Lifted fingers are left out of the frame.
  points[1].dwFlags = TOUCHEVENTF_UP;
  // Of three points the second is lifted, leaving ids 100 and 102.
  PlatformInjectTouchFrame(window_, points.data(), 3);
  ASSERT_EQ(ProcessWindowMessages(), 0);
  EXPECT_EQ(LastTouchFrame()->pointCount, 2);
  EXPECT_EQ(LastTouchFrame()->points[1].id, 102);
}

TEST_F(LiveWindow, WheelSumsRestartWhenTheTurnReverses) {
  // The second argument 1 reads and clears, so the vertical sum starts at 0.
  ReadMouseWheelSum(0, 1);
  auto wheel = [&](UINT m, int delta) {
    // The delta goes into the high word of wParam as 16 bits, so -120 arrives as a negative turn.
    win::SendMessageW(window_, m, static_cast<WPARAM>(static_cast<uint16_t>(delta)) << 16, 0);
  };
  wheel(WM_MOUSEWHEEL, 120);
  wheel(WM_MOUSEWHEEL, 120);
  EXPECT_EQ(ReadMouseWheelSum(0, 0), 240);
  wheel(WM_MOUSEWHEEL, -120);
  EXPECT_EQ(ReadMouseWheelSum(0, 0), -120);
  wheel(WM_MOUSEHWHEEL, 60);
  // Reading with clear returns 60 and empties the horizontal sum, so the next read gives 0.
  EXPECT_EQ(ReadMouseWheelSum(1, 1), 60);
  EXPECT_EQ(ReadMouseWheelSum(1, 0), 0);
}

TEST_F(LiveWindow, ScreenSaverAndMonitorPowerAreRefusedAndAltLetterIsSwallowed) {
  EXPECT_EQ(win::SendMessageW(window_, WM_SYSCOMMAND, SC_SCREENSAVE, 0), 1);
  EXPECT_EQ(win::SendMessageW(window_, WM_SYSCOMMAND, SC_MONITORPOWER, 2), 1);
  // Bit 29 of lParam marks Alt held; the message returns 0 and the window stays open.
  EXPECT_EQ(win::SendMessageW(window_, WM_SYSCHAR, 'f', 1 << 29), 0);
  EXPECT_TRUE(win::IsWindow(window_));
}

std::vector<UINT> hookSeen;
// Records every message; a 'x' character is flagged as handled and answered with 77, anything else
// returns 0 and goes on to the procedure.
LRESULT Hook(HWND, UINT message, WPARAM wParam, LPARAM) {
  hookSeen.push_back(message);
  if (message == WM_CHAR && wParam == 'x') {
    FlagMessageHandledByHook(1);
    return 77;
  }
  return 0;
}

TEST_F(LiveWindow, TheHookSeesWindowsNumberedMessagesFirst) {
  hookSeen.clear();
  SetUserMessageHook(Hook);
  EXPECT_EQ(win::SendMessageW(window_, WM_CHAR, 'x', 1), 77);  // handled by the hook alone
  win::PostMessageW(window_, WM_CHAR, 'z', 1);
  ASSERT_EQ(ProcessWindowMessages(), 0);
  SetUserMessageHook(nullptr);
  EXPECT_EQ(DrainRing(), u"z");
  // Both characters passed through the hook, but only 'z' reached the ring.
  EXPECT_EQ(std::count(hookSeen.begin(), hookSeen.end(), 0x0102u), 2);
}

// The players' pause as the window calls it, recorded on the way to the sound area's own.
std::vector<int> playerPauses;
// Holds the sound system's own pause so RecordPlayersPause can forward to it after recording; it
// is put back once the pump ends.
int (*soundPlayersPause)(int) = nullptr;
int RecordPlayersPause(int pause) {
  playerPauses.push_back(pause);
  return soundPlayersPause(pause);
}

TEST_F(LiveWindow, ActivationDuringThePumpIsReplayedAtItsEnd) {
  playerPauses.clear();
  soundPlayersPause = SoundCalls.SetSoftSoundPlayersPause;
  SoundCalls.SetSoftSoundPlayersPause = RecordPlayersPause;
  win::PostMessageW(window_, WM_ACTIVATE, WA_INACTIVE, 0);
  win::PostMessageW(window_, WM_ACTIVATE, WA_ACTIVE, 0);
  ASSERT_EQ(ProcessWindowMessages(), 0);
  SoundCalls.SetSoftSoundPlayersPause = soundPlayersPause;
  EXPECT_EQ(IsMainWindowActive(), 1);
  const std::vector<int>& calls = playerPauses;
  auto pause = std::find(calls.begin(), calls.end(), 1);
  auto resume = std::find(calls.begin(), calls.end(), 0);
  ASSERT_NE(pause, calls.end());
  ASSERT_NE(resume, calls.end());
  // Activation messages posted during the pump must still produce a pause before the resume.
  EXPECT_LT(pause, resume);
  // Outside the pump it is handled at once.
  win::SendMessageW(window_, WM_ACTIVATE, WA_INACTIVE, 0);
  EXPECT_EQ(IsMainWindowActive(), 0);
  win::SendMessageW(window_, WM_ACTIVATE, WA_ACTIVE, 0);
  EXPECT_EQ(IsMainWindowActive(), 1);
}

TEST_F(LiveWindow, MinimisedWindowPumpsOnlyWhenRunningInBackground) {
  SetKeepRunningInBackground(1);
  win::ShowWindow(window_, SW_MINIMIZE);
  ASSERT_EQ(MainWindow.minimisedFlag, 1);
  // With background running a minimised window needs no wait, so the pump returns after one empty
  // pass.
  EXPECT_EQ(MustWaitWhileInactive(), 0);
  EXPECT_EQ(ProcessWindowMessages(), 0);  // returns after an empty pass
  SetKeepRunningInBackground(0);
  EXPECT_EQ(MustWaitWhileInactive(), 1);
  // Without background running the pump stays until the window is restored (here by a queued restore).
  win::PostMessageW(window_, WM_SIZE, SIZE_RESTORED, MAKELPARAM(640, 480));
  // The queued restore clears the minimised flag, letting the waiting pump return.
  EXPECT_EQ(ProcessWindowMessages(), 0);
  EXPECT_EQ(MainWindow.minimisedFlag, 0);
  EXPECT_EQ(WaitWhileWindowInactive(), 0);
}

TEST_F(LiveWindow, DepthChangeTo24BitsClosesTheProgram) {
  // The same depth only marks the display as changed and the pump carries on.
  win::SendMessageW(window_, WM_DISPLAYCHANGE, 16, MAKELPARAM(1024, 768));  // the same depth
  EXPECT_EQ(MainWindow.displayChangedFlag, 1);
  EXPECT_EQ(ProcessWindowMessages(), 0);
  win::SendMessageW(window_, WM_DISPLAYCHANGE, 24, MAKELPARAM(1024, 768));
  EXPECT_EQ(GetWindowCloseRequestedFlag(), 1);
  // A change to 24 bits requests closing, so the pump returns -1 and the log gets the ending line.
  EXPECT_EQ(ProcessWindowMessages(), -1);
  std::vector<std::string> log = LogLines();
  EXPECT_NE(std::find(log.begin(), log.end(),
                      "復元関数が登録されていないためか画面が24ビットカラー、又は8ビットカラーに変更されたため終了します"),
            log.end());
}

TEST_F(LiveWindow, DraggingAResizableFrameKeepsTheGraphAspect) {
  SetWindowResizeAllowed(1, 1);
  RECT w;
  ASSERT_TRUE(win::GetWindowRect(window_, &w));
  RECT client;
  ASSERT_TRUE(win::GetClientRect(window_, &client));
  ASSERT_EQ(client.right, 640);
  int frameW = (w.right - w.left) - client.right, frameH = (w.bottom - w.top) - client.bottom;
  RECT proposed{w.left, w.top, w.left + frameW + 800, w.top + frameH + 100};
  win::SendMessageW(window_, WM_SIZING, WMSZ_RIGHT, reinterpret_cast<LPARAM>(&proposed));
  // Dragging the right edge to an 800 x 100 client makes the height follow the width: 800 / 640 =
  // 1.25, so 480 x 1.25 = 600.
  EXPECT_EQ(proposed.right - proposed.left - frameW, 800);
  EXPECT_EQ(proposed.bottom - proposed.top - frameH, 600);
  double rx, ry;
  GetWindowScaleRate(&rx, &ry);
  EXPECT_DOUBLE_EQ(rx, 1.25);
  EXPECT_DOUBLE_EQ(ry, 1.25);
}

TEST_F(LiveWindow, ScaleRateResizesAndRecentresTheWindow) {
  // A y rate of -1 leaves the client at 480 x 1.5 = 720, the same as x.
  EXPECT_EQ(SetWindowScaleRate(1.5, -1.0), 0);
  RECT client;
  ASSERT_TRUE(win::GetClientRect(window_, &client));
  EXPECT_EQ(client.right, 960);
  EXPECT_EQ(client.bottom, 720);
  // Style 12 is refused; style 7 is applied with minimise and maximise boxes and keeps the 960
  // wide client.
  EXPECT_EQ(SelectWindowStyle(12), -1);
  EXPECT_EQ(SelectWindowStyle(7), 0);
  EXPECT_EQ(static_cast<DWORD>(win::GetWindowLongW(window_, GWL_STYLE)) & (WS_MINIMIZEBOX | WS_MAXIMIZEBOX),
            WS_MINIMIZEBOX | WS_MAXIMIZEBOX);
  ASSERT_TRUE(win::GetClientRect(window_, &client));
  EXPECT_EQ(client.right, 960);
}

}  // namespace

namespace {

using LivePump = LiveWindow;

TEST_F(LivePump, QuitMessageEndsEveryLaterPump) {
  win::PostQuitMessage(0);
  EXPECT_EQ(ProcessWindowMessages(), -1);
  EXPECT_EQ(GetProgramEndingFlag(), 1);
  // Once the quit is seen the ending flag stays set, so every later pump also returns -1.
  EXPECT_EQ(ProcessWindowMessages(), -1);
  EXPECT_EQ(WaitWhileWindowInactive(), MustWaitWhileInactive() ? 1 : 0);
}

TEST_F(LivePump, InactivePumpWhileEndingReturnsAfterTenPasses) {
  MainWindow.activeFlag = 0;
  MainWindow.closeState = 1;
  EXPECT_EQ(ProcessWindowMessages(), 0);  // would wait for activation otherwise
  // Restored so the window is open and active again for what follows.
  MainWindow.closeState = 0;
  MainWindow.activeFlag = 1;
}

}  // namespace
