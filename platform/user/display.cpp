// Displays, system settings and the cursor, from SDL's display and mouse queries: monitors are SDL's video
// displays (display 0 is the primary one), each with a display device of its name, work areas their usable
// bounds, depths and DPI as a Windows desktop reports them.
#include "platform/include/platform_modules.h"
#include "platform/include/win_gdi.h"
#include "platform/include/win_shcore.h"
#include "platform/kernel/utf_convert.h"
#include "platform/user/window_registry.h"

#include <algorithm>
#include <cctype>
#include <cstring>

using user::GetState;

// A monitor handle is the display index offset by 0x30000; MonitorIndex undoes the offset.
HMONITOR user::MonitorHandle(int index) {
  return reinterpret_cast<HMONITOR>(static_cast<uintptr_t>(0x30000 + index));
}

namespace {

using user::MonitorHandle;

// An ASCII text into a fixed field of either unit size, cut to fit with its terminator.
template <typename Unit>
void CopyAscii(const std::string& text, Unit* field, size_t units) {
  // Copies at most units - 1 characters and always writes the terminator, so units must be at
  // least 1. Each byte widens unchanged, so only ASCII text keeps its characters.
  size_t i = 0;
  for (; i < text.size() && i + 1 < units; ++i) field[i] = static_cast<Unit>(static_cast<unsigned char>(text[i]));
  field[i] = 0;
}

int MonitorIndex(HMONITOR monitor) {
  // A handle below the offset, or at or past the display count, gives -1. Handle 0x30001 with one
  // display is out of range.
  intptr_t i = static_cast<intptr_t>(reinterpret_cast<uintptr_t>(monitor)) - 0x30000;
  return (i >= 0 && i < user::DisplayCount()) ? static_cast<int>(i) : -1;
}

// The base fields are filled for any size. The device name is written only when cbSize announces
// the extended record of the matching width, because the caller's buffer may be a plain
// MONITORINFO.
bool FillMonitorInfo(HMONITOR monitor, MONITORINFO* info, bool wide) {
  int index = MonitorIndex(monitor);
  if (!info || index < 0) return false;
  RECT b, w;
  if (!user::DisplayBounds(index, &b, &w)) return false;
  info->rcMonitor = b;
  info->rcWork = w;
  info->dwFlags = index == 0 ? MONITORINFOF_PRIMARY : 0;
  const std::string name = user::DisplayDeviceName(index);
  if (wide && info->cbSize >= sizeof(MONITORINFOEXW)) {
    // 32 units is the length of szDevice.
    CopyAscii(name, static_cast<MONITORINFOEXW*>(info)->szDevice, 32);
  } else if (!wide && info->cbSize >= sizeof(MONITORINFOEXA)) {
    CopyAscii(name, static_cast<MONITORINFOEXA*>(info)->szDevice, 32);
  }
  return true;
}

// The display devices, as EnumDisplayDevicesW and EnumDisplayDevicesA give them (ASCII texts only).
template <typename Record>
BOOL FillDisplayDevice(bool deviceNamed, DWORD index, Record* device) {
  // Only the devices themselves are listed; the monitors under a device are asked for by nothing.
  if (!device || device->cb < sizeof(Record) || deviceNamed) return 0;
  // Indices past the last SDL display end the enumeration with 0.
  if (index >= static_cast<DWORD>(user::DisplayCount())) return 0;
  const int i = static_cast<int>(index);
  const char* sdlName = user::VideoAvailable() ? SDL_GetDisplayName(i) : nullptr;
  // Uses SDL's display name, or a generic one without video. Bytes above 0x7F become '?', so the
  // ASCII copy never passes half a UTF-8 character.
  std::string adapter = sdlName && *sdlName ? sdlName : "Display";
  for (char& c : adapter) {
    if (static_cast<unsigned char>(c) >= 0x80) c = '?';
  }
  CopyAscii(user::DisplayDeviceName(i), device->DeviceName, 32);
  CopyAscii(adapter, device->DeviceString, 128);
  device->StateFlags = DISPLAY_DEVICE_ATTACHED_TO_DESKTOP | (i == 0 ? DISPLAY_DEVICE_PRIMARY_DEVICE : 0);
  // No device id or key is given; both are left empty.
  CopyAscii("", device->DeviceID, 128);
  CopyAscii("", device->DeviceKey, 128);
  return 1;
}

// The display of a mode query's device name; null names the primary display.
int DisplayOfSettingsName(LPCWSTR name) { return name ? user::DisplayOfDeviceName(kernel::Utf16ToUtf8(name)) : 0; }

// SDL keeps the screen saver off while its video runs; a program's own choice replaces that.
bool ScreenSaverSet = false;

// Does nothing until SPI_SETSCREENSAVEACTIVE has been called once, which leaves SDL's default in
// place. After that it applies the stored flag whenever video is available.
void ApplyScreenSaver() {
  if (!ScreenSaverSet || !user::VideoAvailable()) return;
  if (GetState().screenSaverActive) SDL_EnableScreenSaver();
  else SDL_DisableScreenSaver();
}

// Whether the program showed, hid or chose the cursor; SDL's own cursor stands until then.
bool CursorSet = false;

// Every call marks the cursor as chosen, even without video, so ApplyCursorAndScreenSaver applies
// it from then on.
void ApplyCursorVisibility() {
  user::State& st = GetState();
  CursorSet = true;
  if (!user::VideoAvailable()) return;
  // Shown only while the count is 0 or more and a cursor is set. ShowCursor(FALSE) from 0 gives -1
  // and hides it, and SetCursor(nullptr) hides it as well.
  SDL_ShowCursor(st.cursorCount >= 0 && st.cursor ? SDL_ENABLE : SDL_DISABLE);
}

// The cursor clip of ClipCursor in desktop co-ordinates (under the state's lock): SDL confines the cursor per
// window, so each window gets the part of the clip that lies on its client area.
bool CursorClipped = false;
RECT CursorClip{};

// Called under the state's lock. A clip from 100,100 to 500,500 over a client area at 400,300 to
// 1200,900 confines that window to 0,0 with size 100 x 200. No overlap, or no clip, frees the
// window.
void ApplyCursorClip() {
  if (!user::VideoAvailable()) return;
  for (auto& w : GetState().windows) {
    if (w->destroying || w->sdl == nullptr) continue;
    const RECT c = user::ClientScreenRect(*w);
    const LONG left = std::max(CursorClip.left, c.left), top = std::max(CursorClip.top, c.top);
    const LONG right = std::min(CursorClip.right, c.right), bottom = std::min(CursorClip.bottom, c.bottom);
    if (!CursorClipped || right <= left || bottom <= top) {
      SDL_SetWindowMouseRect(w->sdl, nullptr);
      continue;
    }
    const SDL_Rect inside{left - c.left, top - c.top, right - left, bottom - top};
    SDL_SetWindowMouseRect(w->sdl, &inside);
  }
}

// Brushes are plain values: the tag above bit 32 marks a brush, and the low 24 bits hold its
// COLORREF. A bit just above the colour marks the null brush.
constexpr uintptr_t kBrushTag = uintptr_t(0xB5) << 32;
constexpr uintptr_t kNullBrush = kBrushTag | 0x1000000;

}  // namespace

