// Internal state of the window side: registered classes, live windows and the message queue, shared by the
// files of platform/user. Everything here runs under one lock, which is never held while a window procedure
// runs (a procedure may call any window function again).
#pragma once

#include "platform/include/win_user.h"

#include <SDL.h>

#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace user {

struct WindowClass {
  std::u16string name;
  WNDCLASSEXW record;
};

// The window class of every dialog, as Windows names it.
inline constexpr char16_t kDialogClassName[] = u"#32770";

// One control of a dialog: it has a handle of its own but no window record or SDL window; the dialog draws it.
struct DialogControl {
  enum Kind { kEdit, kStatic, kButton };
  HWND handle = nullptr;
  int id = 0;
  Kind kind = kStatic;
  DWORD style = 0;
  RECT rect{};           // in the dialog's client pixels
  std::string text;      // UTF-8
  int firstLine = 0;     // an edit's scroll position: the top line and the first column shown
  int firstColumn = 0;
  bool redraw = true;    // WM_SETREDRAW
};

struct Window {
  HWND handle = nullptr;
  std::u16string className;
  std::u16string title;
  WNDPROC procedure = nullptr;
  DWORD style = 0;
  DWORD exStyle = 0;
  RECT windowRect{};       // outer rectangle in desktop co-ordinates
  SDL_Window* sdl = nullptr;
  uint32_t sdlId = 0;
  bool minimised = false;
  bool maximised = false;
  bool invalid = false;    // needs WM_PAINT
  RECT invalidRect{};
  bool painting = false;
  bool touchRegistered = false;
  bool imeEnabled = true;
  HICON icon = nullptr;
  DWORD threadId = 0;
  int lockFd = -1;         // per-user lock of the class name, held while the window lives
  bool destroying = false;
  RECT notifiedClient{0, 0, -1, -1};  // the client rectangle the procedure last heard of (WM_SIZE, WM_MOVE)
  uint32_t fullScreenFlags = 0;  // the SDL full-screen flags last applied (0: windowed)
  // A dialog: its procedure, owner and controls, and the image the platform last drew of it (0x00RRGGBB).
  DLGPROC dialogProcedure = nullptr;
  HWND owner = nullptr;
  std::vector<DialogControl> controls;
  HWND focusControl = nullptr;
  std::vector<uint32_t> dialogImage;
  int dialogImageWidth = 0;
};

struct State {
  std::recursive_mutex lock;
  std::vector<WindowClass> classes;
  std::vector<std::unique_ptr<Window>> windows;
  std::deque<MSG> queue;
  bool quitPosted = false;
  int quitCode = 0;
  HWND activeWindow = nullptr;
  HWND focusWindow = nullptr;
  int cursorCount = 0;
  HCURSOR cursor = nullptr;
  BOOL screenSaverActive = 1;
  UINT foregroundLockTimeout = 200000;
  uintptr_t nextHandle = 0x10010;
  // The display mode a program asked for with ChangeDisplaySettingsA; its full-screen windows of that size
  // show it through SDL's real mode change. Without one, full-screen windows cover the desktop as it is.
  bool displayModeWanted = false;
  SDL_DisplayMode wantedMode{};
  struct Timer {
    HWND window;
    UINT_PTR id;
    UINT period;      // milliseconds
    DWORD due;        // NowMilliseconds() at the next expiry
    void (*callback)(HWND, UINT, UINT_PTR, DWORD);
  };
  std::vector<Timer> timers;
};

State& GetState();

// Starts SDL's video once (main thread). False when no video driver can be used, and when the driver that came
// up is a headless one (dummy, offscreen) that SDL_VIDEODRIVER did not name: a display that cannot be opened is
// said on the standard error, never played on unseen.
bool EnsureVideo();
// Whether the video is up; never starts it, so that a program that opens no window (a tool that only reads
// files) starts no video for the calls that only keep state for one (the cursor, the message queue).
bool VideoAvailable();
// What the cursor and screen-saver calls kept while no video was up, given to SDL when it starts (display.cpp).
void ApplyCursorAndScreenSaver();
// SIGHUP closes the main window as SIGINT and SIGTERM do (hang_up_signal.cpp): installed with the video, unless
// the signal is ignored; the event pump takes the pending hang-up.
void InstallHangUpHandler();
bool TakeHangUp();
// On X11, a lost connection to the display stops the sound threads before the program ends (display_lost.cpp).
void WatchDisplayConnection();

// Lookups under the lock; null when the handle names no live window.
Window* FindWindowRecord(HWND window);
Window* FindWindowBySdlId(uint32_t id);

// Frame sizes that the styles add around a client area (left, top, right, bottom, all positive).
RECT FrameForStyle(DWORD style, DWORD exStyle);
// The client rectangle in desktop co-ordinates of a window record.
RECT ClientScreenRect(const Window& w);

