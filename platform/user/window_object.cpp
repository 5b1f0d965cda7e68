// Window classes and windows: creation and destruction, styles, placement, showing, titles and the small
// window calls (foreground, IME switch, touch registration), each one an SDL window underneath.
#include "platform/include/platform_modules.h"
#include "platform/include/win_kernel.h"
#include "platform/kernel/utf_convert.h"
#include "platform/user/window_registry.h"

#include <algorithm>
#include <cstring>

#include <unistd.h>

using user::GetState;
using user::Window;

namespace {

std::u16string ClassNameOf(LPCWSTR name) {
  // An atom (a small number in place of a pointer) is not used by the library; it names no class here.
  if (!name || reinterpret_cast<uintptr_t>(name) < 0x10000) return std::u16string();
  return std::u16string(name);
}

// Finds a class by name in any case with a linear search. The caller must hold the lock, and the
// returned pointer points into the classes vector, so it is good only until the next push_back or
// erase there.
user::WindowClass* FindClass(const std::u16string& name) {
  for (auto& c : GetState().classes) {
    if (user::EqualNoCase(c.name, name.c_str())) return &c;
  }
  return nullptr;
}


}  // namespace

namespace win {

// Returns 0 for a null record, a missing procedure, an atom or empty class name, or a name already
// registered in any letter case. On success the returned value counts the classes.
ATOM RegisterClassExW(const WNDCLASSEXW* windowClass) {
  if (!windowClass || !windowClass->lpfnWndProc) return 0;
  std::u16string name = ClassNameOf(windowClass->lpszClassName);
  if (name.empty()) return 0;
  std::lock_guard<std::recursive_mutex> g(GetState().lock);
  if (FindClass(name)) return 0;  // already registered, as Windows refuses a second registration
  user::WindowClass c;
  c.name = name;
  // The procedure and icon that CreateWindowExW and SetClassLongW later read come from this copy
  // of the caller's record.
  c.record = *windowClass;
  c.record.lpszClassName = nullptr;  // the caller's buffer may go away
  GetState().classes.push_back(c);
  // With no class registered before, the first registration pushes the size to 1 and returns
  // 0xC000 + 1 = 0xC001.
  return static_cast<ATOM>(0xC000 + GetState().classes.size());
}

// The class is matched by name in any case, and the instance handle plays no part. Returns 0 when
// no class has the name, and also while a window of that class that is not being destroyed still
// exists.
BOOL UnregisterClassW(LPCWSTR className, HINSTANCE) {
  std::u16string name = ClassNameOf(className);
  std::lock_guard<std::recursive_mutex> g(GetState().lock);
  auto& classes = GetState().classes;
  for (auto it = classes.begin(); it != classes.end(); ++it) {
    if (!user::EqualNoCase(it->name, name.c_str())) continue;
    for (auto& w : GetState().windows) {
      if (!w->destroying && user::EqualNoCase(w->className, name.c_str())) return 0;  // windows of it still live
    }
    // Erasing shifts the later classes down, which moves them under any pointer FindClass gave out
    // earlier. The return right after keeps the loop from using the invalidated iterator.
    classes.erase(it);
    return 1;
  }
  return 0;
}

// Works in two phases. Under the lock it builds the record and a hidden SDL window and adds them
// to the list. With the lock released, the procedure then gets WM_CREATE and the first geometry
// notice, and only after that is the window shown. Returns null for a parent, an unknown class,
// unusable video or a failed SDL window.
HWND CreateWindowExW(DWORD exStyle, LPCWSTR className, LPCWSTR title, DWORD style, int x, int y, int width,
                     int height, HWND parent, void*, HINSTANCE, void* param) {
  if (parent) return nullptr;  // the library creates top-level windows only
  std::u16string name = ClassNameOf(className);
  HWND handle;
  {
    std::lock_guard<std::recursive_mutex> g(GetState().lock);
    user::WindowClass* c = FindClass(name);
    if (!c) return nullptr;
    // Video is started only once a class is found, so a call naming an unknown class starts
    // nothing.
    if (!user::EnsureVideo()) return nullptr;
    auto w = std::make_unique<Window>();
    w->className = c->name;
    w->title = title ? std::u16string(title) : std::u16string();
    w->procedure = c->record.lpfnWndProc;
    // WS_VISIBLE is stripped so that the window starts hidden. ShowWindow at the end sets it
    // again, and because the window was not visible before, that call marks the whole client area
    // for painting.
    w->style = style & ~WS_VISIBLE;
    w->exStyle = exStyle;
    w->icon = c->record.hIcon;
    w->threadId = win::GetCurrentThreadId();
    // Sizes below 1 are raised to 1. For example, a request of 0 x 0 at (10, 20) records the
    // rectangle (10, 20, 11, 21).
    if (width < 1) width = 1;
    if (height < 1) height = 1;
    w->windowRect = RECT{x, y, x + width, y + height};
    // The SDL window gets the client area that the style's frame leaves, not the outer rectangle.
    // Its size is kept at least 1 in case the frame is larger than the rectangle.
    RECT client = user::ClientScreenRect(*w);
    Uint32 flags = SDL_WINDOW_HIDDEN;
    // WS_CAPTION is two bits, and only a style with both of them asks SDL for a border. A style
    // with one of them alone gives a borderless window.
    if ((style & WS_CAPTION) != WS_CAPTION) flags |= SDL_WINDOW_BORDERLESS;
    if (style & WS_THICKFRAME) flags |= SDL_WINDOW_RESIZABLE;
    if (exStyle & WS_EX_TOPMOST) flags |= SDL_WINDOW_ALWAYS_ON_TOP;
    std::string utf8Title = kernel::Utf16ToUtf8(w->title.c_str());
    w->sdl = SDL_CreateWindow(utf8Title.c_str(), client.left, client.top, std::max<int>(1, client.right - client.left),
                              std::max<int>(1, client.bottom - client.top), flags);
    // On failure the unique_ptr frees the record; nothing was added to the list and no handle was
    // taken.
    if (!w->sdl) return nullptr;
    user::SetX11WindowName(w->sdl, utf8Title);
    w->sdlId = SDL_GetWindowID(w->sdl);
    // The class lock tells a second copy of a program that its window exists; dialogs take no part in that.
    if (w->className != user::kDialogClassName) w->lockFd = user::AcquireClassLock(w->className);
    // Handles step by 0x10, starting from the value nextHandle holds. From the initial 0x10010,
    // the first window is 0x10010 and the next 0x10020.
    handle = reinterpret_cast<HWND>(GetState().nextHandle);
    GetState().nextHandle += 0x10;
    w->handle = handle;
    GetState().windows.push_back(std::move(w));
  }
  // The window is already in the list, so any window call that the procedure makes during
  // WM_CREATE finds it. The caller's creation parameter arrives as lParam.
  user::SendToProcedure(handle, WM_CREATE, 0, reinterpret_cast<LPARAM>(param));
  user::NotifyGeometry(handle, true);
  if (style & WS_VISIBLE) win::ShowWindow(handle, SW_SHOW);
  return handle;
}

}  // namespace win

