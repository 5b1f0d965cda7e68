// The platform's window layer on SDL's headless driver: windows and their rectangles, the message queue's
// order and filters, displays with their devices and DCs, device capabilities, the system's version, the
// per-user class lock and message boxes without a display.
#include "platform/include/platform_modules.h"
#include "platform/include/win_clipboard.h"
#include "platform/include/win_gdi.h"
#include "platform/include/win_kernel.h"
#include "platform/include/win_message_box.h"
#include "platform/include/win_user.h"

#include <gtest/gtest.h>

#include <SDL.h>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

std::vector<UINT> seen;

LRESULT RecordingProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  seen.push_back(message);
  return win::DefWindowProcW(window, message, wParam, lParam);
}

class WindowLayer : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("SDL_VIDEODRIVER", "dummy", 0);
    char pattern[] = "/tmp/zarv-window-layer-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    folder_ = pattern;
    setenv("XDG_RUNTIME_DIR", folder_.c_str(), 1);
    className_ = u"zarv layer test " + std::u16string(1, static_cast<char16_t>(u'A' + getpid() % 26));
    WNDCLASSEXW wc{};
    wc.cbSize = 48;
    wc.lpfnWndProc = RecordingProc;
    wc.lpszClassName = className_.c_str();
    ASSERT_NE(win::RegisterClassExW(&wc), 0);
    seen.clear();
  }
  void TearDown() override {
    if (window_) win::DestroyWindow(window_);
    MSG m;
    while (win::PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) {
    }
    win::UnregisterClassW(className_.c_str(), nullptr);
    char path[512];
    unlink(PlatformWindowClassLockPath(className_.c_str(), path, sizeof(path)));
    rmdir(folder_.c_str());
  }
  HWND Create(DWORD style) {
    window_ = win::CreateWindowExW(0, className_.c_str(), u"layer", style, 100, 50, 646, 509, nullptr, nullptr,
                                   nullptr, nullptr);
    return window_;
  }
  std::string folder_;
  std::u16string className_;
  HWND window_ = nullptr;
};

TEST_F(WindowLayer, WindowRectanglesFollowTheFrameModel) {
  HWND w = Create(WS_POPUP | WS_CAPTION | WS_SYSMENU);
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(seen.front(), WM_CREATE);
  RECT r, c;
  ASSERT_TRUE(win::GetWindowRect(w, &r));
  ASSERT_TRUE(win::GetClientRect(w, &c));
  EXPECT_EQ(r.left, 100);
  EXPECT_EQ(r.bottom, 559);
  EXPECT_EQ(c.right, 640);
  EXPECT_EQ(c.bottom, 480);
  POINT p{0, 0};
  win::ClientToScreen(w, &p);
  EXPECT_EQ(p.x, 103);
  EXPECT_EQ(p.y, 76);
  // A thicker frame in the same outer rectangle leaves a smaller client area, and the next placement tells the
  // procedure so.
  win::SetWindowLongW(w, GWL_STYLE, static_cast<LONG>(WS_POPUP | WS_CAPTION | WS_THICKFRAME));
  seen.clear();
  win::SetWindowPos(w, nullptr, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER);
  ASSERT_TRUE(win::GetClientRect(w, &c));
  EXPECT_EQ(c.right, 630);
  EXPECT_EQ(seen, (std::vector<UINT>{WM_SIZE, WM_MOVE}));
  EXPECT_EQ(win::FindWindowW(className_.c_str(), nullptr), w);
  EXPECT_EQ(win::FindWindowW(nullptr, u"layer"), w);
}

