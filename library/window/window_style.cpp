// Window style, size and placement.
#include "library/window/window_style.h"

#include "library/core/log.h"
#include "library/core/system_base.h"
#include "library/core/winapi_table.h"
#include "library/core/winapi_user.h"
#include "library/window/layered_window.h"
#include "library/window/upper_calls.h"
#include "library/window/window.h"
#include "library/window/window_procedure.h"

#include <cmath>

// Functions of user32 are reached through the loaded API table; the operations below call
// WinAPI_EnsureLoaded before their first call through it.
#define USER32(name) WINAPI_FN(user32, name)

// Indexed by style mode: the show command, window style and extended style of each of the twelve
// modes; entry 8 alone uses SW_MAXIMIZE.
const WINDOW_STYLE_ENTRY WindowStyleTable[kWindowStyleModeCount] = {
    {SW_SHOW, 0x80CA0000u, 0x100}, {SW_SHOW, 0x80080000u, 0x100}, {SW_SHOW, 0x80080000u, 0},
    {SW_SHOW, 0x80CA0000u, 0x80},  {SW_SHOW, 0x80080000u, 0x80},  {SW_SHOW, 0x80C80000u, 0x100},
    {SW_SHOW, 0x80CA0000u, 0x100}, {SW_SHOW, 0x80CB0000u, 0x100}, {SW_MAXIMIZE, 0x81CB0000u, 0x100},
    {SW_SHOW, 0x80CA0000u, 0x100}, {SW_SHOW, 0x80CB0000u, 0x100}, {SW_SHOW, 0x80C00000u, 0x100},
};

namespace {

// Out-of-range modes fall back to mode 0, so table reads never leave the array; both -1 and 12
// read entry 0.
int ClampMode(int mode) { return (mode < 0 || mode >= kWindowStyleModeCount) ? 0 : mode; }

// A changed style, rate or resize setting is applied to the live window only in window mode, or
// when the full-screen resolution mode query returns 0.
bool WindowModeOrResolutionZero() { return MainWindow.settings.windowModeFlag || GraphicsCalls.QueryFullScreenResolutionMode() == 0; }

// Non-positive rates count as 1.0, so scaling never divides by zero or flips sign.
double Rate(double r) { return r <= 0.0 ? 1.0 : r; }

// The desktop rectangle of the placement display; the system's screen size at 0, 0 without a display list.
RECT PlacementDisplayRect() {
  int i = WindowPlacementDisplayIndex();
  if (i >= 0) return GraphicsSettings.displays[i].desktopRect;
  WinAPI_EnsureLoaded();
  return RECT{0, 0, USER32(GetSystemMetrics)(SM_CXSCREEN), USER32(GetSystemMetrics)(SM_CYSCREEN)};
}

// The chosen display when there is one, else the primary; -1 without a display list.
int ChosenOrPrimaryDisplay() {
  // Enumerates the displays again on each call; a nonzero result or an empty list gives -1.
  if (GraphicsCalls.Graphics_EnumerateDisplays() != 0 || GraphicsSettings.displays.empty()) return -1;
  int n = static_cast<int>(GraphicsSettings.displays.size());
  // A chosen index counts only while it lies inside the list, so a choice beyond the current list
  // falls through to the primary display.
  if (GraphicsSettings.displayChosen && GraphicsSettings.chosenDisplayIndex >= 0 && GraphicsSettings.chosenDisplayIndex < n) {
    return GraphicsSettings.chosenDisplayIndex;
  }
  int p = GraphicsSettings.primaryDisplayIndex;
  // A primary index outside the list falls back to the first display.
  return (p >= 0 && p < n) ? p : 0;
}

// Maps the client rectangle's two corners to the screen; a 640×480 client whose origin lands at
// (100, 130) gives (100, 130)-(740, 610).
void ReadClientScreenRect(RECT* out) {
  RECT c{};
  USER32(GetClientRect)(MainWindow.settings.mainWindow, &c);
  POINT a{c.left, c.top}, b{c.right, c.bottom};
  USER32(ClientToScreen)(MainWindow.settings.mainWindow, &a);
  USER32(ClientToScreen)(MainWindow.settings.mainWindow, &b);
  *out = RECT{a.x, a.y, b.x, b.y};
}

}  // namespace

