// Windows-shaped message boxes (User32). Until the window layer shows real ones, a message box writes its
// caption and text to the standard error stream and answers as if its first button (OK) was pressed.
#pragma once

#include "platform/include/windows_types.h"

inline constexpr UINT MB_OK = 0x00000000u;
inline constexpr UINT MB_ICONERROR = 0x00000010u;
inline constexpr int IDOK = 1;

namespace win {

int MessageBoxW(HWND owner, LPCWSTR text, LPCWSTR caption, UINT type);
int MessageBoxA(HWND owner, LPCSTR text, LPCSTR caption, UINT type);

}  // namespace win
