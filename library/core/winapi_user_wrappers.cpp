/*
 * Routes window, message, menu, display and drag-and-drop calls to the wide system export when
 * WinAPI_WideSupported reports wide support, and otherwise to the narrow export, converting text
 * on the way. Every wrapper first calls WinAPI_EnsureLoaded so the function tables are filled
 * before a slot is read, and in most of them a missing export yields 0 or null instead of a call.
 * String arguments go through WinAPI_NarrowArgument locals that own their converted text until the
 * wrapper returns. String results come back through WinAPI_NarrowBuffer or narrow structures and
 * are widened with WinAPI_NarrowToWideField. Calls without text share one macro-generated body.
 */
#include "library/core/winapi_user.h"

#include "library/core/char_code.h"
#include "platform/include/win_message_box.h"
#include "platform/include/win_registry.h"

// The narrow form takes the same arguments as the wide one, so the wide declaration types both slots.
#define WINAPI_SAME_ARGUMENTS_WRAPPER(result, name, parameters, arguments)                   \
  result WinAPI_##name##W parameters {                                                       \
    WinAPI_EnsureLoaded();                                                                   \
    FARPROC slot = WinAPI_WideSupported() ? WinAPI.user32.name##W : WinAPI.user32.name##A;   \
    if (!slot) return result{};                                                              \
    return reinterpret_cast<decltype(&win::name##W)>(slot) arguments;                        \
  }

// Each expansion defines WinAPI_<name>W, picks the W slot or the A slot by WinAPI_WideSupported,
// and calls it through the wide declaration's type. A slot that was never filled returns result{},
// which is 0 for the integer results and null for the handle results. Both forms get the caller's
// arguments unchanged, with no text conversion.
WINAPI_SAME_ARGUMENTS_WRAPPER(LRESULT, DefWindowProc, (HWND window, UINT message, WPARAM wParam, LPARAM lParam),
                              (window, message, wParam, lParam))
WINAPI_SAME_ARGUMENTS_WRAPPER(LRESULT, DispatchMessage, (const MSG* message), (message))
WINAPI_SAME_ARGUMENTS_WRAPPER(LONG, GetWindowLong, (HWND window, int index), (window, index))
WINAPI_SAME_ARGUMENTS_WRAPPER(BOOL, IsDialogMessage, (HWND dialog, MSG* message), (dialog, message))
WINAPI_SAME_ARGUMENTS_WRAPPER(HCURSOR, LoadCursor, (HINSTANCE instance, LPCWSTR name), (instance, name))
WINAPI_SAME_ARGUMENTS_WRAPPER(HICON, LoadIcon, (HINSTANCE instance, LPCWSTR name), (instance, name))
WINAPI_SAME_ARGUMENTS_WRAPPER(BOOL, PeekMessage, (MSG* message, HWND window, UINT first, UINT last, UINT remove),
                              (message, window, first, last, remove))
WINAPI_SAME_ARGUMENTS_WRAPPER(BOOL, PostMessage, (HWND window, UINT message, WPARAM wParam, LPARAM lParam),
                              (window, message, wParam, lParam))
WINAPI_SAME_ARGUMENTS_WRAPPER(LRESULT, SendMessage, (HWND window, UINT message, WPARAM wParam, LPARAM lParam),
                              (window, message, wParam, lParam))
WINAPI_SAME_ARGUMENTS_WRAPPER(DWORD, SetClassLong, (HWND window, int index, LONG value), (window, index, value))
WINAPI_SAME_ARGUMENTS_WRAPPER(LONG, SetWindowLong, (HWND window, int index, LONG value), (window, index, value))
WINAPI_SAME_ARGUMENTS_WRAPPER(BOOL, SystemParametersInfo, (UINT action, UINT uiParam, void* pvParam, UINT winIni),
                              (action, uiParam, pvParam, winIni))