// ---- Pure arithmetic ----

DWORD WindowModeStyle(int mode, int resizable, int visible) {
  // Mode 3, resizable and not visible gives entry 3's style plus WS_THICKFRAME.
  DWORD style = WindowStyleTable[ClampMode(mode)].style;
  if (resizable) style |= WS_THICKFRAME;
  if (visible) style |= WS_VISIBLE;
  return style;
}

// Rates 0 and 1.5 at 144×120 DPI: Rate turns 0 into 1.0, so the results are 1.5 and 1.875.
void ScaleRatesForDpi(double* rateX, double* rateY, int dpiX, int dpiY) {
  *rateX = Rate(*rateX) * dpiX / 96.0;
  *rateY = Rate(*rateY) * dpiY / 96.0;
}

// At 96×96 only 1.0 matches; rates of 1.5 match at 144×144 but not at 96×96.
bool ScaleRatesMatchDpi(double rateX, double rateY, int dpiX, int dpiY) {
  auto same = [](double a, double b) { return std::fabs(a - b) < 1e-7; };
  if (same(rateX, 1.0) && same(rateY, 1.0)) return true;
  return !(dpiX == 96 && dpiY == 96) && same(rateX, dpiX / 96.0) && same(rateY, dpiY / 96.0);
}

// Display 1920×1080 at 0,0, client 640×480, frame -8,-31,8,8: the window is 656×519, left =
// (1920-656)/2 - 8 = 624, top = (1080-519)/2 - 31 = 249.
RECT CentredCreationRect(RECT display, int clientWidth, int clientHeight, RECT frame) {
  // frame holds the adjusted rectangle of a client area at 0, 0: its left and top are negative.
  int windowWidth = clientWidth + frame.right - frame.left;
  int windowHeight = clientHeight + frame.bottom - frame.top;
  int dw = display.right - display.left, dh = display.bottom - display.top;
  int left = display.left + (dw - windowWidth) / 2 + frame.left;
  int top = display.top + (dh - windowHeight) / 2 + frame.top;
  return RECT{left, top, left + windowWidth, top + windowHeight};
}

// Works in display-relative co-ordinates; the bar is classified by the whole edges it spans,
// tested in the order top, bottom, right, left.
POINT PlaceAvoidingTaskBar(RECT display, const RECT* bar, int ww, int wh, POINT fallback) {
  int dw = display.right - display.left, dh = display.bottom - display.top;
  RECT area{0, 0, dw, dh};  // display-relative
  // The overlap test is strict, so a bar that only touches this display's edge from a neighbouring
  // display counts as absent.
  bool onDisplay = bar && bar->left < display.right && bar->right > display.left && bar->top < display.bottom &&
                   bar->bottom > display.top;
  if (onDisplay) {
    RECT b{bar->left - display.left, bar->top - display.top, bar->right - display.left, bar->bottom - display.top};
    if (b.left <= 0 && b.top <= 0 && b.right >= dw) area.top = b.bottom;                    // along the top
    else if (b.left <= 0 && b.bottom >= dh && b.right >= dw) area.bottom = b.top;           // along the bottom
    else if (b.top <= 0 && b.bottom >= dh && b.right >= dw) area.right = b.left;            // along the right
    else if (b.left <= 0 && b.top <= 0 && b.bottom >= dh) area.left = b.right;              // along the left
    else return fallback;
  }
  // Display 1920×1080 with a bar at 0,1040-1920,1080 (the bottom case) and a 656×519 window: x =
  // (1920-656)/2 = 632, y = (1040-519)/2 = 260.
  return POINT{display.left + area.left + (area.right - area.left - ww) / 2,
               display.top + area.top + (area.bottom - area.top - wh) / 2};
}

