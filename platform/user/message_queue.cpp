// The message queue: SDL's events become Windows messages. What Windows sends to a procedure directly
// (activation, size, move, cursor shape) is sent while the queue is read; what it posts (input, close, device and
// display changes) joins the queue. WM_QUIT comes after the posted messages and WM_PAINT after both, as on
// Windows.
#include "platform/include/platform_modules.h"
#include "platform/include/win_kernel.h"
#include "platform/include/win_gdi.h"
#include "platform/user/window_registry.h"

#include <algorithm>
#include <cmath>
#include <deque>
#include <map>
#include <thread>
#include <vector>

using user::GetState;
using user::Window;

namespace {

// Touch frames waiting for GetTouchInputInfo, by handle.
std::map<uintptr_t, std::vector<TOUCHINPUT>> touchFrames;
// Each touch frame takes the next value as its handle. WM_TOUCH carries it in lParam, and it keys
// the frame in touchFrames. It only ever increases, so a closed frame's handle is not handed out
// again.
uintptr_t nextTouchHandle = 0x70000;
std::thread::id videoThread;
bool videoThreadKnown = false;

// The first thread that calls this is recorded as the video thread, and every later call compares
// against it. The first caller of PeekMessageW, GetMessageW, MsgWaitForMultipleObjects or
// PumpSdlEvents therefore owns the queue from then on.
bool OnVideoThread() {
  if (!videoThreadKnown) {
    videoThread = std::this_thread::get_id();
    videoThreadKnown = true;
  }
  return videoThread == std::this_thread::get_id();
}

// Maps an SDL keycode to a Windows virtual key, or returns 0 for keys with no mapping, which
// TranslateEvent then drops. Letters become upper-case ASCII (SDLK_c gives 'A' + 2 = 'C'), digits
// become ASCII digits, and F1 to F12 run on from VK_F1.
WPARAM VirtualKeyOf(const SDL_Keysym& k) {
  SDL_Keycode c = k.sym;
  if (c >= SDLK_a && c <= SDLK_z) return static_cast<WPARAM>('A' + (c - SDLK_a));
  if (c >= SDLK_0 && c <= SDLK_9) return static_cast<WPARAM>('0' + (c - SDLK_0));
  if (c >= SDLK_F1 && c <= SDLK_F12) return VK_F1 + static_cast<WPARAM>(c - SDLK_F1);
  // Keypad 1 to 9 run on from the code after keypad 0, so SDLK_KP_5 gives 0x61 + 4 = 0x65.
  if (c >= SDLK_KP_1 && c <= SDLK_KP_9) return 0x61 + static_cast<WPARAM>(c - SDLK_KP_1);
  switch (c) {
    case SDLK_KP_0: return 0x60;
    case SDLK_BACKSPACE: return VK_BACK;
    case SDLK_TAB: return VK_TAB;
    // Both Enter keys give the same virtual key, so the program cannot tell them apart.
    case SDLK_RETURN: case SDLK_KP_ENTER: return VK_RETURN;
    case SDLK_ESCAPE: return VK_ESCAPE;
    case SDLK_SPACE: return 0x20;
    case SDLK_PAGEUP: return VK_PRIOR;
    case SDLK_PAGEDOWN: return VK_NEXT;
    case SDLK_END: return VK_END;
    case SDLK_HOME: return VK_HOME;
    case SDLK_LEFT: return VK_LEFT;
    case SDLK_UP: return VK_UP;
    case SDLK_RIGHT: return VK_RIGHT;
    case SDLK_DOWN: return VK_DOWN;
    case SDLK_INSERT: return VK_INSERT;
    case SDLK_DELETE: return VK_DELETE;
    // Left and right modifiers collapse to one code each, so releasing either side releases that
    // same key.
    case SDLK_LSHIFT: case SDLK_RSHIFT: return VK_SHIFT;
    case SDLK_LCTRL: case SDLK_RCTRL: return VK_CONTROL;
    case SDLK_LALT: case SDLK_RALT: return VK_MENU;
    case SDLK_PAUSE: return 0x13;
    case SDLK_CAPSLOCK: return 0x14;
    case SDLK_PRINTSCREEN: return 0x2C;
    case SDLK_SCROLLLOCK: return 0x91;
    case SDLK_NUMLOCKCLEAR: return 0x90;
    // The punctuation keys of a US layout (VK_OEM_*), so that they type while text input is off.
    case SDLK_SEMICOLON: return 0xBA;
    case SDLK_EQUALS: return 0xBB;
    case SDLK_COMMA: return 0xBC;
    case SDLK_MINUS: return 0xBD;
    case SDLK_PERIOD: return 0xBE;
    case SDLK_SLASH: return 0xBF;
    case SDLK_BACKQUOTE: return 0xC0;
    case SDLK_LEFTBRACKET: return 0xDB;
    case SDLK_BACKSLASH: return 0xDC;
    case SDLK_RIGHTBRACKET: return 0xDD;
    case SDLK_QUOTE: return 0xDE;
    default: return 0;
  }
}

// The character a key types while SDL's text input is off (the window's IME switched off): the key's own
// character from the keyboard layout, with Shift and Caps Lock applied as on a US layout for the keys that SDL
// names by an ASCII character. 0 for keys that type nothing.
char16_t TypedCharacterOf(const SDL_Keysym& k) {
  SDL_Keycode c = k.sym;
  // Only keycodes in printable ASCII can type. Return, Tab, Escape and Backspace fall below 0x20
  // and Delete is 0x7F; TranslateMessage makes their control characters itself. Non-character SDL
  // keys such as the arrows carry the scancode mask and lie far above this range.
  if (c < 0x20 || c >= 0x7F) return 0;
  // Ctrl and Alt chords type nothing here. TranslateMessage derives Ctrl+letter control codes and
  // Alt's WM_SYSCHAR on its own.
  if (k.mod & (KMOD_CTRL | KMOD_ALT)) return 0;
  bool shift = (k.mod & KMOD_SHIFT) != 0;
  // Shift and Caps Lock cancel each other, so only one of them alone gives upper case. 'a' with
  // Caps Lock gives 'a' - 32 = 'A'; with both Shift and Caps Lock it stays 'a'.
  if (c >= 'a' && c <= 'z') return static_cast<char16_t>((shift != ((k.mod & KMOD_CAPS) != 0)) ? c - 32 : c);
  if (!shift) return static_cast<char16_t>(c);
  // kPlain and kShifted are parallel: the shifted character sits at the same index as the plain
  // one, so '2' at index 1 gives '@'. A shifted key not in the table, such as space, types itself.
  static const char kPlain[] = "1234567890-=[]\\;',./`";
  static const char kShifted[] = "!@#$%^&*()_+{}|:\"<>?~";
  for (int i = 0; kPlain[i]; ++i) {
    if (kPlain[i] == c) return static_cast<char16_t>(kShifted[i]);
  }
  return static_cast<char16_t>(c);
}

// Characters typed by key-down messages while text input is off, until TranslateMessage takes them; bounded,
// because a key message removed without translation leaves its entry behind.
struct TypedKey {
  // The window, virtual key and lParam together identify the key-down message. TranslateMessage
  // matches all three before it takes ch.
  HWND window;
  WPARAM virtualKey;
  LPARAM lParam;
  char16_t ch;
};
// Ordered oldest first and guarded by GetState().lock, like the queue itself.
std::deque<TypedKey> typedKeys;
// When a push makes the deque exceed this size, the oldest entry is dropped.
constexpr size_t kTypedKeyMax = 64;

// Reads SDL's mouse buttons and modifiers at the moment the event is translated, not at the
// event's own time. Only left, right and middle buttons, Shift and Ctrl are reported.
WPARAM MouseKeyFlags() {
  Uint32 b = SDL_GetMouseState(nullptr, nullptr);
  SDL_Keymod m = SDL_GetModState();
  WPARAM f = 0;
  if (b & SDL_BUTTON_LMASK) f |= MK_LBUTTON;
  if (b & SDL_BUTTON_RMASK) f |= MK_RBUTTON;
  if (b & SDL_BUTTON_MMASK) f |= MK_MBUTTON;
  if (m & KMOD_SHIFT) f |= MK_SHIFT;
  if (m & KMOD_CTRL) f |= MK_CONTROL;
  return f;
}

// Copies the handles under the lock and posts after releasing it. Post takes the lock itself and
// queries SDL for the cursor position.
void PostToAllWindows(UINT message, WPARAM wParam, LPARAM lParam) {
  std::vector<HWND> handles;
  {
    std::lock_guard<std::recursive_mutex> g(GetState().lock);
    for (auto& w : GetState().windows) handles.push_back(w->handle);
  }
  for (HWND h : handles) user::Post(h, message, wParam, lParam);
}

// The program's own window: the first top-level window that is no dialog (dialogs come after it).
HWND MainProgramWindow() {
  std::lock_guard<std::recursive_mutex> g(GetState().lock);
  for (auto& w : GetState().windows) {
    if (w->className != user::kDialogClassName && w->owner == nullptr) return w->handle;
  }
  return nullptr;
}

// Takes a snapshot of the window under the lock, then handles the event. Every branch releases the
// lock before calling the procedure, so the procedure can call back into the window layer. Each
// branch looks the record up again by handle, because a procedure call may have destroyed the
// window.
void HandleWindowEvent(const SDL_WindowEvent& e) {
  HWND handle;
  RECT client;
  bool resizable = false;
  {
    std::lock_guard<std::recursive_mutex> g(GetState().lock);
    Window* w = user::FindWindowBySdlId(e.windowID);
    if (!w) return;
    handle = w->handle;
    client = user::ClientScreenRect(*w);
    resizable = (w->style & WS_THICKFRAME) != 0;
  }
  switch (e.event) {
    case SDL_WINDOWEVENT_SHOWN:
    case SDL_WINDOWEVENT_EXPOSED: {
      std::lock_guard<std::recursive_mutex> g(GetState().lock);
      if (Window* w = user::FindWindowRecord(handle)) {
        // The whole window becomes invalid; the huge rectangle covers any client size.
        // PeekMessageW then produces WM_PAINT until the window is painted.
        w->invalid = true;
        w->invalidRect = RECT{0, 0, 0x7FFFFFFF, 0x7FFFFFFF};
      }
      break;
    }
    case SDL_WINDOWEVENT_MOVED: {
      // SDL reports the client area's new origin. If it equals the recorded client corner, nothing
      // moved and no message is sent.
      if (e.data1 == client.left && e.data2 == client.top) break;
      {
        std::lock_guard<std::recursive_mutex> g(GetState().lock);
        Window* w = user::FindWindowRecord(handle);
        if (!w) break;
        // The frame moves by the client's displacement. With the client recorded at (100, 50) and
        // SDL reporting (110, 45), dx = 10 and dy = -5 are added to all four edges.
        int dx = e.data1 - client.left, dy = e.data2 - client.top;
        w->windowRect = RECT{w->windowRect.left + dx, w->windowRect.top + dy, w->windowRect.right + dx,
                             w->windowRect.bottom + dy};
      }
      // Without forceSize, NotifyGeometry sends WM_SIZE only if the client size differs from the
      // last notified one, so a plain move yields WM_MOVE alone.
      user::NotifyGeometry(handle, false);
      break;
    }
    case SDL_WINDOWEVENT_SIZE_CHANGED: {
      int width = e.data1, height = e.data2;
      // The size matches the recorded client area, so no new proposal or notification is made.
      if (width == client.right - client.left && height == client.bottom - client.top) break;
      RECT proposed;
      bool maximised;
      {
        std::lock_guard<std::recursive_mutex> g(GetState().lock);
        Window* w = user::FindWindowRecord(handle);
        if (!w) break;
        RECT f = user::FrameForStyle(w->style, w->exStyle);
        // The proposal keeps the window's top-left corner and adds the frame thickness to the new
        // client size. With frame edges of 8 left, 8 right, 31 top and 8 bottom, a client width of
        // 800 gives right = left + 816.
        proposed = RECT{w->windowRect.left, w->windowRect.top, w->windowRect.left + f.left + width + f.right,
                        w->windowRect.top + f.top + height + f.bottom};
        // The window counts as maximised if either the record or SDL says so. A maximised window
        // gets no WM_SIZING.
        maximised = w->maximised || (SDL_GetWindowFlags(w->sdl) & SDL_WINDOW_MAXIMIZED);
      }
      // A drag of the frame: the procedure may correct the proposal (WM_SIZING), and the correction is applied.
      if (resizable && !maximised) user::SendToProcedure(handle, WM_SIZING, WMSZ_BOTTOMRIGHT, reinterpret_cast<LPARAM>(&proposed));
      {
        std::lock_guard<std::recursive_mutex> g(GetState().lock);
        Window* w = user::FindWindowRecord(handle);
        if (!w) break;
        // The proposal, possibly corrected by WM_SIZING, becomes the window rectangle.
        w->windowRect = proposed;
        RECT c = user::ClientScreenRect(*w);
        // If the procedure's correction changed the client size, the SDL window is resized to
        // match. The SIZE_CHANGED event that follows then matches the record and stops at the
        // early exit.
        if (c.right - c.left != width || c.bottom - c.top != height) user::ApplyGeometryToSdl(*w);
      }
      // The size is forced so that WM_SIZE is sent even when the client size stayed the same after
      // the correction.
      user::NotifyGeometry(handle, true);
      break;
    }
    case SDL_WINDOWEVENT_MINIMIZED:
    case SDL_WINDOWEVENT_MAXIMIZED:
    case SDL_WINDOWEVENT_RESTORED: {
      WPARAM kind = e.event == SDL_WINDOWEVENT_MINIMIZED ? SIZE_MINIMIZED
                    : e.event == SDL_WINDOWEVENT_MAXIMIZED ? SIZE_MAXIMIZED : SIZE_RESTORED;
      {
        std::lock_guard<std::recursive_mutex> g(GetState().lock);
        Window* w = user::FindWindowRecord(handle);
        if (!w) break;
        // Skips state already recorded, for example when ShowWindow set it before SDL reported it,
        // so WM_SIZE is not sent twice. A MAXIMIZED event while minimised is not the same state,
        // and restores the window to maximised.
        bool same = (kind == SIZE_MINIMIZED && w->minimised) || (kind == SIZE_MAXIMIZED && w->maximised && !w->minimised) ||
                    (kind == SIZE_RESTORED && !w->minimised && !w->maximised);
        if (same) break;
        w->minimised = kind == SIZE_MINIMIZED;
        // Minimising leaves the maximised flag untouched; a later MAXIMIZED or RESTORED event sets
        // it.
        if (kind != SIZE_MINIMIZED) w->maximised = kind == SIZE_MAXIMIZED;
      }
      user::NotifyGeometry(handle, true);
      break;
    }
    case SDL_WINDOWEVENT_FOCUS_GAINED: {
      bool minimised = false;
      {
        std::lock_guard<std::recursive_mutex> g(GetState().lock);
        // Activation is sent only when the active window changes, so repeated focus events cause
        // nothing.
        if (GetState().activeWindow == handle) break;
        GetState().activeWindow = handle;
        if (Window* w = user::FindWindowRecord(handle)) minimised = w->minimised;
      }
      user::SendToProcedure(handle, WM_ACTIVATEAPP, 1, 0);
      // WM_ACTIVATEAPP comes before WM_ACTIVATE when focus is gained and after it when focus is
      // lost. The high word of wParam is set when the window is minimised.
      user::SendToProcedure(handle, WM_ACTIVATE, (minimised ? 0x10000u : 0u) | WA_ACTIVE, 0);
      break;
    }
    case SDL_WINDOWEVENT_FOCUS_LOST: {
      {
        std::lock_guard<std::recursive_mutex> g(GetState().lock);
        if (GetState().activeWindow != handle) break;
        GetState().activeWindow = nullptr;
      }
      user::SendToProcedure(handle, WM_ACTIVATE, WA_INACTIVE, 0);
      user::SendToProcedure(handle, WM_ACTIVATEAPP, 0, 0);
      break;
    }
    case SDL_WINDOWEVENT_CLOSE:
      // The close button is posted as SC_CLOSE, so the program's procedure can intercept it.
      // DefWindowProcW otherwise turns it into WM_CLOSE and then DestroyWindow.
      user::Post(handle, WM_SYSCOMMAND, SC_CLOSE, 0);
      break;
    default:
      break;
  }
}

// Returns the window for an SDL window id and, when client is given, that window's client
// rectangle in screen coordinates. It returns null only when no window exists.
HWND WindowOfEvent(uint32_t windowId, RECT* client) {
  std::lock_guard<std::recursive_mutex> g(GetState().lock);
  Window* w = user::FindWindowBySdlId(windowId);
  if (!w) {
    // Events without a window (touch on some drivers) go to the active window, else the first one.
    w = user::FindWindowRecord(GetState().activeWindow);
    if (!w && !GetState().windows.empty()) w = GetState().windows.front().get();
  }
  if (!w) return nullptr;
  if (client) *client = user::ClientScreenRect(*w);
  return w->handle;
}

// Posts or sends the Windows messages for one SDL event. Finger points are only gathered in
// touches per window; PumpSdlEvents turns each window's gathered points into one frame after the
// whole read.
void TranslateEvent(const SDL_Event& e, std::map<HWND, std::vector<TOUCHINPUT>>& touches) {
  switch (e.type) {
    case SDL_WINDOWEVENT:
      HandleWindowEvent(e.window);
      break;
    case SDL_KEYDOWN:
    case SDL_KEYUP: {
      HWND h = WindowOfEvent(e.key.windowID, nullptr);
      if (!h) break;
      WPARAM vk = VirtualKeyOf(e.key.keysym);
      if (vk == 0) break;
      // Alt without Ctrl marks a system key; Ctrl+Alt together stays an ordinary key.
      bool alt = (e.key.keysym.mod & KMOD_ALT) != 0 && !(e.key.keysym.mod & KMOD_CTRL);
      // Alt itself and F10 are system keys even without a modifier.
      bool sys = alt || vk == VK_MENU || vk == VK_F10;
      bool down = e.type == SDL_KEYDOWN;
      // Follows the Windows lParam layout: repeat count 1 in the low word, the low byte of SDL's
      // scancode in bits 16 to 23, and bit 29 for Alt. Bit 30 marks a key already down (a repeat
      // or any key-up), and bit 31 marks a release. A key-up with scancode 4 gives 1 | 4 << 16 | 1
      // << 30 | 1 << 31.
      LPARAM l = 1 | (static_cast<LPARAM>(e.key.keysym.scancode & 0xFF) << 16);
      if (alt) l |= LPARAM(1) << 29;
      if (!down || e.key.repeat) l |= LPARAM(1) << 30;
      if (!down) l |= LPARAM(1) << 31;
      UINT m = down ? (sys ? WM_SYSKEYDOWN : WM_KEYDOWN) : (sys ? WM_SYSKEYUP : WM_KEYUP);
      // Only ordinary key-downs record a character, and only when SDL's text input is not running;
      // otherwise characters arrive as SDL_TEXTINPUT.
      if (m == WM_KEYDOWN && !(user::VideoAvailable() && SDL_IsTextInputActive())) {
        if (char16_t typed = TypedCharacterOf(e.key.keysym)) {
          std::lock_guard<std::recursive_mutex> g(GetState().lock);
          // The entry is recorded before the key message is posted, so it is waiting when the
          // program passes that message to TranslateMessage.
          typedKeys.push_back(TypedKey{h, vk, l, typed});
          if (typedKeys.size() > kTypedKeyMax) typedKeys.pop_front();
        }
      }
      user::Post(h, m, vk, l);
      break;
    }
    case SDL_TEXTEDITING: {
      HWND h = WindowOfEvent(e.edit.windowID, nullptr);
      // Composition text goes to the IME layer, which builds the IME messages.
      if (h) user::TranslateTextEditing(h, e.edit.text, e.edit.start, e.edit.length);
      break;
    }
    case SDL_TEXTINPUT: {
      if (SDL_GetModState() & KMOD_LALT) break;  // Alt+letter arrives as WM_SYSCHAR through TranslateMessage
      HWND h = WindowOfEvent(e.text.windowID, nullptr);
      if (!h) break;
      // Text taken as an IME result is not also posted as WM_CHAR.
      if (user::TranslateTextInputAsResult(h, e.text.text)) break;
      const unsigned char* s = reinterpret_cast<const unsigned char*>(e.text.text);
      while (*s) {
        uint32_t cp;
        int n;
        // Decodes UTF-8 by hand. The lead byte fixes the length and its payload bits, and a byte
        // that cannot lead is skipped on its own. For "é" (C3 A9), cp starts as 0x03 and becomes
        // (0x03 << 6) | 0x29 = 0xE9.
        if (*s < 0x80) { cp = *s; n = 1; }
        else if ((*s & 0xE0) == 0xC0) { cp = *s & 0x1F; n = 2; }
        else if ((*s & 0xF0) == 0xE0) { cp = *s & 0x0F; n = 3; }
        else if ((*s & 0xF8) == 0xF0) { cp = *s & 0x07; n = 4; }
        else { ++s; continue; }
        int i = 1;
        for (; i < n && (s[i] & 0xC0) == 0x80; ++i) cp = (cp << 6) | (s[i] & 0x3F);
        s += i;
        // A sequence cut short by a byte that is not a continuation is dropped. Decoding resumes
        // at that byte.
        if (i < n) continue;
        // Code points beyond U+FFFF go out as a UTF-16 surrogate pair in two WM_CHAR messages.
        // U+1F600 gives 0xF600, then 0xD800 + 0x3D = 0xD83D and 0xDC00 + 0x200 = 0xDE00.
        if (cp >= 0x10000) {
          cp -= 0x10000;
          user::Post(h, WM_CHAR, 0xD800 + (cp >> 10), 1);
          user::Post(h, WM_CHAR, 0xDC00 + (cp & 0x3FF), 1);
        } else {
          user::Post(h, WM_CHAR, cp, 1);
        }
      }
      break;
    }
    case SDL_MOUSEMOTION: {
      HWND h = WindowOfEvent(e.motion.windowID, nullptr);
      if (!h) break;
      // WM_SETCURSOR is sent at once, before the move is posted, so the procedure can set the
      // cursor shape. The hit test is always reported as the client area.
      user::SendToProcedure(h, WM_SETCURSOR, reinterpret_cast<WPARAM>(h), MAKELPARAM(HTCLIENT, WM_MOUSEMOVE));
      user::Post(h, WM_MOUSEMOVE, MouseKeyFlags(), MAKELPARAM(e.motion.x, e.motion.y));
      break;
    }
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: {
      HWND h = WindowOfEvent(e.button.windowID, nullptr);
      if (!h) break;
      bool down = e.type == SDL_MOUSEBUTTONDOWN;
      UINT m;
      if (e.button.button == SDL_BUTTON_LEFT) m = down ? WM_LBUTTONDOWN : WM_LBUTTONUP;
      else if (e.button.button == SDL_BUTTON_RIGHT) m = down ? WM_RBUTTONDOWN : WM_RBUTTONUP;
      else if (e.button.button == SDL_BUTTON_MIDDLE) m = down ? WM_MBUTTONDOWN : WM_MBUTTONUP;
      else break;
      user::Post(h, m, MouseKeyFlags(), MAKELPARAM(e.button.x, e.button.y));
      break;
    }
    case SDL_MOUSEWHEEL: {
      RECT c;
      HWND h = WindowOfEvent(e.wheel.windowID, &c);
      if (!h) break;
      // A flipped wheel is turned back, so a positive delta always means the same physical
      // direction.
      float sign = e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -1.0f : 1.0f;
      int x = 0, y = 0;
      // Wheel messages carry the cursor's screen position, unlike move and button messages, which
      // carry SDL's window-relative coordinates.
      SDL_GetGlobalMouseState(&x, &y);
      // One notch is 120 units, as Windows counts a wheel; finer wheels give fractions of it.
      int dy = static_cast<int>(std::lround(e.wheel.preciseY * sign * WHEEL_DELTA));
      int dx = static_cast<int>(std::lround(e.wheel.preciseX * sign * WHEEL_DELTA));
      if (dy != 0) user::Post(h, WM_MOUSEWHEEL, MouseKeyFlags() | (static_cast<WPARAM>(dy & 0xFFFF) << 16), MAKELPARAM(x, y));
      if (dx != 0) user::Post(h, WM_MOUSEHWHEEL, MouseKeyFlags() | (static_cast<WPARAM>(dx & 0xFFFF) << 16), MAKELPARAM(x, y));
      break;
    }
    case SDL_FINGERDOWN:
    case SDL_FINGERMOTION:
    case SDL_FINGERUP: {
      RECT c;
      HWND h = WindowOfEvent(e.tfinger.windowID, &c);
      if (!h) break;
      TOUCHINPUT p{};
      // SDL's normalised finger position is spread over the client's screen rectangle and given in
      // hundredths of a pixel. With a client left edge of 200 and width 800, x = 0.5 gives (200 +
      // 400) * 100 = 60000.
      p.x = static_cast<LONG>((c.left + e.tfinger.x * (c.right - c.left)) * 100.0f);
      p.y = static_cast<LONG>((c.top + e.tfinger.y * (c.bottom - c.top)) * 100.0f);
      p.dwID = static_cast<DWORD>(e.tfinger.fingerId);
      p.dwFlags = e.type == SDL_FINGERDOWN ? TOUCHEVENTF_DOWN : (e.type == SDL_FINGERUP ? TOUCHEVENTF_UP : TOUCHEVENTF_MOVE);
      p.dwTime = e.tfinger.timestamp;
      // Points gather per window until the pump ends.
      touches[h].push_back(p);
      break;
    }
    case SDL_JOYDEVICEADDED:
    case SDL_JOYDEVICEREMOVED:
    case SDL_CONTROLLERDEVICEADDED:
    case SDL_CONTROLLERDEVICEREMOVED:
      // Any joystick or controller arrival or removal reaches every window as one device-change
      // notice.
      PostToAllWindows(WM_DEVICECHANGE, DBT_DEVNODES_CHANGED, 0);
      break;
    case SDL_QUIT:
      // SDL's answer to SIGINT and SIGTERM (Ctrl+C, kill): the program ends as when its window's close button is
      // pressed, through its own close handling, so that it saves what it saves on the way out.
      if (HWND main = MainProgramWindow()) user::Post(main, WM_SYSCOMMAND, SC_CLOSE, 0);
      break;
    case SDL_DISPLAYEVENT: {
      RECT b;
      // Only display 0 is reported. wParam is its colour depth and lParam packs its width and
      // height.
      user::DisplayBounds(0, &b, nullptr);
      PostToAllWindows(WM_DISPLAYCHANGE, static_cast<WPARAM>(user::DisplayDepth(0)),
                       MAKELPARAM(b.right - b.left, b.bottom - b.top));
      break;
    }
    default:
      break;
  }
}

// Only windows that registered for touch get frames. The points are copied under a new handle, and
// WM_TOUCH carries the count and that handle. The copy stays in touchFrames until
// CloseTouchInputHandle erases it.
void PostTouchFrame(HWND window, const TOUCHINPUT* points, int count) {
  if (count <= 0) return;
  uintptr_t handle;
  {
    std::lock_guard<std::recursive_mutex> g(GetState().lock);
    Window* w = user::FindWindowRecord(window);
    if (!w || !w->touchRegistered) return;
    handle = nextTouchHandle++;
    touchFrames[handle].assign(points, points + count);
  }
  user::Post(window, WM_TOUCH, static_cast<WPARAM>(count), static_cast<LPARAM>(handle));
}

// Reads SDL's events into the queue (video thread only).
void PumpSdlEvents() {
  // Other threads return without reading, so SDL's queue is only ever read on the video thread.
  if (!OnVideoThread()) return;
  {
    std::lock_guard<std::recursive_mutex> g(GetState().lock);
    // With no windows, SDL is not read and its events wait for the first window.
    if (GetState().windows.empty()) return;
  }
  // A hang-up ends the program as SDL_QUIT does.
  if (user::TakeHangUp()) {
    if (HWND main = MainProgramWindow()) user::Post(main, WM_SYSCOMMAND, SC_CLOSE, 0);
  }
  std::map<HWND, std::vector<TOUCHINPUT>> touches;
  SDL_Event e;
  while (SDL_PollEvent(&e)) TranslateEvent(e, touches);
  // Every finger event of one reading forms one touch frame.
  for (auto& t : touches) PostTouchFrame(t.first, t.second.data(), static_cast<int>(t.second.size()));
}

// The handle -1 selects only messages posted without a window; a null handle selects every
// message. The range 0, 0 selects every message number; any other range is inclusive.
bool Matches(const MSG& m, HWND window, UINT first, UINT last) {
  if (window == reinterpret_cast<HWND>(static_cast<intptr_t>(-1))) {
    if (m.hwnd != nullptr) return false;
  } else if (window && m.hwnd != window) {
    return false;
  }
  if (first == 0 && last == 0) return true;
  return m.message >= first && m.message <= last;
}

}  // namespace

