/*
 * Every conversion goes through UTF-16. ToWide and FromWide use the Win32 two-call pattern: a size
 * query, then the conversion into a buffer of that size. The public functions chain them with the
 * code page that LocaleCodePage reads from the locale name, and each stores its result in its own
 * ResultRing. CodePageToUtf8Marked splits its input into plain runs, which CodePageToUtf8
 * converts, and marker sequences, which it copies as raw bytes.
 */
#include "runtime/services/text_encoding.h"

#include "platform/include/win_code_page.h"

#include <cstdlib>
#include <cstring>

namespace {

// A ring of ten results; the index advances before each store, so a result lives through ten further calls.
template <typename Text>
struct ResultRing {
  Text entries[10];
  int index = 0;
  Text& Next() {
    // Starting from 0, the first call fills entries[1], and after entries[9] the index wraps to
    // entries[0].
    index = (index + 1) % 10;
    return entries[index];
  }
};

// With one ring per function, ten calls of Utf8ToWide leave a WideToUtf8 result intact.
ResultRing<std::u16string> WideRing;           // Utf8ToWide
ResultRing<std::string> Utf8Ring;              // WideToUtf8
ResultRing<std::string> CodePageUtf8Ring;      // CodePageToUtf8
ResultRing<std::string> Utf8CodePageRing;      // Utf8ToCodePage
ResultRing<std::string> WideCodePageRing;      // WideToCodePage
ResultRing<std::string> MarkedRing;            // CodePageToUtf8Marked

// Everything from the first 0 byte on is dropped; with no 0, find gives npos and substr keeps the
// whole view.
std::string_view UpToZero(std::string_view text) { return text.substr(0, text.find('\0')); }

std::u16string ToWide(UINT codePage, std::string_view text) {
  std::u16string out;
  if (text.empty()) return out;
  // The first call, with a null buffer, asks for the unit count; a count of 0 or less (a failed
  // conversion) leaves the result empty.
  int n = win::MultiByteToWideChar(codePage, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  if (n <= 0) return out;
  out.resize(static_cast<size_t>(n));
  win::MultiByteToWideChar(codePage, 0, text.data(), static_cast<int>(text.size()), out.data(), n);
  return out;
}

std::string FromWide(UINT codePage, std::u16string_view text) {
  std::string out;
  if (text.empty()) return out;
  int n = win::WideCharToMultiByte(codePage, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr,
                                   nullptr);
  if (n <= 0) return out;
  out.resize(static_cast<size_t>(n));
  win::WideCharToMultiByte(codePage, 0, text.data(), static_cast<int>(text.size()), out.data(), n, nullptr, nullptr);
  return out;
}

// Null gives the empty view, which the converters turn into an empty result.
std::u16string_view WideUpToZero(const char16_t* text) {
  if (!text) return {};
  size_t n = 0;
  while (text[n]) ++n;
  return std::u16string_view(text, n);
}

}  // namespace

unsigned int LocaleCodePage(const char* localeName) {
  if (!localeName) return 0;
  const char* dot = std::strchr(localeName, '.');
  // "jpn_jpn.932" gives 932 and "932" gives 932 too; a name with no digits after the dot gives 0,
  // since strtoul stops at the first non-digit.
  return static_cast<unsigned int>(std::strtoul(dot ? dot + 1 : localeName, nullptr, 10));
}

const char16_t* Utf8ToWide(const char* text) {
  std::u16string& slot = WideRing.Next();
  // The UTF-8 is converted only up to its first 0 byte, and null stores an empty string in the
  // next slot.
  slot = ToWide(CP_UTF8, UpToZero(text ? std::string_view(text) : std::string_view()));
  return slot.c_str();
}

const char* WideToUtf8(const char16_t* text) {
  std::string& slot = Utf8Ring.Next();
  slot = FromWide(CP_UTF8, WideUpToZero(text));
  return slot.c_str();
}

std::string CodePageToUtf8(std::string_view text, const char* localeName, int* outLength) {
  text = UpToZero(text);
  // The empty case returns before reaching the ring, so it takes no slot.
  if (text.empty()) {
    if (outLength) *outLength = 0;
    return std::string();
  }
  std::string& slot = CodePageUtf8Ring.Next();
  slot = FromWide(CP_UTF8, ToWide(LocaleCodePage(localeName), text));
  if (outLength) *outLength = static_cast<int>(slot.size());
  // The return type is std::string, so the caller receives its own copy and the ring entry only
  // mirrors it.
  return slot;
}

const char* Utf8ToCodePage(const char* text, const char* localeName) {
  std::string& slot = Utf8CodePageRing.Next();
  slot = FromWide(LocaleCodePage(localeName), ToWide(CP_UTF8, UpToZero(text ? std::string_view(text) : "")));
  return slot.c_str();
}

const char* WideToCodePage(const char* localeName, const char16_t* text) {
  std::u16string_view wide = WideUpToZero(text);
  // A leading byte-order mark is dropped, unless it is the whole text.
  if (wide.size() >= 2 && (wide[0] == 0xFEFF || wide[0] == 0xFFFE)) wide.remove_prefix(1);
  std::string& slot = WideCodePageRing.Next();
  slot = FromWide(LocaleCodePage(localeName), wide);
  return slot.c_str();
}

std::string CodePageToUtf8Marked(std::string_view text, const char* localeName) {
  text = UpToZero(text);
  // Without any 0x01 there are no markers, so the whole text takes the plain path.
  if (text.empty() || text.find('\x01') == std::string_view::npos) return CodePageToUtf8(text, localeName);
  std::string out;
  out.reserve(4 * text.size() + 2);
  size_t runStart = 0;  // the pending run of plain bytes is [runStart, i)
  size_t i = 0;
  while (i < text.size()) {
    if (text[i] != '\x01') {
      ++i;
      continue;
    }
    // The plain bytes gathered since the last marker are converted as one run before the marker is
    // copied.
    if (i > runStart) out += CodePageToUtf8(text.substr(runStart, i - runStart), localeName);
    // UpToZero has removed every 0 byte, so the length is 0 only when the 0x01 is the text's last
    // byte.
    unsigned length = i + 1 < text.size() ? static_cast<unsigned char>(text[i + 1]) : 0;
    // Everything already built in `out` is dropped, and the full text is converted as plain bytes.
    if (length >= 16) return CodePageToUtf8(text, localeName);  // not a marker: the whole text is plain
    // The marker's n + 1 bytes, stopped at the end of the text. A length byte of 0 copies the 0x01 alone and
    // goes on at the length byte.
    size_t markerBytes = length == 0 ? 1 : length + 1;
    if (i + markerBytes > text.size()) markerBytes = text.size() - i;
    out.append(text.substr(i, markerBytes));
    // For "A\x01\x03xyB", this converts "A", copies the four bytes 0x01 0x03 'x' 'y', then
    // converts "B".
    i += markerBytes;
    runStart = i;
  }
  if (runStart < text.size()) out += CodePageToUtf8(text.substr(runStart), localeName);
  std::string& slot = MarkedRing.Next();
  // The result is moved into its ring slot, and the caller gets a copy of it.
  slot = std::move(out);
  return slot;
}

bool IsValidUtf8(const char* text) {
  if (!text) return false;
  const auto* p = reinterpret_cast<const unsigned char*>(text);
  // Each lead byte sets how many continuation bytes (10xxxxxx) must follow: in "é", C3 asks for
  // one and A9 passes.
  while (*p) {
    unsigned c = *p;
    int more;
    if (c < 0x80) more = 0;
    else if ((c & 0xE0) == 0xC0) more = 1;
    else if ((c & 0xF0) == 0xE0) more = 2;
    else if ((c & 0xF8) == 0xF0) more = 3;
    else return false;
    ++p;
    for (int k = 0; k < more; ++k, ++p) {
      // A 0 inside a sequence fails here, so the walk never reads past the terminator.
      if (*p == 0 || (*p & 0xC0) != 0x80) return false;
    }
  }
  return true;
}