WINAPI_SAME_ARGUMENTS_WRAPPER(int, TranslateAccelerator, (HWND window, HACCEL table, MSG* message),
                              (window, table, message))

#undef WINAPI_SAME_ARGUMENTS_WRAPPER

int WinAPI_MessageBoxW(HWND owner, LPCWSTR text, LPCWSTR caption, UINT type) {
  WinAPI_EnsureLoaded();
  if (WinAPI_WideSupported()) {
    auto wide = WINAPI_FN(user32, MessageBoxW);
    return wide ? wide(owner, text, caption, type) : 0;
  }
  auto narrow = WINAPI_FN(user32, MessageBoxA);
  if (!narrow) return 0;
  // The converted texts live until the return, so the pointers handed to MessageBoxA stay valid
  // through the call.
  WinAPI_NarrowArgument narrowText(text);
  WinAPI_NarrowArgument narrowCaption(caption);
  // A failed conversion returns 0 without calling the narrow form.
  if (narrowText.Failed() || narrowCaption.Failed()) return 0;
  return narrow(owner, narrowText.Text(), narrowCaption.Text(), type);
}

// ---- String arguments ---------------------------------------------------------------------------------------

ATOM WinAPI_RegisterClassExW(const WNDCLASSEXW* windowClass) {
  WinAPI_EnsureLoaded();
  if (WinAPI_WideSupported()) {
    auto wide = WINAPI_FN(user32, RegisterClassExW);
    return wide ? wide(windowClass) : 0;
  }
  auto narrow = WINAPI_FN(user32, RegisterClassExA);
  // A null class is refused here only on the narrow path; the wide path passes it on as given.
  if (!narrow || !windowClass) return 0;
  // lpszMenuName may be a resource number and lpszClassName an atom; WinAPI_NarrowArgument passes
  // any value below 0x10000 through as it is.
  WinAPI_NarrowArgument menuName(windowClass->lpszMenuName);
  WinAPI_NarrowArgument className(windowClass->lpszClassName);
  if (menuName.Failed() || className.Failed()) return 0;
  // The structure is rebuilt field by field, with cbSize copied from the caller, since the two
  // structures differ only in the type of the two text pointers; zero-initialising first leaves no
  // member undefined.
  WNDCLASSEXA narrowClass{};
  narrowClass.cbSize = windowClass->cbSize;
  narrowClass.style = windowClass->style;
  narrowClass.lpfnWndProc = windowClass->lpfnWndProc;
  narrowClass.cbClsExtra = windowClass->cbClsExtra;
  narrowClass.cbWndExtra = windowClass->cbWndExtra;
  narrowClass.hInstance = windowClass->hInstance;
  narrowClass.hIcon = windowClass->hIcon;
  narrowClass.hCursor = windowClass->hCursor;
  narrowClass.hbrBackground = windowClass->hbrBackground;
  narrowClass.lpszMenuName = menuName.Text();
  narrowClass.lpszClassName = className.Text();
  narrowClass.hIconSm = windowClass->hIconSm;
  return narrow(&narrowClass);
}

BOOL WinAPI_UnregisterClassW(LPCWSTR className, HINSTANCE instance) {
  WinAPI_EnsureLoaded();
  if (WinAPI_WideSupported()) {
    auto wide = WINAPI_FN(user32, UnregisterClassW);
    return wide ? wide(className, instance) : 0;
  }
  auto narrow = WINAPI_FN(user32, UnregisterClassA);
  if (!narrow) return 0;
  // className may be an atom, which WinAPI_NarrowArgument hands on unconverted.
  WinAPI_NarrowArgument narrowClass(className);
  if (narrowClass.Failed()) return 0;
  return narrow(narrowClass.Text(), instance);
}

