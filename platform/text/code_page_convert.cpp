// Code-page conversion on Linux: UTF-8 is converted here, the Windows code pages through glibc's iconv with the
// few bytes where glibc and Windows disagree mapped as Windows maps them (game texts were written on Windows).
#include "platform/include/win_code_page.h"

#include "platform/include/platform_modules.h"

#include <iconv.h>

#include <cerrno>
#include <cstring>
#include <map>
#include <string>

namespace {

bool IsUtf8CodePage(UINT codePage) {
  return codePage == CP_ACP || codePage == CP_OEMCP || codePage == CP_THREAD_ACP || codePage == CP_UTF8;
}

// ---- UTF-8 ----

// Decodes with each ill-formed subsequence (Unicode's "maximal subpart") replaced by one U+FFFD.
void DecodeUtf8(const unsigned char* p, size_t n, std::u16string& out) {
  size_t i = 0;
  while (i < n) {
    unsigned c = p[i];
    if (c < 0x80) {
      out.push_back(static_cast<char16_t>(c));
      ++i;
      continue;
    }
    int need;
    unsigned cp;
    unsigned lo = 0x80, hi = 0xBF;  // the allowed range of the second byte
    if (c >= 0xC2 && c <= 0xDF) {
      need = 1;
      cp = c & 0x1F;
    } else if (c >= 0xE0 && c <= 0xEF) {
      need = 2;
      cp = c & 0x0F;
      if (c == 0xE0) lo = 0xA0;
      if (c == 0xED) hi = 0x9F;  // no surrogate code points
    } else if (c >= 0xF0 && c <= 0xF4) {
      need = 3;
      cp = c & 0x07;
      if (c == 0xF0) lo = 0x90;
      if (c == 0xF4) hi = 0x8F;
    } else {
      out.push_back(u'\uFFFD');
      ++i;
      continue;
    }
    size_t j = i + 1;
    bool ok = true;
    for (int k = 0; k < need; ++k, ++j) {
      unsigned b = j < n ? p[j] : 0x100;
      unsigned min = k == 0 ? lo : 0x80, max = k == 0 ? hi : 0xBF;
      if (b < min || b > max) {
        ok = false;
        break;
      }
      cp = (cp << 6) | (b & 0x3F);
    }
    if (!ok) {
      out.push_back(u'\uFFFD');
      i = j;  // the valid prefix counts as one ill-formed subsequence
      continue;
    }
    if (cp >= 0x10000) {
      cp -= 0x10000;
      out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
    } else {
      out.push_back(static_cast<char16_t>(cp));
    }
    i = j;
  }
}

void EncodeUtf8(const char16_t* w, size_t n, std::string& out) {
  for (size_t i = 0; i < n; ++i) {
    unsigned cp = w[i];
    if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < n && w[i + 1] >= 0xDC00 && w[i + 1] <= 0xDFFF) {
      cp = 0x10000 + ((cp - 0xD800) << 10) + (w[i + 1] - 0xDC00);
      ++i;
    } else if (cp >= 0xD800 && cp <= 0xDFFF) {
      cp = 0xFFFD;  // an unpaired surrogate
    }
    if (cp < 0x80) {
      out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
      out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
      out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
      out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
  }
}

// ---- Windows code pages through iconv ----

struct SingleBytePatch {
  UINT codePage;
  unsigned char byte;
  char16_t unit;
};

// Single bytes that glibc refuses but Windows reads: 0x80 as U+0080 and the private-use characters of the
// code pages' unused lead bytes, and the five undefined bytes of code page 1252 as the C1 controls.
const SingleBytePatch SingleBytePatches[] = {
    {932, 0x80, 0x0080}, {932, 0xA0, 0xF8F0}, {932, 0xFD, 0xF8F1}, {932, 0xFE, 0xF8F2}, {932, 0xFF, 0xF8F3},
    {936, 0xFF, 0xF8F5}, {949, 0x80, 0x0080}, {949, 0xFF, 0xF8F7}, {950, 0x80, 0x0080}, {950, 0xFF, 0xF8F8},
    {1252, 0x81, 0x0081}, {1252, 0x8D, 0x008D}, {1252, 0x8F, 0x008F}, {1252, 0x90, 0x0090},
    {1252, 0x9D, 0x009D},
};

bool IsDoubleByteCodePage(UINT codePage) {
  return codePage == 932 || codePage == 936 || codePage == 949 || codePage == 950;
}

bool IsLeadByte(UINT codePage, unsigned b) {
  if (codePage == 932) return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC);
  if (IsDoubleByteCodePage(codePage)) return b >= 0x81 && b <= 0xFE;
  return false;
}

bool IsTrailByte(UINT codePage, unsigned b) {
  if (codePage == 932) return b >= 0x40 && b <= 0xFC && b != 0x7F;
  if (codePage == 949) return b >= 0x41 && b <= 0xFE;
  return b >= 0x40 && b <= 0xFE && b != 0x7F;
}

// The character that stands for an undecodable sequence.
char16_t UnicodeDefaultChar(UINT codePage) { return IsDoubleByteCodePage(codePage) ? u'\u30FB' : u'?'; }

// One converter per code page, direction and thread (iconv descriptors hold state and are not shared); closed
// when the thread ends, so that short-lived threads leave nothing behind.
struct ConverterCache {
  std::map<std::pair<UINT, bool>, iconv_t> converters;
  ~ConverterCache() {
    for (auto& entry : converters) {
      if (entry.second != reinterpret_cast<iconv_t>(-1)) iconv_close(entry.second);
    }
  }
};