namespace user {

// Numbered from 1, so display 0 is named DISPLAY1 after the prefix.
std::string DisplayDeviceName(int index) { return "\\\\.\\DISPLAY" + std::to_string(index + 1); }

// Reverses DisplayDeviceName. The prefix matches in any letter case and must be followed by digits
// only, so a lower-case name ending in display2 gives 1 when there are at least two displays.
int DisplayOfDeviceName(const std::string& name) {
  static const char kPrefix[] = "\\\\.\\DISPLAY";
  const size_t prefix = sizeof(kPrefix) - 1;
  // One to four digits after the prefix, which also keeps number far from overflowing.
  if (name.size() <= prefix || name.size() > prefix + 4) return -1;
  for (size_t i = 0; i < prefix; ++i) {
    if (std::toupper(static_cast<unsigned char>(name[i])) != kPrefix[i]) return -1;
  }
  int number = 0;
  for (size_t i = prefix; i < name.size(); ++i) {
    if (name[i] < '0' || name[i] > '9') return -1;
    number = number * 10 + (name[i] - '0');
  }
  // Number 0, or a number past the display count, gives -1.
  return (number >= 1 && number <= DisplayCount()) ? number - 1 : -1;
}

// Applies the program's cursor and screen-saver choices again. A cursor the program never touched
// stays SDL's.
void ApplyCursorAndScreenSaver() {
  std::lock_guard<std::recursive_mutex> g(GetState().lock);
  if (CursorSet) ApplyCursorVisibility();
  ApplyScreenSaver();
}

}  // namespace user

