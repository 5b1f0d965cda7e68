// Code-page conversion on Linux: UTF-8 through the kernel's UTF-8 converter, the Windows code pages through the
// code-page tables, which map the bytes where glibc and Windows disagree as Windows maps them (game texts were
// written on Windows).
#include "platform/include/win_code_page.h"

#include "platform/include/platform_modules.h"
#include "platform/include/win_file.h"
#include "platform/kernel/utf_convert.h"
#include "platform/text/code_page_tables.h"

#include <cstring>
#include <string>

namespace {

bool IsUtf8CodePage(UINT codePage) {
  return codePage == CP_ACP || codePage == CP_OEMCP || codePage == CP_THREAD_ACP || codePage == CP_UTF8;
}

// The character that stands for an undecodable sequence.
char16_t UnicodeDefaultChar(UINT codePage) { return text::CodePageIsDoubleByte(codePage) ? u'\u30FB' : u'?'; }

// Gives false when some bytes were undecodable (each became the default character).
bool DecodeCodePage(UINT codePage, const text::CodePageTable& table, const unsigned char* p, size_t n,
                    std::u16string& out) {
  bool valid = true;
  size_t i = 0;
  while (i < n) {
    unsigned b = p[i];
    // Only a lead byte takes the next byte: a single-byte character such as the euro sign 0x80 of 936 never
    // swallows it.
    if (i + 1 < n && text::CodePageIsLeadByte(codePage, b)) {
      uint16_t unit = table.forward[b * 256 + p[i + 1]];
      if (unit != 0) {
        out.push_back(static_cast<char16_t>(unit));
        i += 2;
        continue;
      }
    }
    uint16_t unit = table.forward[b];
    if (unit != 0 || b == 0) {
      out.push_back(static_cast<char16_t>(unit));
      ++i;
      continue;
    }
    valid = false;
    out.push_back(UnicodeDefaultChar(codePage));
    // A lead byte with a trail byte is one undecodable character; anything else, one byte.
    if (text::CodePageIsLeadByte(codePage, b) && i + 1 < n && text::CodePageIsTrailByte(codePage, p[i + 1])) i += 2;
    else ++i;
  }
  return valid;
}

void EncodeCodePage(const text::CodePageTable& table, const char16_t* w, size_t n, const char* defaultChar,
                    bool* usedDefault, std::string& out) {
  const char* fallback = defaultChar && *defaultChar ? defaultChar : "?";
  for (size_t i = 0; i < n; ++i) {
    char16_t u = w[i];
    uint16_t code = table.reverse[u];
    if (code != 0 || u == 0) {
      if (code > 0xFF) out.push_back(static_cast<char>(code >> 8));
      out.push_back(static_cast<char>(code & 0xFF));
      continue;
    }
    // A surrogate pair is one character outside the code page: one replacement.
    if (u >= 0xD800 && u <= 0xDBFF && i + 1 < n && w[i + 1] >= 0xDC00 && w[i + 1] <= 0xDFFF) ++i;
    out.append(fallback);
    *usedDefault = true;
  }
}

}  // namespace

namespace win {

int MultiByteToWideChar(UINT codePage, DWORD flags, LPCSTR text, int byteCount, LPWSTR wide, int wideCount) {
  if (!text || byteCount == 0 || byteCount < -1 || wideCount < 0) return 0;
  size_t n = byteCount == -1 ? std::strlen(text) + 1 : static_cast<size_t>(byteCount);
  std::u16string out;
  out.reserve(n);
  bool valid;
  if (IsUtf8CodePage(codePage)) {
    valid = kernel::Utf8ToUtf16Append(text, n, kernel::Utf8Replacement::MaximalSubpart, out);
  } else if (const text::CodePageTable* table = text::CodePageTableGet(codePage)) {
    valid = DecodeCodePage(codePage, *table, reinterpret_cast<const unsigned char*>(text), n, out);
  } else {
    return 0;
  }
  if (!valid && (flags & MB_ERR_INVALID_CHARS)) {
    SetLastError(ERROR_NO_UNICODE_TRANSLATION);
    return 0;
  }
  if (wideCount == 0) return static_cast<int>(out.size());
  if (!wide || out.size() > static_cast<size_t>(wideCount)) return 0;
  std::memcpy(wide, out.data(), out.size() * sizeof(char16_t));
  return static_cast<int>(out.size());
}

int WideCharToMultiByte(UINT codePage, DWORD, LPCWSTR wide, int wideCount, LPSTR text, int byteCount,
                        LPCSTR defaultChar, BOOL* usedDefaultChar) {
  if (usedDefaultChar) *usedDefaultChar = FALSE_VALUE;
  if (!wide || wideCount == 0 || wideCount < -1 || byteCount < 0) return 0;
  size_t n = 0;
  if (wideCount == -1) {
    while (wide[n]) ++n;
    ++n;
  } else {
    n = static_cast<size_t>(wideCount);
  }
  std::string out;
  out.reserve(n * 2);
  bool usedDefault = false;
  if (IsUtf8CodePage(codePage)) {
    kernel::Utf16ToUtf8Append(wide, n, out);
  } else if (const text::CodePageTable* table = text::CodePageTableGet(codePage)) {
    EncodeCodePage(*table, wide, n, defaultChar, &usedDefault, out);
  } else {
    return 0;
  }
  if (usedDefaultChar && usedDefault) *usedDefaultChar = TRUE_VALUE;
  if (byteCount == 0) return static_cast<int>(out.size());
  if (!text || out.size() > static_cast<size_t>(byteCount)) return 0;
  std::memcpy(text, out.data(), out.size());
  return static_cast<int>(out.size());
}

UINT GetACP() { return CP_UTF8; }

}  // namespace win

PLATFORM_DEFINE_EXPORTS(Kernel32CodePageExports, PLATFORM_EXPORT_FN(MultiByteToWideChar),
                        PLATFORM_EXPORT_FN(WideCharToMultiByte), PLATFORM_EXPORT_FN(GetACP));
