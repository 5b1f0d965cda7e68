// Message boxes: SDL's message box when a display is there (it runs its own loop, so it works before and after
// the library's window exists); without one, caption and text go to standard error and the answer is the box's
// first button.
#include "platform/include/win_message_box.h"

#include "platform/include/platform_modules.h"
#include "platform/kernel/utf_convert.h"
#include "platform/user/window_registry.h"

#include <SDL.h>

#include <cstdio>

namespace {

struct ButtonSet {
  int count;
  int ids[3];
  const char* texts[3];
};

ButtonSet ButtonsOf(UINT type) {
  switch (type & 0xF) {
    case MB_OKCANCEL: return {2, {IDOK, IDCANCEL, 0}, {"OK", "Cancel", nullptr}};
    case MB_YESNOCANCEL: return {3, {IDYES, IDNO, IDCANCEL}, {"Yes", "No", "Cancel"}};
    case MB_YESNO: return {2, {IDYES, IDNO, 0}, {"Yes", "No", nullptr}};
    case MB_RETRYCANCEL: return {2, {IDRETRY, IDCANCEL, 0}, {"Retry", "Cancel", nullptr}};
    default: return {1, {IDOK, 0, 0}, {"OK", nullptr, nullptr}};
  }
}

}  // namespace

namespace win {

int MessageBoxA(HWND, LPCSTR text, LPCSTR caption, UINT type) {
  ButtonSet set = ButtonsOf(type);
  // Headless, nobody can press a button.
  if (user::DesktopSessionPresent()) {
    SDL_MessageBoxButtonData buttons[3];
    for (int i = 0; i < set.count; ++i) {
      buttons[i].flags = i == 0 ? SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT : 0;
      if (set.ids[i] == IDCANCEL) buttons[i].flags |= SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT;
      buttons[i].buttonid = set.ids[i];
      buttons[i].text = set.texts[i];
    }
    Uint32 flags = SDL_MESSAGEBOX_INFORMATION;
    if ((type & 0xF0) == MB_ICONERROR) flags = SDL_MESSAGEBOX_ERROR;
    else if ((type & 0xF0) == MB_ICONWARNING) flags = SDL_MESSAGEBOX_WARNING;
    SDL_MessageBoxData data{flags, nullptr, caption ? caption : "", text ? text : "", set.count, buttons, nullptr};
    int pressed = 0;
    if (SDL_ShowMessageBox(&data, &pressed) == 0 && pressed > 0) return pressed;
  }
  std::fprintf(stderr, "[%s] %s\n", caption ? caption : "", text ? text : "");
  std::fflush(stderr);
  return set.ids[0];
}

int MessageBoxW(HWND owner, LPCWSTR text, LPCWSTR caption, UINT type) {
  std::string narrowText = text ? kernel::Utf16ToUtf8(text) : std::string();
  std::string narrowCaption = caption ? kernel::Utf16ToUtf8(caption) : std::string();
  return MessageBoxA(owner, narrowText.c_str(), narrowCaption.c_str(), type);
}

}  // namespace win

PLATFORM_DEFINE_EXPORTS(User32MessageBoxExports, PLATFORM_EXPORT_FN(MessageBoxW), PLATFORM_EXPORT_FN(MessageBoxA));