// Subtracts the client origin, then the letterbox margin when maximised with the aspect kept, then
// divides by the rates; client at (100, 100), rate 2, point (300, 500) gives (100, 200).
POINT DesktopToGraph(const GRAPH_POS_PARAMS& p, int x, int y) {
  double dx = x - p.clientScreen.left, dy = y - p.clientScreen.top;
  double rx = Rate(p.rateX), ry = Rate(p.rateY);
  if (p.maximisedAspect) {
    // Recorded client 1600 wide with a 640-wide graph at rate 2 leaves (1600-1280)/2 = 160 to
    // subtract.
    dx -= (p.recordedClientWidth - static_cast<int>(p.graphWidth * rx)) / 2;
    dy -= (p.recordedClientHeight - static_cast<int>(p.graphHeight * ry)) / 2;
  }
  // The casts truncate toward zero, so a point up to one graph pixel left of or above the client
  // origin still maps to 0.
  return POINT{static_cast<LONG>(dx / rx), static_cast<LONG>(dy / ry)};
}

// ---- Display choice ----

int WindowPlacementDisplayIndex() {
  // Loaded here because GetWindowRect is called through the table below.
  WinAPI_EnsureLoaded();
  if (GraphicsCalls.Graphics_EnumerateDisplays() != 0 || GraphicsSettings.displays.empty()) return -1;
  int n = static_cast<int>(GraphicsSettings.displays.size());
  if (GraphicsSettings.displayChosen && GraphicsSettings.chosenDisplayIndex >= 0 && GraphicsSettings.chosenDisplayIndex < n) {
    return GraphicsSettings.chosenDisplayIndex;
  }
  RECT w{};
  // The window's centre decides only when the window exists and its rectangle can be read; the
  // half-open test gives a centre on a shared edge to the display on its right or below.
  if (MainWindow.settings.mainWindow && USER32(GetWindowRect)(MainWindow.settings.mainWindow, &w)) {
    int cx = w.left + (w.right - w.left) / 2, cy = w.top + (w.bottom - w.top) / 2;
    for (int i = 0; i < n; ++i) {
      const RECT& d = GraphicsSettings.displays[i].desktopRect;
      if (cx >= d.left && cx < d.right && cy >= d.top && cy < d.bottom) return i;
    }
  }
  // The chosen-display test there repeats the one above, so with an unchanged list this yields the
  // primary display or the first.
  return ChosenOrPrimaryDisplay();
}

// ---- Operations ----

int GetBaseClientSize(int* width, int* height) {
  // Window mode takes the graph size (640×480 under 320×240 emulation); full screen takes the
  // selected display mode.
  int w, h;
  if (MainWindow.settings.windowModeFlag) {
    GraphicsCalls.GetGraphModeSize(&w, &h);
    if (GraphicsSettings.emulation320x240) {
      w = 640;
      h = 480;
    }
  } else {
    DISPLAY_MODE mode{};
    GraphicsCalls.Graphics_SelectFullScreenDisplayMode(&mode);
    w = mode.width;
    h = mode.height;
  }
  if (width) *width = w;
  if (height) *height = h;
  // The height is also the return value, so a caller needing only it can pass null pointers.
  return h;
}

int ReadDisplayDpi(int* dpiX, int* dpiY, int displayIndex) {
  // -1 asks for the chosen or primary display, and without a display list reports 96×96 and
  // succeeds; an explicit index outside the list returns -1 and leaves the outputs untouched.
  int i = displayIndex == -1 ? ChosenOrPrimaryDisplay() : displayIndex;
  if (i < 0 || i >= static_cast<int>(GraphicsSettings.displays.size())) {
    if (displayIndex != -1) return -1;
    if (dpiX) *dpiX = 96;
    if (dpiY) *dpiY = 96;
    return 0;
  }
  if (dpiX) *dpiX = GraphicsSettings.displays[i].dpiX;
  if (dpiY) *dpiY = GraphicsSettings.displays[i].dpiY;
  return 0;
}

