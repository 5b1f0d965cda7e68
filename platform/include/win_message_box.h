// Windows-shaped message boxes (User32): SDL's message box when a display is there, otherwise the caption and
// text go to the standard error stream and the box answers with its first button (OK, Yes or Retry).
#pragma once

#include "platform/include/win_user.h"

namespace win {

int MessageBoxW(HWND owner, LPCWSTR text, LPCWSTR caption, UINT type);
int MessageBoxA(HWND owner, LPCSTR text, LPCSTR caption, UINT type);

}  // namespace win
