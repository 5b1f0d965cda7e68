// Shared state of the window side: SDL's video start, window lookups, the frame model, displays, and the per-user
// lock that tells a second copy of a program that a window of its class already runs.
#include "platform/user/window_registry.h"

#include "platform/kernel/utf_convert.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace user {

State& GetState() {
  static State state;
  return state;
}

namespace {
int videoState = 0;  // 0 not tried, 1 up, -1 failed

bool IsHeadlessDriver(const char* driver) {
  return driver && (std::strcmp(driver, "dummy") == 0 || std::strcmp(driver, "offscreen") == 0);
}

// The message for a headless driver that SDL took in place of a display nobody named it for; empty when the
// driver that came up shows windows, or was asked for by SDL_VIDEODRIVER.
std::string HeadlessDriverNotAskedFor() {
  const char* driver = SDL_GetCurrentVideoDriver();
  if (!IsHeadlessDriver(driver)) return {};
  const char* named = SDL_GetHint(SDL_HINT_VIDEODRIVER);
  if (named && SDL_strcasestr(named, driver)) return {};
  const char* x11 = std::getenv("DISPLAY");
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  std::string where;
  if (x11 && *x11) where = std::string("the display \"") + x11 + "\" (DISPLAY)";
  else if (wayland && *wayland) where = std::string("the display \"") + wayland + "\" (WAYLAND_DISPLAY)";
  if (where.empty()) {
    return "window: no display to show the game on (DISPLAY is not set); a run without one sets "
           "SDL_VIDEODRIVER=offscreen";
  }
  return "window: " + where + " cannot be opened; a run without a display sets SDL_VIDEODRIVER=offscreen";
}

}  // namespace

bool EnsureVideo() {
  if (videoState == 0) {
    // SDL_QUIT then means only a signal (Ctrl+C, kill), which closes the program's window; closing the last
    // window (a message box before the game's window exists) must not end the program as well.
    SDL_SetHint(SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE, "0");
    // A window's surface is the window's own framebuffer. With SDL's accelerated one, the first surface taken
    // re-creates the X window as an OpenGL window, which writes the title back as Latin-1 and takes the window
    // from under a device back end that re-creates it itself (MakeWindowOpenGl).
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
      videoState = -1;
      std::fprintf(stderr, "window: no video driver could be started (%s); headless runs set SDL_VIDEODRIVER=offscreen\n",
                   SDL_GetError());
    } else if (const std::string unasked = HeadlessDriverNotAskedFor(); !unasked.empty()) {
      // SDL falls back to a headless driver when the display does not open: the game would run where nobody
      // sees it, until killed.
      SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
      videoState = -1;
      std::fprintf(stderr, "%s\n", unasked.c_str());
    } else {
      videoState = 1;
      InstallHangUpHandler();
      WatchDisplayConnection();
      ApplyCursorAndScreenSaver();
    }
  }
  return videoState == 1;
}

bool VideoAvailable() { return videoState == 1; }

Window* FindWindowRecord(HWND window) {
  if (!window) return nullptr;
  for (auto& w : GetState().windows) {
    if (w->handle == window && !w->destroying) return w.get();
  }
  return nullptr;
}

Window* FindWindowBySdlId(uint32_t id) {
  for (auto& w : GetState().windows) {
    if (w->sdlId == id && !w->destroying) return w.get();
  }
  return nullptr;
}

// The frame model: a caption bar of 23 pixels (17 for tool windows), a sizing border of 8 pixels (the thick
// frame with its padding), a dialog frame of 3 and a thin border of 1, and 2 more for a client edge.
RECT FrameForStyle(DWORD style, DWORD exStyle) {
  RECT f{0, 0, 0, 0};
  int edge = 0;
  if (style & WS_THICKFRAME) edge = 8;
  else if (style & WS_DLGFRAME) edge = 3;
  else if (style & WS_BORDER) edge = 1;
  if (exStyle & WS_EX_CLIENTEDGE) edge += 2;
  f.left = f.right = f.top = f.bottom = edge;
  if ((style & WS_CAPTION) == WS_CAPTION) f.top += (exStyle & WS_EX_TOOLWINDOW) ? 17 : 23;
  return f;
}

