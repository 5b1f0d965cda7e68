// Windows-shaped message boxes (User32): a window of the platform's own, drawn with FreeType and fontconfig, when
// a display is there; otherwise the caption and text go to the standard error stream and the box answers with its
// first button (OK, Yes or Retry).
#pragma once

#include "platform/include/win_user.h"

#include <cstdint>
#include <vector>

namespace win {

int MessageBoxW(HWND owner, LPCWSTR text, LPCWSTR caption, UINT type);
int MessageBoxA(HWND owner, LPCSTR text, LPCSTR caption, UINT type);

}  // namespace win

// For tests: the box's picture as the window shows it (0x00RRGGBB pixels, top row first) with the focus on the
// button of that index, and its buttons' rectangles in the order of the box type's buttons. 0, or -1.
int PlatformDrawMessageBox(LPCWSTR text, UINT type, int focusedButton, std::vector<uint32_t>* pixels, int* width,
                           int* height, std::vector<RECT>* buttons);
// For tests: runs the box's window (with any video driver, the offscreen one too) until it is answered and gives
// the answer; keyboard and mouse events without a window (pushed by the test) are the box's. 0 when no window could
// be made.
int PlatformRunMessageBoxWindow(LPCWSTR text, LPCWSTR caption, UINT type);