namespace user {

// The procedure is fetched under the lock and called outside it, so it may re-enter this layer. An
// unknown window or a missing procedure gives 0.
LRESULT SendToProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  WNDPROC proc;
  {
    std::lock_guard<std::recursive_mutex> g(GetState().lock);
    Window* w = FindWindowRecord(window);
    if (!w) return 0;
    proc = w->procedure;
  }
  return proc ? proc(window, message, wParam, lParam) : 0;
}

// Stamps the message with the current time and the cursor's screen position; without video the
// point is (0, 0). A null window is allowed and makes a message for no window.
void Post(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  MSG m{window, message, wParam, lParam, NowMilliseconds(), {0, 0}};
  int x = 0, y = 0;
  if (VideoAvailable()) SDL_GetGlobalMouseState(&x, &y);
  m.pt = POINT{x, y};
  std::lock_guard<std::recursive_mutex> g(GetState().lock);
  GetState().queue.push_back(m);
}

// Compares the client rectangle with the one last notified and records the new one. WM_SIZE goes
// before WM_MOVE. Going from (0, 0, 640, 480) to (10, 10, 650, 490) sends only WM_MOVE unless
// forceSize is set. A minimised window's WM_SIZE has lParam 0.
void NotifyGeometry(HWND window, bool forceSize) {
  RECT c, last;
  WPARAM kind;
  {
    std::lock_guard<std::recursive_mutex> g(GetState().lock);
    Window* w = FindWindowRecord(window);
    if (!w) return;
    c = ClientScreenRect(*w);
    last = w->notifiedClient;
    w->notifiedClient = c;
    kind = w->minimised ? SIZE_MINIMIZED : (w->maximised ? SIZE_MAXIMIZED : SIZE_RESTORED);
  }
  bool sized = forceSize || c.right - c.left != last.right - last.left || c.bottom - c.top != last.bottom - last.top;
  bool moved = c.left != last.left || c.top != last.top;
  if (sized) {
    SendToProcedure(window, WM_SIZE, kind, kind == SIZE_MINIMIZED ? 0 : MAKELPARAM(c.right - c.left, c.bottom - c.top));
  }
  if (moved) SendToProcedure(window, WM_MOVE, 0, MAKELPARAM(c.left, c.top));
}

}  // namespace user