namespace {

// Re-creates the window's SDL window with or without OpenGL (same title, place, size, styles and visibility)
// unless it is of that kind already.
bool RemakeSdlWindow(HWND window, bool openGl) {
  // Returns true without change when the OpenGL flag already matches. Otherwise the new SDL window
  // is made first, and the old one is destroyed only once the new one exists, so a failed creation
  // leaves the record as it was.
  std::lock_guard<std::recursive_mutex> g(user::GetState().lock);
  user::Window* w = user::FindWindowRecord(window);
  if (!w || !w->sdl) return false;
  const Uint32 old = SDL_GetWindowFlags(w->sdl);
  if (((old & SDL_WINDOW_OPENGL) != 0) == openGl) return true;
  int x = 0, y = 0, width = 1, height = 1;
  SDL_GetWindowPosition(w->sdl, &x, &y);
  SDL_GetWindowSize(w->sdl, &width, &height);
  // Only the border, resizing and top-most flags carry over. The new window starts hidden and is
  // shown below only if the old one was shown; full-screen state is then applied again from the
  // record.
  const Uint32 kept = SDL_WINDOW_BORDERLESS | SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALWAYS_ON_TOP;
  Uint32 flags = (old & kept) | SDL_WINDOW_HIDDEN | (openGl ? SDL_WINDOW_OPENGL : 0);
  SDL_Window* made = SDL_CreateWindow(SDL_GetWindowTitle(w->sdl), x, y, width, height, flags);
  if (!made) return false;
  user::SetX11WindowName(made, SDL_GetWindowTitle(made));
  SDL_DestroyWindow(w->sdl);
  w->sdl = made;
  // The new SDL window has a new id. Events looked up by id reach this record only after this
  // update.
  w->sdlId = SDL_GetWindowID(made);
  if (old & SDL_WINDOW_SHOWN) SDL_ShowWindow(made);
  if (w->fullScreenFlags) SDL_SetWindowFullscreen(made, w->fullScreenFlags);
  return true;
}

}  // namespace