RECT ClientScreenRect(const Window& w) {
  RECT f = FrameForStyle(w.style, w.exStyle);
  RECT c{w.windowRect.left + f.left, w.windowRect.top + f.top, w.windowRect.right - f.right,
         w.windowRect.bottom - f.bottom};
  if (c.right < c.left) c.right = c.left;
  if (c.bottom < c.top) c.bottom = c.top;
  return c;
}

void ApplyGeometryToSdl(Window& w) {
  if (!w.sdl) return;
  RECT c = ClientScreenRect(w);
  int width = c.right - c.left, height = c.bottom - c.top;
  // A window leaving full screen gets its rectangle back only once it is windowed again.
  if (w.fullScreenFlags) ApplyFullScreenToSdl(w);
  if (!w.fullScreenFlags) {
    SDL_SetWindowPosition(w.sdl, c.left, c.top);
    SDL_SetWindowSize(w.sdl, width > 0 ? width : 1, height > 0 ? height : 1);
  }
  ApplyFullScreenToSdl(w);
}

void ApplyFullScreenToSdl(Window& w) {
  if (!w.sdl) return;
  const State& st = GetState();
  const RECT c = ClientScreenRect(w);
  const int width = c.right - c.left, height = c.bottom - c.top;
  uint32_t wanted = 0;
  const bool popup = (w.style & WS_POPUP) && (w.style & WS_CAPTION) != WS_CAPTION && (w.exStyle & WS_EX_TOPMOST);
  int display = -1;
  if (popup) {
    for (int i = 0; i < DisplayCount(); ++i) {
      RECT b;
      if (DisplayBounds(i, &b, nullptr) && b.left == c.left && b.top == c.top) display = i;
    }
  }
  if (display >= 0) {
    RECT b;
    DisplayBounds(display, &b, nullptr);
    if (st.displayModeWanted && width == st.wantedMode.w && height == st.wantedMode.h) {
      wanted = SDL_WINDOW_FULLSCREEN;
    } else if (width == b.right - b.left && height == b.bottom - b.top) {
      wanted = SDL_WINDOW_FULLSCREEN_DESKTOP;
    }
  }
  if (wanted == SDL_WINDOW_FULLSCREEN) {
    SDL_DisplayMode mode = st.wantedMode;
    SDL_SetWindowDisplayMode(w.sdl, &mode);
  }
  if (wanted == w.fullScreenFlags) return;
  if (SDL_SetWindowFullscreen(w.sdl, wanted) == 0) w.fullScreenFlags = wanted;
}

void ApplyStyleToSdl(Window& w) {
  if (!w.sdl) return;
  SDL_SetWindowBordered(w.sdl, (w.style & WS_CAPTION) == WS_CAPTION ? SDL_TRUE : SDL_FALSE);
  SDL_SetWindowResizable(w.sdl, (w.style & WS_THICKFRAME) ? SDL_TRUE : SDL_FALSE);
  SDL_SetWindowAlwaysOnTop(w.sdl, (w.exStyle & WS_EX_TOPMOST) ? SDL_TRUE : SDL_FALSE);
  bool shown = (SDL_GetWindowFlags(w.sdl) & SDL_WINDOW_SHOWN) != 0;
  if ((w.style & WS_VISIBLE) && !shown) SDL_ShowWindow(w.sdl);
  if (!(w.style & WS_VISIBLE) && shown) SDL_HideWindow(w.sdl);
  ApplyFullScreenToSdl(w);
}

// ---- Displays ------------------------------------------------------------------------------------------------

bool DesktopSessionPresent() {
  if (IsHeadlessDriver(std::getenv("SDL_VIDEODRIVER"))) return false;
  const char* x11 = std::getenv("DISPLAY");
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  return (x11 && *x11) || (wayland && *wayland);
}

int DisplayCount() {
  if (!EnsureVideo()) return 1;
  int n = SDL_GetNumVideoDisplays();
  return n > 0 ? n : 1;
}

