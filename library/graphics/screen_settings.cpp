// Screen settings, the display list (monitors and their modes through the Windows function table), the choice
// of the full-screen mode, the scaling rectangle and the screen-mode change.
#include "library/graphics/screen_settings.h"

#include "library/core/library_state.h"
#include "library/core/log.h"
#include "library/core/winapi_table.h"
#include "library/core/winapi_user.h"
#include "library/font/default_font.h"
#include "library/font/font_handle.h"
#include "library/graphics/draw_settings.h"
#include "library/graphics/graph_model_calls.h"
#include "library/graphics/graphics_api.h"
#include "library/graphics/graphics_math.h"
#include "library/graphics/graphics_start.h"
#include "library/graphics/present.h"
#include "library/image/mem_img.h"
#include "library/image/pixel_format.h"
#include "library/window/message_pump.h"
#include "library/window/window.h"
#include "library/window/window_style.h"
#include "platform/include/win_gdi.h"
#include "platform/include/win_kernel.h"
#include "platform/include/win_shcore.h"
#include "platform/include/win_user.h"

#include <algorithm>
#include <iterator>
#include <new>
#include <string>

// Zero flags with the full-screen mode marked invalid (-1 in every field), the same values
// Graphics_ResetScreenSettings writes back.
SCREEN_MODE_STATE ScreenMode{0, 0, 0, {-1, -1, -1, -1}, {}, {}, 0, 0, 0};

