// The user's language as Windows names it, taken from the POSIX locale variables in the order the C library
// gives them weight: LC_ALL, then LC_MESSAGES, then LANG. A locale such as "ja_JP.UTF-8" names its language by
// the letters before '_', '.' or '@'; "C", "POSIX" and an unset locale are English, as is any language this
// table does not know (the runtime only tells Japanese from everything else).
#include "platform/include/win_kernel.h"

#include "platform/include/platform_modules.h"

#include <cstdlib>
#include <cstring>
#include <string>

namespace {

struct LanguageName {
  const char* code;
  const char* englishName;
};

constexpr LanguageName kLanguages[] = {
    {"ja", "Japanese"}, {"en", "English"}, {"zh", "Chinese"}, {"ko", "Korean"},  {"de", "German"},
    {"fr", "French"},   {"es", "Spanish"}, {"it", "Italian"}, {"pt", "Portuguese"}, {"ru", "Russian"},
};

// The locale string that decides the messages' language: the first of the three variables that is set and not
// empty.
std::string MessagesLocale() {
  for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char* value = std::getenv(name);
    if (value != nullptr && *value != '\0') return value;
  }
  return std::string();
}

const char* EnglishLanguageName() {
  const std::string locale = MessagesLocale();
  const std::string code = locale.substr(0, locale.find_first_of("_.@"));
  for (const LanguageName& language : kLanguages) {
    if (code == language.code) return language.englishName;
  }
  return "English";
}

}  // namespace

namespace win {

int GetLocaleInfoA(LCID locale, LCTYPE type, LPSTR data, int dataLength) {
  if (locale != LOCALE_SYSTEM_DEFAULT && locale != LOCALE_USER_DEFAULT) return 0;
  if (type != LOCALE_SENGLANGUAGE || dataLength < 0) return 0;
  const char* name = EnglishLanguageName();
  const int needed = static_cast<int>(std::strlen(name)) + 1;
  if (dataLength == 0) return needed;
  if (data == nullptr || dataLength < needed) return 0;
  std::memcpy(data, name, static_cast<size_t>(needed));
  return needed;
}

}  // namespace win

PLATFORM_DEFINE_EXPORTS(Kernel32LocaleExports, PLATFORM_EXPORT_FN(GetLocaleInfoA));
