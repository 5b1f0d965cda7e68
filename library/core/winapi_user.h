// WinAPI_ wrappers over User32 functions whose wide and narrow forms take the same arguments (no strings, or
// resource ids only) and over the message box. The wide form is used when the system supports wide calls,
// else the narrow form; a missing function gives 0.
#pragma once

#include "library/core/winapi_table.h"
#include "platform/include/win_user.h"

LRESULT WinAPI_DefWindowProcW(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT WinAPI_DispatchMessageW(const MSG* message);
LONG WinAPI_GetWindowLongW(HWND window, int index);
BOOL WinAPI_IsDialogMessageW(HWND dialog, MSG* message);
HCURSOR WinAPI_LoadCursorW(HINSTANCE instance, LPCWSTR name);
HICON WinAPI_LoadIconW(HINSTANCE instance, LPCWSTR name);
BOOL WinAPI_PeekMessageW(MSG* message, HWND window, UINT first, UINT last, UINT remove);
BOOL WinAPI_PostMessageW(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT WinAPI_SendMessageW(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
DWORD WinAPI_SetClassLongW(HWND window, int index, LONG value);
LONG WinAPI_SetWindowLongW(HWND window, int index, LONG value);
BOOL WinAPI_SystemParametersInfoW(UINT action, UINT uiParam, void* pvParam, UINT winIni);

// String arguments: the narrow form with both texts converted when wide calls are unsupported.
int WinAPI_MessageBoxW(HWND owner, LPCWSTR text, LPCWSTR caption, UINT type);