HWND WinAPI_CreateWindowExW(DWORD exStyle, LPCWSTR className, LPCWSTR title, DWORD style, int x, int y, int width,
                            int height, HWND parent, void* menu, HINSTANCE instance, void* param) {
  WinAPI_EnsureLoaded();
  if (WinAPI_WideSupported()) {
    auto wide = WINAPI_FN(user32, CreateWindowExW);
    return wide ? wide(exStyle, className, title, style, x, y, width, height, parent, menu, instance, param) : nullptr;
  }
  auto narrow = WINAPI_FN(user32, CreateWindowExA);
  if (!narrow) return nullptr;
  WinAPI_NarrowArgument narrowClass(className);
  WinAPI_NarrowArgument narrowTitle(title);
  // Both conversions must succeed before CreateWindowExA runs; menu and param go through
  // untouched.
  if (narrowClass.Failed() || narrowTitle.Failed()) return nullptr;
  return narrow(exStyle, narrowClass.Text(), narrowTitle.Text(), style, x, y, width, height, parent, menu, instance,
                param);
}

HWND WinAPI_FindWindowW(LPCWSTR className, LPCWSTR title) {
  WinAPI_EnsureLoaded();
  if (WinAPI_WideSupported()) {
    auto wide = WINAPI_FN(user32, FindWindowW);
    return wide ? wide(className, title) : nullptr;
  }
  auto narrow = WINAPI_FN(user32, FindWindowA);
  if (!narrow) return nullptr;
  WinAPI_NarrowArgument narrowClass(className);
  WinAPI_NarrowArgument narrowTitle(title);
  if (narrowClass.Failed() || narrowTitle.Failed()) return nullptr;
  return narrow(narrowClass.Text(), narrowTitle.Text());
}

BOOL WinAPI_SetWindowTextW(HWND window, LPCWSTR text) {
  WinAPI_EnsureLoaded();
  if (WinAPI_WideSupported()) {
    auto wide = WINAPI_FN(user32, SetWindowTextW);
    return wide ? wide(window, text) : 0;
  }
  auto narrow = WINAPI_FN(user32, SetWindowTextA);
  if (!narrow) return 0;
  WinAPI_NarrowArgument narrowText(text);
  if (narrowText.Failed()) return 0;
  return narrow(window, narrowText.Text());
}

namespace {

// Copies only the device name and five mode fields into *wide; every other member of *wide keeps
// whatever it held. The name limit is 32 units on the wide side.
void ModeToWide(const DEVMODEA& narrow, DEVMODEW* wide) {
  WinAPI_NarrowToWideField(narrow.dmDeviceName, wide->dmDeviceName, 32);
  // dmSize is set to the wide structure's size, whatever the narrow call reported.
  wide->dmSize = sizeof(DEVMODEW);
  wide->dmFields = narrow.dmFields;
  wide->dmBitsPerPel = narrow.dmBitsPerPel;
  wide->dmPelsWidth = narrow.dmPelsWidth;
  wide->dmPelsHeight = narrow.dmPelsHeight;
  wide->dmDisplayFrequency = narrow.dmDisplayFrequency;
}

// The reverse of ModeToWide for the same fields; the caller's zero-initialised DEVMODEA supplies
// zeros for the rest.
void ModeToNarrow(const DEVMODEW& wide, DEVMODEA* narrow) {
  WinAPI_WideToNarrowField(wide.dmDeviceName, narrow->dmDeviceName, 32);
  narrow->dmSize = sizeof(DEVMODEA);
  narrow->dmFields = wide.dmFields;
  narrow->dmBitsPerPel = wide.dmBitsPerPel;
  narrow->dmPelsWidth = wide.dmPelsWidth;
  narrow->dmPelsHeight = wide.dmPelsHeight;
  narrow->dmDisplayFrequency = wide.dmDisplayFrequency;
}

}  // namespace

