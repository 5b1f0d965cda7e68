// The back end of kind 0 (no device): every dispatcher gives its "none" value except the present (a GDI blit
// of the main screen image into the window), the device re-creation and the front-screen refresh timer.
#include "library/core/winapi_table.h"
#include "library/graphics/graphics_api.h"
#include "library/graphics/mask.h"
#include "library/graphics/present.h"
#include "library/graphics/screen_settings.h"
#include "library/graphics/software/soft_screen.h"
#include "library/graphics/screen_settings.h"
#include "library/image/base_image.h"
#include "library/window/graphics_settings.h"
#include "library/window/layered_window.h"
#include "library/window/window_procedure.h"
#include "library/window/window.h"
#include "library/window/window_style.h"
#include "platform/include/win_gdi.h"
#include "platform/include/win_user.h"

namespace {

// The header of the main screen image as a top-down device-independent bitmap: its row length in pixels (the
// image's 16-byte pitch), its bits per pixel and its own colour masks.
BITMAPINFO ScreenBitmapHeader(const MEMIMG& screen, int height) {
  BITMAPINFO info{};
  const PIXELFORMAT* f = screen.body->format;
  info.bmiHeader.biSize = 40;
  info.bmiHeader.biWidth = screen.body->pitch / f->bytesPerPixel;
  info.bmiHeader.biHeight = -height;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = static_cast<WORD>(f->bytesPerPixel * 8);
  info.bmiHeader.biCompression = BI_BITFIELDS;
  const DWORD masks[3] = {f->redMask, f->greenMask, f->blueMask};
  for (int i = 0; i < 3; ++i) {
    info.bmiColors[i] = RGBQUAD{static_cast<BYTE>(masks[i]), static_cast<BYTE>(masks[i] >> 8),
                                static_cast<BYTE>(masks[i] >> 16), static_cast<BYTE>(masks[i] >> 24)};
  }
  return info;
}

// After a display-settings change the display may still show the desktop around the picture: paint all of it
// black for the next presents. (The stock black brush through FillRect: the same pixels as a black Rectangle.)
void PaintDisplayBlack(HDC dc) {
  if (DisplayClearCountdown <= 0) return;
  --DisplayClearCountdown;
  ForceClientSizeChange(0, 0);
  DISPLAY_MODE mode{};
  Graphics_SelectFullScreenDisplayMode(&mode);
  auto stock = WINAPI_FN(gdi32, GetStockObject);
  auto fill = WINAPI_FN(user32, FillRect);
  const RECT display{0, 0, mode.width, mode.height};
  if (stock && fill) fill(dc, &display, reinterpret_cast<HBRUSH>(stock(BLACK_BRUSH)));
}

// What the picture leaves of the client area (a maximised window's sides) is black, not what was there before.
void PaintBordersBlack(HDC dc, const RECT& client, const RECT& picture) {
  auto stock = WINAPI_FN(gdi32, GetStockObject);
  auto fill = WINAPI_FN(user32, FillRect);
  if (!stock || !fill) return;
  const HBRUSH black = reinterpret_cast<HBRUSH>(stock(BLACK_BRUSH));
  const RECT bands[4] = {
      {client.left, client.top, client.right, picture.top},
      {client.left, picture.bottom, client.right, client.bottom},
      {client.left, picture.top, picture.left, picture.bottom},
      {picture.right, picture.top, client.right, picture.bottom},
  };
  for (const RECT& band : bands) {
    if (band.right > band.left && band.bottom > band.top) fill(dc, &band, black);
  }
}

// The user screen image's header: the screen width as the row length, the layout's bit count and masks.
BITMAPINFO UserScreenBitmapHeader(int layout, int width, int height) {
  struct Layout {
    WORD bits;
    DWORD masks[3];
  };
  static constexpr Layout kLayouts[USER_SCREEN_IMAGE_LAYOUTS] = {
      {16, {0xF800, 0x07E0, 0x001F}},
      {16, {0xF800, 0x07C0, 0x003E}},
      {16, {0x7C00, 0x03E0, 0x001F}},
      {32, {0x000000FF, 0x0000FF00, 0x00FF0000}},
      {32, {0x00FF0000, 0x0000FF00, 0x000000FF}},
  };
  const Layout& l = kLayouts[layout];
  BITMAPINFO info{};
  info.bmiHeader.biSize = 40;
  info.bmiHeader.biWidth = width;
  info.bmiHeader.biHeight = -height;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = l.bits;
  info.bmiHeader.biCompression = BI_BITFIELDS;
  for (int i = 0; i < 3; ++i) {
    info.bmiColors[i] = RGBQUAD{static_cast<BYTE>(l.masks[i]), static_cast<BYTE>(l.masks[i] >> 8),
                                static_cast<BYTE>(l.masks[i] >> 16), static_cast<BYTE>(l.masks[i] >> 24)};
  }
  return info;
}

// A layered window takes the back buffer as it is, through the window module, instead of a blit.
int PresentLayered(int width, int height) {
  BASEIMAGE image{};
  const RECT whole{0, 0, width, height};
  if (Graphics_LockDrawScreenBuffer(&whole, &image, -2, 0, 0, 0, 0) < 0) return -1;
  const PIXELFORMAT& f = image.format;
  const LAYERED_SOURCE_IMAGE source{image.pixels, image.width, image.height, image.pitch, f.bytesPerPixel * 8,
                                    f.redMask, f.greenMask, f.blueMask, f.alphaMask};
  UpdateLayeredWindowFromBackBuffer(&source, 0, 0, 0, 0);
  Graphics_UnlockDrawScreenBuffer();
  return 0;
}

int SoftwarePresentFrame() {
  MEMIMG& screen = SoftScreen.mainScreen;
  if (!IsMemImgValid(&screen) || !IsMemImgValid(&SoftScreen.auxScreen)) return 0;
  if (GetFlipWaitsForVBlank()) DDraw7Api_WaitVSync();
  int width, height;
  GetGraphModeSize(&width, &height);
  if (GetLayeredWindowMode() != 0) return PresentLayered(width, height);
  const USER_SCREEN_IMAGE& user = GetUserScreenImage();
  const BITMAPINFO info =
      user.pixels ? UserScreenBitmapHeader(user.layout, width, height) : ScreenBitmapHeader(screen, height);
  WinAPI_EnsureLoaded();
  auto getDC = WINAPI_FN(user32, GetDC);
  auto setBits = WINAPI_FN(gdi32, SetDIBitsToDevice);
  auto stretch = WINAPI_FN(gdi32, StretchDIBits);
  HWND window = GetDrawTargetWindowHandle();
  HDC dc = getDC && window ? getDC(window) : nullptr;
  if (!dc) return 0;
  const void* bits = user.pixels ? user.pixels : screen.pixels;
  bool windowLike = IsWindowedMode() || QueryFullScreenResolutionMode() == 0;
  if (windowLike && GraphicsSettings.emulation320x240) {
    if (stretch) stretch(dc, 0, 0, 640, 480, 0, 0, 320, 240, bits, &info, DIB_RGB_COLORS, SRCCOPY);
  } else if (!IsWindowedMode()) {
    PaintDisplayBlack(dc);
    const int mode = QueryFullScreenResolutionMode();
    if (mode == 2) {
      if (setBits) setBits(dc, 0, 0, width, height, 0, 0, 0, height, bits, &info, DIB_RGB_COLORS);
    } else if ((mode == 0 || mode == 1 || mode == 3) && stretch) {
      // Scaled into the scaling rectangle, the black around it keeping the screen's proportions.
      Graphics_SetupFullScreenScalingRect();
      const RECT& r = ScreenMode.scalingRect;
      stretch(dc, r.left, r.top, r.right - r.left, r.bottom - r.top, 0, 0, width, height, bits, &info, DIB_RGB_COLORS,
              SRCCOPY);
    }
  } else {
    double rateX = 1.0, rateY = 1.0;
    GetWindowScaleRate(&rateX, &rateY);
    int targetWidth = static_cast<int>(width * rateX), targetHeight = static_cast<int>(height * rateY);
    RECT client{};
    WINAPI_FN(user32, GetClientRect)(window, &client);
    RECT picture{0, 0, width, height};
    if (targetWidth == width && targetHeight == height) {
      if (setBits) setBits(dc, 0, 0, width, height, 0, 0, 0, height, bits, &info, DIB_RGB_COLORS);
    } else if (stretch && targetWidth > 0 && targetHeight > 0) {
      // Centred in the client area; the halvings truncate toward zero.
      int x = (client.right - targetWidth) / 2, y = (client.bottom - targetHeight) / 2;
      stretch(dc, x, y, targetWidth, targetHeight, 0, 0, width, height, bits, &info, DIB_RGB_COLORS, SRCCOPY);
      picture = RECT{x, y, x + targetWidth, y + targetHeight};
    }
    PaintBordersBlack(dc, client, picture);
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
  b.MaskDrawBegin = Mask_SoftDrawBegin;
  b.MaskDrawEnd = Mask_SoftDrawEnd;
  b.MaskSwitchDrawing = Mask_SoftSwitchDrawing;
  return b;
}

}  // namespace

const GRAPHICS_API_BACK_END SoftwareBackEnd = MakeSoftwareBackEnd();