namespace {

// The "no mode" value: ReadDisplayModeEntry writes it before any check, so every failed lookup
// leaves this in the output.
constexpr DISPLAY_MODE kInvalidMode{-1, -1, -1, -1};
constexpr int kErrorUnsupportedColorMode = 0x1020003;
constexpr int kErrorDisplayChangeRefused = 0x1020004;

// A display DC's figures: the current and the desktop size, the depth (bits per pixel times planes) and the
// refresh rate. Without a DC, or one that tells no size, the fall-back's size stands and the depth and refresh
// rate are the display's current mode's.
void ReadDisplayFigures(HDC dc, const char16_t* deviceName, int fallbackWidth, int fallbackHeight, DISPLAY_INFO* d) {
  auto caps = WINAPI_FN(gdi32, GetDeviceCaps);
  if (dc && caps) {
    d->changedWidth = caps(dc, HORZRES);
    d->changedHeight = caps(dc, VERTRES);
    d->desktopWidth = caps(dc, DESKTOPHORZRES);
    d->desktopHeight = caps(dc, DESKTOPVERTRES);
    d->colorBits = caps(dc, BITSPIXEL) * caps(dc, PLANES);
    d->refreshRate = caps(dc, VREFRESH);
  } else {
    // This branch writes no size fields, so the size checks below rely on the caller's record
    // being zero-filled; the enumeration's records are, so they take the fall-back size.
    DEVMODEW m{};
    m.dmSize = sizeof(m);
    d->colorBits = 32;
    d->refreshRate = 60;
    if (WinAPI_EnumDisplaySettingsW(deviceName, ENUM_CURRENT_SETTINGS, &m)) {
      d->colorBits = static_cast<int>(m.dmBitsPerPel);
      d->refreshRate = static_cast<int>(m.dmDisplayFrequency);
    }
  }
  // A size of 0 would divide by zero in the position conversions.
  if (d->changedWidth <= 0 || d->changedHeight <= 0) {
    d->changedWidth = fallbackWidth;
    d->changedHeight = fallbackHeight;
  }
  // A missing desktop size copies the current size, e.g. a DC reporting 1920 x 1080 but no desktop
  // figures gives a 1920 x 1080 desktop.
  if (d->desktopWidth <= 0 || d->desktopHeight <= 0) {
    d->desktopWidth = d->changedWidth;
    d->desktopHeight = d->changedHeight;
  }
}

// The desktop's DPI from the screen DC, for systems without the per-monitor query.
void ReadDesktopDpi(DISPLAY_INFO* d) {
  // 96 stands when GetDC or GetDeviceCaps is missing or the screen DC cannot be had.
  d->dpiX = d->dpiY = 96;
  auto getDc = WINAPI_FN(user32, GetDC);
  auto caps = WINAPI_FN(gdi32, GetDeviceCaps);
  if (!getDc || !caps) return;
  HDC dc = getDc(nullptr);
  if (!dc) return;
  d->dpiX = caps(dc, LOGPIXELSX);
  d->dpiY = caps(dc, LOGPIXELSY);
  WINAPI_FN(user32, ReleaseDC)(nullptr, dc);
}

// The monitor walk of the enumeration: it counts the monitors while there are no records yet, then fills one
// record per monitor (as many as were counted: a monitor that turned up since finds no record).
struct MONITOR_WALK {
  std::vector<DISPLAY_INFO>* records;
  int count;
};

// Returning 1 continues the system's enumeration and 0 stops it; the counting pass (records null)
// only counts.
BOOL WalkMonitor(HMONITOR monitor, HDC, RECT*, LPARAM data) {
  auto* walk = reinterpret_cast<MONITOR_WALK*>(data);
  if (!walk->records) {
    ++walk->count;
    return 1;
  }
  // Stops once every counted record is filled, so a monitor added between the two passes cannot
  // write past the vector.
  if (walk->count >= static_cast<int>(walk->records->size())) return 0;
  MONITORINFOEXW info{};
  info.cbSize = sizeof(info);
  // A monitor that went away since the count is left out.
  if (!WinAPI_GetMonitorInfoW(monitor, &info)) return 1;
  // walk->count is the next free record, so records stay packed when a monitor is skipped; the
  // caller trims the vector to the final count.
  const int index = walk->count;
  DISPLAY_INFO& d = (*walk->records)[static_cast<size_t>(index)];
  d.primary = (info.dwFlags & MONITORINFOF_PRIMARY) ? 1 : 0;
  // The primary index is the packed record index, not the system's enumeration position.
  if (d.primary) GraphicsSettings.primaryDisplayIndex = index;
  d.desktopRect = info.rcMonitor;
  // The whole fixed array is copied and its last character forced to 0, so the name is terminated
  // even when the system filled every character.
  std::copy(std::begin(info.szDevice), std::end(info.szDevice), d.deviceName);
  d.deviceName[std::size(info.szDevice) - 1] = u'\0';
  HDC dc = WinAPI_CreateDCW(d.deviceName, nullptr, nullptr, nullptr);
  // The monitor rectangle's size is the fall-back when the DC tells no size.
  ReadDisplayFigures(dc, d.deviceName, info.rcMonitor.right - info.rcMonitor.left,
                     info.rcMonitor.bottom - info.rcMonitor.top, &d);
  // A DC from CreateDCW is deleted rather than released; it serves only to read the figures.
  if (dc && WINAPI_FN(gdi32, DeleteDC)) WINAPI_FN(gdi32, DeleteDC)(dc);
  d.monitor = monitor;
  UINT dpiX = 0, dpiY = 0;
  auto dpiForMonitor = WINAPI_FN(shcore, GetDpiForMonitor);
  // The effective DPI is taken only when the query exists and returns S_OK; any other result goes
  // to the desktop DPI below.
  if (dpiForMonitor && dpiForMonitor(monitor, MDT_EFFECTIVE_DPI, &dpiX, &dpiY) == S_OK) {
    d.dpiX = static_cast<int>(dpiX);
    d.dpiY = static_cast<int>(dpiY);
    LogWriteFormatUTF16LE(u"No.%d  モニター名：%s　%dx%d　%dbit　%dHz  %dx%ddpi", index, d.deviceName, d.desktopWidth,
                          d.desktopHeight, d.colorBits, d.refreshRate, d.dpiX, d.dpiY);
  } else {
    // Without the per-monitor query the desktop's own DPI stands for every monitor (0 would make the window's
    // DPI scaling shrink it to nothing).
    ReadDesktopDpi(&d);
    LogWriteFormatUTF16LE(u"No.%d  モニター名：%s　%dx%d　%dbit　%dHz", index, d.deviceName, d.desktopWidth,
                          d.desktopHeight, d.colorBits, d.refreshRate);
  }
  ++walk->count;
  return 1;
}

// Older systems: the one record of the screen's DC.
void ReadScreenRecord(DISPLAY_INFO* d) {
  // 640 x 480 when GetSystemMetrics is not available.
  auto metrics = WINAPI_FN(user32, GetSystemMetrics);
  const int screenWidth = metrics ? metrics(SM_CXSCREEN) : 640;
  const int screenHeight = metrics ? metrics(SM_CYSCREEN) : 480;
  auto getDc = WINAPI_FN(user32, GetDC);
  HDC dc = getDc ? getDc(nullptr) : nullptr;
  ReadDisplayFigures(dc, nullptr, screenWidth, screenHeight, d);
  if (dc) WINAPI_FN(user32, ReleaseDC)(nullptr, dc);
  d->primary = 1;
  // The desktop size is forced to the current size, overriding any desktop figures read above, and
  // the desktop rectangle starts at the origin.
  d->desktopWidth = d->changedWidth;
  d->desktopHeight = d->changedHeight;
  d->desktopRect = RECT{0, 0, d->changedWidth, d->changedHeight};
  // Eight characters: the seven letters and the terminator.
  std::copy_n(u"DISPLAY", 8, d->deviceName);
  ReadDesktopDpi(d);
  GraphicsSettings.primaryDisplayIndex = 0;
  LogWriteFormatUTF16LE(u"No.%d  モニター名：%s　%dx%d　%dbit　%dHz", 0, d->deviceName, d->desktopWidth, d->desktopHeight,
                        d->colorBits, d->refreshRate);
}

// A display device's modes of 16 bits per pixel or more, each once. -1 when the list cannot be allocated.
int ListDisplayModes(const char16_t* deviceName, std::vector<DISPLAY_MODE>* out) {
  // Two passes over the same enumeration: the first counts the modes of 16 bits or more so the
  // list is reserved once, the second fills it.
  DEVMODEW m{};
  m.dmSize = sizeof(m);
  size_t usable = 0;
  for (DWORD i = 0; WinAPI_EnumDisplaySettingsW(deviceName, i, &m); ++i) {
    if (m.dmBitsPerPel >= 16) ++usable;
  }
  std::vector<DISPLAY_MODE> modes;
  try {
    modes.reserve(usable);
  } catch (const std::bad_alloc&) {
    return -1;
  }
  // The fill stops at the counted size, so modes the first pass did not see are not added; with
  // duplicates dropped the reservation can exceed the final size. The duplicate test compares all
  // four fields against every kept mode.
  for (DWORD i = 0; modes.size() < usable && WinAPI_EnumDisplaySettingsW(deviceName, i, &m); ++i) {
    if (m.dmBitsPerPel < 16) continue;
    const DISPLAY_MODE e{static_cast<int>(m.dmPelsWidth), static_cast<int>(m.dmPelsHeight),
                         static_cast<int>(m.dmBitsPerPel), static_cast<int>(m.dmDisplayFrequency)};
    const bool seen = std::any_of(modes.begin(), modes.end(), [&](const DISPLAY_MODE& o) {
      return o.width == e.width && o.height == e.height && o.colorBits == e.colorBits && o.refreshRate == e.refreshRate;
    });
    if (!seen) modes.push_back(e);
  }
  *out = std::move(modes);
  return 0;
}

// Whether the system lists its monitors and display devices: an NT system of version 5 or later.
bool SystemListsMonitors() {
  // False when GetVersionExA is not in the function table, which sends the enumeration to the
  // single-screen record.
  auto version = WINAPI_FN(kernel32, GetVersionExA);
  if (!version) return false;
  OSVERSIONINFOA info{};
  info.dwOSVersionInfoSize = sizeof(info);
  // Any platform id of 2 or above with a major version of 5 or above passes.
  return version(&info) && info.dwPlatformId >= 2 && info.dwMajorVersion >= 5;
}

// The selected display, else the primary; -1 without a display list.
int FullScreenDisplay() {
  // Builds the display list on first use; a failed build gives -1, which DisplaySize and
  // DesktopMode take as "use the system screen".
  if (Graphics_EnumerateDisplays() != 0) return -1;
  const int n = static_cast<int>(GraphicsSettings.displays.size());
  if (GraphicsSettings.displayChosen && GraphicsSettings.chosenDisplayIndex >= 0 &&
      GraphicsSettings.chosenDisplayIndex < n) {
    return GraphicsSettings.chosenDisplayIndex;
  }
  const int p = GraphicsSettings.primaryDisplayIndex;
  // A primary index outside the list falls to display 0, and an empty list to -1.
  return (p >= 0 && p < n) ? p : (n > 0 ? 0 : -1);
}

// The display's current size, or the system's screen size without a display list.
void DisplaySize(int display, int* width, int* height) {
  // A non-negative display must index GraphicsSettings.displays; FullScreenDisplay's results do.
  if (display >= 0) {
    *width = GraphicsSettings.displays[display].changedWidth;
    *height = GraphicsSettings.displays[display].changedHeight;
    return;
  }
  WinAPI_EnsureLoaded();
  auto metrics = WINAPI_FN(user32, GetSystemMetrics);
  *width = metrics ? metrics(SM_CXSCREEN) : 640;
  *height = metrics ? metrics(SM_CYSCREEN) : 480;
}

void EnsureScreenSize() {
  // Either dimension at 0 sets both to 640 x 480.
  if (GraphicsSettings.screenWidth == 0 || GraphicsSettings.screenHeight == 0) SetMainScreenSize(640, 480);
}

// Mode 0: the display's own mode.
DISPLAY_MODE DesktopMode(int display) {
  if (display >= 0) {
    const DISPLAY_INFO& d = GraphicsSettings.displays[display];
    return DISPLAY_MODE{d.changedWidth, d.changedHeight, d.colorBits, d.refreshRate};
  }
  DISPLAY_MODE m{};
  DisplaySize(-1, &m.width, &m.height);
  m.colorBits = 32;
  m.refreshRate = 60;
  // Without GetDC or GetDeviceCaps the depth and rate stay at 32 and 60.
  if (WINAPI_FN(user32, GetDC) && WINAPI_FN(gdi32, GetDeviceCaps)) {
    HDC dc = WINAPI_FN(user32, GetDC)(nullptr);
    m.colorBits = WINAPI_FN(gdi32, GetDeviceCaps)(dc, BITSPIXEL) * WINAPI_FN(gdi32, GetDeviceCaps)(dc, PLANES);
    m.refreshRate = WINAPI_FN(gdi32, GetDeviceCaps)(dc, VREFRESH);
    WINAPI_FN(user32, ReleaseDC)(nullptr, dc);
  }
  return m;
}

// Mode 3: the largest mode, in the screen's depth unless a larger one exists only in another depth.
DISPLAY_MODE LargestMode(int display) {
  // Example: modes 1920x1080 at 32 bits and 2560x1440 at 16 bits with a screen depth of 32: any is
  // 2560x1440, sameDepth 1920x1080, and because the larger area exists only at 16 bits, 2560x1440
  // is returned.
  if (display < 0) return kInvalidMode;
  const auto& modes = GraphicsSettings.displayModes[display];
  const int depth = GetScreenColorBitDepth();
  const DISPLAY_MODE* any = nullptr;
  const DISPLAY_MODE* sameDepth = nullptr;
  // Areas in 64 bits, so width times height cannot overflow int.
  auto area = [](const DISPLAY_MODE* m) { return static_cast<long long>(m->width) * m->height; };
  for (const DISPLAY_MODE& m : modes) {
    // The strict comparisons keep the first of equal-area modes in list order.
    if (!any || area(&m) > area(any)) any = &m;
    if (m.colorBits == depth && (!sameDepth || area(&m) > area(sameDepth))) sameDepth = &m;
  }
  if (!any) return kInvalidMode;
  // A same-depth mode as large as any mode wins over an equal-area mode of another depth.
  if (sameDepth && area(any) <= area(sameDepth)) return *sameDepth;
  return *any;
}

// The scale of a mode that is the screen size times the same whole factor in both directions; 0 otherwise.
int ExactFactor(const DISPLAY_MODE& m, int screenWidth, int screenHeight) {
  // Example with a 640x480 screen: 1280x960 gives 2; 1280x1024 gives 0 since 1024 is not a
  // multiple of 480; 1920x960 gives 0 since the factors 3 and 2 differ. screenWidth and
  // screenHeight must be non-zero.
  if (m.width <= 0 || m.height <= 0 || m.width % screenWidth != 0 || m.height % screenHeight != 0) return 0;
  const int k = m.width / screenWidth;
  return m.height / screenHeight == k ? k : 0;
}

// Converts rectangles of the display into screen co-ordinates; false for resolution modes without one.
bool ScaledMode() {
  // Mode 2 shows the screen 1:1 and the converters handle it before this test; any value outside
  // 0..3 converts nothing.
  const int mode = GraphicsSettings.fullScreenResolutionMode;
  return mode == 0 || mode == 1 || mode == 3;
}

// True during start-up too, so a mode change made while the library is still initialising also
// restarts graphics.
bool LibraryStartedOrStarting() { return Library.startedFlag || Library.initialisingFlag; }

struct SavedDefaultFont {
  char16_t name[256];
  int size, thickness, fontType, charSetIndex, edgeSize, italic, space;
};

bool SaveDefaultFont(SavedDefaultFont* f) {
  // Only a live default font handle is saved; otherwise the restart leaves the default font to its
  // start-up settings.
  if (!IsFontModuleStarted() || CheckFontHandle(FONT_DEFAULT_HANDLE) != 1) return false;
  std::fill(std::begin(f->name), std::end(f->name), u'\0');
  if (GetFontState(FONT_DEFAULT_HANDLE, f->name, &f->size, &f->thickness, &f->fontType, &f->charSetIndex,
                   &f->edgeSize, &f->italic) < 0) {
    return false;
  }
  // Forces termination in case the state call filled all 256 characters.
  f->name[255] = u'\0';
  f->space = GetFontSpace(FONT_DEFAULT_HANDLE);
  return true;
}

// Settings made while the font module is down are kept through its next start.
void RestoreDefaultFont(const SavedDefaultFont& f) {
  SetDefaultFontState(f.name, f.size, f.thickness, f.fontType, f.charSetIndex, f.edgeSize, f.italic);
  SetDefaultFontSpace(f.space);
}

// Stores size, rate, depth and the memory-image default format, then starts graphics and gives
// Graphics_StartUp's result, negative on failure. The tried settings stay in place even when the
// start fails.
int TryStart(int width, int height, int bits, int refresh) {
  SetMainScreenSize(width, height);
  GraphicsSettings.screenRefreshRate = refresh;
  GraphicsSettings.screenColorBits = bits;
  // Format 1 for 32 bits, 0 for every other depth.
  SetMemImgDefaultFormat(bits == 32 ? 1 : 0);
  return Graphics_StartUp();
}

}  // namespace

