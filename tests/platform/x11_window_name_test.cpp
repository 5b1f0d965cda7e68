// A window's title on a real X server (Xvfb): WM_NAME and _NET_WM_NAME hold the title as UTF8_STRING from the
// window's creation on, through its showing, its first software present (which takes the window's surface) and
// its first messages. The window runs in a child process of its own, because SDL's video driver is chosen once
// per process and the other tests of this binary use the headless one.
#include "platform/include/platform_modules.h"
#include "platform/include/win_gdi.h"
#include "platform/include/win_user.h"

#include <gtest/gtest.h>

#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace {

const char16_t kTitle[] = u"テストゲーム (試験) F4:画面変更";
const char kTitleUtf8[] = "テストゲーム (試験) F4:画面変更";

LRESULT PlainProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  return win::DefWindowProcW(window, message, wParam, lParam);
}

// The X window behind the SDL window of a platform window; SDL may have replaced it since the last look.
::Window XWindowOf(HWND window) {
  SDL_Window* sdl = SDL_GetWindowFromID(PlatformSdlWindowId(window));
  if (!sdl) return 0;
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!SDL_GetWindowWMInfo(sdl, &info) || info.subsystem != SDL_SYSWM_X11) return 0;
  return info.info.x11.window;
}

// The property's type name and bytes, read through a connection of the test's own.
std::pair<std::string, std::string> ReadProperty(Display* display, ::Window window, Atom property) {
  Atom type = 0;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* bytes = nullptr;
  if (XGetWindowProperty(display, window, property, 0, 4096, False, AnyPropertyType, &type, &format, &count, &after,
                         &bytes) != Success) {
    return {"(unreadable)", ""};
  }
  std::string typeName = "(none)";
  if (type != 0) {
    char* name = XGetAtomName(display, type);
    typeName = name;
    XFree(name);
  }
  std::string value = bytes ? std::string(reinterpret_cast<const char*>(bytes), count) : std::string();
  if (bytes) XFree(bytes);
  return {typeName, value};
}

void ExpectUtf8Title(Display* display, HWND window, const char* when) {
  const ::Window x = XWindowOf(window);
  ASSERT_NE(x, 0u) << when;
  for (const char* property : {"WM_NAME", "_NET_WM_NAME"}) {
    const auto [type, value] = ReadProperty(display, x, XInternAtom(display, property, False));
    EXPECT_EQ(type, "UTF8_STRING") << property << " " << when;
    EXPECT_EQ(value, kTitleUtf8) << property << " " << when;
  }
}

// Runs in the child, on the X server the parent started.
TEST(X11WindowName, DISABLED_Child) {
  Display* display = XOpenDisplay(nullptr);
  ASSERT_NE(display, nullptr);
  WNDCLASSEXW wc{};
  wc.cbSize = 48;
  wc.lpfnWndProc = PlainProc;
  wc.lpszClassName = u"zarv x11 title test";
  ASSERT_NE(win::RegisterClassExW(&wc), 0);
  HWND window = win::CreateWindowExW(0, u"zarv x11 title test", kTitle, WS_POPUP | WS_CAPTION | WS_SYSMENU, 20, 20, 326, 269,
                                     nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(window, nullptr);
  ExpectUtf8Title(display, window, "after creation");
  win::ShowWindow(window, SW_SHOW);
  ExpectUtf8Title(display, window, "after showing");

  // The software present: a 16 x 16 picture into the window's surface.
  std::vector<uint32_t> pixels(16 * 16, 0x00FF8040u);
  BITMAPINFO info{};
  info.bmiHeader.biSize = 40;
  info.bmiHeader.biWidth = 16;
  info.bmiHeader.biHeight = -16;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  HDC dc = win::GetDC(window);
  ASSERT_NE(dc, nullptr);
  EXPECT_EQ(win::SetDIBitsToDevice(dc, 0, 0, 16, 16, 0, 0, 0, 16, pixels.data(), &info, DIB_RGB_COLORS), 16);
  win::ReleaseDC(window, dc);
  ExpectUtf8Title(display, window, "after the first present");

  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(300);
  while (std::chrono::steady_clock::now() < end) {
    MSG m;
    while (win::PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) win::DispatchMessageW(&m);
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ExpectUtf8Title(display, window, "after the first messages");
  win::DestroyWindow(window);
  win::UnregisterClassW(u"zarv x11 title test", nullptr);
  XCloseDisplay(display);
}

std::string FindXvfb() {
  for (const char* path : {"/usr/bin/Xvfb", "/usr/local/bin/Xvfb"}) {
    if (access(path, X_OK) == 0) return path;
  }
  return {};
}

TEST(X11WindowName, TheTitleIsUtf8FromTheWindowsCreationOn) {
  const std::string xvfb = FindXvfb();
  if (xvfb.empty()) GTEST_SKIP() << "no Xvfb (Debian package xvfb)";
  // Xvfb picks a free display number itself and writes it into the pipe.
  int pipeFds[2];
  ASSERT_EQ(pipe(pipeFds), 0);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 3);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  std::vector<std::string> args = {xvfb, "-displayfd", "3", "-screen", "0", "640x480x24", "-nolisten", "tcp"};
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t server = 0;
  ASSERT_EQ(posix_spawn(&server, xvfb.c_str(), &actions, nullptr, argv.data(), environ), 0);
  posix_spawn_file_actions_destroy(&actions);
  close(pipeFds[1]);
  std::string number;
  char c;
  while (read(pipeFds[0], &c, 1) == 1 && c != '\n') number += c;
  close(pipeFds[0]);
  if (number.empty()) {
    kill(server, SIGTERM);
    waitpid(server, nullptr, 0);
    FAIL() << "Xvfb did not start";
  }

  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) {
    const std::string entry = *e;
    if (entry.rfind("DISPLAY=", 0) == 0 || entry.rfind("SDL_VIDEODRIVER=", 0) == 0) continue;
    env.push_back(entry);
  }
  env.push_back("DISPLAY=:" + number);
  env.push_back("SDL_VIDEODRIVER=x11");
  std::vector<char*> envp;
  for (auto& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  std::string self = "/proc/self/exe";
  char filter[] = "--gtest_filter=X11WindowName.DISABLED_Child";
  char disabled[] = "--gtest_also_run_disabled_tests";
  char* childArgv[] = {self.data(), filter, disabled, nullptr};
  pid_t child = 0;
  const int spawned = posix_spawn(&child, "/proc/self/exe", nullptr, nullptr, childArgv, envp.data());
  int status = 0;
  if (spawned == 0) waitpid(child, &status, 0);
  kill(server, SIGTERM);
  waitpid(server, nullptr, 0);
  ASSERT_EQ(spawned, 0);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "the child's checks failed (its output is above)";
}

}  // namespace