int GetDisplayDesktopInfo(int* width, int* height, int* colorBits, int* refreshRate, int* left, int* top,
                          int* changedWidth, int* changedHeight, int* dpiX, int* dpiY) {
  int i = ChosenOrPrimaryDisplay();
  if (i >= 0) {
    const DISPLAY_INFO& d = GraphicsSettings.displays[i];
    if (width) *width = d.desktopWidth;
    if (height) *height = d.desktopHeight;
    if (colorBits) *colorBits = d.colorBits;
    if (refreshRate) *refreshRate = d.refreshRate;
    if (left) *left = d.desktopRect.left;
    if (top) *top = d.desktopRect.top;
    if (changedWidth) *changedWidth = d.changedWidth;
    if (changedHeight) *changedHeight = d.changedHeight;
    if (dpiX) *dpiX = d.dpiX;
    if (dpiY) *dpiY = d.dpiY;
    return 0;
  }
  // Without a display list the screen metrics and a screen DC describe the primary screen: origin
  // 0,0, changed size equal to the screen size, colour bits planes × bits per pixel; the DC is
  // released afterwards.
  WinAPI_EnsureLoaded();
  int sw = USER32(GetSystemMetrics)(SM_CXSCREEN), sh = USER32(GetSystemMetrics)(SM_CYSCREEN);
  HDC dc = USER32(GetDC)(nullptr);
  auto caps = WINAPI_FN(gdi32, GetDeviceCaps);
  if (width) *width = sw;
  if (height) *height = sh;
  if (colorBits) *colorBits = caps(dc, PLANES) * caps(dc, BITSPIXEL);
  if (refreshRate) *refreshRate = caps(dc, VREFRESH);
  if (left) *left = 0;
  if (top) *top = 0;
  if (changedWidth) *changedWidth = sw;
  if (changedHeight) *changedHeight = sh;
  if (dpiX) *dpiX = caps(dc, LOGPIXELSX);
  if (dpiY) *dpiY = caps(dc, LOGPIXELSY);
  USER32(ReleaseDC)(nullptr, dc);
  return 0;
}

int SetWindowScaleRate(double rateX, double rateY) {
  MAIN_WINDOW_SETTINGS& s = MainWindow.settings;
  // A non-positive Y rate copies X, so (2.0, 0) sets both to 2.0.
  if (rateY <= 0.0) rateY = rateX;
  // Compared before non-positive rates become 1.0, so (0, 0) after rates of 1.0 still sets
  // rateSetFlag and reapplies the style.
  if (rateX == s.scaleRateX && rateY == s.scaleRateY) return 0;
  s.rateSetFlag = 1;
  s.scaleRateX = rateX <= 0.0 ? 1.0 : rateX;
  s.scaleRateY = rateY <= 0.0 ? 1.0 : rateY;
  // Setting a rate drops any client size the game set; callers that must keep it restore it
  // afterwards.
  s.clientSizeSetFlag = 0;
  if (WindowModeOrResolutionZero()) {
    // The flag makes ApplyWindowStyle size the window from the new client size instead of keeping
    // its outer size, and is cleared so later calls do not.
    MainWindow.forceResizeFlag = 1;
    ApplyWindowStyle(1);
    MainWindow.forceResizeFlag = 0;
  }
  return 0;
}

double GetWindowScaleRate(double* rateX, double* rateY) {
  MAIN_WINDOW_SETTINGS& s = MainWindow.settings;
  // Repairs non-positive stored rates in place before they are used.
  if (s.scaleRateX <= 0.0) s.scaleRateX = 1.0;
  if (s.scaleRateY <= 0.0) s.scaleRateY = 1.0;
  double rx = s.scaleRateX, ry = s.scaleRateY;
  if (IsResolutionChangingFullScreen()) {
    rx = ry = 1.0;
  } else if (MainWindow.maximisedFlag && !s.freeResizeFlag && !s.clientSizeSetFlag) {
    int gw, gh;
    GraphicsCalls.GetGraphModeSize(&gw, &gh);
    const RECT& r = MainWindow.recordedClientRect;
    double a = static_cast<double>(r.right - r.left - 1) / gw, b = static_cast<double>(r.bottom - r.top - 1) / gh;
    rx = ry = a < b ? a : b;
  }
  if (rateX) *rateX = rx;
  if (rateY) *rateY = ry;
  return rx;
}