namespace win {

// Looks in this order: queued messages, oldest matching first; then WM_QUIT; then expired timers;
// then WM_PAINT for an invalid window. Off the video thread it returns 0 without looking.
BOOL PeekMessageW(MSG* message, HWND window, UINT first, UINT last, UINT remove) {
  if (!message) return 0;
  if (!OnVideoThread()) return 0;  // messages belong to the thread that made the windows
  PumpSdlEvents();
  std::lock_guard<std::recursive_mutex> g(GetState().lock);
  user::State& st = GetState();
  for (auto it = st.queue.begin(); it != st.queue.end(); ++it) {
    if (!Matches(*it, window, first, last)) continue;
    *message = *it;
    if (remove & PM_REMOVE) st.queue.erase(it);
    return 1;
  }
  // WM_QUIT is produced from the flag only after the queue holds no match, and only when the range
  // starts at 0 or contains WM_QUIT. Removing it clears the flag.
  if (st.quitPosted && (first == 0 || (WM_QUIT >= first && WM_QUIT <= last))) {
    *message = MSG{nullptr, WM_QUIT, static_cast<WPARAM>(st.quitCode), 0, user::NowMilliseconds(), {0, 0}};
    if (remove & PM_REMOVE) st.quitPosted = false;
    return 1;
  }
  // A filter for messages without a window stops here, since timers and paints belong to windows.
  if (window == reinterpret_cast<HWND>(static_cast<intptr_t>(-1))) return 0;
  if (user::TakeExpiredTimer(message, window, first, last, (remove & PM_REMOVE) != 0)) return 1;
  if (first == 0 || (WM_PAINT >= first && WM_PAINT <= last)) {
    for (auto& w : st.windows) {
      // Windows being destroyed get no WM_PAINT. A window filter limits the search to that one
      // window.
      if (!w->invalid || w->destroying || (window && w->handle != window)) continue;
      *message = MSG{w->handle, WM_PAINT, 0, 0, user::NowMilliseconds(), {0, 0}};
      return 1;  // stays until the window is painted
    }
  }
  return 0;
}

// Returns 0 for WM_QUIT, 1 for other messages, and -1 off the video thread. Between attempts it
// waits up to 10 ms for an SDL event or sleeps.
BOOL GetMessageW(MSG* message, HWND window, UINT first, UINT last) {
  for (;;) {
    if (PeekMessageW(message, window, first, last, PM_REMOVE)) return message->message == WM_QUIT ? 0 : 1;
    if (!OnVideoThread()) return -1;
    // A null event pointer makes SDL wait without removing the event, so the next pump still reads
    // it.
    if (user::VideoAvailable()) SDL_WaitEventTimeout(nullptr, 10);
    else win::Sleep(10);
  }
}

BOOL TranslateMessage(const MSG* message) {
  if (!message) return 0;
  if (message->message != WM_KEYDOWN && message->message != WM_SYSKEYDOWN) return 0;
  WPARAM vk = message->wParam;
  SDL_Keymod mod = SDL_GetModState();
  if (message->message == WM_SYSKEYDOWN) {
    // Alt with a letter or digit: the system character that menus would use.
    if ((vk >= 'A' && vk <= 'Z') || (vk >= '0' && vk <= '9')) {
      // Letters become lower case unless Shift is held: Alt+F gives 0x46 + 32 = 'f'. Digits stay
      // as they are.
      WPARAM ch = (vk >= 'A' && vk <= 'Z' && !(mod & KMOD_SHIFT)) ? vk + 32 : vk;
      user::Post(message->hwnd, WM_SYSCHAR, ch, message->lParam);
      return 1;
    }
    return 0;
  }
  // Printable characters come from SDL's text input while it runs, else from the key (recorded when SDL's key
  // event was read); the control characters are made here.
  WPARAM ch = 0;
  {
    std::lock_guard<std::recursive_mutex> g(GetState().lock);
    for (auto it = typedKeys.begin(); it != typedKeys.end(); ++it) {
      if (it->window != message->hwnd || it->virtualKey != vk || it->lParam != message->lParam) continue;
      ch = it->ch;
      // The matched entry and every older one are erased. Older entries belong to key-downs that
      // were already passed over.
      typedKeys.erase(typedKeys.begin(), std::next(it));
      break;
    }
  }
  // Ctrl+letter gives the control codes 1 to 26, so Ctrl+C gives 3. The listed keys then give
  // their usual control characters.
  if (ch == 0 && (mod & KMOD_CTRL) && !(mod & KMOD_ALT) && vk >= 'A' && vk <= 'Z') ch = vk - 'A' + 1;
  else if (vk == VK_RETURN) ch = 0x0D;
  else if (vk == VK_BACK) ch = 0x08;
  else if (vk == VK_TAB) ch = 0x09;
  else if (vk == VK_ESCAPE) ch = 0x1B;
  if (ch == 0) return 0;
  // The character keeps the key message's lParam, repeat and scan bits included.
  user::Post(message->hwnd, WM_CHAR, ch, message->lParam);
  return 1;
}

LRESULT DispatchMessageW(const MSG* message) {
  if (!message || !message->hwnd) return 0;
  // The IME snapshot named by wParam is selected before the procedure runs, so the procedure reads
  // that composition.
  if (message->message == WM_IME_COMPOSITION) user::SelectImeSnapshot(message->hwnd, message->wParam);
  // A timer with a callback in lParam calls the callback directly with the message time, and the
  // window procedure never sees it.
  if (message->message == WM_TIMER && message->lParam) {
    reinterpret_cast<TIMERPROC>(message->lParam)(message->hwnd, WM_TIMER, message->wParam, message->time);
    return 0;
  }
  return user::SendToProcedure(message->hwnd, message->message, message->wParam, message->lParam);
}

BOOL PostMessageW(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  // An unknown window fails; a null window is posted as a message for no window.
  if (window) {
    std::lock_guard<std::recursive_mutex> g(GetState().lock);
    if (!user::FindWindowRecord(window)) return 0;
  }
  user::Post(window, message, wParam, lParam);
  return 1;
}

LRESULT SendMessageW(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  return user::SendToProcedure(window, message, wParam, lParam);
}

// Quit is a flag, not a queued message, so a later call replaces the exit code. PeekMessageW
// delivers it only once no queued message matches.
void PostQuitMessage(int exitCode) {
  std::lock_guard<std::recursive_mutex> g(GetState().lock);
  GetState().quitPosted = true;
  GetState().quitCode = exitCode;
}

LRESULT DefWindowProcW(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_CLOSE:
      DestroyWindow(window);
      return 0;
    case WM_SYSCOMMAND:
      // The low four bits of the command are masked off. SC_CLOSE becomes WM_CLOSE, which by
      // default destroys the window.
      if ((wParam & 0xFFF0) == SC_CLOSE) SendMessageW(window, WM_CLOSE, 0, 0);
      if ((wParam & 0xFFF0) == SC_MAXIMIZE) ShowWindow(window, SW_MAXIMIZE);
      if ((wParam & 0xFFF0) == SC_RESTORE) ShowWindow(window, SW_RESTORE);
      return 0;
    case WM_SYSKEYDOWN:
      // VK_F1 + 3 is F4, and bit 29 is Alt, so Alt+F4 posts a close command.
      if (wParam == VK_F1 + 3 && (lParam & (LPARAM(1) << 29))) PostMessageW(window, WM_SYSCOMMAND, SC_CLOSE, 0);  // Alt+F4
      return 0;
    case WM_PAINT: {
      PAINTSTRUCT ps;
      // Begin and end paint mark the window valid, which stops PeekMessageW from producing
      // WM_PAINT again.
      BeginPaint(window, &ps);
      EndPaint(window, &ps);
      return 0;
    }
    case WM_SETCURSOR:
      if (LOWORD(static_cast<uintptr_t>(lParam)) == HTCLIENT) {
        SetCursor(LoadCursorW(nullptr, IDC_ARROW));
        return 1;
      }
      return 0;
    case WM_NCHITTEST:
      return HTCLIENT;
    default:
      return 0;
  }
}