namespace win {

// The DC and clip arguments are ignored, and each display with bounds is offered in index order
// without a DC. A callback returning 0 stops the walk, and the result is 1 either way.
BOOL EnumDisplayMonitors(HDC, const RECT*, MONITORENUMPROC callback, LPARAM data) {
  if (!callback) return 0;
  int n = user::DisplayCount();
  for (int i = 0; i < n; ++i) {
    RECT b;
    if (!user::DisplayBounds(i, &b, nullptr)) continue;
    if (!callback(MonitorHandle(i), nullptr, &b, data)) break;
  }
  return 1;
}

HRESULT GetDpiForMonitor(HMONITOR monitor, int, UINT* dpiX, UINT* dpiY) {
  const int index = MonitorIndex(monitor);
  // The DPI type is ignored, and both axes get the same value.
  if (index < 0 || !dpiX || !dpiY) return E_INVALIDARG;
  *dpiX = *dpiY = static_cast<UINT>(user::DisplayDpi(index));
  return S_OK;
}

BOOL GetMonitorInfoW(HMONITOR monitor, MONITORINFO* info) { return FillMonitorInfo(monitor, info, true) ? 1 : 0; }
BOOL GetMonitorInfoA(HMONITOR monitor, MONITORINFO* info) { return FillMonitorInfo(monitor, info, false) ? 1 : 0; }

HMONITOR MonitorFromPoint(POINT point, DWORD flags) {
  int i = user::DisplayAtPoint(point.x, point.y, flags != MONITOR_DEFAULTTONULL);
  if (i < 0) return nullptr;
  // With MONITOR_DEFAULTTOPRIMARY, a display found that does not contain the point is replaced by
  // display 0.
  if (flags == MONITOR_DEFAULTTOPRIMARY) {
    RECT b;
    user::DisplayBounds(i, &b, nullptr);
    if (point.x < b.left || point.x >= b.right || point.y < b.top || point.y >= b.bottom) i = 0;
  }
  return MonitorHandle(i);
}

HMONITOR MonitorFromWindow(HWND window, DWORD flags) {
  RECT r;
  // A handle without a rectangle gives the primary display, unless null was asked for.
  if (!GetWindowRect(window, &r)) return flags == MONITOR_DEFAULTTONULL ? nullptr : MonitorHandle(0);
  // Decided by the window's centre: a window from 0,0 to 800,600 is placed by the point 400,300.
  return MonitorFromPoint(POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2}, flags);
}

BOOL EnumDisplayDevicesW(LPCWSTR device, DWORD index, DISPLAY_DEVICEW* displayDevice, DWORD) {
  return FillDisplayDevice(device != nullptr, index, displayDevice);
}

BOOL EnumDisplayDevicesA(LPCSTR device, DWORD index, DISPLAY_DEVICEA* displayDevice, DWORD) {
  return FillDisplayDevice(device != nullptr, index, displayDevice);
}