int SetWindowResizeAllowed(int resizable, int aspectFlag) {
  MAIN_WINDOW_SETTINGS& s = MainWindow.settings;
  // Only aspectFlag 1 keeps the aspect ratio; any other value allows free resizing, and the style
  // is reapplied only when either setting changed.
  int freeResize = aspectFlag != 1;
  bool changed = s.resizableFlag != resizable || s.freeResizeFlag != freeResize;
  s.resizableFlag = resizable;
  s.freeResizeFlag = freeResize;
  if (changed && WindowModeOrResolutionZero()) ApplyWindowStyle(1);
  return 0;
}

int SetMainWindowPosition(int x, int y) {
  // The request persists: ComputeCreationGeometry and ApplyWindowStyle use it in place of centring
  // from now on.
  MainWindow.settings.positionRequested = 1;
  MainWindow.settings.requestedX = x;
  MainWindow.settings.requestedY = y;
  FitWindowToClientSize();
  return 0;
}

int SelectWindowStyle(int mode) {
  if (mode < 0 || mode >= kWindowStyleModeCount) return -1;
  MainWindow.settings.styleMode = mode;
  WinAPI_EnsureLoaded();
  if (WindowModeOrResolutionZero()) ApplyWindowStyle(1);
  if (HWND w = MainWindow.settings.mainWindow) {
    // SWP_FRAMECHANGED makes the system recompute the frame for the new style without moving or
    // resizing, even when ApplyWindowStyle was skipped.
    USER32(SetWindowPos)(w, nullptr, 0, 0, 0, 0, SWP_FRAMECHANGED | SWP_NOZORDER | SWP_NOMOVE | SWP_NOSIZE);
    USER32(UpdateWindow)(w);
  }
  return 0;
}