TEST_F(WindowLayer, PostedMessagesComeBeforeQuitAndQuitBeforePaint) {
  HWND w = Create(WS_POPUP);
  ASSERT_NE(w, nullptr);
  win::ShowWindow(w, SW_SHOW);  // leaves the window to be painted
  win::PostQuitMessage(7);
  win::PostMessageW(w, WM_USER + 1, 1, 0);
  win::PostMessageW(nullptr, WM_USER + 2, 2, 0);  // a thread message
  MSG m;
  // Thread messages only.
  ASSERT_TRUE(win::PeekMessageW(&m, reinterpret_cast<HWND>(static_cast<intptr_t>(-1)), 0, 0, PM_REMOVE));
  EXPECT_EQ(m.message, WM_USER + 2);
  std::vector<UINT> order;
  while (win::PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) {
    order.push_back(m.message);
    if (m.message == WM_QUIT) {
      EXPECT_EQ(m.wParam, 7u);
    }
    win::DispatchMessageW(&m);  // WM_PAINT stays until the procedure paints
  }
  // A real desktop may report the pointer over the new window; input is not what this test is about.
  order.erase(std::remove_if(order.begin(), order.end(), [](UINT m) { return m >= WM_MOUSEMOVE && m <= WM_MOUSEHWHEEL; }),
              order.end());
  EXPECT_EQ(order, (std::vector<UINT>{WM_USER + 1, WM_QUIT, WM_PAINT}));
}

TEST_F(WindowLayer, ControlCharactersComeFromKeysAndCloseFromTheSystemCommand) {
  HWND w = Create(WS_POPUP);
  MSG key{w, WM_KEYDOWN, VK_RETURN, 1, 0, {0, 0}};
  EXPECT_TRUE(win::TranslateMessage(&key));
  MSG letter{w, WM_KEYDOWN, 'A', 1, 0, {0, 0}};  // printable characters come from text input instead
  EXPECT_FALSE(win::TranslateMessage(&letter));
  MSG m;
  ASSERT_TRUE(win::PeekMessageW(&m, w, WM_CHAR, WM_CHAR, PM_REMOVE));
  EXPECT_EQ(m.wParam, 0x0Du);
  win::SendMessageW(w, WM_SYSCOMMAND, SC_CLOSE, 0);
  EXPECT_FALSE(win::IsWindow(w));
  window_ = nullptr;
  EXPECT_EQ(PlatformWindowCount(), 0);
}