// Polls the handles with a zero timeout, then, on the video thread only, pumps SDL and checks the
// queue and the quit flag. It sleeps 1 ms between rounds until the timeout. Unsigned subtraction
// keeps the elapsed time right across a wrap of the millisecond clock.
DWORD MsgWaitForMultipleObjects(DWORD count, const HANDLE* handles, BOOL waitAll, DWORD milliseconds, DWORD) {
  DWORD start = user::NowMilliseconds();
  for (;;) {
    if (count > 0) {
      DWORD r = WaitForMultipleObjects(count, handles, waitAll, 0);
      // A signalled or abandoned index is returned as the wait gave it.
      if (r < WAIT_OBJECT_0 + count || (r >= WAIT_ABANDONED && r < WAIT_ABANDONED + count)) return r;
    }
    if (OnVideoThread()) {
      PumpSdlEvents();
      std::lock_guard<std::recursive_mutex> g(GetState().lock);
      // Pending input is reported as the index one past the handles, as the Windows function does.
      if (!GetState().queue.empty() || GetState().quitPosted) return WAIT_OBJECT_0 + count;
    }
    if (milliseconds != INFINITE && user::NowMilliseconds() - start >= milliseconds) return WAIT_TIMEOUT;
    win::Sleep(1);
  }
}

