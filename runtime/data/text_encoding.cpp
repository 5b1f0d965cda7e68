/*
 * LocaleCodePage reads the number after the first '.' of a locale name, or the whole name when it
 * has no dot: "ja_JP.932" gives 932, and a name with no leading digits gives 0. The UTF-8
 * conversions only cut the text at its first NUL and ignore the locale.
 */
#include "runtime/data/text_encoding.h"

#include <cstdlib>
#include <cstring>

unsigned int LocaleCodePage(const char* localeName) {
  if (!localeName) return 0;
  const char* dot = std::strchr(localeName, '.');
  return static_cast<unsigned int>(std::strtoul(dot ? dot + 1 : localeName, nullptr, 10));
}

std::string CodePageToUtf8(std::string_view text, const char*, int* outLength) {
  std::string out(text.substr(0, text.find('\0')));
  if (outLength) *outLength = static_cast<int>(out.size());
  return out;
}

std::string CodePageToUtf8Marked(std::string_view text, const char* localeName) {
  return CodePageToUtf8(text, localeName);
}