int Graphics_ApplyDrawTargetDepthBuffer() { return Graphics_Api_ApplyTargetDepthBuffer(); }

int SetMainScreenSize(int width, int height) {
  GraphicsSettings.screenWidth = width;
  GraphicsSettings.screenHeight = height;
  // The aspect size takes 640 or 480 for a zero dimension, while the stored size stays 0.
  SetDefaultAspectSize(width == 0 ? 640 : width, height == 0 ? 480 : height);
  return 0;
}

int SetScreenModeParams(int width, int height, int colorBits, int refreshRate) {
  // A depth of 0 means 16.
  if (colorBits == 0) colorBits = 16;
  // With emulation on the size is always 320 x 240 and the caller's size is not checked.
  if (GraphicsSettings.emulation320x240) {
    width = 320;
    height = 240;
  } else if (width <= 0 || height <= 0) {
    return -1;
  }
  if (colorBits != 8 && colorBits != 16 && colorBits != 32) return -1;
  // Before the library has started only the settings are stored; they take effect at start-up.
  if (!Library.startedFlag) {
    SetMainScreenSize(width, height);
    GraphicsSettings.screenRefreshRate = refreshRate;
    GraphicsSettings.screenColorBits = colorBits;
    SetMemImgDefaultFormat(colorBits == 32 ? 1 : 0);
    return 0;
  }
  const int oldWidth = GraphicsSettings.screenWidth, oldHeight = GraphicsSettings.screenHeight;
  const int oldBits = GraphicsSettings.screenColorBits, oldRefresh = GraphicsSettings.screenRefreshRate;
  // The mode change can fall back to other modes, so the outcome is judged by the settings it
  // leaves behind.
  ChangeScreenModeBase(width, height, colorBits, 0, refreshRate, 0);
  // A changed full-screen resolution shows the screen on whatever display mode was chosen, so
  // depth and rate are then not compared.
  const bool fullScreenChanged = !IsWindowedMode() && GraphicsSettings.fullScreenResolutionMode != 0;
  const bool sizeNow = GraphicsSettings.screenWidth == width && GraphicsSettings.screenHeight == height;
  if (sizeNow && (fullScreenChanged || (GraphicsSettings.screenColorBits == colorBits &&
                                        GraphicsSettings.screenRefreshRate == refreshRate))) {
    return 0;
  }
  // -1 when nothing changed at all: the restart fell back to the old mode.
  if (GraphicsSettings.screenWidth == oldWidth && GraphicsSettings.screenHeight == oldHeight &&
      GraphicsSettings.screenColorBits == oldBits && GraphicsSettings.screenRefreshRate == oldRefresh) {
    return -1;
  }
  // -2 marks a landing at 640 x 480 that matches the 16-bit, rate-0 fall-back (or any 640 x 480 in
  // changed full screen); every other outcome is -1.
  if (GraphicsSettings.screenWidth == 640 && GraphicsSettings.screenHeight == 480 &&
      (fullScreenChanged || (GraphicsSettings.screenColorBits == 16 && GraphicsSettings.screenRefreshRate == 0))) {
    return -2;
  }
  return -1;
}