BOOL WinAPI_EnumDisplaySettingsW(LPCWSTR deviceName, DWORD modeIndex, DEVMODEW* mode) {
  WinAPI_EnsureLoaded();
  if (WinAPI_WideSupported()) {
    auto wide = WINAPI_FN(user32, EnumDisplaySettingsW);
    return wide ? wide(deviceName, modeIndex, mode) : 0;
  }
  auto narrow = WINAPI_FN(user32, EnumDisplaySettingsA);
  if (!narrow || !mode) return 0;
  WinAPI_NarrowArgument narrowName(deviceName);
  if (narrowName.Failed()) return 0;
  DEVMODEA narrowMode{};
  // dmSize must be set before the call so the narrow form knows the structure's extent.
  narrowMode.dmSize = sizeof(DEVMODEA);
  // On failure *mode is left as the caller passed it.
  if (!narrow(narrowName.Text(), modeIndex, &narrowMode)) return 0;
  ModeToWide(narrowMode, mode);
  // Any nonzero narrow result is reported as 1.
  return 1;
}

HDC WinAPI_CreateDCW(LPCWSTR driver, LPCWSTR device, LPCWSTR output, const DEVMODEW* initData) {
  WinAPI_EnsureLoaded();
  if (WinAPI_WideSupported()) {
    auto wide = WINAPI_FN(gdi32, CreateDCW);
    return wide ? wide(driver, device, output, initData) : nullptr;
  }
  auto narrow = WINAPI_FN(gdi32, CreateDCA);
  if (!narrow) return nullptr;
  WinAPI_NarrowArgument narrowDriver(driver);
  WinAPI_NarrowArgument narrowDevice(device);
  WinAPI_NarrowArgument narrowOutput(output);
  if (narrowDriver.Failed() || narrowDevice.Failed() || narrowOutput.Failed()) return nullptr;
  DEVMODEA narrowMode{};
  // A null initData stays null on the narrow call; otherwise its fields are copied into the zeroed
  // local, which outlives the call.
  if (initData) ModeToNarrow(*initData, &narrowMode);
  return narrow(narrowDriver.Text(), narrowDevice.Text(), narrowOutput.Text(), initData ? &narrowMode : nullptr);
}

// ---- String results -----------------------------------------------------------------------------------------

BOOL WinAPI_GetMonitorInfoW(HMONITOR monitor, MONITORINFO* info) {
  WinAPI_EnsureLoaded();
  if (WinAPI_WideSupported()) {
    auto wide = WINAPI_FN(user32, GetMonitorInfoW);
    return wide ? wide(monitor, info) : 0;
  }
  auto narrow = WINAPI_FN(user32, GetMonitorInfoA);
  if (!narrow || !info) return 0;
  // Only a MONITORINFOEXW carries text; any other cbSize is passed straight to the narrow form,
  // since the plain MONITORINFO layout has no character fields.
  if (info->cbSize != sizeof(MONITORINFOEXW)) return narrow(monitor, info);
  MONITORINFOEXA narrowInfo{};
  narrowInfo.cbSize = sizeof(MONITORINFOEXA);
  if (!narrow(monitor, &narrowInfo)) return 0;
  info->rcMonitor = narrowInfo.rcMonitor;
  info->rcWork = narrowInfo.rcWork;
  info->dwFlags = narrowInfo.dwFlags;
  // cbSize was checked above, so the cast reaches a real szDevice of 32 units.
  WinAPI_NarrowToWideField(narrowInfo.szDevice, static_cast<MONITORINFOEXW*>(info)->szDevice, 32);
  return 1;
}