bool user::MakeWindowOpenGl(HWND window) { return RemakeSdlWindow(window, true); }

bool user::MakeWindowPlain(HWND window) { return RemakeSdlWindow(window, false); }

namespace win {

// The window is checked under the lock, but WM_DESTROY and WM_NCDESTROY go out without it, so the
// procedure can still use the window. The SDL window, class lock and record are removed only
// afterwards. If the record is already gone by then, the loop finds nothing and the cleanup below
// still runs.
BOOL DestroyWindow(HWND window) {
  {
    std::lock_guard<std::recursive_mutex> g(GetState().lock);
    Window* w = user::FindWindowRecord(window);
    if (!w) return 0;
  }
  user::SendToProcedure(window, WM_DESTROY, 0, 0);
  user::SendToProcedure(window, WM_NCDESTROY, 0, 0);
  std::lock_guard<std::recursive_mutex> g(GetState().lock);
  auto& windows = GetState().windows;
  for (auto it = windows.begin(); it != windows.end(); ++it) {
    if ((*it)->handle != window) continue;
    if ((*it)->sdl) SDL_DestroyWindow((*it)->sdl);
    // This releases the class lock that CreateWindowExW took for the window, together with the
    // window itself.
    user::ReleaseClassLock((*it)->className, (*it)->lockFd);
    windows.erase(it);
    break;
  }
  user::ForgetImeContext(window);
  // The active and focus handles are cleared so that GetForegroundWindow and the focus queries do
  // not hand back this handle.
  if (GetState().activeWindow == window) GetState().activeWindow = nullptr;
  if (GetState().focusWindow == window) GetState().focusWindow = nullptr;
  // Messages still queued for the window are dropped with it.
  auto& q = GetState().queue;
  q.erase(std::remove_if(q.begin(), q.end(), [window](const MSG& m) { return m.hwnd == window; }), q.end());
  return 1;
}

BOOL IsWindow(HWND window) {
  std::lock_guard<std::recursive_mutex> g(GetState().lock);
  return user::FindWindowRecord(window) ? 1 : 0;
}

// Returns whether the window was visible before the call, not whether the call worked. Visibility
// lives in the record's WS_VISIBLE bit and is mirrored to SDL. A size notice goes out only when
// the minimised or maximised state really changes.
BOOL ShowWindow(HWND window, int command) {
  bool wasVisible, sized = false;
  {
    std::lock_guard<std::recursive_mutex> g(GetState().lock);
    Window* w = user::FindWindowRecord(window);
    if (!w) return 0;
    wasVisible = (w->style & WS_VISIBLE) != 0;
    switch (command) {
      case SW_HIDE:
        w->style &= ~WS_VISIBLE;
        SDL_HideWindow(w->sdl);
        break;
      case SW_MINIMIZE:
      case SW_SHOWMINIMIZED:
        w->style |= WS_VISIBLE;
        SDL_ShowWindow(w->sdl);
        SDL_MinimizeWindow(w->sdl);
        // Minimising a window that is already minimised sends no size notice. The maximised flag
        // stays as it was.
        sized = !w->minimised;
        w->minimised = true;
        break;
      case SW_MAXIMIZE:
        w->style |= WS_VISIBLE | WS_MAXIMIZE;
        SDL_ShowWindow(w->sdl);
        SDL_MaximizeWindow(w->sdl);
        // For example, maximise, then minimise, then maximise again gives !true || true, which is
        // true, because minimised was set in between.
        sized = !w->maximised || w->minimised;
        w->maximised = true;
        w->minimised = false;
        break;
      case SW_RESTORE:
        w->style |= WS_VISIBLE;
        w->style &= ~WS_MAXIMIZE;
        SDL_ShowWindow(w->sdl);
        SDL_RestoreWindow(w->sdl);
        sized = w->minimised || w->maximised;
        w->minimised = w->maximised = false;
        break;
      default:  // SW_SHOW, SW_SHOWNORMAL, SW_SHOWNOACTIVATE
        w->style |= WS_VISIBLE;
        SDL_ShowWindow(w->sdl);
        break;
    }
    // Any command that turns a hidden window visible invalidates it, so the next UpdateWindow
    // paints.
    if ((w->style & WS_VISIBLE) && !wasVisible) {
      w->invalid = true;
      // The rectangle reaches the largest positive 32-bit coordinates, so it covers any client
      // area and the first paint redraws everything.
      w->invalidRect = RECT{0, 0, 0x7FFFFFFF, 0x7FFFFFFF};
    }
  }
  // This runs with the lock released because the notice reaches the procedure. forceSize sends
  // WM_SIZE even when the pixel size is unchanged.
  if (sized) user::NotifyGeometry(window, true);
  return wasVisible ? 1 : 0;
}

// Sends WM_PAINT only when the window is marked invalid. The flag is read under the lock and the
// message is sent without it. Returns 1 for any live window, painted or not.
BOOL UpdateWindow(HWND window) {
  bool paint;
  {
    std::lock_guard<std::recursive_mutex> g(GetState().lock);
    Window* w = user::FindWindowRecord(window);
    if (!w) return 0;
    paint = w->invalid;
  }
  if (paint) user::SendToProcedure(window, WM_PAINT, 0, 0);
  return 1;
}

// The UTF-16 title stays in the record, where FindWindowW compares it, and a UTF-8 copy goes to
// SDL and the X11 names. A null text clears the title.
BOOL SetWindowTextW(HWND window, LPCWSTR text) {
  std::lock_guard<std::recursive_mutex> g(GetState().lock);
  Window* w = user::FindWindowRecord(window);
  if (!w) return 0;
  w->title = text ? std::u16string(text) : std::u16string();
  const std::string utf8Title = kernel::Utf16ToUtf8(w->title.c_str());
  SDL_SetWindowTitle(w->sdl, utf8Title.c_str());
  user::SetX11WindowName(w->sdl, utf8Title);
  return 1;
}

// Builds the new outer rectangle from the flags and applies the style bits. It then compares
// client areas to decide whether the procedure hears of a move or a resize. The SDL window is
// updated under the lock, and the notice is sent after the lock is released.
BOOL SetWindowPos(HWND window, HWND insertAfter, int x, int y, int width, int height, UINT flags) {
  bool moved = false, sized = false;
  {
    std::lock_guard<std::recursive_mutex> g(GetState().lock);
    Window* w = user::FindWindowRecord(window);
    if (!w) return 0;
    RECT r = w->windowRect;
    RECT before = user::ClientScreenRect(*w);
    if (!(flags & SWP_NOMOVE)) {
      // For example, a 640 x 480 window at (100, 50) moved to (0, 0) gives moved = true and the
      // rectangle (0, 0, 640, 480).
      moved = r.left != x || r.top != y;
      r = RECT{x, y, x + (r.right - r.left), y + (r.bottom - r.top)};
    }
    if (!(flags & SWP_NOSIZE)) {
      // Negative sizes are clamped to 0. Unlike CreateWindowExW, a size of 0 is kept.
      if (width < 0) width = 0;
      if (height < 0) height = 0;
      sized = (r.right - r.left) != width || (r.bottom - r.top) != height;
      r.right = r.left + width;
      r.bottom = r.top + height;
    }
    w->windowRect = r;
    // Only the top-most bit and raising are handled. Any other insertAfter handle leaves the
    // stacking as it is.
    if (!(flags & SWP_NOZORDER)) {
      if (insertAfter == HWND_TOPMOST) w->exStyle |= WS_EX_TOPMOST;
      else if (insertAfter == HWND_NOTOPMOST) w->exStyle &= ~WS_EX_TOPMOST;
      else if (insertAfter == HWND_TOP && !(flags & SWP_NOACTIVATE)) SDL_RaiseWindow(w->sdl);
    }
    // These flags only edit the style; ApplyStyleToSdl then carries visibility and top-most state
    // to SDL. Unlike ShowWindow, showing a window this way does not mark it invalid.
    if (flags & SWP_SHOWWINDOW) w->style |= WS_VISIBLE;
    if (flags & SWP_HIDEWINDOW) w->style &= ~WS_VISIBLE;
    user::ApplyStyleToSdl(*w);
    // A style changed since the last placement changes the client area inside an unchanged outer rectangle.
    RECT after = user::ClientScreenRect(*w);
    // A client size that differs from notifiedClient also counts as a resize. That is how a change
    // made by SetWindowLongW, which sends no notice itself, gets reported here.
    if (after.right - after.left != before.right - before.left || after.bottom - after.top != before.bottom - before.top ||
        w->notifiedClient.right - w->notifiedClient.left != after.right - after.left ||
        w->notifiedClient.bottom - w->notifiedClient.top != after.bottom - after.top) {
      sized = true;
    }
    if (moved || sized) user::ApplyGeometryToSdl(*w);
  }
  // SWP_FRAMECHANGED forces WM_SIZE even when the size is the same.
  if (moved || sized) user::NotifyGeometry(window, (flags & SWP_FRAMECHANGED) != 0);
  return 1;
}

BOOL MoveWindow(HWND window, int x, int y, int width, int height, BOOL) {
  // Keeps the z-order and does not activate the window. The repaint flag is ignored.
  return SetWindowPos(window, nullptr, x, y, width, height, SWP_NOZORDER | SWP_NOACTIVATE);
}

// The result always starts at (0, 0). For example, a client area at (8, 31, 648, 511) on the
// desktop gives (0, 0, 640, 480).
BOOL GetClientRect(HWND window, RECT* rect) {
  if (!rect) return 0;
  std::lock_guard<std::recursive_mutex> g(GetState().lock);
  Window* w = user::FindWindowRecord(window);
  if (!w) return 0;
  RECT c = user::ClientScreenRect(*w);
  *rect = RECT{0, 0, c.right - c.left, c.bottom - c.top};
  return 1;
}

BOOL GetWindowRect(HWND window, RECT* rect) {
  if (!rect) return 0;
  RECT bar;
  // The panel pseudo window has no record, so it is answered with the panel strip before the
  // lookup. A null window gets 0.
  if (window && window == user::TaskBarWindow() && user::TaskBarRect(&bar)) {
    *rect = bar;
    return 1;
  }
  std::lock_guard<std::recursive_mutex> g(GetState().lock);
  Window* w = user::FindWindowRecord(window);
  if (!w) return 0;
  *rect = w->windowRect;
  return 1;
}

BOOL ClientToScreen(HWND window, POINT* point) {
  if (!point) return 0;
  std::lock_guard<std::recursive_mutex> g(GetState().lock);
  Window* w = user::FindWindowRecord(window);
  if (!w) return 0;
  RECT c = user::ClientScreenRect(*w);
  point->x += c.left;
  point->y += c.top;
  return 1;
}

// Grows a client rectangle to the outer one by the frame the styles add; the menu flag is ignored.
// For example, a frame of left 3, top 26, right 3 and bottom 3 turns (0, 0, 640, 480) into (-3,
// -26, 643, 483).
BOOL AdjustWindowRectEx(RECT* rect, DWORD style, BOOL, DWORD exStyle) {
  if (!rect) return 0;
  RECT f = user::FrameForStyle(style, exStyle);
  rect->left -= f.left;
  rect->top -= f.top;
  rect->right += f.right;
  rect->bottom += f.bottom;
  return 1;
}

// Only GWL_STYLE and GWL_EXSTYLE are stored. Any other index, like an unknown window, changes
// nothing and returns 0. No WM_SIZE is sent here; the next SetWindowPos reports the new client
// size through its notifiedClient comparison.
LONG SetWindowLongW(HWND window, int index, LONG value) {
  std::lock_guard<std::recursive_mutex> g(GetState().lock);
  Window* w = user::FindWindowRecord(window);
  if (!w) return 0;
  LONG old = 0;
  if (index == GWL_STYLE) {
    old = static_cast<LONG>(w->style);
    w->style = static_cast<DWORD>(value);
    user::ApplyStyleToSdl(*w);
    user::ApplyGeometryToSdl(*w);  // the outer rectangle stays; the client area follows the new frame
  } else if (index == GWL_EXSTYLE) {
    old = static_cast<LONG>(w->exStyle);
    w->exStyle = static_cast<DWORD>(value);
    user::ApplyStyleToSdl(*w);
    user::ApplyGeometryToSdl(*w);
  }
  return old;
}

LONG GetWindowLongW(HWND window, int index) {
  std::lock_guard<std::recursive_mutex> g(GetState().lock);
  Window* w = user::FindWindowRecord(window);
  if (!w) return 0;
  DWORD style = w->style;
  // ShowWindow keeps minimising in a flag, not in the style, so WS_MINIMIZE is added here;
  // WS_MAXIMIZE is stored in the style itself.
  if (w->minimised) style |= WS_MINIMIZE;
  if (index == GWL_STYLE) return static_cast<LONG>(style);
  if (index == GWL_EXSTYLE) return static_cast<LONG>(w->exStyle);
  return 0;
}

DWORD SetClassLongW(HWND window, int index, LONG value) {
  std::lock_guard<std::recursive_mutex> g(GetState().lock);
  Window* w = user::FindWindowRecord(window);
  // Only GCL_HICON is handled. The icon is set on this window and, while the class is still
  // registered, on its record, so windows created later get it too. The old icon comes back cut to
  // 32 bits.
  if (!w || index != GCL_HICON) return 0;
  user::WindowClass* c = FindClass(w->className);
  DWORD old = static_cast<DWORD>(reinterpret_cast<uintptr_t>(w->icon));
  w->icon = reinterpret_cast<HICON>(static_cast<uintptr_t>(static_cast<DWORD>(value)));
  if (c) c->record.hIcon = w->icon;
  return old;
}

// Looks first for the panel pseudo window (Shell_TrayWnd with no title), then through this
// process's windows in creation order, then at other processes' class locks. A null or atom class
// matches any class, and a null title matches any title.
HWND FindWindowW(LPCWSTR className, LPCWSTR title) {
  std::u16string name = ClassNameOf(className);
  if (!name.empty() && user::EqualNoCase(name, u"Shell_TrayWnd") && !title) return user::TaskBarWindow();
  {
    std::lock_guard<std::recursive_mutex> g(GetState().lock);
    for (auto& w : GetState().windows) {
      if (w->destroying) continue;
      if (!name.empty() && !user::EqualNoCase(w->className, name.c_str())) continue;
      if (title && w->title != title) continue;
      return w->handle;
    }
  }
  // A window of the class in another process of this user: it holds the class's lock. Its handle is one that
  // no window of this process has (it cannot be used for anything but the test for presence).
  if (!name.empty() && !title && user::ClassLockHeldElsewhere(name)) return reinterpret_cast<HWND>(uintptr_t(0x7A5F));
  return nullptr;
}

BOOL SetForegroundWindow(HWND window) {
  std::lock_guard<std::recursive_mutex> g(GetState().lock);
  Window* w = user::FindWindowRecord(window);
  if (!w) return 0;
  // Only raises the SDL window; activeWindow is left as it was.
  SDL_RaiseWindow(w->sdl);
  return 1;
}

HWND GetForegroundWindow() {
  std::lock_guard<std::recursive_mutex> g(GetState().lock);
  return GetState().activeWindow;
}

// Returns the previous active window even when the new one is unknown or hidden. Only a visible
// window is raised, and activeWindow is not changed here.
HWND SetActiveWindow(HWND window) {
  std::lock_guard<std::recursive_mutex> g(GetState().lock);
  HWND previous = GetState().activeWindow;
  Window* w = user::FindWindowRecord(window);
  if (w && (w->style & WS_VISIBLE)) SDL_RaiseWindow(w->sdl);
  return previous;
}

BOOL BringWindowToTop(HWND window) {
  std::lock_guard<std::recursive_mutex> g(GetState().lock);
  Window* w = user::FindWindowRecord(window);
  if (!w) return 0;
  if (w->style & WS_VISIBLE) SDL_RaiseWindow(w->sdl);
  return 1;
}

DWORD GetWindowThreadProcessId(HWND window, DWORD* processId) {
  // The process id is written even for an unknown window. The return value is the creating
  // thread's id, or 0.
  if (processId) *processId = static_cast<DWORD>(getpid());
  std::lock_guard<std::recursive_mutex> g(GetState().lock);
  Window* w = user::FindWindowRecord(window);
  return w ? w->threadId : 0;
}

BOOL AttachThreadInput(DWORD, DWORD, BOOL) { return 1; }  // one input queue serves the whole process

HICON LoadIconW(HINSTANCE, LPCWSTR name) {
  // Resources do not exist here: every icon is the application's default (SDL shows the desktop's own).
  return reinterpret_cast<HICON>(uintptr_t(0x1C0000) | (reinterpret_cast<uintptr_t>(name) & 0xFFFF));
}

HCURSOR LoadCursorW(HINSTANCE, LPCWSTR name) {
  // Built the same way as the icon handles, on base 0xC50000.
  return reinterpret_cast<HCURSOR>(uintptr_t(0xC50000) | (reinterpret_cast<uintptr_t>(name) & 0xFFFF));
}

BOOL WINNLSEnableIME(HWND window, BOOL enable) {
  // SDL's text input is what an input method works through: it runs while the window's IME is on. With it off,
  // printable characters come from the key events instead (TranslateMessage).
  BOOL old;
  {
    std::lock_guard<std::recursive_mutex> g(GetState().lock);
    Window* w = user::FindWindowRecord(window);
    if (!w) return 0;
    // The previous switch is returned. The new state is applied after the lock is released,
    // because SetWindowImeEnabled does its own work on the window.
    old = w->imeEnabled ? 1 : 0;
  }
  user::SetWindowImeEnabled(window, enable != 0);
  return old;
}

BOOL RegisterTouchWindow(HWND window, ULONG) {
  std::lock_guard<std::recursive_mutex> g(GetState().lock);
  Window* w = user::FindWindowRecord(window);
  if (!w) return 0;
  // Only records the flag; the touch flags argument is ignored.
  w->touchRegistered = true;
  return 1;
}

void DragAcceptFiles(HWND, BOOL) {}  // no files are dropped on the library's window

}  // namespace win