TEST_F(WindowLayer, DisplayDevicesNameTheMonitorsAndTheirDcsAnswerForThem) {
  std::vector<HMONITOR> monitors;
  win::EnumDisplayMonitors(nullptr, nullptr,
                           [](HMONITOR m, HDC, RECT*, LPARAM data) -> BOOL {
                             reinterpret_cast<std::vector<HMONITOR>*>(data)->push_back(m);
                             return 1;
                           },
                           reinterpret_cast<LPARAM>(&monitors));
  ASSERT_GE(monitors.size(), 1u);
  DISPLAY_DEVICEW device{};
  device.cb = sizeof(device);
  DWORD count = 0;
  for (; win::EnumDisplayDevicesW(nullptr, count, &device, 0); ++count) {
    SCOPED_TRACE(count);
    ASSERT_LT(count, monitors.size());
    MONITORINFOEXW info{};
    info.cbSize = sizeof(info);
    ASSERT_TRUE(win::GetMonitorInfoW(monitors[count], &info));
    EXPECT_EQ(std::u16string(device.DeviceName), std::u16string(info.szDevice));
    EXPECT_EQ(device.StateFlags, DISPLAY_DEVICE_ATTACHED_TO_DESKTOP | (count == 0 ? DISPLAY_DEVICE_PRIMARY_DEVICE : 0));
    // The device's monitors are not listed.
    DISPLAY_DEVICEW child{};
    child.cb = sizeof(child);
    EXPECT_FALSE(win::EnumDisplayDevicesW(device.DeviceName, 0, &child, 0));

    HDC dc = win::CreateDCW(device.DeviceName, nullptr, nullptr, nullptr);
    ASSERT_NE(dc, nullptr);
    DEVMODEW mode{};
    mode.dmSize = sizeof(mode);
    ASSERT_TRUE(win::EnumDisplaySettingsW(device.DeviceName, ENUM_CURRENT_SETTINGS, &mode));
    EXPECT_EQ(win::GetDeviceCaps(dc, HORZRES), info.rcMonitor.right - info.rcMonitor.left);
    EXPECT_EQ(win::GetDeviceCaps(dc, VERTRES), info.rcMonitor.bottom - info.rcMonitor.top);
    // No full-screen window changed the mode: the desktop's size is the current one.
    EXPECT_EQ(win::GetDeviceCaps(dc, DESKTOPHORZRES), win::GetDeviceCaps(dc, HORZRES));
    EXPECT_EQ(win::GetDeviceCaps(dc, DESKTOPVERTRES), win::GetDeviceCaps(dc, VERTRES));
    EXPECT_EQ(win::GetDeviceCaps(dc, BITSPIXEL), 32);
    EXPECT_EQ(win::GetDeviceCaps(dc, PLANES), 1);
    EXPECT_EQ(win::GetDeviceCaps(dc, VREFRESH), static_cast<int>(mode.dmDisplayFrequency));
    EXPECT_TRUE(win::DeleteDC(dc));
    EXPECT_FALSE(win::DeleteDC(dc));
  }
  EXPECT_EQ(count, monitors.size());
  device.cb = sizeof(device) - 1;
  EXPECT_FALSE(win::EnumDisplayDevicesW(nullptr, 0, &device, 0));
  DISPLAY_DEVICEA narrow{};
  narrow.cb = sizeof(narrow);
  ASSERT_TRUE(win::EnumDisplayDevicesA(nullptr, 0, &narrow, 0));
  EXPECT_STREQ(narrow.DeviceName, "\\\\.\\DISPLAY1");

  // The names a display DC is made on: the display's, in any letter case, as driver or device, or the "DISPLAY"
  // driver for the primary display; a display that is not there and any other device make none.
  struct NameCase {
    const char16_t* driver;
    const char16_t* device;
    bool made;
  } cases[] = {{nullptr, u"\\\\.\\display1", true}, {u"DISPLAY", nullptr, true},
               {u"\\\\.\\DISPLAY99", nullptr, false}, {u"\\\\.\\DISPLAY0", nullptr, false},
               {u"WINSPOOL", u"Printer", false}, {nullptr, nullptr, false}};
  for (const NameCase& c : cases) {
    HDC dc = win::CreateDCW(c.driver, c.device, nullptr, nullptr);
    EXPECT_EQ(dc != nullptr, c.made);
    if (dc) {
      EXPECT_TRUE(win::DeleteDC(dc));
    }
  }
  HDC narrowDc = win::CreateDCA("\\\\.\\DISPLAY1", nullptr, nullptr, nullptr);
  ASSERT_NE(narrowDc, nullptr);
  EXPECT_EQ(win::GetDeviceCaps(narrowDc, HORZRES), win::GetSystemMetrics(SM_CXSCREEN));
  EXPECT_TRUE(win::DeleteDC(narrowDc));
}

// The display list is taken from the system's own figures on NT 5 and later; the version shown to the program
// (Windows 8, as Windows 10 shows a program without its declaration) is one of them.
TEST_F(WindowLayer, TheSystemIsACurrentNtSystem) {
  OSVERSIONINFOEXA info{};
  info.dwOSVersionInfoSize = sizeof(OSVERSIONINFOA);
  ASSERT_TRUE(win::GetVersionExA(&info));
  EXPECT_EQ(info.dwPlatformId, 2u);
  EXPECT_EQ(info.dwMajorVersion, 6u);
  EXPECT_EQ(info.dwMinorVersion, 2u);
  EXPECT_STRNE(info.szCSDVersion, "");
  EXPECT_EQ(info.wProductType, 0);  // beyond the plain record: untouched
  info.dwOSVersionInfoSize = sizeof(OSVERSIONINFOEXA);
  ASSERT_TRUE(win::GetVersionExA(&info));
  EXPECT_EQ(info.wProductType, 1);
  info.dwOSVersionInfoSize = 100;
  EXPECT_FALSE(win::GetVersionExA(&info));
}