int Use320x240ScreenEmulation(int flag) {
  // Refused once the library has started.
  if (Library.startedFlag) return -1;
  GraphicsSettings.emulation320x240 = flag;
  if (flag) {
    // Turning it on stores 320 x 240 with the current depth and rate and sets scaling filter 1;
    // turning it off changes neither the size nor the filter.
    SetScreenModeParams(320, 240, GraphicsSettings.screenColorBits, GraphicsSettings.screenRefreshRate);
    ScreenMode.scalingFilter = 1;
  }
  return 0;
}

int ChangeFullScreenResolutionMode(int mode) {
  // Compares against the requested mode, not the one in effect, which the selection may have
  // turned from 2 into 1 or 3.
  if (mode == ScreenMode.requestedResolutionMode) return 0;
  ScreenMode.requestedResolutionMode = mode;
  GraphicsSettings.fullScreenResolutionMode = mode;
  // Applied at once only with a window in full screen; otherwise it takes effect at the next start
  // or mode change.
  if (GetMainWindowHwnd() && !IsWindowedMode()) {
    ApplyWindowStyle(1);
    // -1 keeps each setting; forceFlag2 set to 1 makes the restart happen though nothing else
    // changes.
    ChangeScreenModeBase(-1, -1, -1, 0, -1, 1);
  }
  return 0;
}

int SetFullScreenScalingParams(int filter, int second) {
  ScreenMode.scalingFilter = filter;
  ScreenMode.scalingSecond = second;
  return 0;
}

int SelectScreenDisplay(int index) {
  if (Graphics_EnumerateDisplays() != 0) return -1;
  const int n = static_cast<int>(GraphicsSettings.displays.size());
  // A negative index picks the display under the mouse cursor by testing each desktop rectangle,
  // right and bottom edges excluded; -1 when the cursor is on none.
  if (index < 0) {
    POINT p{};
    auto cursor = WINAPI_FN(user32, GetCursorPos);
    if (!cursor || !cursor(&p)) return -1;
    index = -1;
    for (int i = 0; i < n; ++i) {
      const RECT& r = GraphicsSettings.displays[i].desktopRect;
      if (p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom) {
        index = i;
        break;
      }
    }
    if (index < 0) return -1;
  } else if (index >= n) {
    return -1;
  }
  // FullScreenDisplay takes this choice at the next full-screen mode selection.
  GraphicsSettings.displayChosen = 1;
  GraphicsSettings.chosenDisplayIndex = index;
  return 0;
}