bool DisplayBounds(int index, RECT* bounds, RECT* work) {
  if (index < 0 || index >= DisplayCount()) return false;
  SDL_Rect b{0, 0, 1024, 768};
  SDL_Rect u = b;
  if (EnsureVideo() && SDL_GetDisplayBounds(index, &b) == 0) {
    if (SDL_GetDisplayUsableBounds(index, &u) != 0 || u.w <= 0 || u.h <= 0) u = b;
  }
  if (bounds) *bounds = RECT{b.x, b.y, b.x + b.w, b.y + b.h};
  if (work) *work = RECT{u.x, u.y, u.x + u.w, u.y + u.h};
  return true;
}

int DisplayDepth(int index) {
  SDL_DisplayMode mode{};
  if (EnsureVideo() && SDL_GetCurrentDisplayMode(index, &mode) == 0) return PlatformDepthOfPixelBytes(mode.format == SDL_PIXELFORMAT_UNKNOWN ? 0 : SDL_BYTESPERPIXEL(mode.format));
  return 32;
}

int DisplayRefresh(int index) {
  SDL_DisplayMode mode{};
  if (EnsureVideo() && SDL_GetCurrentDisplayMode(index, &mode) == 0 && mode.refresh_rate > 0) return mode.refresh_rate;
  return 60;
}

void DisplayDesktopSize(int index, int* width, int* height) {
  SDL_DisplayMode mode{};
  if (EnsureVideo() && SDL_GetDesktopDisplayMode(index, &mode) == 0 && mode.w > 0 && mode.h > 0) {
    *width = mode.w;
    *height = mode.h;
    return;
  }
  RECT b{0, 0, 0, 0};
  DisplayBounds(index, &b, nullptr);
  *width = b.right - b.left;
  *height = b.bottom - b.top;
}

int DisplayDpi(int index) {
  float h = 0.0f;
  if (EnsureVideo() && SDL_GetDisplayDPI(index, nullptr, &h, nullptr) == 0) return PlatformSnapDpi(h);
  return 96;
}

int DisplayAtPoint(int x, int y, bool nearest) {
  int n = DisplayCount();
  long long best = -1;
  int bestIndex = -1;
  for (int i = 0; i < n; ++i) {
    RECT b;
    if (!DisplayBounds(i, &b, nullptr)) continue;
    if (x >= b.left && x < b.right && y >= b.top && y < b.bottom) return i;
    long long dx = x < b.left ? b.left - x : (x >= b.right ? x - b.right + 1 : 0);
    long long dy = y < b.top ? b.top - y : (y >= b.bottom ? y - b.bottom + 1 : 0);
    long long d = dx * dx + dy * dy;
    if (best < 0 || d < best) {
      best = d;
      bestIndex = i;
    }
  }
  return nearest ? (bestIndex < 0 ? 0 : bestIndex) : -1;
}

// Device contexts: a tagged number with the window's handle in it (the screen DC carries no window).
namespace {
constexpr uintptr_t kDcTag = uintptr_t(0xDC) << 40;
constexpr uintptr_t kScreenDc = kDcTag | 1;
}  // namespace

HDC DcForWindow(HWND window) {
  if (!window) return reinterpret_cast<HDC>(kScreenDc);
  return reinterpret_cast<HDC>(kDcTag | (reinterpret_cast<uintptr_t>(window) << 1));
}

HWND WindowOfDc(HDC dc) {
  uintptr_t v = reinterpret_cast<uintptr_t>(dc);
  if ((v & (uintptr_t(0xFF) << 40)) != kDcTag || v == kScreenDc) return nullptr;
  return reinterpret_cast<HWND>((v & ~(uintptr_t(0xFF) << 40)) >> 1);
}

// ---- The desktop's panel as a task bar ------------------------------------------------------------------------

namespace {
const HWND kTaskBarHandle = reinterpret_cast<HWND>(uintptr_t(0x7A5B));
}

bool TaskBarRect(RECT* rect) {
  RECT b, u;
  if (!DisplayBounds(0, &b, &u)) return false;
  RECT bar = b;
  if (u.top > b.top && u.left == b.left && u.right == b.right) bar.bottom = u.top;            // along the top
  else if (u.bottom < b.bottom && u.left == b.left && u.right == b.right) bar.top = u.bottom;  // along the bottom
  else if (u.left > b.left && u.top == b.top && u.bottom == b.bottom) bar.right = u.left;      // along the left
  else if (u.right < b.right && u.top == b.top && u.bottom == b.bottom) bar.left = u.right;    // along the right
  else return false;
  if (rect) *rect = bar;
  return true;
}

