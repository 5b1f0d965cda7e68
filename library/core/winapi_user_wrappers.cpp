#include "library/core/winapi_user.h"

#include "platform/include/win_message_box.h"

// The narrow form takes the same arguments as the wide one, so the wide declaration types both slots.
#define WINAPI_SAME_ARGUMENTS_WRAPPER(result, name, parameters, arguments)                   \
  result WinAPI_##name##W parameters {                                                       \
    WinAPI_EnsureLoaded();                                                                   \
    FARPROC slot = WinAPI_WideSupported() ? WinAPI.user32.name##W : WinAPI.user32.name##A;   \
    if (!slot) return result{};                                                              \
    return reinterpret_cast<decltype(&win::name##W)>(slot) arguments;                        \
  }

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

#undef WINAPI_SAME_ARGUMENTS_WRAPPER

int WinAPI_MessageBoxW(HWND owner, LPCWSTR text, LPCWSTR caption, UINT type) {
  WinAPI_EnsureLoaded();
  if (WinAPI_WideSupported()) {
    auto wide = WINAPI_FN(user32, MessageBoxW);
    return wide ? wide(owner, text, caption, type) : 0;
  }
  auto narrow = WINAPI_FN(user32, MessageBoxA);
  if (!narrow) return 0;
  WinAPI_NarrowArgument narrowText(text);
  WinAPI_NarrowArgument narrowCaption(caption);
  if (narrowText.Failed() || narrowCaption.Failed()) return 0;
  return narrow(owner, narrowText.Text(), narrowCaption.Text(), type);
}
