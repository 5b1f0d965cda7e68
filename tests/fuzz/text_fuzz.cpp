// libFuzzer target: the runtime's text conversions (UTF-8, UTF-16 and the code pages games use) over arbitrary
// bytes. The first byte chooses the code page; the rest is the text, cut at its first zero as the callers see it.
// Every conversion must stop inside its input and give a terminated result.
#include "runtime/services/text_encoding.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  static const char* const kLocales[] = {"jpn_jpn.932", "kor_kor.949", "cht_twn.950", "chs_chn.936",
                                         "enu_usa.1252", "utf8.65001", "", "x.12345"};
  const char* locale = kLocales[data[0] % 8];
  const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
  const char* narrow = text.c_str();
  const char16_t* wide = Utf8ToWide(narrow);
  WideToUtf8(wide);
  IsValidUtf8(narrow);
  Utf8ToCodePage(narrow, locale);
  WideToCodePage(locale, wide);
  CodePageToUtf8(text, locale);
  CodePageToUtf8Marked(text, locale);
  // The bytes read as UTF-16 as well, so that lone surrogates reach the wide side.
  std::u16string units((size - 1) / 2, u'\0');
  for (size_t i = 0; i < units.size(); ++i) {
    units[i] = static_cast<char16_t>(data[1 + 2 * i] | (data[2 + 2 * i] << 8));
  }
  WideToUtf8(units.c_str());
  WideToCodePage(locale, units.c_str());
  return 0;
}