TEST_F(WindowLayer, DisplaysAndDepth) {
  std::vector<RECT> monitors;
  win::EnumDisplayMonitors(nullptr, nullptr,
                           [](HMONITOR, HDC, RECT* r, LPARAM data) -> BOOL {
                             reinterpret_cast<std::vector<RECT>*>(data)->push_back(*r);
                             return 1;
                           },
                           reinterpret_cast<LPARAM>(&monitors));
  ASSERT_GE(monitors.size(), 1u);
  EXPECT_EQ(monitors[0].right - monitors[0].left, win::GetSystemMetrics(SM_CXSCREEN));
  HMONITOR primary = win::MonitorFromPoint(POINT{0, 0}, MONITOR_DEFAULTTOPRIMARY);
  MONITORINFOEXW info{};
  info.cbSize = sizeof(info);
  ASSERT_TRUE(win::GetMonitorInfoW(primary, &info));
  EXPECT_EQ(info.dwFlags, MONITORINFOF_PRIMARY);
  EXPECT_EQ(std::u16string(info.szDevice), u"\\\\.\\DISPLAY1");
  RECT work;
  ASSERT_TRUE(win::SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0));
  EXPECT_EQ(work.right, info.rcWork.right);
  DEVMODEW mode{};
  ASSERT_TRUE(win::EnumDisplaySettingsW(info.szDevice, ENUM_CURRENT_SETTINGS, &mode));
  HDC screen = win::GetDC(nullptr);
  // The headless desktop keeps 32-bit pixels: 32 bits, never 24, so the library starts on it.
  EXPECT_EQ(win::GetDeviceCaps(screen, BITSPIXEL) * win::GetDeviceCaps(screen, PLANES), 32);
  EXPECT_EQ(static_cast<int>(mode.dmBitsPerPel), 32);
  EXPECT_EQ(win::GetDeviceCaps(screen, LOGPIXELSX), 96);
  win::ReleaseDC(nullptr, screen);
  // Without a panel the usable area is the whole display and there is no task bar window.
  if (work.bottom == info.rcMonitor.bottom && work.top == info.rcMonitor.top) {
    EXPECT_EQ(win::FindWindowW(u"Shell_TrayWnd", nullptr), nullptr);
  }
}

// The SDL window that shows a window of this layer, found by its title.
SDL_Window* SdlWindowTitled(const char* title) {
  for (Uint32 id = 1; id < 64; ++id) {
    SDL_Window* w = SDL_GetWindowFromID(id);
    if (w != nullptr && std::string(SDL_GetWindowTitle(w)) == title) return w;
  }
  return nullptr;
}

// The cursor clip reaches SDL as the part of the rectangle on each window's client area, in client
// co-ordinates; freeing it frees every window, and GetClipCursor reports the rectangle or the whole desktop.
TEST_F(WindowLayer, ClipCursorConfinesTheCursorToTheClientPart) {
  HWND window = Create(WS_POPUP | WS_CAPTION | WS_SYSMENU);
  ASSERT_NE(window, nullptr);
  SDL_Window* sdl = SdlWindowTitled("layer");
  ASSERT_NE(sdl, nullptr);
  POINT origin{0, 0};
  ASSERT_TRUE(win::ClientToScreen(window, &origin));
  const RECT clip{origin.x + 10, origin.y + 20, origin.x + 330, origin.y + 260};
  ASSERT_TRUE(win::ClipCursor(&clip));
  RECT reported{};
  ASSERT_TRUE(win::GetClipCursor(&reported));
  EXPECT_EQ(reported.left, clip.left);
  EXPECT_EQ(reported.bottom, clip.bottom);
  const SDL_Rect* inside = SDL_GetWindowMouseRect(sdl);
  ASSERT_NE(inside, nullptr);
  EXPECT_EQ(inside->x, 10);
  EXPECT_EQ(inside->y, 20);
  EXPECT_EQ(inside->w, 320);
  EXPECT_EQ(inside->h, 240);

  // A rectangle reaching past the client area is cut to it.
  const RECT wide{origin.x - 50, origin.y - 50, origin.x + 5000, origin.y + 5000};
  ASSERT_TRUE(win::ClipCursor(&wide));
  inside = SDL_GetWindowMouseRect(sdl);
  ASSERT_NE(inside, nullptr);
  EXPECT_EQ(inside->x, 0);
  EXPECT_EQ(inside->y, 0);
  EXPECT_EQ(inside->w, 640);
  EXPECT_EQ(inside->h, 480);

  ASSERT_TRUE(win::ClipCursor(nullptr));
  EXPECT_EQ(SDL_GetWindowMouseRect(sdl), nullptr);
  ASSERT_TRUE(win::GetClipCursor(&reported));
  EXPECT_EQ(reported.right - reported.left, win::GetSystemMetrics(SM_CXSCREEN));
}