BOOL EnumDisplaySettingsW(LPCWSTR deviceName, DWORD modeIndex, DEVMODEW* mode) {
  if (!mode) return 0;
  int display = DisplayOfSettingsName(deviceName);
  if (display < 0) return 0;
  SDL_DisplayMode m{};
  if (!user::EnsureVideo()) {
    // Without video, one mode is reported, both as the current mode and as mode 0: 1024 x 768 at
    // 60 Hz in SDL's RGB888 format.
    if (modeIndex != ENUM_CURRENT_SETTINGS && modeIndex != 0) return 0;
    m = SDL_DisplayMode{SDL_PIXELFORMAT_RGB888, 1024, 768, 60, nullptr};
  } else if (modeIndex == ENUM_CURRENT_SETTINGS) {
    if (SDL_GetCurrentDisplayMode(display, &m) != 0) return 0;
  } else {
    // Indices past SDL's list of modes for the display end the enumeration with 0.
    if (static_cast<int>(modeIndex) >= SDL_GetNumDisplayModes(display)) return 0;
    if (SDL_GetDisplayMode(display, static_cast<int>(modeIndex), &m) != 0) return 0;
  }
  // The device name is left empty; dmFields announces only depth, size and rate.
  std::memset(mode->dmDeviceName, 0, sizeof(mode->dmDeviceName));
  mode->dmSize = sizeof(DEVMODEW);
  mode->dmFields = 0x00040000 | 0x00080000 | 0x00100000 | 0x00400000;  // bits, width, height, frequency
  // An unknown pixel format passes 0 bytes to the depth conversion.
  mode->dmBitsPerPel = static_cast<DWORD>(PlatformDepthOfPixelBytes(m.format == SDL_PIXELFORMAT_UNKNOWN ? 0 : SDL_BYTESPERPIXEL(m.format)));
  mode->dmPelsWidth = static_cast<DWORD>(m.w);
  mode->dmPelsHeight = static_cast<DWORD>(m.h);
  // A rate that SDL does not know is reported as 60.
  mode->dmDisplayFrequency = static_cast<DWORD>(m.refresh_rate > 0 ? m.refresh_rate : 60);
  return 1;
}

BOOL EnumDisplaySettingsA(LPCSTR deviceName, DWORD modeIndex, DEVMODEA* mode) {
  if (!mode) return 0;
  // The narrow name is taken as UTF-8 and the wide query does the work. Only the fields it fills
  // are copied across.
  const std::u16string wideName = deviceName ? kernel::Utf8ToUtf16(deviceName) : std::u16string();
  DEVMODEW wide{};
  if (!EnumDisplaySettingsW(deviceName ? wideName.c_str() : nullptr, modeIndex, &wide)) return 0;
  std::memset(mode->dmDeviceName, 0, sizeof(mode->dmDeviceName));
  mode->dmSize = sizeof(DEVMODEA);
  mode->dmFields = wide.dmFields;
  mode->dmBitsPerPel = wide.dmBitsPerPel;
  mode->dmPelsWidth = wide.dmPelsWidth;
  mode->dmPelsHeight = wide.dmPelsHeight;
  mode->dmDisplayFrequency = wide.dmDisplayFrequency;
  return 1;
}

// A mode is only remembered here: SDL changes the display when a full-screen window of that size shows, and
// gives the desktop back when it leaves full screen or closes. A size the primary display cannot show is
// refused, as Windows refuses it.
LONG ChangeDisplaySettingsA(DEVMODEA* mode, DWORD) {
  user::State& st = GetState();
  std::lock_guard<std::recursive_mutex> g(st.lock);
  // A null mode forgets the wanted mode.
  if (!mode) {
    st.displayModeWanted = false;
  } else {
    SDL_DisplayMode want{};
    want.w = static_cast<int>(mode->dmPelsWidth);
    want.h = static_cast<int>(mode->dmPelsHeight);
    if (mode->dmFields & DM_DISPLAYFREQUENCY) want.refresh_rate = static_cast<int>(mode->dmDisplayFrequency);
    if (want.w <= 0 || want.h <= 0) return DISP_CHANGE_BADMODE;
    if (user::EnsureVideo()) {
      SDL_DisplayMode closest{};
      // The size must match one that SDL lists exactly for the primary display: asking 800 x 600
      // when the closest is 1024 x 768 is refused.
      if (!SDL_GetClosestDisplayMode(0, &want, &closest) || closest.w != want.w || closest.h != want.h) {
        return DISP_CHANGE_BADMODE;
      }
      // Rates are compared only when both sides name one.
      if (want.refresh_rate != 0 && closest.refresh_rate != 0 && closest.refresh_rate != want.refresh_rate) {
        return DISP_CHANGE_BADMODE;
      }
      // The closest mode is the one remembered, so its format and rate come from SDL.
      want = closest;
    }
    // Without video, the size is remembered unchecked.
    st.displayModeWanted = true;
    st.wantedMode = want;
  }
  // Each live window goes to ApplyFullScreenToSdl with the new choice already stored.
  for (auto& w : st.windows) {
    if (!w->destroying) user::ApplyFullScreenToSdl(*w);
  }
  return DISP_CHANGE_SUCCESSFUL;
}