// Sends a message to a window's procedure now (the lock must not be held). 0 when the window is gone.
LRESULT SendToProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
// A WM_TIMER message of an expired timer that matches the filter (the lock must be held); with remove the timer
// starts its next period. False when none has expired.
bool TakeExpiredTimer(MSG* message, HWND window, UINT first, UINT last, bool remove);
// Puts a message at the end of the queue.
void Post(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
// Tells the procedure of a changed client area: WM_SIZE when its size changed (or always with forceSize) and
// WM_MOVE when its corner moved, as Windows' default handling of a position change does.
void NotifyGeometry(HWND window, bool forceSize);
// Moves the SDL window to the record's client rectangle.
void ApplyGeometryToSdl(Window& w);
// Re-creates the window's SDL window as an OpenGL one (same title, place, size, styles and visibility) unless it
// is one already, so that a device back end's GL context can draw into it. False when it cannot be made.
bool MakeWindowOpenGl(HWND window);
// The reverse, once no device draws into the window any more: a plain SDL window again, whose surface software
// presents can take. False when the window is gone or cannot be made.
bool MakeWindowPlain(HWND window);
// Applies border, resizability, visibility and top-most state of the styles.
void ApplyStyleToSdl(Window& w);
// A top-most pop-up window whose client area starts at a display's corner and covers that display, or has
// the size of the wanted display mode, is made an SDL full-screen window (the desktop kind unless a mode is
// wanted); any other window is windowed.
void ApplyFullScreenToSdl(Window& w);

// Display i's bounds and usable area (desktop co-ordinates); false for a bad index. Without video: one
// display of 1024 x 768.
bool DisplayBounds(int index, RECT* bounds, RECT* work);
int DisplayCount();
// The HMONITOR that stands for display i.
HMONITOR MonitorHandle(int index);
// Whether someone can see a window: a desktop session (X11 or Wayland) is there and the video driver is none of
// the headless ones (dummy, offscreen).
bool DesktopSessionPresent();
// On X11, writes the title into the window's WM_NAME and _NET_WM_NAME as UTF8_STRING (x11_window_name.cpp); other
// video drivers take SDL's title as it is.
void SetX11WindowName(SDL_Window* window, const std::string& utf8Title);
int DisplayDepth(int index);
int DisplayRefresh(int index);
int DisplayDpi(int index);
// The size of the display's desktop mode (the mode it had before any full-screen window changed it); its bounds'
// size when SDL cannot tell.
void DisplayDesktopSize(int index, int* width, int* height);
// Display i's device name as the monitor and display-device queries give it: "\\.\DISPLAY" and i + 1.
std::string DisplayDeviceName(int index);
// The display a device name names ("\\.\DISPLAYn", letters in any case), or -1.
int DisplayOfDeviceName(const std::string& name);
// The display that holds the point (the nearest one when none does).
int DisplayAtPoint(int x, int y, bool nearest);
// The screen DC (GetDC(NULL)) and a window DC share this form: the window in the DC's handle.
HDC DcForWindow(HWND window);
HWND WindowOfDc(HDC dc);

// The pseudo window of the desktop's panel ("Shell_TrayWnd"): the strip along one whole edge of the primary
// display that its usable area leaves out. Null when the usable area is the whole display.
HWND TaskBarWindow();
bool TaskBarRect(RECT* rect);

// Per-user lock keyed by the class name: the held descriptor, or -1 when another process holds it.
int AcquireClassLock(const std::u16string& className);
void ReleaseClassLock(const std::u16string& className, int fd);
bool ClassLockHeldElsewhere(const std::u16string& className);

// The input method side (ime_context.cpp). An SDL text edit of the window becomes IME messages; false when the
// window takes no IME text (switched off, or its context taken away), and the edit is dropped.
bool TranslateTextEditing(HWND window, const char* text, int start, int length);
// Committed text as the result of the open composition; false when none is open (the text is then WM_CHAR).
bool TranslateTextInputAsResult(HWND window, const char* text);
// Makes the snapshot that a WM_IME_COMPOSITION names the one the Imm calls answer from (before dispatch).
void SelectImeSnapshot(HWND window, WPARAM sequence);
// WINNLSEnableIME's work: SDL text input follows the window's IME switch; switching off ends a composition.
void SetWindowImeEnabled(HWND window, bool enable);
void ForgetImeContext(HWND window);

// The dialog that holds a control, with the control (the lock must be held); null when the handle is none.
Window* FindDialogOfControl(HWND control, DialogControl** found);

bool EqualNoCase(const std::u16string& a, const char16_t* b);
DWORD NowMilliseconds();

}  // namespace user