WINDOW_CREATION_GEOMETRY ComputeCreationGeometry() {
  MAIN_WINDOW_SETTINGS& s = MainWindow.settings;
  WinAPI_EnsureLoaded();
  WINDOW_CREATION_GEOMETRY g{};
  int baseW, baseH;
  GetBaseClientSize(&baseW, &baseH);
  int dpiX = 96, dpiY = 96;
  GetDisplayDesktopInfo(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &dpiX, &dpiY);
  // DPI scaling applies only while the game never set a rate and the display is not 96×96; rate
  // 1.0 at 120 DPI becomes 1.25, and SetWindowScaleRate then sets rateSetFlag so it happens once.
  auto dpiScale = [&] {
    double rx, ry;
    GetWindowScaleRate(&rx, &ry);
    if (!s.rateSetFlag && !(dpiX == 96 && dpiY == 96)) {
      ScaleRatesForDpi(&rx, &ry, dpiX, dpiY);
      SetWindowScaleRate(rx, ry);
    }
  };
  int ci = ChosenOrPrimaryDisplay();
  // With no window yet, the display comes from the chosen or primary display rather than the
  // window's centre.
  RECT display = ci >= 0 ? GraphicsSettings.displays[ci].desktopRect
                         : RECT{0, 0, USER32(GetSystemMetrics)(SM_CXSCREEN), USER32(GetSystemMetrics)(SM_CYSCREEN)};

  if (!s.windowModeFlag) {
    dpiScale();
    g.style = WS_POPUP;
    g.exStyle = WS_EX_TOPMOST;
    g.rect = RECT{display.left, display.top, display.left + baseW, display.top + baseH};
    RECT c = display;
    int mode = GraphicsCalls.QueryFullScreenResolutionMode();
    // In resolution modes 2 and 3 the recorded client rectangle is the base size at the display's
    // corner; otherwise it is the whole display.
    if (mode == 2 || mode == 3) c = RECT{display.left, display.top, display.left + baseW, display.top + baseH};
    MainWindow.clientScreenRect = c;
    return g;
  }

  int cw, ch;
  // A set client size is taken as it stands when resizing freely; otherwise it becomes rates over
  // the base size, 1280×720 over 640×360 giving 2.0 each.
  if (s.clientSizeSetFlag && s.freeResizeFlag) {
    cw = s.clientSetWidth;
    ch = s.clientSetHeight;
  } else {
    if (s.clientSizeSetFlag) {
      double wanted = static_cast<double>(s.clientSetWidth), wantedH = static_cast<double>(s.clientSetHeight);
      int keepW = s.clientSetWidth, keepH = s.clientSetHeight;
      SetWindowScaleRate(wanted / baseW, wantedH / baseH);
      // SetWindowScaleRate forgets the set size; it still governs the size fit of start-up.
      s.clientSizeSetFlag = 1;
      s.clientSetWidth = keepW;
      s.clientSetHeight = keepH;
    } else {
      dpiScale();
    }
    double rx, ry;
    GetWindowScaleRate(&rx, &ry);
    // Truncated: 640 × 1.25 gives 800.
    cw = static_cast<int>(baseW * rx);
    ch = static_cast<int>(baseH * ry);
  }
  g.style = WindowModeStyle(s.styleMode, s.resizableFlag, 0);
  g.exStyle = WindowStyleTable[ClampMode(s.styleMode)].exStyle;
  RECT frame{0, 0, 0, 0};
  // Adjusting an empty rectangle at 0,0 yields the frame thickness: negative left and top,
  // positive right and bottom, stored below as positive margins.
  USER32(AdjustWindowRectEx)(&frame, g.style, 0, g.exStyle);
  MainWindow.frameLeft = -frame.left;
  MainWindow.frameTop = -frame.top;
  MainWindow.frameRight = frame.right;
  MainWindow.frameBottom = frame.bottom;
  g.rect = CentredCreationRect(display, cw, ch, frame);
  LogWriteFormatUTF16LE(u"ウインドウ矩形 ( %d, %d )-( %d, %d )", static_cast<int>(g.rect.left), static_cast<int>(g.rect.top),
                        static_cast<int>(g.rect.right), static_cast<int>(g.rect.bottom));
  // A requested position keeps the computed size and replaces only the centred corner.
  if (s.positionRequested) {
    int w = g.rect.right - g.rect.left, h = g.rect.bottom - g.rect.top;
    g.rect = RECT{s.requestedX, s.requestedY, s.requestedX + w, s.requestedY + h};
  }
  return g;
}