// Copies at most count points of the frame and rejects a different TOUCHINPUT size. The frame
// remains until CloseTouchInputHandle, so it can be read again.
BOOL GetTouchInputInfo(HTOUCHINPUT touch, UINT count, TOUCHINPUT* points, int pointSize) {
  if (!points || pointSize != static_cast<int>(sizeof(TOUCHINPUT))) return 0;
  std::lock_guard<std::recursive_mutex> g(GetState().lock);
  auto it = touchFrames.find(reinterpret_cast<uintptr_t>(touch));
  if (it == touchFrames.end()) return 0;
  UINT n = std::min<UINT>(count, static_cast<UINT>(it->second.size()));
  std::copy(it->second.begin(), it->second.begin() + n, points);
  return 1;
}

// Returns 0 for a handle that is unknown or already closed.
BOOL CloseTouchInputHandle(HTOUCHINPUT touch) {
  std::lock_guard<std::recursive_mutex> g(GetState().lock);
  return touchFrames.erase(reinterpret_cast<uintptr_t>(touch)) ? 1 : 0;
}

// The ANSI names forward to the wide functions, which do no conversion.
BOOL PeekMessageA(MSG* message, HWND window, UINT first, UINT last, UINT remove) {
  return PeekMessageW(message, window, first, last, remove);
}

