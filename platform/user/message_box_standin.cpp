// Stand-in for message boxes until the window layer shows them: caption and text go to standard error.
#include "platform/include/win_message_box.h"

#include "platform/include/platform_modules.h"
#include "platform/kernel/utf_convert.h"

#include <cstdio>

namespace win {

int MessageBoxA(HWND, LPCSTR text, LPCSTR caption, UINT) {
  std::fprintf(stderr, "[%s] %s\n", caption ? caption : "", text ? text : "");
  std::fflush(stderr);
  return IDOK;
}

int MessageBoxW(HWND owner, LPCWSTR text, LPCWSTR caption, UINT type) {
  std::string narrowText = text ? kernel::Utf16ToUtf8(text) : std::string();
  std::string narrowCaption = caption ? kernel::Utf16ToUtf8(caption) : std::string();
  return MessageBoxA(owner, narrowText.c_str(), narrowCaption.c_str(), type);
}

}  // namespace win

PLATFORM_DEFINE_EXPORTS(User32MessageBoxExports, PLATFORM_EXPORT_FN(MessageBoxW), PLATFORM_EXPORT_FN(MessageBoxA));