// A depth of 0 or below reads as 16.
int GetScreenColorBitDepth() { return GraphicsSettings.screenColorBits > 0 ? GraphicsSettings.screenColorBits : 16; }

int GetGraphModeSize(int* width, int* height) {
  if (width) *width = GraphicsSettings.screenWidth > 0 ? GraphicsSettings.screenWidth : 640;
  if (height) *height = GraphicsSettings.screenHeight > 0 ? GraphicsSettings.screenHeight : 480;
  return 0;
}

// The raw settings, 0 included, unlike GetGraphModeSize's defaults.
int QueryScreenState(int* width, int* height, int* colorBits) {
  if (width) *width = GraphicsSettings.screenWidth;
  if (height) *height = GraphicsSettings.screenHeight;
  if (colorBits) *colorBits = GraphicsSettings.screenColorBits;
  return 0;
}

int QueryFullScreenResolutionMode() { return GraphicsSettings.fullScreenResolutionMode; }

int IsFullScreenResolutionChanged() {
  // 1 only in full screen with a resolution mode other than 0.
  return !IsWindowedMode() && GraphicsSettings.fullScreenResolutionMode != 0 ? 1 : 0;
}

int Graphics_EnumerateDisplays() {
  // Built once; Graphics_FreeDisplayList clears the flag so the next call builds again.
  if (GraphicsSettings.displayListBuilt) return 0;
  WinAPI_EnsureLoaded();
  // Whole lines: the format writer ends each one.
  LogWriteFormatUTF16LE(u"ディスプレイ情報のセットアップ開始");
  LogIndentIncrease();
  // The old list is cleared first, so a failure below leaves it empty with the flag unset, and the
  // primary index restarts at 0.
  GraphicsSettings.displays.clear();
  GraphicsSettings.displayModes.clear();
  GraphicsSettings.primaryDisplayIndex = 0;

  auto enumMonitors = WINAPI_FN(user32, EnumDisplayMonitors);
  const bool listed = enumMonitors && SystemListsMonitors();
  // Without monitor listing one record and one device are assumed.
  int monitors = 1, devices = 1;
  if (listed) {
    // The first walk only counts; the records are then allocated for that many.
    MONITOR_WALK count{nullptr, 0};
    enumMonitors(nullptr, nullptr, WalkMonitor, reinterpret_cast<LPARAM>(&count));
    monitors = count.count;
    DISPLAY_DEVICEW device{};
    device.cb = sizeof(device);
    devices = 0;
    while (WinAPI_EnumDisplayDevicesW(nullptr, static_cast<DWORD>(devices), &device, 0)) ++devices;
  }
  LogWriteFormatUTF16LE(u"モニターの数：%d  ディスプレイデバイスの数：%d", monitors, devices);

  std::vector<DISPLAY_INFO> records;
  std::vector<std::vector<DISPLAY_MODE>> modes;
  try {
    // Zero-filled records, which ReadDisplayFigures relies on for its size checks.
    records.assign(static_cast<size_t>(monitors), DISPLAY_INFO{});
  } catch (const std::bad_alloc&) {
    LogWriteFormatUTF16LE(u"[エラー]ディスプレイ情報保存用のメモリ確保に失敗しました");
    LogIndentDecrease();
    return -1;
  }

  if (listed) {
    MONITOR_WALK fill{&records, 0};
    enumMonitors(nullptr, nullptr, WalkMonitor, reinterpret_cast<LPARAM>(&fill));
    // Trims the records left unfilled by monitors that went away between the walks.
    records.resize(static_cast<size_t>(fill.count));
  } else {
    ReadScreenRecord(&records[0]);
  }
  try {
    // One mode list per record, in the same order.
    modes.resize(records.size());
  } catch (const std::bad_alloc&) {
    LogIndentDecrease();
    return -1;
  }

  // The modes come from the display devices, each matched to its monitor by name; a device that shows no
  // monitor (one that is not attached to the desktop) is passed over.
  if (listed) {
    for (int i = 0; i < devices; ++i) {
      DISPLAY_DEVICEW device{};
      device.cb = sizeof(device);
      // A device that went away since the count ends the walk.
      if (!WinAPI_EnumDisplayDevicesW(nullptr, static_cast<DWORD>(i), &device, 0)) break;
      // Forced termination before the name is copied into a string.
      device.DeviceName[std::size(device.DeviceName) - 1] = u'\0';
      const std::u16string name(device.DeviceName);
      const auto monitor = std::find_if(records.begin(), records.end(),
                                        [&](const DISPLAY_INFO& d) { return name == d.deviceName; });
      if (monitor == records.end()) continue;
      // The mode list's index is the matched record's position.
      if (ListDisplayModes(device.DeviceName, &modes[static_cast<size_t>(monitor - records.begin())]) != 0) {
        LogIndentDecrease();
        return -1;
      }
    }
  } else if (ListDisplayModes(nullptr, &modes[0]) != 0) {
    LogIndentDecrease();
    return -1;
  }

  // The settings are replaced only after every step succeeded.
  GraphicsSettings.displays = std::move(records);
  GraphicsSettings.displayModes = std::move(modes);
  GraphicsSettings.displayListBuilt = 1;
  LogIndentDecrease();
  LogWriteFormatUTF16LE(u"ディスプレイ情報のセットアップ完了");
  return 0;
}

// Clears the flag so the next query enumerates afresh.
void Graphics_FreeDisplayList() {
  GraphicsSettings.displays.clear();
  GraphicsSettings.displayModes.clear();
  GraphicsSettings.displayListBuilt = 0;
}

int GetDisplayCount() {
  if (Graphics_EnumerateDisplays() != 0) return -1;
  return static_cast<int>(GraphicsSettings.displays.size());
}

int GetDisplayModeCount(int displayIndex) {
  if (Graphics_EnumerateDisplays() != 0) return -1;
  // The index is checked against displayModes, which holds one entry per display record.
  if (displayIndex < 0 || displayIndex >= static_cast<int>(GraphicsSettings.displayModes.size())) return -1;
  return static_cast<int>(GraphicsSettings.displayModes[displayIndex].size());
}