TEST_F(WindowLayer, TopMostPopUpOverADisplayIsFullScreenAndAWantedModeChangesIt) {
  RECT display;
  HMONITOR primary = win::MonitorFromPoint(POINT{0, 0}, MONITOR_DEFAULTTOPRIMARY);
  MONITORINFOEXW info{};
  info.cbSize = sizeof(info);
  ASSERT_TRUE(win::GetMonitorInfoW(primary, &info));
  display = info.rcMonitor;
  const int w = display.right - display.left, h = display.bottom - display.top;
  window_ = win::CreateWindowExW(WS_EX_TOPMOST, className_.c_str(), u"full", WS_POPUP | WS_VISIBLE, display.left,
                                 display.top, w, h, nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(window_, nullptr);
  win::SetWindowPos(window_, HWND_TOPMOST, display.left, display.top, w, h, 0);
  EXPECT_EQ(PlatformWindowFullScreenState(window_), 0x1001);  // the desktop kind: no mode change wanted
  // The desktop's own mode is always there; a size the display has no mode for is refused.
  DEVMODEA mode{};
  mode.dmSize = sizeof(mode);
  mode.dmFields = DM_PELSWIDTH | DM_PELSHEIGHT | DM_BITSPERPEL;
  mode.dmBitsPerPel = 32;
  mode.dmPelsWidth = static_cast<DWORD>(w);
  mode.dmPelsHeight = static_cast<DWORD>(h);
  ASSERT_EQ(win::ChangeDisplaySettingsA(&mode, CDS_FULLSCREEN), DISP_CHANGE_SUCCESSFUL);
  EXPECT_EQ(PlatformWindowFullScreenState(window_), 1);
  DEVMODEA odd = mode;
  odd.dmPelsWidth = 123;
  odd.dmPelsHeight = 77;
  EXPECT_EQ(win::ChangeDisplaySettingsA(&odd, CDS_FULLSCREEN), DISP_CHANGE_BADMODE);
  EXPECT_EQ(win::ChangeDisplaySettingsA(nullptr, 0), DISP_CHANGE_SUCCESSFUL);
  EXPECT_EQ(PlatformWindowFullScreenState(window_), 0x1001);
  // A caption makes it a window again, and so does a rectangle that no longer covers the display.
  win::SetWindowLongW(window_, GWL_STYLE, static_cast<LONG>(WS_CAPTION | WS_THICKFRAME | WS_VISIBLE));
  EXPECT_EQ(PlatformWindowFullScreenState(window_), 0);
  win::SetWindowLongW(window_, GWL_STYLE, static_cast<LONG>(WS_POPUP | WS_VISIBLE));
  win::SetWindowPos(window_, HWND_TOPMOST, display.left, display.top, w, h, 0);
  EXPECT_EQ(PlatformWindowFullScreenState(window_), 0x1001);
  win::SetWindowPos(window_, HWND_TOPMOST, display.left + 10, display.top, 200, 100, 0);
  EXPECT_EQ(PlatformWindowFullScreenState(window_), 0);
}

TEST_F(WindowLayer, ClassLockHeldByAnotherProcessShowsAsAWindow) {
  EXPECT_EQ(win::FindWindowW(className_.c_str(), nullptr), nullptr);
  char path[512];
  PlatformWindowClassLockPath(className_.c_str(), path, sizeof(path));
  EXPECT_EQ(std::string(path).rfind(folder_ + "/zarv-window-", 0), 0u);
  // Another process's lock: a descriptor of our own holding it stands in for it.
  int fd = open(path, O_RDWR | O_CREAT, 0600);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(flock(fd, LOCK_EX | LOCK_NB), 0);
  EXPECT_NE(win::FindWindowW(className_.c_str(), nullptr), nullptr);
  flock(fd, LOCK_UN);
  close(fd);
  EXPECT_EQ(win::FindWindowW(className_.c_str(), nullptr), nullptr);
}

// Two copies of one game: the first holds the lock while its window lives, the second finds it, and once the
// first window is gone no lock file is left in the folder. A file left by a copy that was killed (nobody holds it)
// is removed by the next look-up.
TEST_F(WindowLayer, TheClassLockLeavesNoFileBehind) {
  char path[512];
  PlatformWindowClassLockPath(className_.c_str(), path, sizeof(path));
  ASSERT_NE(Create(WS_POPUP), nullptr);
  EXPECT_EQ(access(path, F_OK), 0) << "held while the window lives";
  win::DestroyWindow(window_);
  window_ = nullptr;
  EXPECT_NE(access(path, F_OK), 0) << "removed with the window";

  const int stale = open(path, O_RDWR | O_CREAT, 0600);
  ASSERT_GE(stale, 0);
  close(stale);
  EXPECT_EQ(win::FindWindowW(className_.c_str(), nullptr), nullptr);
  EXPECT_NE(access(path, F_OK), 0) << "a lock file nobody holds is removed";
  ASSERT_NE(Create(WS_POPUP), nullptr);
  EXPECT_EQ(access(path, F_OK), 0);
}

TEST_F(WindowLayer, ClipboardTextRoundTripsOnceVideoIsUp) {
  ASSERT_NE(Create(WS_POPUP), nullptr);  // SDL's video is up from here on
  const std::u16string text = u"クリップボード text";
  HGLOBAL block = win::GlobalAlloc(GMEM_MOVEABLE, (text.size() + 1) * 2);
  std::char_traits<char16_t>::copy(static_cast<char16_t*>(win::GlobalLock(block)), text.c_str(), text.size() + 1);
  win::GlobalUnlock(block);
  ASSERT_TRUE(win::OpenClipboard(nullptr));
  win::EmptyClipboard();
  EXPECT_EQ(win::SetClipboardData(CF_UNICODETEXT, block), block);
  win::CloseClipboard();
  EXPECT_TRUE(win::IsClipboardFormatAvailable(CF_UNICODETEXT));
  ASSERT_TRUE(win::OpenClipboard(nullptr));
  HGLOBAL read = win::GetClipboardData(CF_UNICODETEXT);
  ASSERT_NE(read, nullptr);
  EXPECT_EQ(std::u16string(static_cast<const char16_t*>(win::GlobalLock(read))), text);
  win::GlobalUnlock(read);
  win::CloseClipboard();

  // Emptying empties the desktop's side too: text another program put there is gone, not merely our copy.
  SDL_SetClipboardText("from another program");
  ASSERT_TRUE(win::OpenClipboard(nullptr));
  EXPECT_TRUE(win::EmptyClipboard());
  EXPECT_FALSE(win::IsClipboardFormatAvailable(CF_UNICODETEXT));
  EXPECT_EQ(win::GetClipboardData(CF_UNICODETEXT), nullptr);
  win::CloseClipboard();
}

TEST(WindowLayerMessageBox, WithoutADisplayTheTextGoesToStandardError) {
  setenv("SDL_VIDEODRIVER", "dummy", 0);
  testing::internal::CaptureStderr();
  int a = win::MessageBoxW(nullptr, u"本文", u"題", MB_YESNO | MB_ICONQUESTION);
  int b = win::MessageBoxA(nullptr, "text", "caption", MB_OK);
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(a, IDYES);
  EXPECT_EQ(b, IDOK);
  EXPECT_EQ(err, "[題] 本文\n[caption] text\n");
}

}  // namespace