int GetSystemMetrics(int index) {
  RECT b;
  // Display 0's bounds are read for every index, even where they go unused.
  user::DisplayBounds(0, &b, nullptr);
  switch (index) {
    case SM_CXSCREEN: return b.right - b.left;
    case SM_CYSCREEN: return b.bottom - b.top;
    // A fixed caption height, the same one subtracted for SM_CYFULLSCREEN.
    case SM_CYCAPTION: return 23;
    case SM_CXFULLSCREEN: case SM_CYFULLSCREEN: {
      // The client area of a maximised window: the usable area less a caption (SDL's usable bounds).
      RECT work;
      user::DisplayBounds(0, &b, &work);
      // A work area of 1920 x 1040 gives 1920 across and 1017 down.
      return index == SM_CXFULLSCREEN ? work.right - work.left : work.bottom - work.top - 23;
    }
    case SM_CXDLGFRAME: case SM_CYDLGFRAME: return 3;
    case SM_CXFRAME: case SM_CYFRAME: return 8;
    case SM_CMONITORS: return user::DisplayCount();
    // The virtual screen is the union of all display bounds, grown outward from display 0.
    case SM_XVIRTUALSCREEN: case SM_YVIRTUALSCREEN: case SM_CXVIRTUALSCREEN: case SM_CYVIRTUALSCREEN: {
      RECT v = b;
      for (int i = 1; i < user::DisplayCount(); ++i) {
        RECT d;
        if (!user::DisplayBounds(i, &d, nullptr)) continue;
        if (d.left < v.left) v.left = d.left;
        if (d.top < v.top) v.top = d.top;
        if (d.right > v.right) v.right = d.right;
        if (d.bottom > v.bottom) v.bottom = d.bottom;
      }
      if (index == SM_XVIRTUALSCREEN) return v.left;
      if (index == SM_YVIRTUALSCREEN) return v.top;
      if (index == SM_CXVIRTUALSCREEN) return v.right - v.left;
      return v.bottom - v.top;
    }
    default: return 0;
  }
}

// Only the work area, the screen-saver flag and the foreground lock timeout are known. Any other
// action returns 0 and leaves pvParam alone.
BOOL SystemParametersInfoW(UINT action, UINT uiParam, void* pvParam, UINT) {
  user::State& st = GetState();
  std::lock_guard<std::recursive_mutex> g(st.lock);
  switch (action) {
    case SPI_GETWORKAREA: {
      if (!pvParam) return 0;
      RECT w;
      // Only the primary display's work area.
      user::DisplayBounds(0, nullptr, &w);
      *static_cast<RECT*>(pvParam) = w;
      return 1;
    }
    case SPI_GETSCREENSAVEACTIVE:
      if (!pvParam) return 0;
      *static_cast<BOOL*>(pvParam) = st.screenSaverActive;
      return 1;
    case SPI_SETSCREENSAVEACTIVE:
      // Stored as 0 or 1, then applied to SDL at once when video is up.
      st.screenSaverActive = uiParam ? 1 : 0;
      ScreenSaverSet = true;
      ApplyScreenSaver();
      return 1;
    case SPI_GETFOREGROUNDLOCKTIMEOUT:
      if (!pvParam) return 0;
      *static_cast<DWORD*>(pvParam) = st.foregroundLockTimeout;
      return 1;
    case SPI_SETFOREGROUNDLOCKTIMEOUT:
      // The timeout travels in the pointer argument itself, not through it.
      st.foregroundLockTimeout = static_cast<UINT>(reinterpret_cast<uintptr_t>(pvParam));
      return 1;
    default:
      return 0;
  }
}

// None of the settings the library reads or writes holds a text.
BOOL SystemParametersInfoA(UINT action, UINT uiParam, void* pvParam, UINT winIni) {
  return SystemParametersInfoW(action, uiParam, pvParam, winIni);
}

int ShowCursor(BOOL show) {
  std::lock_guard<std::recursive_mutex> g(GetState().lock);
  // The count moves by one per call and the new value is returned; the cursor shows only at 0 or
  // above.
  int count = GetState().cursorCount += show ? 1 : -1;
  ApplyCursorVisibility();
  return count;
}

HCURSOR SetCursor(HCURSOR cursor) {
  std::lock_guard<std::recursive_mutex> g(GetState().lock);
  HCURSOR old = GetState().cursor;
  GetState().cursor = cursor;
  ApplyCursorVisibility();
  return old;
}