BOOL WinAPI_EnumDisplayDevicesW(LPCWSTR device, DWORD index, DISPLAY_DEVICEW* displayDevice, DWORD flags) {
  WinAPI_EnsureLoaded();
  if (WinAPI_WideSupported()) {
    auto wide = WINAPI_FN(user32, EnumDisplayDevicesW);
    return wide ? wide(device, index, displayDevice, flags) : 0;
  }
  auto narrow = WINAPI_FN(user32, EnumDisplayDevicesA);
  // A null output structure is refused here only on the narrow path.
  if (!narrow || !displayDevice) return 0;
  WinAPI_NarrowArgument narrowName(device);
  if (narrowName.Failed()) return 0;
  DISPLAY_DEVICEA narrowDevice{};
  narrowDevice.cb = sizeof(DISPLAY_DEVICEA);
  if (!narrow(narrowName.Text(), index, &narrowDevice, flags)) return 0;
  // The counts 32 and 128 are the wide arrays' element counts; the caller's cb is neither read nor
  // changed on this path.
  WinAPI_NarrowToWideField(narrowDevice.DeviceName, displayDevice->DeviceName, 32);
  WinAPI_NarrowToWideField(narrowDevice.DeviceString, displayDevice->DeviceString, 128);
  displayDevice->StateFlags = narrowDevice.StateFlags;
  WinAPI_NarrowToWideField(narrowDevice.DeviceID, displayDevice->DeviceID, 128);
  WinAPI_NarrowToWideField(narrowDevice.DeviceKey, displayDevice->DeviceKey, 128);
  return 1;
}

namespace {

// Units of the narrow text in the wide format, without the terminator.
UINT WideLengthOf(const char* narrow) {
  // Asks TranscodeString for the size only, with no output buffer and the largest int as the cap;
  // the byte count includes the terminator. A text that widens to two units gives 6, so the result
  // is 6 / 2 - 1 = 2; an empty text or a failed count (2 or less) gives 0.
  int bytes = TranscodeString(narrow, -1, GetNarrowTextEncoding(), nullptr, 0x7FFFFFFF, GetWideTextEncoding());
  return bytes > 2 ? static_cast<UINT>(bytes / 2 - 1) : 0;
}

}  // namespace

BOOL WinAPI_GetMenuItemInfoW(HMENU menu, UINT item, BOOL byPosition, MENUITEMINFOW* info) {
  WinAPI_EnsureLoaded();
  if (WinAPI_WideSupported()) {
    auto wide = WINAPI_FN(user32, GetMenuItemInfoW);
    return wide ? wide(menu, item, byPosition, info) : 0;
  }
  auto narrow = WINAPI_FN(user32, GetMenuItemInfoA);
  if (!narrow || !info) return 0;
  // MIIM_STRING or MIIM_TYPE each ask for the item text.
  const bool wantsText = (info->fMask & (MIIM_STRING | MIIM_TYPE)) != 0;
  MENUITEMINFOA narrowInfo{};
  // All fields but dwTypeData and cch are copied so the narrow call sees the same request; those
  // two stay zero, so the first call reports only the text length in cch.
  narrowInfo.cbSize = info->cbSize;
  narrowInfo.fMask = info->fMask;
  narrowInfo.fType = info->fType;
  narrowInfo.fState = info->fState;
  narrowInfo.wID = info->wID;
  narrowInfo.hSubMenu = info->hSubMenu;
  narrowInfo.hbmpChecked = info->hbmpChecked;
  narrowInfo.hbmpUnchecked = info->hbmpUnchecked;
  narrowInfo.dwItemData = info->dwItemData;
  narrowInfo.hbmpItem = info->hbmpItem;
  // The narrow text's length in bytes tells nothing of its length in units: the text is always fetched.
  if (wantsText && !narrow(menu, item, byPosition, &narrowInfo)) return 0;
  // Bitmap and separator items carry no text even when text was asked for.
  const bool isText = wantsText && (narrowInfo.fType & (MFT_BITMAP | MFT_SEPARATOR)) == 0;
  // Room for cch bytes plus a terminator, or a single byte otherwise, so text always has a buffer.
  WinAPI_NarrowBuffer text(isText ? narrowInfo.cch + 1 : 1);
  if (text.Failed()) return 0;
  if (isText) {
    narrowInfo.dwTypeData = text.Text();
    // cch now gives the narrow call the buffer size in bytes, terminator included.
    narrowInfo.cch = static_cast<UINT>(text.Bytes());
  }
  // This call fills the text; when no text is wanted it is the only call.
  if (!narrow(menu, item, byPosition, &narrowInfo)) return 0;
  info->fType = narrowInfo.fType;
  info->fState = narrowInfo.fState;
  info->wID = narrowInfo.wID;
  info->hSubMenu = narrowInfo.hSubMenu;
  info->hbmpChecked = narrowInfo.hbmpChecked;
  info->hbmpUnchecked = narrowInfo.hbmpUnchecked;
  info->dwItemData = narrowInfo.dwItemData;
  info->hbmpItem = narrowInfo.hbmpItem;
  if (isText) {
    // The caller's cch is taken as the size of its dwTypeData buffer in wide units; the text is
    // converted into it and cch becomes the units written before the terminator.
    if (info->dwTypeData && info->cch > 0) {
      WinAPI_NarrowToWideField(text.Text(), info->dwTypeData, info->cch);
      UINT n = 0;
      while (info->dwTypeData[n]) ++n;
      info->cch = n;
    } else {
      // With no buffer given, cch reports the wide length without the terminator.
      info->cch = WideLengthOf(text.Text());
    }
  } else if (wantsText) {
    // A bitmap item hands back its bitmap in place of a text.
    info->dwTypeData = reinterpret_cast<LPWSTR>(narrowInfo.dwTypeData);
    info->cch = narrowInfo.cch;
  }
  return 1;
}