iconv_t Converter(UINT codePage, bool toWide) {
  thread_local ConverterCache cache;
  auto key = std::make_pair(codePage, toWide);
  auto found = cache.converters.find(key);
  if (found != cache.converters.end()) return found->second;
  std::string name = "CP" + std::to_string(codePage);
  iconv_t cd = toWide ? iconv_open("UTF-16LE", name.c_str()) : iconv_open(name.c_str(), "UTF-16LE");
  cache.converters.emplace(key, cd);
  return cd;
}

bool DecodeCodePage(UINT codePage, const unsigned char* p, size_t n, std::u16string& out) {
  iconv_t cd = Converter(codePage, true);
  if (cd == reinterpret_cast<iconv_t>(-1)) return false;
  iconv(cd, nullptr, nullptr, nullptr, nullptr);
  size_t i = 0;
  char buffer[1024];
  while (i < n) {
    char* in = const_cast<char*>(reinterpret_cast<const char*>(p + i));
    size_t inLeft = n - i;
    char* o = buffer;
    size_t outLeft = sizeof(buffer);
    size_t r = iconv(cd, &in, &inLeft, &o, &outLeft);
    int err = errno;
    for (char* q = buffer; q + 1 < o; q += 2) {
      out.push_back(static_cast<char16_t>(static_cast<unsigned char>(q[0]) | (static_cast<unsigned char>(q[1]) << 8)));
    }
    i = n - inLeft;
    if (r != static_cast<size_t>(-1) || i >= n) continue;
    if (err == E2BIG) continue;
    // EILSEQ or EINVAL: the byte at i starts no valid character.
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    unsigned b = p[i];
    bool patched = false;
    for (const SingleBytePatch& patch : SingleBytePatches) {
      if (patch.codePage == codePage && patch.byte == b) {
        out.push_back(patch.unit);
        patched = true;
        break;
      }
    }
    if (patched) {
      ++i;
    } else if (IsLeadByte(codePage, b) && i + 1 < n && IsTrailByte(codePage, p[i + 1])) {
      out.push_back(UnicodeDefaultChar(codePage));
      i += 2;
    } else {
      out.push_back(UnicodeDefaultChar(codePage));
      ++i;
    }
  }
  return true;
}

bool EncodeCodePage(UINT codePage, const char16_t* w, size_t n, const char* defaultChar, bool* usedDefault,
                    std::string& out) {
  iconv_t cd = Converter(codePage, false);
  if (cd == reinterpret_cast<iconv_t>(-1)) return false;
  iconv(cd, nullptr, nullptr, nullptr, nullptr);
  std::string bytes(n * 2, '\0');
  for (size_t k = 0; k < n; ++k) {
    bytes[2 * k] = static_cast<char>(w[k] & 0xFF);
    bytes[2 * k + 1] = static_cast<char>(w[k] >> 8);
  }
  const char* fallback = defaultChar && *defaultChar ? defaultChar : "?";
  size_t i = 0;  // in bytes
  char buffer[1024];
  while (i < bytes.size()) {
    char* in = bytes.data() + i;
    size_t inLeft = bytes.size() - i;
    char* o = buffer;
    size_t outLeft = sizeof(buffer);
    size_t r = iconv(cd, &in, &inLeft, &o, &outLeft);
    int err = errno;
    out.append(buffer, static_cast<size_t>(o - buffer));
    i = bytes.size() - inLeft;
    if (r != static_cast<size_t>(-1) || i >= bytes.size()) continue;
    if (err == E2BIG) continue;
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    size_t unitIndex = i / 2;
    char16_t u = w[unitIndex];
    bool patched = false;
    for (const SingleBytePatch& patch : SingleBytePatches) {
      if (patch.codePage == codePage && patch.unit == u) {
        out.push_back(static_cast<char>(patch.byte));
        patched = true;
        break;
      }
    }
    size_t skip = 1;
    if (!patched) {
      if (u >= 0xD800 && u <= 0xDBFF && unitIndex + 1 < n && w[unitIndex + 1] >= 0xDC00 && w[unitIndex + 1] <= 0xDFFF)
        skip = 2;  // one character outside the code page, one replacement
      out.append(fallback);
      if (usedDefault) *usedDefault = true;
    }
    i += 2 * skip;
  }
  return true;
}

}  // namespace

namespace win {

int MultiByteToWideChar(UINT codePage, DWORD, LPCSTR text, int byteCount, LPWSTR wide, int wideCount) {
  if (!text || byteCount == 0 || byteCount < -1 || wideCount < 0) return 0;
  size_t n = byteCount == -1 ? std::strlen(text) + 1 : static_cast<size_t>(byteCount);
  const auto* p = reinterpret_cast<const unsigned char*>(text);
  std::u16string out;
  out.reserve(n);
  if (IsUtf8CodePage(codePage)) DecodeUtf8(p, n, out);
  else if (!DecodeCodePage(codePage, p, n, out)) return 0;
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
  if (IsUtf8CodePage(codePage)) EncodeUtf8(wide, n, out);
  else if (!EncodeCodePage(codePage, wide, n, defaultChar, &usedDefault, out)) return 0;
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
