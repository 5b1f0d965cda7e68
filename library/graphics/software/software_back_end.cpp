// The back end of kind 0 (no device): every dispatcher gives its "none" value except the present (a GDI blit
// of the main screen image into the window), the device re-creation and the front-screen refresh timer.
#include "library/core/winapi_table.h"
#include "library/graphics/graphics_api.h"
#include "library/graphics/present.h"
#include "library/graphics/screen_settings.h"
#include "library/graphics/software/soft_screen.h"
#include "library/window/graphics_settings.h"
#include "library/window/window.h"
#include "library/window/window_style.h"
#include "platform/include/win_gdi.h"

namespace {

int SoftwarePresentFrame() {
  MEMIMG& screen = SoftScreen.mainScreen;
  if (!IsMemImgValid(&screen) || !IsMemImgValid(&SoftScreen.auxScreen)) return 0;
  if (GetFlipWaitsForVBlank()) DDraw7Api_WaitVSync();
  int width, height;
  GetGraphModeSize(&width, &height);
  BITMAPINFO info{};
  info.bmiHeader.biSize = 40;
  info.bmiHeader.biWidth = screen.body->pitch / screen.body->format->bytesPerPixel;
  info.bmiHeader.biHeight = -height;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = static_cast<WORD>(screen.body->format->bytesPerPixel * 8);
  info.bmiHeader.biCompression = BI_BITFIELDS;
  const DWORD masks16[3] = {0xF800, 0x07E0, 0x001F}, masks32[3] = {0xFF0000, 0xFF00, 0xFF};
  const DWORD* masks = screen.body->format->bytesPerPixel == 2 ? masks16 : masks32;
  for (int i = 0; i < 3; ++i) {
    info.bmiColors[i] = RGBQUAD{static_cast<BYTE>(masks[i]), static_cast<BYTE>(masks[i] >> 8),
                                static_cast<BYTE>(masks[i] >> 16), static_cast<BYTE>(masks[i] >> 24)};
  }
  WinAPI_EnsureLoaded();
  auto getDC = WINAPI_FN(user32, GetDC);
  auto setBits = WINAPI_FN(gdi32, SetDIBitsToDevice);
  auto stretch = WINAPI_FN(gdi32, StretchDIBits);
  HWND window = GetDrawTargetWindowHandle();
  HDC dc = getDC && window ? getDC(window) : nullptr;
  if (!dc) return 0;
  const void* bits = screen.pixels;
  bool windowLike = IsWindowedMode() || QueryFullScreenResolutionMode() == 0;
  if (windowLike && GraphicsSettings.emulation320x240) {
    if (stretch) stretch(dc, 0, 0, 640, 480, 0, 0, 320, 240, bits, &info, DIB_RGB_COLORS, SRCCOPY);
  } else if (!IsWindowedMode()) {
    RECT client{};
    WINAPI_FN(user32, GetClientRect)(window, &client);
    if (QueryFullScreenResolutionMode() == 2) {
      if (setBits) setBits(dc, 0, 0, width, height, 0, 0, 0, height, bits, &info, DIB_RGB_COLORS);
    } else if (stretch) {
      stretch(dc, 0, 0, client.right, client.bottom, 0, 0, width, height, bits, &info, DIB_RGB_COLORS, SRCCOPY);
    }
  } else {
    double rateX = 1.0, rateY = 1.0;
    GetWindowScaleRate(&rateX, &rateY);
    int targetWidth = static_cast<int>(width * rateX), targetHeight = static_cast<int>(height * rateY);
    if (targetWidth == width && targetHeight == height) {
      if (setBits) setBits(dc, 0, 0, width, height, 0, 0, 0, height, bits, &info, DIB_RGB_COLORS);
    } else if (stretch) {
      RECT client{};
      WINAPI_FN(user32, GetClientRect)(window, &client);
      int x = (client.right - targetWidth) / 2, y = (client.bottom - targetHeight) / 2;
      stretch(dc, x, y, targetWidth, targetHeight, 0, 0, width, height, bits, &info, DIB_RGB_COLORS, SRCCOPY);
    }
  }
  WINAPI_FN(user32, ReleaseDC)(window, dc);
  return 0;
}

int SoftwareRecreateDevice(int changeFlag, int width, int height, int colorBits, int refreshRate) {
  DDraw7Api_Release();
  if (changeFlag == 1) SetScreenModeParams(width, height, colorBits, refreshRate);
  if (DDraw7Api_Create() < 0) return -1;
  if (!IsWindowedMode() && QueryFullScreenResolutionMode() != 0 && Graphics_ChangeDisplaySettings() < 0) {
    DDraw7Api_Release();
    return -1;
  }
  DDraw7Api_MeasureVSyncPeriod();
  return 0;
}

// While the front screen is the draw target, a window timer keeps presenting what is drawn into it.
int SoftwareAfterSetDrawTarget(int target) {
  if (target != -4) return 0;
  WinAPI_EnsureLoaded();
  if (auto setTimer = WINAPI_FN(user32, SetTimer)) {
    setTimer(GetMainWindowHwnd(), FRONT_SCREEN_TIMER_ID, FRONT_SCREEN_TIMER_PERIOD, FrontScreenRefreshTimerProc);
  }
  return 0;
}

GRAPHICS_API_BACK_END MakeSoftwareBackEnd() {
  GRAPHICS_API_BACK_END b{};
  b.name = "software";
  b.PresentFrame = SoftwarePresentFrame;
  b.RecreateDevice = SoftwareRecreateDevice;
  b.AfterSetDrawTarget = SoftwareAfterSetDrawTarget;
  return b;
}

}  // namespace

const GRAPHICS_API_BACK_END SoftwareBackEnd = MakeSoftwareBackEnd();