int ReadDisplayModeEntry(DISPLAY_MODE* out, int modeIndex, int displayIndex) {
  if (!out) return -1;
  *out = kInvalidMode;
  if (Graphics_EnumerateDisplays() != 0) return -1;
  if (displayIndex < 0 || displayIndex >= static_cast<int>(GraphicsSettings.displayModes.size())) return -1;
  const auto& modes = GraphicsSettings.displayModes[displayIndex];
  if (modeIndex < 0 || modeIndex >= static_cast<int>(modes.size())) return -1;
  *out = modes[modeIndex];
  return 0;
}

int GetDisplayRefreshRate() {
  WinAPI_EnsureLoaded();
  auto getDc = WINAPI_FN(user32, GetDC);
  auto caps = WINAPI_FN(gdi32, GetDeviceCaps);
  if (!getDc || !caps) return -1;
  HDC dc = getDc(GetMainWindowHwnd());
  if (!dc) return -1;
  const int rate = caps(dc, VREFRESH);
  WINAPI_FN(user32, ReleaseDC)(GetMainWindowHwnd(), dc);
  // Any rate below 20 gives -1, as do a missing function or DC.
  return rate < 20 ? -1 : rate;
}

// Five fixed formats built on the first call, matching the five layouts of USER_SCREEN_IMAGE in
// order: 5-6-5, 5-5-5 with red at the top, 1-5-5-5, 32-bit red low and 32-bit blue low. Any other
// type gives null.
const PIXELFORMAT* Graphics_GetColorFormatByType(int type) {
  static PIXELFORMAT formats[5];
  static bool built = false;
  if (!built) {
    SetPixelFormatFromMasks(&formats[0], 16, 0xF800, 0x07E0, 0x001F, 0, 0, 0, 0);
    SetPixelFormatFromMasks(&formats[1], 16, 0xF800, 0x07C0, 0x003E, 0, 0, 0, 0);
    SetPixelFormatFromMasks(&formats[2], 16, 0x7C00, 0x03E0, 0x001F, 0, 0, 0, 0);
    SetPixelFormatFromMasks(&formats[3], 32, 0x000000FF, 0x0000FF00, 0x00FF0000, 0, 0, 0, 0);
    SetPixelFormatFromMasks(&formats[4], 32, 0x00FF0000, 0x0000FF00, 0x000000FF, 0, 0, 0, 0);
    built = true;
  }
  return type >= 0 && type < 5 ? &formats[type] : nullptr;
}

// Turns the requested resolution mode into the mode in effect and the display mode to set: 2 seeks
// a whole multiple of the screen size, 1 the desktop mode if the screen fits, 3 the largest mode,
// 0 the desktop mode. Returns 0 in every case; the mode is kept in ScreenMode.fullScreenMode.
int Graphics_SelectFullScreenDisplayMode(DISPLAY_MODE* out) {
  EnsureScreenSize();
  if (GraphicsSettings.screenColorBits == 0) {
    GraphicsSettings.screenColorBits = 16;
    SetMemImgDefaultFormat(0);
  }
  const int display = FullScreenDisplay();
  const int sw = GraphicsSettings.screenWidth, sh = GraphicsSettings.screenHeight;
  const int depth = GraphicsSettings.screenColorBits, refresh = GraphicsSettings.screenRefreshRate;
  // Starts from the request; the fall-throughs below can turn it into 1 or 3 before it is stored.
  int mode = ScreenMode.requestedResolutionMode;
  DISPLAY_MODE chosen = ScreenMode.fullScreenMode;
  if (mode == 2) {
    // Three candidates, each with the smallest factor: any depth, the screen depth, and the screen
    // depth at the requested rate (any rate when that is 0).
    const DISPLAY_MODE *any = nullptr, *sameDepth = nullptr, *exact = nullptr;
    int anyK = 0, depthK = 0, exactK = 0;
    if (display >= 0) {
      for (const DISPLAY_MODE& m : GraphicsSettings.displayModes[display]) {
        const int k = ExactFactor(m, sw, sh);
        if (k == 0) continue;
        if (!any || k < anyK) any = &m, anyK = k;
        if (m.colorBits != depth) continue;
        if (!sameDepth || k < depthK) sameDepth = &m, depthK = k;
        if (refresh != 0 && m.refreshRate != refresh) continue;
        if (!exact || k < exactK) exact = &m, exactK = k;
        // A 1:1 exact match cannot be bettered, so the search stops.
        if (exactK == 1) break;
      }
    }
    // A multiple that is not 1:1 is shown scaled, as mode 3 shows its mode; no multiple falls to mode 1.
    const DISPLAY_MODE* pick = exact ? exact : sameDepth ? sameDepth : any;
    if (pick) chosen = *pick;
    // Example: screen 640x480 at 32 bits, rate 0, modes 1280x960x32 and 640x480x32: exact ends at
    // 640x480 with factor 1, so mode 2 stands. With only 1280x960x32 the factor is 2 and mode 3 is
    // stored. With no multiple, mode 1 follows below.
    mode = !pick ? 1 : (exact && exactK == 1) ? 2 : 3;
    if (pick) {
      GraphicsSettings.fullScreenResolutionMode = mode;
      ScreenMode.fullScreenMode = chosen;
      if (out) *out = chosen;
      return 0;
    }
  }
  if (mode == 1) {
    // The screen fits when the desktop is at least as large in both directions; otherwise mode 3
    // takes the largest mode.
    const bool fits = display >= 0 && GraphicsSettings.displays[display].desktopWidth >= sw &&
                      GraphicsSettings.displays[display].desktopHeight >= sh;
    if (fits) chosen = DesktopMode(display);
    else mode = 3;
  }
  if (mode == 0) chosen = DesktopMode(display);
  if (mode == 3) chosen = LargestMode(display);
  // A mode outside 0..3 leaves the mode in effect and the stored display mode as they were, and
  // out still gets the stored mode.
  if (mode >= 0 && mode <= 3) {
    GraphicsSettings.fullScreenResolutionMode = mode;
    ScreenMode.fullScreenMode = chosen;
  }
  if (out) *out = ScreenMode.fullScreenMode;
  return 0;
}

