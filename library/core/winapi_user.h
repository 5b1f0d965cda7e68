// WinAPI_ wrappers over the User32 functions (and the few gdi32 and shell32 ones of the window side) that have a
// wide and a narrow form. The wide form is used when the system supports wide calls, else the narrow form, with
// string arguments converted to the library's narrow format and string results converted back; a missing
// function gives 0.
#pragma once

#include "library/core/winapi_table.h"
#include "platform/include/win_gdi.h"
#include "platform/include/win_user.h"

// No strings (or resource ids only): both forms take the same arguments.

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
int WinAPI_TranslateAcceleratorW(HWND window, HACCEL table, MSG* message);

// String arguments: the narrow form with both texts converted when wide calls are unsupported.
int WinAPI_MessageBoxW(HWND owner, LPCWSTR text, LPCWSTR caption, UINT type);
ATOM WinAPI_RegisterClassExW(const WNDCLASSEXW* windowClass);
BOOL WinAPI_UnregisterClassW(LPCWSTR className, HINSTANCE instance);
HWND WinAPI_CreateWindowExW(DWORD exStyle, LPCWSTR className, LPCWSTR title, DWORD style, int x, int y, int width,
                            int height, HWND parent, void* menu, HINSTANCE instance, void* param);
HWND WinAPI_FindWindowW(LPCWSTR className, LPCWSTR title);
BOOL WinAPI_SetWindowTextW(HWND window, LPCWSTR text);
// The device name is converted; so is the mode record's device name on its way back.
BOOL WinAPI_EnumDisplaySettingsW(LPCWSTR deviceName, DWORD modeIndex, DEVMODEW* mode);
// The driver, device and output names are converted, and the optional mode record field by field.
HDC WinAPI_CreateDCW(LPCWSTR driver, LPCWSTR device, LPCWSTR output, const DEVMODEW* initData);

// String results: the narrow form fills a narrow record or buffer whose texts are converted back.
// A MONITORINFOEXW (cbSize 104) gets the device name; a plain MONITORINFO passes as it is.
BOOL WinAPI_GetMonitorInfoW(HMONITOR monitor, MONITORINFO* info);
BOOL WinAPI_EnumDisplayDevicesW(LPCWSTR device, DWORD index, DISPLAY_DEVICEW* displayDevice, DWORD flags);
// The item's text (when asked for with MIIM_STRING or MIIM_TYPE and a buffer) comes back in the caller's buffer
// of cch units, cch then holding its length; the other fields are copied.
BOOL WinAPI_GetMenuItemInfoW(HMENU menu, UINT item, BOOL byPosition, MENUITEMINFOW* info);
// As DragQueryFileW: the file count for index 0xFFFFFFFF, the name's length in units without a buffer, else the
// units copied (the name cut at a whole character to fit fileLength with its terminator).
UINT WinAPI_DragQueryFileW(HDROP drop, UINT index, LPWSTR file, UINT fileLength);

// The library's own lower-casing (A to Z only, as CodeStrLower) of exactly `length` units when wide calls are
// unsupported or the system lacks the function. The units processed.
DWORD WinAPI_CharLowerBuffW(LPWSTR text, DWORD length);
