// Dialogs on SDL's headless driver: the debug log template's window and controls, the narrow text calls on them,
// the edit's scrolling, the close box and the button reaching the dialog's procedure, the focus moving with Tab,
// and the window calls the function keys make.
#include "font_test_config.h"
#include "platform/include/platform_modules.h"
#include "platform/include/win_input.h"
#include "platform/include/win_user.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

struct Seen {
  UINT message;
  WPARAM wParam;
};
std::vector<Seen> seen;
bool destroyOnClose = true;

INT_PTR RecordingDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
  seen.push_back({message, wParam});
  if (message == WM_CLOSE && destroyOnClose) win::DestroyWindow(dialog);
  return 0;
}

class DialogWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    // The dialog draws with gdi32's fonts: the process's fonts are the test fonts from the first font call on.
    font_test::UseTestFonts();
    seen.clear();
    destroyOnClose = true;
    dialog_ = win::CreateDialogParamA(nullptr, MAKEINTRESOURCEA(103), nullptr, RecordingDialogProc, 0);
    ASSERT_NE(dialog_, nullptr);
  }
  void TearDown() override {
    if (win::IsWindow(dialog_)) win::DestroyWindow(dialog_);
    Pump();
  }
  void Pump() {
    MSG m;
    while (win::PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) {
      if (win::IsDialogMessageW(dialog_, &m)) continue;
      win::TranslateMessage(&m);
      win::DispatchMessageW(&m);
    }
  }
  static std::string Text(HWND window) {
    char buffer[4096];
    win::GetWindowTextA(window, buffer, sizeof(buffer));
    return buffer;
  }
  bool SawCommand(int id) const {
    for (const Seen& s : seen) {
      if (s.message == WM_COMMAND && LOWORD(s.wParam) == id) return true;
    }
    return false;
  }
  HWND dialog_ = nullptr;
};

TEST_F(DialogWindow, TheTemplateBuildsTheCaptionAndThreeControls) {
  ASSERT_FALSE(seen.empty());
  EXPECT_EQ(seen.front().message, WM_INITDIALOG);
  EXPECT_EQ(Text(dialog_), "デバッグウィンドウ");
  EXPECT_EQ(Text(win::GetDlgItem(dialog_, 1001)), "");
  EXPECT_EQ(Text(win::GetDlgItem(dialog_, 1003)), " F3:デバッグウィンドウ切換");
  EXPECT_EQ(Text(win::GetDlgItem(dialog_, 1005)), "ログ保存");
  EXPECT_EQ(win::GetDlgItem(dialog_, 1002), nullptr);
  // 132 x 295 dialog units of an 8-point "MS Shell Dlg": 198 x 479 pixels of client area.
  RECT client;
  ASSERT_TRUE(win::GetClientRect(dialog_, &client));
  EXPECT_EQ(client.right, 198);
  EXPECT_EQ(client.bottom, 479);
  // Only template 103 exists.
  EXPECT_EQ(win::CreateDialogParamA(nullptr, MAKEINTRESOURCEA(104), nullptr, RecordingDialogProc, 0), nullptr);
}

TEST_F(DialogWindow, TheEditTakesItsTextAndScrollsInsideIt) {
  HWND view = win::GetDlgItem(dialog_, 1001);
  std::string text;
  for (int i = 0; i < 40; ++i) text += "line " + std::to_string(i) + " of the log\r\n";
  EXPECT_EQ(win::SendMessageA(view, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str())), 1);
  EXPECT_EQ(Text(view), text);
  EXPECT_EQ(win::GetWindowTextLengthA(view), static_cast<int>(text.size()));
  win::SendMessageA(view, EM_LINESCROLL, 3, 65535);
  // The last (empty) line comes to the top at most; columns count in average characters of 6 pixels.
  EXPECT_EQ(win::GetScrollPos(view, SB_VERT), 40);
  EXPECT_EQ(win::GetScrollPos(view, SB_HORZ), 18);
  win::SendMessageA(view, EM_LINESCROLL, -100, -100);
  EXPECT_EQ(win::GetScrollPos(view, SB_VERT), 0);
  EXPECT_EQ(win::GetScrollPos(view, SB_HORZ), 0);
  // A small buffer gets whole characters only.
  win::SendMessageA(view, WM_SETTEXT, 0, reinterpret_cast<LPARAM>("あいう"));
  char small[6];
  EXPECT_EQ(win::GetWindowTextA(view, small, sizeof(small)), 3);
  EXPECT_STREQ(small, "あ");
}

