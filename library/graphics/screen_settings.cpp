// Screen settings and the display list: the display list comes from the monitors of the Windows function table.
#include "library/graphics/screen_settings.h"

#include "library/core/winapi_table.h"
#include "library/graphics/present.h"
#include "platform/include/win_user.h"

namespace {

BOOL CollectMonitor(HMONITOR monitor, HDC, RECT*, LPARAM) {
  MONITORINFOEXW info{};
  info.cbSize = sizeof(info);
  if (!WINAPI_FN(user32, GetMonitorInfoW) || !WINAPI_FN(user32, GetMonitorInfoW)(monitor, &info)) return 1;
  GRAPHICS_DISPLAY_RECORD d{};
  d.desktopRect = info.rcMonitor;
  d.desktopWidth = d.changedWidth = info.rcMonitor.right - info.rcMonitor.left;
  d.desktopHeight = d.changedHeight = info.rcMonitor.bottom - info.rcMonitor.top;
  d.primary = (info.dwFlags & MONITORINFOF_PRIMARY) ? 1 : 0;
  d.colorBits = 32;
  d.refreshRate = 60;
  std::vector<DISPLAY_MODE_ENTRY> modes;
  if (auto enumSettings = WINAPI_FN(user32, EnumDisplaySettingsW)) {
    DEVMODEW m{};
    if (enumSettings(info.szDevice, ENUM_CURRENT_SETTINGS, &m)) {
      d.colorBits = static_cast<int>(m.dmBitsPerPel);
      d.refreshRate = static_cast<int>(m.dmDisplayFrequency);
    }
    for (DWORD i = 0; enumSettings(info.szDevice, i, &m); ++i) {
      modes.push_back({static_cast<int>(m.dmPelsWidth), static_cast<int>(m.dmPelsHeight),
                       static_cast<int>(m.dmBitsPerPel), static_cast<int>(m.dmDisplayFrequency)});
    }
  }
  d.dpiX = d.dpiY = 96;
  if (WINAPI_FN(user32, GetDC) && WINAPI_FN(gdi32, GetDeviceCaps)) {
    HDC dc = WINAPI_FN(user32, GetDC)(nullptr);
    d.dpiX = WINAPI_FN(gdi32, GetDeviceCaps)(dc, LOGPIXELSX);
    d.dpiY = WINAPI_FN(gdi32, GetDeviceCaps)(dc, LOGPIXELSY);
    WINAPI_FN(user32, ReleaseDC)(nullptr, dc);
  }
  if (d.primary) GraphicsSettings.primaryDisplayIndex = static_cast<int>(GraphicsSettings.displays.size());
  GraphicsSettings.displays.push_back(d);
  GraphicsSettings.displayModes.push_back(modes);
  return 1;
}

}  // namespace

int SetScreenModeParams(int width, int height, int colorBits, int refreshRate) {
  GraphicsSettings.screenWidth = width;
  GraphicsSettings.screenHeight = height;
  GraphicsSettings.screenColorBits = colorBits == 0 ? 16 : colorBits;
  GraphicsSettings.screenRefreshRate = refreshRate;
  return 0;
}

int QueryFullScreenResolutionMode() { return GraphicsSettings.fullScreenResolutionMode; }
int GetScreenColorBitDepth() { return GraphicsSettings.screenColorBits > 0 ? GraphicsSettings.screenColorBits : 16; }

int GetGraphModeSize(int* width, int* height) {
  if (width) *width = GraphicsSettings.screenWidth > 0 ? GraphicsSettings.screenWidth : 640;
  if (height) *height = GraphicsSettings.screenHeight > 0 ? GraphicsSettings.screenHeight : 480;
  return 0;
}

int Graphics_EnumerateDisplays() {
  if (GraphicsSettings.displayListBuilt) return 0;
  WinAPI_EnsureLoaded();
  auto enumMonitors = WINAPI_FN(user32, EnumDisplayMonitors);
  if (!enumMonitors) return -1;
  GraphicsSettings.displays.clear();
  GraphicsSettings.displayModes.clear();
  GraphicsSettings.primaryDisplayIndex = 0;
  enumMonitors(nullptr, nullptr, CollectMonitor, 0);
  if (GraphicsSettings.displays.empty()) return -1;
  GraphicsSettings.displayListBuilt = 1;
  return 0;
}

int GetDisplayModeCount(int displayIndex) {
  Graphics_EnumerateDisplays();
  if (displayIndex < 0 || displayIndex >= static_cast<int>(GraphicsSettings.displayModes.size())) return -1;
  return static_cast<int>(GraphicsSettings.displayModes[displayIndex].size());
}

int ReadDisplayModeEntry(DISPLAY_MODE_ENTRY* out, int modeIndex, int displayIndex) {
  Graphics_EnumerateDisplays();
  if (!out) return -1;
  *out = DISPLAY_MODE_ENTRY{};
  if (displayIndex < 0 || displayIndex >= static_cast<int>(GraphicsSettings.displayModes.size())) return -1;
  const auto& modes = GraphicsSettings.displayModes[displayIndex];
  if (modeIndex < 0 || modeIndex >= static_cast<int>(modes.size())) return -1;
  *out = modes[modeIndex];
  return 0;
}

int Graphics_SelectFullScreenDisplayMode(DISPLAY_MODE_ENTRY* out) {
  int w, h;
  GetGraphModeSize(&w, &h);
  if (out) *out = DISPLAY_MODE_ENTRY{w, h, GetScreenColorBitDepth(), GraphicsSettings.screenRefreshRate};
  return 0;
}

int ConvertScreenPosToDisplayPos(int x, int y, int* outX, int* outY) {
  if (outX) *outX = x;
  if (outY) *outY = y;
  return 0;
}

int ConvertDisplayPosToScreenPos(int x, int y, int* outX, int* outY) {
  if (outX) *outX = x;
  if (outY) *outY = y;
  return 0;
}

int QueryScreenState(int* width, int* height, int* colorBits) {
  GetGraphModeSize(width, height);
  if (colorBits) *colorBits = GetScreenColorBitDepth();
  return 0;
}

int Graphics_ChangeDisplaySettings() {
  // The display may show what was there before the change until the software present has covered it.
  DisplayClearCountdown = DISPLAY_CLEAR_PRESENTS;
  return 0;
}

void Graphics_FreeDisplayList() {
  GraphicsSettings.displays.clear();
  GraphicsSettings.displayModes.clear();
  GraphicsSettings.displayListBuilt = 0;
}