// Fits the screen into the display keeping its aspect and centres it. Example: screen 640x480 on
// 1920x1080: pillarWidth = 640*1080/480 = 1440 < 1920, so w 1440, h 1080, left 240, top 0. Mode 2
// and other modes leave the rectangle as it was.
int Graphics_SetupFullScreenScalingRect() {
  int displayWidth, displayHeight;
  switch (GraphicsSettings.fullScreenResolutionMode) {
    case 0:
    // Modes 0 and 1 use the display's current size, mode 3 the mode chosen for it.
    case 1: DisplaySize(FullScreenDisplay(), &displayWidth, &displayHeight); break;
    case 3:
      displayWidth = ScreenMode.fullScreenMode.width;
      displayHeight = ScreenMode.fullScreenMode.height;
      break;
    default: return 0;
  }
  EnsureScreenSize();
  const int sw = GraphicsSettings.screenWidth, sh = GraphicsSettings.screenHeight;
  int w, h;
  // 64-bit products avoid overflow; EnsureScreenSize keeps sw and sh non-zero.
  const int pillarWidth = static_cast<int>(static_cast<long long>(sw) * displayHeight / sh);
  if (pillarWidth < displayWidth) {
    w = pillarWidth;
    h = displayHeight;
  } else {
    w = displayWidth;
    // Letterbox: the full display width with the height scaled, e.g. screen 640x480 on 1280x1024
    // gives 1280x960 with top 32.
    h = static_cast<int>(static_cast<long long>(sh) * displayWidth / sw);
  }
  const int left = (displayWidth - w) / 2, top = (displayHeight - h) / 2;
  ScreenMode.scalingRect = RECT{left, top, left + w, top + h};
  return 0;
}

// Removes the display origin, then passes the position through in mode 2 or maps it through the
// scaling rectangle in modes 0, 1 and 3; for other modes it returns 0 and writes no outputs.
// Example: rect (240,0)-(1680,1080), screen 640 wide: display x 960 gives (960-240)*640/1440 =
// 320.
int ConvertDisplayPosToScreenPos(int x, int y, int* outX, int* outY) {
  x -= ScreenMode.displayOrigin.left;
  y -= ScreenMode.displayOrigin.top;
  if (GraphicsSettings.fullScreenResolutionMode == 2) {
    if (outX) *outX = x;
    if (outY) *outY = y;
    return 0;
  }
  if (!ScaledMode()) return 0;
  Graphics_SetupFullScreenScalingRect();
  const RECT& r = ScreenMode.scalingRect;
  // An empty rectangle would divide by zero, so -1.
  if (r.right <= r.left || r.bottom <= r.top) return -1;
  if (outX) *outX = static_cast<int>(static_cast<long long>(x - r.left) * GraphicsSettings.screenWidth / (r.right - r.left));
  if (outY) *outY = static_cast<int>(static_cast<long long>(y - r.top) * GraphicsSettings.screenHeight / (r.bottom - r.top));
  return 0;
}

// The inverse mapping, with no display origin added and no empty-rectangle check: screen x 320
// gives 320*1440/640 + 240 = 960.
int ConvertScreenPosToDisplayPos(int x, int y, int* outX, int* outY) {
  if (GraphicsSettings.fullScreenResolutionMode == 2) {
    if (outX) *outX = x;
    if (outY) *outY = y;
    return 0;
  }
  if (!ScaledMode()) return 0;
  Graphics_SetupFullScreenScalingRect();
  const RECT& r = ScreenMode.scalingRect;
  if (outX) *outX = static_cast<int>(static_cast<long long>(x) * (r.right - r.left) / GraphicsSettings.screenWidth + r.left);
  if (outY) *outY = static_cast<int>(static_cast<long long>(y) * (r.bottom - r.top) / GraphicsSettings.screenHeight + r.top);
  return 0;
}

// Selects the full-screen mode, then asks the system to switch: first with the requested rate as a
// full-screen change, then without a rate and without flags, and, when hardware rendering is
// forbidden, once more at 32 bits. The chosen mode's depth must be 16 or 32.
int Graphics_ChangeDisplaySettings() {
  LogWriteFormatUTF16LE(u"画面モードの変更処理を開始します %u x %u  %u bit ", GraphicsSettings.screenWidth,
                        GraphicsSettings.screenHeight, GraphicsSettings.screenColorBits);
  LogIndentIncrease();
  Graphics_SelectFullScreenDisplayMode();
  const DISPLAY_MODE& chosen = ScreenMode.fullScreenMode;
  if (chosen.colorBits != 16 && chosen.colorBits != 32) {
    LogWriteTextUTF16LE(u"失敗しました\n");
    LogWriteFormatWithErrorCodeUTF16LE(kErrorUnsupportedColorMode, u"VAzedezが対応していない画面カラーモードが指定されました\n");
    LogIndentDecrease();
    return -1;
  }
  LogWriteTextUTF16LE(u"画面解像度を変更します... ");
  DEVMODEA mode{};
  mode.dmSize = sizeof(DEVMODEA);
  mode.dmFields = DM_BITSPERPEL | DM_PELSWIDTH | DM_PELSHEIGHT;
  // The depth set is the screen's, which can differ from the chosen mode's when mode 3 picked a
  // mode of another depth.
  mode.dmBitsPerPel = static_cast<DWORD>(GetScreenColorBitDepth());
  mode.dmPelsWidth = static_cast<DWORD>(chosen.width);
  mode.dmPelsHeight = static_cast<DWORD>(chosen.height);
  if (GraphicsSettings.screenRefreshRate != 0) {
    mode.dmFields |= DM_DISPLAYFREQUENCY;
    mode.dmDisplayFrequency = static_cast<DWORD>(GraphicsSettings.screenRefreshRate);
  }
  WinAPI_EnsureLoaded();
  auto change = WINAPI_FN(user32, ChangeDisplaySettingsA);
  bool changed = change && change(&mode, CDS_FULLSCREEN) == DISP_CHANGE_SUCCESSFUL;
  if (!changed && change) {
    mode.dmFields &= ~DM_DISPLAYFREQUENCY;
    // The rate setting is dropped once the first attempt fails, whether or not a later attempt
    // succeeds.
    GraphicsSettings.screenRefreshRate = 0;
    changed = change(&mode, 0) == DISP_CHANGE_SUCCESSFUL;
    if (!changed && GraphicsSettings.hardwareRenderingForbidden) {
      mode.dmBitsPerPel = 32;
      changed = change(&mode, 0) == DISP_CHANGE_SUCCESSFUL;
    }
  }
  if (!changed) {
    LogWriteFormatWithErrorCodeUTF16LE(kErrorDisplayChangeRefused, u"画面モードの変更に失敗しました\n");
    LogIndentDecrease();
    return -1;
  }
  ScreenMode.displayChanged = 1;
  LogWriteTextUTF16LE(u"成功しました\n");
  LogIndentDecrease();
  // The display may show what was there before the change until the software present has covered it.
  DisplayClearCountdown = DISPLAY_CLEAR_PRESENTS;
  return 0;
}