TEST_F(DialogWindow, TheCloseBoxSendsCloseAndTheButtonItsCommand) {
  ASSERT_TRUE(PlatformClickDialogControl(dialog_, 1005));
  Pump();
  EXPECT_TRUE(SawCommand(1005));
  seen.clear();
  // Clicking the edit sends nothing.
  ASSERT_TRUE(PlatformClickDialogControl(dialog_, 1001));
  Pump();
  EXPECT_FALSE(SawCommand(1001));
  // The close box arrives as the system command, which the dialog manager turns into WM_CLOSE.
  win::PostMessageW(dialog_, WM_SYSCOMMAND, SC_CLOSE, 0);
  Pump();
  bool closed = false;
  for (const Seen& s : seen) closed = closed || s.message == WM_CLOSE;
  EXPECT_TRUE(closed);
  EXPECT_FALSE(win::IsWindow(dialog_));
}

TEST_F(DialogWindow, TabMovesTheFocusAndReturnPressesTheFocusedButton) {
  // The edit has the focus first; Tab goes to the button (the static is no tab stop), Return presses it.
  win::PostMessageW(dialog_, WM_KEYDOWN, VK_RETURN, 0);
  Pump();
  EXPECT_FALSE(SawCommand(1005));
  win::PostMessageW(dialog_, WM_KEYDOWN, VK_TAB, 0);
  win::PostMessageW(dialog_, WM_KEYDOWN, VK_RETURN, 0);
  Pump();
  EXPECT_TRUE(SawCommand(1005));
  // A message of another window is not the dialog's.
  MSG other{reinterpret_cast<HWND>(uintptr_t(0x1234)), WM_KEYDOWN, VK_TAB, 0, 0, {0, 0}};
  EXPECT_FALSE(win::IsDialogMessageW(dialog_, &other));
}

TEST_F(DialogWindow, TheDialogIsDrawnWithItsTexts) {
  win::ShowWindow(dialog_, SW_SHOW);
  Pump();
  // The edit's white face, the dialog's grey, and dark text pixels in the button.
  EXPECT_EQ(PlatformReadDialogPixel(dialog_, 50, 50), 0xFFFFFF);
  EXPECT_EQ(PlatformReadDialogPixel(dialog_, 197, 478), 0xF0F0F0);
  int dark = 0;
  for (int y = 445; y < 474; ++y) {
    for (int x = 141; x < 196; ++x) dark += PlatformReadDialogPixel(dialog_, x, y) < 0x808080 ? 1 : 0;
  }
  EXPECT_GT(dark, 10);
}

TEST(DialogCalls, MaximiseAndRestoreCommandsReachTheWindow) {
  setenv("SDL_VIDEODRIVER", "offscreen", 0);
  static std::vector<WPARAM> commands;
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof(wc);
  wc.lpfnWndProc = [](HWND w, UINT m, WPARAM wp, LPARAM lp) -> LRESULT {
    if (m == WM_SYSCOMMAND) commands.push_back(wp);
    return win::DefWindowProcW(w, m, wp, lp);
  };
  wc.lpszClassName = u"zarv dialog calls";
  ASSERT_NE(win::RegisterClassExW(&wc), 0);
  HWND w = win::CreateWindowExW(0, u"zarv dialog calls", u"game", WS_POPUP | WS_CAPTION | WS_SYSMENU, 10, 10, 200,
                                150, nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(w, nullptr);
  win::ShowWindow(w, SW_SHOW);
  win::SendMessageA(w, WM_SYSCOMMAND, SC_MAXIMIZE, 0);
  EXPECT_TRUE(win::GetWindowLongW(w, GWL_STYLE) & WS_MAXIMIZE);
  win::SendMessageA(w, WM_SYSCOMMAND, SC_RESTORE, 0);
  EXPECT_FALSE(win::GetWindowLongW(w, GWL_STYLE) & WS_MAXIMIZE);
  EXPECT_EQ(commands, (std::vector<WPARAM>{SC_MAXIMIZE, SC_RESTORE}));
  // The desktop's usable size less a caption, and no key down.
  EXPECT_GT(win::GetSystemMetrics(SM_CXFULLSCREEN), 0);
  EXPECT_GT(win::GetSystemMetrics(SM_CYFULLSCREEN), 0);
  EXPECT_LE(win::GetSystemMetrics(SM_CYFULLSCREEN), win::GetSystemMetrics(SM_CYSCREEN) - 23);
  EXPECT_EQ(win::GetAsyncKeyState(static_cast<int>(VK_SNAPSHOT)) & 0x8000, 0);
  win::DestroyWindow(w);
  win::UnregisterClassW(u"zarv dialog calls", nullptr);
  char path[512];
  unlink(PlatformWindowClassLockPath(u"zarv dialog calls", path, sizeof(path)));
}

}  // namespace