HWND TaskBarWindow() { return TaskBarRect(nullptr) ? kTaskBarHandle : nullptr; }

// ---- Per-user class lock ----------------------------------------------------------------------------------------

namespace {

std::string LockPath(const std::u16string& className) {
  uint64_t hash = 1469598103934665603ull;
  for (char16_t c : className) {
    hash ^= static_cast<uint16_t>(c);
    hash *= 1099511628211ull;
  }
  const char* dir = std::getenv("XDG_RUNTIME_DIR");
  struct stat st;
  if (!dir || !*dir || stat(dir, &st) != 0 || !S_ISDIR(st.st_mode)) dir = "/tmp";
  char name[512];
  std::snprintf(name, sizeof(name), "%s/zarv-window-%u-%016llx.lock", dir, static_cast<unsigned>(getuid()),
                static_cast<unsigned long long>(hash));
  return name;
}

}  // namespace

namespace {

// Whether the open file is still the one the path names: a lock taken on a file that its holder removed meanwhile
// guards nothing.
bool StillNamed(int fd, const std::string& path) {
  struct stat opened, named;
  return fstat(fd, &opened) == 0 && stat(path.c_str(), &named) == 0 && opened.st_dev == named.st_dev &&
         opened.st_ino == named.st_ino;
}

// Tries bounded: each retry means another copy removed the file between our open and our lock.
constexpr int kLockTries = 8;

}  // namespace

int AcquireClassLock(const std::u16string& className) {
  std::string path = LockPath(className);
  for (int attempt = 0; attempt < kLockTries; ++attempt) {
    int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) return -1;
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
      close(fd);
      return -1;
    }
    if (StillNamed(fd, path)) return fd;
    close(fd);
  }
  return -1;
}

void ReleaseClassLock(const std::u16string& className, int fd) {
  if (fd < 0) return;
  // Removed while still held, so that no file is left behind and nobody takes a lock on a file on its way out.
  const std::string path = LockPath(className);
  if (StillNamed(fd, path)) unlink(path.c_str());
  flock(fd, LOCK_UN);
  close(fd);
}

bool ClassLockHeldElsewhere(const std::u16string& className) {
  std::string path = LockPath(className);
  int fd = open(path.c_str(), O_RDWR | O_CLOEXEC);
  if (fd < 0) return false;  // no file: nobody holds it
  bool held = flock(fd, LOCK_EX | LOCK_NB) != 0;
  if (!held) {
    // A file that nobody holds was left by a program that ended without its release (killed): removed.
    if (StillNamed(fd, path)) unlink(path.c_str());
    flock(fd, LOCK_UN);
  }
  close(fd);
  return held;
}

bool EqualNoCase(const std::u16string& a, const char16_t* b) {
  size_t i = 0;
  for (; i < a.size(); ++i) {
    char16_t x = a[i], y = b[i];
    if (y == 0) return false;
    if (x >= u'a' && x <= u'z') x = static_cast<char16_t>(x - 32);
    if (y >= u'a' && y <= u'z') y = static_cast<char16_t>(y - 32);
    if (x != y) return false;
  }
  return b[i] == 0;
}

DWORD NowMilliseconds() {
  using namespace std::chrono;
  return static_cast<DWORD>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

}  // namespace user

int PlatformDepthOfPixelBytes(int bytes) {
  if (bytes == 2) return 16;
  if (bytes <= 0) return 32;
  return bytes * 8;
}

int PlatformSnapDpi(float measured) {
  if (!(measured > 96.0f) || !std::isfinite(measured)) return 96;
  int steps = static_cast<int>(std::lround((measured - 96.0f) / 24.0f));
  return 96 + 24 * (steps < 0 ? 0 : steps);
}

const char* PlatformWindowClassLockPath(LPCWSTR className, char* buffer, size_t bufferSize) {
  std::string path = user::LockPath(className ? std::u16string(className) : std::u16string());
  std::snprintf(buffer, bufferSize, "%s", path.c_str());
  return buffer;
}