UINT WinAPI_DragQueryFileW(HDROP drop, UINT index, LPWSTR file, UINT fileLength) {
  WinAPI_EnsureLoaded();
  if (WinAPI_WideSupported()) {
    auto wide = WINAPI_FN(shell32, DragQueryFileW);
    return wide ? wide(drop, index, file, fileLength) : 0;
  }
  auto narrow = WINAPI_FN(shell32, DragQueryFileA);
  if (!narrow) return 0;
  // 0xFFFFFFFF asks for the file count, which needs no text and is returned as it comes.
  if (index == 0xFFFFFFFFu) return narrow(drop, index, nullptr, 0);
  // The sizing call returns the name length in bytes without the terminator, so the buffer gets
  // one byte more.
  UINT bytes = narrow(drop, index, nullptr, 0);
  if (bytes == 0) return 0;
  WinAPI_NarrowBuffer name(static_cast<size_t>(bytes) + 1);
  if (name.Failed() || narrow(drop, index, name.Text(), bytes + 1) == 0) return 0;
  // Without a buffer the result is the wide length, terminator excluded.
  if (!file || fileLength == 0) return WideLengthOf(name.Text());
  // The name is converted into at most fileLength units, and the result counts the units written
  // up to the terminator.
  WinAPI_NarrowToWideField(name.Text(), file, fileLength);
  UINT n = 0;
  while (file[n]) ++n;
  return n;
}

// ---- The library's own code when there are no wide calls ---------------------------------------------------

DWORD WinAPI_CharLowerBuffW(LPWSTR text, DWORD length) {
  // Unlike the other wrappers, the wide export is looked up before the support check, and a
  // missing export falls through to the library code instead of returning 0.
  WinAPI_EnsureLoaded();
  auto wide = WINAPI_FN(user32, CharLowerBuffW);
  if (WinAPI_WideSupported() && wide) return wide(text, length);
  if (!text) return 0;
  // CodeStrLower's rule, over exactly `length` units: the count may stop short of the terminator or run past
  // zeros. In UTF-16 no unit of a surrogate pair falls in A to Z.
  for (DWORD i = 0; i < length; ++i) {
    // Adding 32 maps 'A' (0x41) to 'a' (0x61); every other unit, including non-ASCII capitals, is
    // left as it is.
    if (text[i] >= u'A' && text[i] <= u'Z') text[i] = static_cast<char16_t>(text[i] + 32);
  }
  // The count returned is length, the units examined, not the units changed.
  return length;
}