namespace {

// A narrow name or text as the wide calls take it. An atom or a resource number (a small value in place of a
// pointer) passes unchanged; null stays null.
class WideOf {
 public:
  // The converted text lives in the object, so get() is valid only while the WideOf lives. A
  // temporary WideOf lasts until the end of the full expression that holds the wide call.
  explicit WideOf(LPCSTR text) : raw_(text) {
    if (text && reinterpret_cast<uintptr_t>(text) >= 0x10000) text_ = kernel::Utf8ToUtf16(text);
  }
  LPCWSTR get() const {
    // Null and small values come back bit for bit as the wide pointer type, with no conversion.
    if (!raw_ || reinterpret_cast<uintptr_t>(raw_) < 0x10000) return reinterpret_cast<LPCWSTR>(raw_);
    return text_.c_str();
  }

 private:
  LPCSTR raw_;
  std::u16string text_;
};

}  // namespace

namespace win {

// The fields are copied one by one because the narrow and wide records differ in their string
// members. Both strings are converted into WideOf objects that live across the RegisterClassExW
// call, and that call clears the class-name pointer in its copy.
ATOM RegisterClassExA(const WNDCLASSEXA* windowClass) {
  if (!windowClass) return 0;
  const WideOf menuName(windowClass->lpszMenuName);
  const WideOf className(windowClass->lpszClassName);
  WNDCLASSEXW wide{};
  wide.cbSize = windowClass->cbSize;
  wide.style = windowClass->style;
  wide.lpfnWndProc = windowClass->lpfnWndProc;
  wide.cbClsExtra = windowClass->cbClsExtra;
  wide.cbWndExtra = windowClass->cbWndExtra;
  wide.hInstance = windowClass->hInstance;
  wide.hIcon = windowClass->hIcon;
  wide.hCursor = windowClass->hCursor;
  wide.hbrBackground = windowClass->hbrBackground;
  wide.lpszMenuName = menuName.get();
  wide.lpszClassName = className.get();
  wide.hIconSm = windowClass->hIconSm;
  return RegisterClassExW(&wide);
}

BOOL UnregisterClassA(LPCSTR className, HINSTANCE instance) {
  return UnregisterClassW(WideOf(className).get(), instance);
}

HWND CreateWindowExA(DWORD exStyle, LPCSTR className, LPCSTR title, DWORD style, int x, int y, int width,
                     int height, HWND parent, void* menu, HINSTANCE instance, void* param) {
  const WideOf wideClass(className);
  const WideOf wideTitle(title);
  return CreateWindowExW(exStyle, wideClass.get(), wideTitle.get(), style, x, y, width, height, parent, menu, instance,
                         param);
}

BOOL SetWindowTextA(HWND window, LPCSTR text) { return SetWindowTextW(window, WideOf(text).get()); }

// Style values are not text, so the narrow forms pass straight through.
LONG SetWindowLongA(HWND window, int index, LONG value) { return SetWindowLongW(window, index, value); }

LONG GetWindowLongA(HWND window, int index) { return GetWindowLongW(window, index); }

DWORD SetClassLongA(HWND window, int index, LONG value) { return SetClassLongW(window, index, value); }

HWND FindWindowA(LPCSTR className, LPCSTR title) {
  const WideOf wideClass(className);
  const WideOf wideTitle(title);
  return FindWindowW(wideClass.get(), wideTitle.get());
}

HICON LoadIconA(HINSTANCE instance, LPCSTR name) { return LoadIconW(instance, WideOf(name).get()); }

HCURSOR LoadCursorA(HINSTANCE instance, LPCSTR name) { return LoadCursorW(instance, WideOf(name).get()); }

}  // namespace win