BOOL GetCursorPos(POINT* point) {
  if (!point) return 0;
  int x = 0, y = 0;
  // Without video, the position reads 0,0 and the call still succeeds.
  if (user::VideoAvailable()) SDL_GetGlobalMouseState(&x, &y);
  *point = POINT{x, y};
  return 1;
}

BOOL ClipCursor(const RECT* rect) {
  std::lock_guard<std::recursive_mutex> g(GetState().lock);
  CursorClipped = rect != nullptr;
  if (rect) {
    // Corners are sorted, so 500,500 to 100,100 clips the same as 100,100 to 500,500.
    CursorClip = RECT{std::min(rect->left, rect->right), std::min(rect->top, rect->bottom),
                      std::max(rect->left, rect->right), std::max(rect->top, rect->bottom)};
  }
  // The new clip, or its removal, is applied to every live window at once.
  ApplyCursorClip();
  return 1;
}

BOOL GetClipCursor(RECT* rect) {
  if (!rect) return 0;
  std::lock_guard<std::recursive_mutex> g(GetState().lock);
  if (CursorClipped) {
    *rect = CursorClip;
    return 1;
  }
  // Not clipped: the whole desktop, as far as the displays reach.
  RECT desktop{};
  for (int i = 0; i < user::DisplayCount(); ++i) {
    RECT b;
    if (!user::DisplayBounds(i, &b, nullptr)) continue;
    if (i == 0) desktop = b;
    desktop = RECT{std::min(desktop.left, b.left), std::min(desktop.top, b.top), std::max(desktop.right, b.right),
                   std::max(desktop.bottom, b.bottom)};
  }
  *rect = desktop;
  return 1;
}

BOOL SetCursorPos(int x, int y) {
  if (!user::VideoAvailable()) return 0;
  // SDL reports 0 on success.
  return SDL_WarpMouseGlobal(x, y) == 0 ? 1 : 0;
}

// ---- Painting and device contexts ----

HDC BeginPaint(HWND window, PAINTSTRUCT* paint) {
  if (!paint) return nullptr;
  std::lock_guard<std::recursive_mutex> g(GetState().lock);
  user::Window* w = user::FindWindowRecord(window);
  if (!w) return nullptr;
  RECT c = user::ClientScreenRect(*w);
  RECT whole{0, 0, c.right - c.left, c.bottom - c.top};
  // The invalid rectangle is cut to the client size on the right and bottom, so Invalidate's huge
  // rectangle becomes exactly the client area. With nothing invalid, the rectangle is empty.
  RECT r = w->invalid ? w->invalidRect : RECT{0, 0, 0, 0};
  if (r.right > whole.right) r.right = whole.right;
  if (r.bottom > whole.bottom) r.bottom = whole.bottom;
  // Zeroed first, so fields not set here read as 0.
  std::memset(paint, 0, sizeof(*paint));
  paint->hdc = user::DcForWindow(window);
  paint->fErase = 0;
  paint->rcPaint = r;
  // Painting clears the invalid mark, so another repaint needs a new invalidation.
  w->invalid = false;
  w->painting = true;
  return paint->hdc;
}

BOOL EndPaint(HWND window, const PAINTSTRUCT*) {
  std::lock_guard<std::recursive_mutex> g(GetState().lock);
  user::Window* w = user::FindWindowRecord(window);
  if (!w) return 0;
  w->painting = false;
  return 1;
}

HDC GetDC(HWND window) {
  // A null window goes straight to DcForWindow; a non-null handle must name a window record.
  if (window) {
    std::lock_guard<std::recursive_mutex> g(GetState().lock);
    if (!user::FindWindowRecord(window)) return nullptr;
  }
  return user::DcForWindow(window);
}

// Nothing is freed, and any non-null DC reports 1.
int ReleaseDC(HWND, HDC dc) { return dc ? 1 : 0; }