// A -1 argument keeps that setting. Nothing restarts when all four equal the current settings and
// both force flags are 0. Otherwise, once the library is started or starting, graphics shut down
// and start again, falling back to 640x480 with emulation (for a 320x240 request), the old mode,
// 640x480 at 16 bits, then at 32 bits. -1 only when every start failed.
int ChangeScreenModeBase(int width, int height, int colorBits, int forceFlag1, int refreshRate, int forceFlag2) {
  GraphicsSettings.screenModeChanging = 1;
  // Queued vertices are drawn before the settings change under them.
  Graphics_FlushPendingVertices();
  if (width == -1) width = GraphicsSettings.screenWidth;
  if (height == -1) height = GraphicsSettings.screenHeight;
  if (colorBits == -1) colorBits = GraphicsSettings.screenColorBits;
  if (refreshRate == -1) refreshRate = GraphicsSettings.screenRefreshRate;
  int result = 0;
  bool restarted = false;
  const bool same = width == GraphicsSettings.screenWidth && height == GraphicsSettings.screenHeight &&
                    colorBits == GraphicsSettings.screenColorBits && refreshRate == GraphicsSettings.screenRefreshRate;
  if (!(same && forceFlag1 == 0 && forceFlag2 == 0)) {
    LogWriteTextUTF16LE(u"画面モード変更処理を開始します\n");
    LogIndentIncrease();
    // The restart ends the font module, whose start would give the default font its start-up settings again.
    SavedDefaultFont font;
    // Saved only while graphics are initialised and the default font handle is live.
    const bool fontSaved = GraphicsModule.graphicsInitialised && SaveDefaultFont(&font);
    const int savedWidth = GraphicsSettings.screenWidth, savedHeight = GraphicsSettings.screenHeight;
    const int savedBits = GraphicsSettings.screenColorBits, savedRefresh = GraphicsSettings.screenRefreshRate;
    // The previous size is recorded even when no restart follows.
    ScreenMode.previousWidth = savedWidth;
    ScreenMode.previousHeight = savedHeight;
    // Before the library starts nothing restarts and the new values are not stored here; the
    // result stays 0.
    if (!LibraryStartedOrStarting()) {
      LogIndentDecrease();
    } else {
      // Models and Live2D models go with the old screen; model bases are kept for the new one.
      Graphics_DeleteAllModels();
      Graphics_DeleteAllLive2DModels();
      if (GraphicsModule.graphicsInitialised) Graphics_ShutDown();
      // The request is put back as the mode in effect, so the start's selection runs again from
      // it.
      GraphicsSettings.fullScreenResolutionMode = ScreenMode.requestedResolutionMode;
      if (fontSaved) RestoreDefaultFont(font);
      int started = TryStart(width, height, colorBits, refreshRate);
      // Use320x240ScreenEmulation refuses while Library.startedFlag is set, and then only the
      // 640x480 size applies to this retry.
      if (started < 0 && width == 320 && height == 240) {
        SetMainScreenSize(640, 480);
        Use320x240ScreenEmulation(1);
        started = Graphics_StartUp();
      }
      // Each fall-back leaves its own settings in place, so after a success they describe the mode
      // that started.
      if (started < 0) started = TryStart(savedWidth, savedHeight, savedBits, savedRefresh);
      if (started < 0) started = TryStart(640, 480, 16, 0);
      if (started < 0) started = TryStart(640, 480, 32, 0);
      if (started < 0) {
        LogWriteTextUTF16LE(u"予期せぬ画面モード変更不能現象が起きました2\n");
        LogIndentDecrease();
        result = -1;
      } else {
        if (IsWindowedMode() || GraphicsSettings.fullScreenResolutionMode == 0) ApplyWindowStyle(1);
        LogIndentDecrease();
        LogWriteTextUTF16LE(u"画面モード変更処理は正常に終了しました\n");
        // The font module's start makes its default font without the kept spacing: it is applied again here.
        if (fontSaved) SetDefaultFontSpace(font.space);
        ProcessWindowMessages();
        // Slot 0's render target is set again on the new device with its kept values.
        SetRenderTargetGraph(0, DrawSettings.renderTargetGraph[0], DrawSettings.renderTargetSurface[0],
                             DrawSettings.renderTargetMip[0]);
        if (GraphicsModule.hardwareRenderingActive) {
          // Slots 1 to 7 are cleared to -1 and the back end is told for each.
          for (int slot = 1; slot < 8; ++slot) {
            DrawSettings.renderTargetGraph[slot] = -1;
            DrawSettings.renderTargetSurface[slot] = 0;
            DrawSettings.renderTargetMip[slot] = 0;
            Graphics_Api_RefreshDrawTargetState();
            Graphics_Api_SetRenderTargetIndex(slot, -1, 0, 0);
          }
          // The new device makes the buffers of every model base there is.
          Graphics_CreateAllModelVertexBuffers(0);
        }
        restarted = true;
      }
    }
  }
  // Only after a successful restart.
  if (restarted) ApplyDragFileAcceptFlag();
  GraphicsSettings.screenModeChanging = 0;
  return result;
}

void Graphics_ResetScreenSettings() {
  // Both go back to their initial values, ScreenMode to the same values as at its definition.
  GraphicsSettings = GRAPHICS_SETTINGS{};
  ScreenMode = SCREEN_MODE_STATE{0, 0, 0, kInvalidMode, {}, {}, 0, 0, 0};
}