// Returns -1 for an unknown window, 0 when it is windowed, and otherwise the SDL full-screen flags
// last applied.
int PlatformWindowFullScreenState(HWND window) {
  std::lock_guard<std::recursive_mutex> g(GetState().lock);
  user::Window* w = user::FindWindowRecord(window);
  return w ? static_cast<int>(w->fullScreenFlags) : -1;
}

// Returns 0 for an unknown window; an SDL window id is never 0, so callers test against it.
uint32_t PlatformSdlWindowId(HWND window) {
  std::lock_guard<std::recursive_mutex> g(GetState().lock);
  user::Window* w = user::FindWindowRecord(window);
  return w ? w->sdlId : 0;
}

// Puts a focus-gained event for the window's SDL id on SDL's queue. Returns 0 when the window is
// unknown or SDL does not queue the event (SDL_PushEvent returns 1 only when it queued it).
int PlatformPushFocusEvent(HWND window) {
  SDL_Event event{};
  event.type = SDL_WINDOWEVENT;
  event.window.event = SDL_WINDOWEVENT_FOCUS_GAINED;
  event.window.windowID = PlatformSdlWindowId(window);
  if (event.window.windowID == 0) return 0;
  return SDL_PushEvent(&event) == 1 ? 1 : 0;
}

int PlatformPushFocusLostEvent(HWND window) {
  SDL_Event event{};
  event.type = SDL_WINDOWEVENT;
  event.window.event = SDL_WINDOWEVENT_FOCUS_LOST;
  event.window.windowID = PlatformSdlWindowId(window);
  if (event.window.windowID == 0) return 0;
  return SDL_PushEvent(&event) == 1 ? 1 : 0;
}