// Fills through the window's SDL surface, for the plain background a window shows before anything draws into
// it. (A window that a drawing device takes over is filled by that device instead.)
int FillRect(HDC dc, const RECT* rect, HBRUSH brush) {
  uintptr_t b = reinterpret_cast<uintptr_t>(brush);
  // Anything without the brush tag in its upper bits is refused with 0.
  if (!rect || (b & ~uintptr_t(0x1FFFFFF)) != kBrushTag) return 0;
  // The null brush paints nothing but succeeds.
  if (b == kNullBrush) return 1;
  COLORREF colour = static_cast<COLORREF>(b & 0xFFFFFF);
  std::lock_guard<std::recursive_mutex> g(GetState().lock);
  user::Window* w = user::FindWindowRecord(user::WindowOfDc(dc));
  if (!w || !w->sdl) return 0;
  SDL_Surface* s = SDL_GetWindowSurface(w->sdl);
  if (!s) return 0;
  // In pixels of the window's surface; SDL clips the rectangle to the surface.
  SDL_Rect r{rect->left, rect->top, rect->right - rect->left, rect->bottom - rect->top};
  // COLORREF keeps red in the low byte, so 0x0000FF fills pure red.
  SDL_FillRect(s, &r, SDL_MapRGB(s->format, colour & 0xFF, (colour >> 8) & 0xFF, (colour >> 16) & 0xFF));
  SDL_UpdateWindowSurface(w->sdl);
  return 1;
}

HGDIOBJ GetStockObject(int object) {
  switch (object) {
    // The same tagged values CreateSolidBrush makes, so white is the tag with 0xFFFFFF.
    case WHITE_BRUSH: return reinterpret_cast<HGDIOBJ>(kBrushTag | 0xFFFFFF);
    case BLACK_BRUSH: return reinterpret_cast<HGDIOBJ>(kBrushTag);
    case NULL_BRUSH: return reinterpret_cast<HGDIOBJ>(kNullBrush);
    default: return nullptr;
  }
}

// Masked to 24 bits so the colour cannot reach the null-brush bit or the tag:
// CreateSolidBrush(0xFFFFFF) equals the stock white brush.
HBRUSH CreateSolidBrush(COLORREF colour) { return reinterpret_cast<HBRUSH>(kBrushTag | (colour & 0xFFFFFF)); }

// Fonts, bitmaps and DCs of platform/gdi are freed there; brushes and stock objects are values.
BOOL DeleteObject(HGDIOBJ object) {
  // Objects that platform/gdi knows are freed there. Any other non-null handle, such as a brush
  // value, simply reports success.
  if (PlatformGdiDeleteObject(object)) return 1;
  return object ? 1 : 0;
}

}  // namespace win

PLATFORM_DEFINE_EXPORTS(User32DisplayExports, PLATFORM_EXPORT_FN(EnumDisplayMonitors), PLATFORM_EXPORT_FN(GetMonitorInfoW),
                        PLATFORM_EXPORT_FN(GetMonitorInfoA), PLATFORM_EXPORT_FN(EnumDisplayDevicesW),
                        PLATFORM_EXPORT_FN(EnumDisplayDevicesA), PLATFORM_EXPORT_FN(EnumDisplaySettingsW),
                        PLATFORM_EXPORT_FN(EnumDisplaySettingsA), PLATFORM_EXPORT_FN(SystemParametersInfoA),
                        PLATFORM_EXPORT_FN(ChangeDisplaySettingsA), PLATFORM_EXPORT_FN(GetSystemMetrics),
                        PLATFORM_EXPORT_FN(SystemParametersInfoW), PLATFORM_EXPORT_FN(ShowCursor),
                        PLATFORM_EXPORT_FN(SetCursor), PLATFORM_EXPORT_FN(GetCursorPos),
                        PLATFORM_EXPORT_FN(SetCursorPos), PLATFORM_EXPORT_FN(ClipCursor),
                        PLATFORM_EXPORT_FN(GetClipCursor), PLATFORM_EXPORT_FN(BeginPaint), PLATFORM_EXPORT_FN(EndPaint),
                        PLATFORM_EXPORT_FN(GetDC), PLATFORM_EXPORT_FN(ReleaseDC), PLATFORM_EXPORT_FN(FillRect));

PLATFORM_DEFINE_EXPORTS(Gdi32DeviceExports, PLATFORM_EXPORT_FN(GetStockObject),
                        PLATFORM_EXPORT_FN(CreateSolidBrush), PLATFORM_EXPORT_FN(DeleteObject));