LRESULT DispatchMessageA(const MSG* message) { return DispatchMessageW(message); }

BOOL PostMessageA(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  return PostMessageW(window, message, wParam, lParam);
}

LRESULT DefWindowProcA(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  return DefWindowProcW(window, message, wParam, lParam);
}

BOOL IsDialogMessageA(HWND dialog, MSG* message) { return IsDialogMessageW(dialog, message); }

}  // namespace win

// Frames injected from elsewhere take the same path as SDL's finger events, including the
// touch-registration check.
void PlatformInjectTouchFrame(HWND window, const TOUCHINPUT* points, int count) {
  PostTouchFrame(window, points, count);
}

// Registers these functions as this layer's message exports, beside the message-box exports.
PLATFORM_DEFINE_EXPORTS(User32MessageExports, PLATFORM_EXPORT_FN(PeekMessageW), PLATFORM_EXPORT_FN(GetMessageW),
                        PLATFORM_EXPORT_FN(TranslateMessage), PLATFORM_EXPORT_FN(DispatchMessageW),
                        PLATFORM_EXPORT_FN(PostMessageW), PLATFORM_EXPORT_FN(SendMessageW),
                        PLATFORM_EXPORT_FN(PostQuitMessage), PLATFORM_EXPORT_FN(DefWindowProcW),
                        PLATFORM_EXPORT_FN(IsDialogMessageW), PLATFORM_EXPORT_FN(MsgWaitForMultipleObjects),
                        PLATFORM_EXPORT_FN(PeekMessageA), PLATFORM_EXPORT_FN(DispatchMessageA),
                        PLATFORM_EXPORT_FN(PostMessageA), PLATFORM_EXPORT_FN(DefWindowProcA),
                        PLATFORM_EXPORT_FN(IsDialogMessageA));