int ApplyWindowStyle(int centreFlag) {
  MAIN_WINDOW_SETTINGS& s = MainWindow.settings;
  HWND window = s.mainWindow;
  // Nothing to restyle before the window exists; that still counts as success.
  if (!window) return 0;
  WinAPI_EnsureLoaded();
  RECT oldWindow{}, oldClient{};
  USER32(GetWindowRect)(window, &oldWindow);
  USER32(GetClientRect)(window, &oldClient);
  int baseW, baseH;
  GetBaseClientSize(&baseW, &baseH);

  if (s.windowModeFlag) {
    LogWriteTextUTF16LE(u"ウインドウスタイルをウインドウモード用に変更します... ");
    DWORD style = WindowModeStyle(s.styleMode, s.resizableFlag, MainWindow.visibleStyleFlag);
    DWORD exStyle = WindowStyleTable[ClampMode(s.styleMode)].exStyle;
    // The extended style is written before the style, keeping LayeredExStyle's bits in both modes.
    WinAPI_SetWindowLongW(window, GWL_EXSTYLE, static_cast<LONG>(exStyle | LayeredExStyle()));
    WinAPI_SetWindowLongW(window, GWL_STYLE, static_cast<LONG>(style));

    int dpiX = 96, dpiY = 96;
    ReadDisplayDpi(&dpiX, &dpiY, -1);
    double rx, ry;
    GetWindowScaleRate(&rx, &ry);
    bool match = ScaleRatesMatchDpi(rx, ry, dpiX, dpiY);

    int cw, ch;
    // The client size: the one the game set; else, when resizing freely, the current client size;
    // else base size times the rates.
    if (s.clientSizeSetFlag) {
      cw = s.clientSetWidth;
      ch = s.clientSetHeight;
    } else if (s.freeResizeFlag) {
      cw = oldClient.right - oldClient.left;
      ch = oldClient.bottom - oldClient.top;
    } else {
      cw = static_cast<int>(baseW * rx);
      ch = static_cast<int>(baseH * ry);
    }
    RECT display = PlacementDisplayRect();

    RECT adjusted{0, 0, cw, ch};
    USER32(AdjustWindowRectEx)(&adjusted, style, 0, exStyle);
    MainWindow.frameLeft = -adjusted.left;
    MainWindow.frameTop = -adjusted.top;
    MainWindow.frameRight = adjusted.right - cw;
    MainWindow.frameBottom = adjusted.bottom - ch;

    int ww, wh;
    POINT corner;
    // A forced resize, a window-mode switch or rates that do not match the DPI take the full
    // adjusted size; corner is the fallback position when the bar spans no whole edge.
    if (MainWindow.forceResizeFlag || MainWindow.windowModeChanging || !match) {
      ww = adjusted.right - adjusted.left;
      wh = adjusted.bottom - adjusted.top;
      corner = POINT{adjusted.left, adjusted.top};
    } else if (GraphicsSettings.screenModeChanging) {
      // A screen-mode change keeps the old frame thickness around the new client: old 656×519
      // around 640×480 with a new 800×600 client gives 816×639.
      ww = cw + (oldWindow.right - oldWindow.left) - (oldClient.right - oldClient.left);
      wh = ch + (oldWindow.bottom - oldWindow.top) - (oldClient.bottom - oldClient.top);
      corner = POINT{oldWindow.left, oldWindow.top};
    } else {
      ww = oldWindow.right - oldWindow.left;
      wh = oldWindow.bottom - oldWindow.top;
      corner = POINT{oldWindow.left, oldWindow.top};
    }
    int x = oldWindow.left, y = oldWindow.top;
    if (centreFlag) {
      RECT bar;
      // The task bar is found by its shell window class; when it cannot be read the window centres
      // on the whole display.
      HWND barWindow = WinAPI_FindWindowW(u"Shell_TrayWnd", nullptr);
      bool haveBar = barWindow && USER32(GetWindowRect)(barWindow, &bar);
      POINT p = PlaceAvoidingTaskBar(display, haveBar ? &bar : nullptr, ww, wh, corner);
      x = p.x;
      y = p.y;
    }
    if (s.positionRequested) {
      x = s.requestedX;
      y = s.requestedY;
    }
    // The first call clears any topmost placement left by full screen's HWND_TOPMOST; the second
    // puts the window at the top of the ordinary windows.
    USER32(SetWindowPos)(window, HWND_NOTOPMOST, x, y, ww, wh, 0);
    USER32(SetWindowPos)(window, HWND_TOP, x, y, ww, wh, 0);

    RECT client;
    ReadClientScreenRect(&client);
    if (!s.positionRequested && (client.left < display.left || client.top < display.top)) {
      // Pushed back onto its own display (not onto the primary one): the client's corner at the display's edge.
      if (client.left < display.left) x += display.left - client.left;
      if (client.top < display.top) y += display.top - client.top;
      USER32(SetWindowPos)(window, HWND_TOP, x, y, ww, wh, 0);
      ReadClientScreenRect(&client);
    }
    // The rectangles as they ended up after the moves, read later by IsMouseInClientArea and
    // ConvertDesktopPosToGraphPos.
    MainWindow.clientScreenRect = client;
    USER32(GetWindowRect)(window, &MainWindow.windowRect);
    SetMouseCursorShow(-1);
  } else {
    LogWriteTextUTF16LE(u"ウインドウスタイルをフルスクリーンモード用に変更します... ");
    WinAPI_SetWindowLongW(window, GWL_EXSTYLE, static_cast<LONG>(WS_EX_TOPMOST | LayeredExStyle()));
    WinAPI_SetWindowLongW(window, GWL_STYLE, static_cast<LONG>(WS_POPUP));
    RECT display = PlacementDisplayRect();
    RECT c = display;
    int mode = GraphicsCalls.QueryFullScreenResolutionMode();
    if (mode == 2 || mode == 3) c = RECT{display.left, display.top, display.left + baseW, display.top + baseH};
    MainWindow.clientScreenRect = c;
    USER32(ShowWindow)(window, SW_SHOW);
    USER32(UpdateWindow)(window);
    // Shown and updated first, then moved to the display's corner at the base size without
    // redrawing.
    USER32(SetWindowPos)(window, HWND_TOPMOST, display.left, display.top, baseW, baseH, SWP_NOREDRAW);
    USER32(GetWindowRect)(window, &MainWindow.windowRect);
    SetMouseCursorShow(0);
  }
  LogWriteTextUTF16LE(u"完了\n");
  // In both modes the window is activated, file drops are refused when shell32 provides
  // DragAcceptFiles, and a posted WM_SETCURSOR has the cursor set again.
  USER32(SetActiveWindow)(window);
  if (auto accept = WINAPI_FN(shell32, DragAcceptFiles)) accept(window, 0);
  WinAPI_PostMessageW(window, WM_SETCURSOR, reinterpret_cast<WPARAM>(window), 0);
  return 0;
}

