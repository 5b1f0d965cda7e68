// Windows-shaped device-independent bitmaps and the two gdi32 blits that put them into a window, and the
// window timers of user32 whose callbacks the message loop runs. The blits write into the SDL window surface
// of the window behind the device context.
#pragma once

#include "platform/include/win_user.h"

struct BITMAPINFOHEADER {
  DWORD biSize;  // 40
  LONG biWidth;
  LONG biHeight;  // negative: rows top-down
  WORD biPlanes;
  WORD biBitCount;
  DWORD biCompression;
  DWORD biSizeImage;
  LONG biXPelsPerMeter;
  LONG biYPelsPerMeter;
  DWORD biClrUsed;
  DWORD biClrImportant;
};

struct RGBQUAD {
  BYTE rgbBlue;
  BYTE rgbGreen;
  BYTE rgbRed;
  BYTE rgbReserved;
};

// With BI_BITFIELDS the first three colour entries are read as the red, green and blue masks.
struct BITMAPINFO {
  BITMAPINFOHEADER bmiHeader;
  RGBQUAD bmiColors[3];
};

inline constexpr DWORD BI_RGB = 0;
inline constexpr DWORD BI_BITFIELDS = 3;
inline constexpr UINT DIB_RGB_COLORS = 0;
inline constexpr DWORD SRCCOPY = 0x00CC0020;
inline constexpr UINT WM_TIMER = 0x0113;

using TIMERPROC = void (*)(HWND window, UINT message, UINT_PTR id, DWORD time);

namespace win {

// gdi32: rows of the source rectangle (xSrc, ySrc, width, height) into the window at (xDest, yDest). Only
// top-down 16- and 32-bit images (BI_RGB or BI_BITFIELDS) are taken. Returns the number of rows, 0 on failure.
int SetDIBitsToDevice(HDC dc, int xDest, int yDest, DWORD width, DWORD height, int xSrc, int ySrc, UINT startScan,
                      UINT lines, const void* bits, const BITMAPINFO* info, UINT usage);
// gdi32: the source rectangle scaled into the destination rectangle (nearest pixel). Returns the number of rows
// of the source, 0 on failure.
int StretchDIBits(HDC dc, int xDest, int yDest, int destWidth, int destHeight, int xSrc, int ySrc, int srcWidth,
                  int srcHeight, const void* bits, const BITMAPINFO* info, UINT usage, DWORD rop);

// user32: a timer of the window; its expiry is a WM_TIMER message that the loop takes when the queue is empty
// and that DispatchMessageW turns into a call of the callback when one is given. Returns the id, 0 on failure.
UINT_PTR SetTimer(HWND window, UINT_PTR id, UINT elapseMilliseconds, TIMERPROC callback);
BOOL KillTimer(HWND window, UINT_PTR id);

}  // namespace win

// Test hook: the pixel at a client position of the window's surface as 0x00RRGGBB, or -1 when there is none.
long long PlatformReadWindowPixel(HWND window, int x, int y);
// Test hook: how many timers the window has running.
int PlatformWindowTimerCount(HWND window);