// Counts every record in the list, including windows in the middle of destruction.
int PlatformWindowCount() {
  std::lock_guard<std::recursive_mutex> g(GetState().lock);
  return static_cast<int>(GetState().windows.size());
}

PLATFORM_DEFINE_EXPORTS(User32WindowExports, PLATFORM_EXPORT_FN(RegisterClassExW),
                        PLATFORM_EXPORT_FN(UnregisterClassW), PLATFORM_EXPORT_FN(CreateWindowExW),
                        PLATFORM_EXPORT_FN(DestroyWindow), PLATFORM_EXPORT_FN(IsWindow), PLATFORM_EXPORT_FN(ShowWindow),
                        PLATFORM_EXPORT_FN(UpdateWindow), PLATFORM_EXPORT_FN(SetWindowTextW),
                        PLATFORM_EXPORT_FN(SetWindowPos), PLATFORM_EXPORT_FN(MoveWindow),
                        PLATFORM_EXPORT_FN(GetClientRect), PLATFORM_EXPORT_FN(GetWindowRect),
                        PLATFORM_EXPORT_FN(ClientToScreen), PLATFORM_EXPORT_FN(AdjustWindowRectEx),
                        PLATFORM_EXPORT_FN(SetWindowLongW), PLATFORM_EXPORT_FN(GetWindowLongW),
                        PLATFORM_EXPORT_FN(SetClassLongW), PLATFORM_EXPORT_FN(FindWindowW),
                        PLATFORM_EXPORT_FN(SetForegroundWindow), PLATFORM_EXPORT_FN(GetForegroundWindow),
                        PLATFORM_EXPORT_FN(SetActiveWindow), PLATFORM_EXPORT_FN(BringWindowToTop),
                        PLATFORM_EXPORT_FN(GetWindowThreadProcessId), PLATFORM_EXPORT_FN(AttachThreadInput),
                        PLATFORM_EXPORT_FN(LoadIconW), PLATFORM_EXPORT_FN(LoadCursorW),
                        PLATFORM_EXPORT_FN(WINNLSEnableIME), PLATFORM_EXPORT_FN(RegisterTouchWindow),
                        PLATFORM_EXPORT_FN(GetTouchInputInfo), PLATFORM_EXPORT_FN(CloseTouchInputHandle),
                        PLATFORM_EXPORT_FN(RegisterClassExA), PLATFORM_EXPORT_FN(UnregisterClassA),
                        PLATFORM_EXPORT_FN(CreateWindowExA), PLATFORM_EXPORT_FN(SetWindowTextA),
                        PLATFORM_EXPORT_FN(SetWindowLongA), PLATFORM_EXPORT_FN(GetWindowLongA),
                        PLATFORM_EXPORT_FN(SetClassLongA), PLATFORM_EXPORT_FN(FindWindowA),
                        PLATFORM_EXPORT_FN(LoadIconA), PLATFORM_EXPORT_FN(LoadCursorA));

PLATFORM_DEFINE_EXPORTS(Shell32DropExports, PLATFORM_EXPORT_FN(DragAcceptFiles));