int ConvertDesktopPosToGraphPos(int x, int y, int* graphX, int* graphY) {
  int gx = x, gy = y;
  if (MainWindow.settings.windowModeFlag) {
    GRAPH_POS_PARAMS p{};
    p.clientScreen = MainWindow.clientScreenRect;
    GetWindowScaleRate(&p.rateX, &p.rateY);
    // The same condition under which GetWindowScaleRate returns one fitted rate, so the margin is
    // removed exactly when that rate is used.
    p.maximisedAspect = MainWindow.maximisedFlag && !MainWindow.settings.freeResizeFlag &&
                        !MainWindow.settings.clientSizeSetFlag;
    p.recordedClientWidth = MainWindow.recordedClientRect.right - MainWindow.recordedClientRect.left;
    p.recordedClientHeight = MainWindow.recordedClientRect.bottom - MainWindow.recordedClientRect.top;
    GraphicsCalls.GetGraphModeSize(&p.graphWidth, &p.graphHeight);
    POINT g = DesktopToGraph(p, x, y);
    gx = g.x;
    gy = g.y;
  } else {
    int sx, sy;
    // When the graphics module cannot convert, the desktop position passes through unchanged.
    if (GraphicsCalls.ConvertDisplayPosToScreenPos(x, y, &sx, &sy) >= 0) {
      gx = sx;
      gy = sy;
    }
  }
  if (graphX) *graphX = gx;
  if (graphY) *graphY = gy;
  return 0;
}

int IsMouseInClientArea() {
  WinAPI_EnsureLoaded();
  POINT p{};
  // 0 when GetCursorPos is unavailable or fails; the half-open test leaves the right and bottom
  // edges outside.
  if (!USER32(GetCursorPos) || !USER32(GetCursorPos)(&p)) return 0;
  const RECT& c = MainWindow.clientScreenRect;
  return (p.x >= c.left && p.x < c.right && p.y >= c.top && p.y < c.bottom) ? 1 : 0;
}

int GetClientScreenRect(RECT* rect) {
  // The rectangle last recorded by creation or restyling, not queried from the window.
  if (rect) *rect = MainWindow.clientScreenRect;
  return 0;
}

int GetMousePointInGraph(int* x, int* y) {
  WinAPI_EnsureLoaded();
  POINT p{};
  USER32(GetCursorPos)(&p);
  // Converted as in ConvertDesktopPosToGraphPos, so window and full-screen modes each use their
  // own mapping.
  return ConvertDesktopPosToGraphPos(p.x, p.y, x, y);
}
