/*
 * Parses numbers with 64-bit saturation through SaturateToInt32, encodes Base64 through the Win32
 * CryptBinaryToStringA, percent-encodes, keeps a ring of ten number buffers, and formats
 * printf-style texts through the library's CodeFormatPrint with a doubling buffer.
 */
#include "runtime/services/text_helpers.h"

#include "runtime/services/saturate_int32.h"

#include "platform/include/win_crypt.h"

#include "library/core/char_code.h"
#include "library/core/format_print.h"

#include <algorithm>
#include <cstdio>

int32_t LeadingDecimalNumber(std::string_view text) {
  size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
  bool negative = false;
  // For "  -12ab", the blanks are skipped and the sign is taken, giving -12; "-" alone gives 0.
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
  int64_t value = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    // The clamp at 2147483648 keeps a long digit string from overflowing the 64-bit value and
    // still lets "-2147483648" come out as INT32_MIN; "99999999999" saturates to INT32_MAX.
    value = std::min<int64_t>(value * 10 + (text[i] - '0'), int64_t{INT32_MAX} + 1);
  }
  if (negative) value = -value;
  return SaturateToInt32(value);
}

std::string BinaryToBase64(const void* bytes, size_t count) {
  const DWORD flags = CRYPT_STRING_BASE64 | CRYPT_STRING_NOCRLF | CRYPT_STRING_NOCR;
  // Base64 output is 4/3 of the input, and 0xC0000000 bytes already give 0x100000000 characters,
  // more than a DWORD holds.
  if (count > 0xC0000000u) return std::string();  // beyond what one call converts
  const auto* data = static_cast<const BYTE*>(bytes);
  DWORD length = 0;
  // The first call, with a null buffer, asks for the length; the second fills the buffer, and the
  // resize keeps the length that call reports.
  if (!win::CryptBinaryToStringA(data, static_cast<DWORD>(count), flags, nullptr, &length) || length == 0) {
    return std::string();
  }
  std::string out(length, '\0');
  if (!win::CryptBinaryToStringA(data, static_cast<DWORD>(count), flags, out.data(), &length)) return std::string();
  out.resize(length);
  return out;
}

std::string UrlEncodeText(const std::string& text) {
  static const char Hex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size() * 3);
  for (unsigned char c : text) {
    bool keep = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '&' || c == '*' ||
                c == '-' || c == '.' || c == '=' || c == '_';
    if (keep) {
      out.push_back(static_cast<char>(c));
    } else if (c == ' ') {
      out.push_back('+');
    } else {
      out.push_back('%');
      // "a b/" becomes "a+b%2F"; the unsigned char keeps bytes above 0x7F at their values, so é
      // (C3 A9) becomes "%C3%A9".
      out.push_back(Hex[c >> 4]);
      out.push_back(Hex[c & 15]);
    }
  }
  return out;
}

const char* IntToText(int32_t value) {
  // 256 bytes hold any int32 text; a returned buffer is overwritten on the tenth call after it.
  static char buffers[10][256];
  static int index = 0;
  index = (index + 1) % 10;
  std::snprintf(buffers[index], sizeof(buffers[index]), "%d", static_cast<int>(value));
  return buffers[index];
}

std::string UpperAscii(std::string text) {
  for (char& c : text) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return text;
}

std::string ReplaceAll(const std::string& text, const std::string& search, const std::string& replacement) {
  if (search.empty()) return text;
  std::string out = text;
  size_t position = 0;
  while ((position = out.find(search, position)) != std::string::npos) {
    out.replace(position, search.size(), replacement);
    // Skipping past the inserted text keeps a replacement that contains the search text from being
    // matched again: "a" to "aa" in "aa" gives "aaaa".
    position += replacement.size();
  }
  return out;
}

std::string FormatTextV(const char* format, va_list args) {
  // The library's print engine, not the C library's printf: the runtime's formats, its looked-up texts among
  // them, carry "%I64d", which glibc reads as "%I" with a 32-bit argument.
  constexpr size_t kLargestCharacter = 4;  // UTF-8 bytes
  constexpr size_t kMostBytes = size_t{1} << 28;
  std::string out(256, '\0');
  for (;;) {
    va_list copy;
    // Each attempt gets a fresh copy, because the engine consumes the arguments it reads.
    va_copy(copy, args);
    const int written = CodeFormatPrint(TEXT_ENCODING_UTF8, 0, TEXT_ENCODING_UTF8, TEXT_ENCODING_UTF16LE, out.data(),
                                        out.size(), format, copy);
    va_end(copy);
    if (written <= 0) return std::string();
    // The engine stops at the last whole character that fits, so room to spare for one more means nothing was
    // cut off.
    const size_t length = static_cast<size_t>(written);
    // A 256-byte buffer with 251 bytes written returns at once, while 254 written doubles it to
    // 512; at 1 << 28 bytes the result is returned as it stands.
    if (length + kLargestCharacter < out.size() || out.size() >= kMostBytes) {
      out.resize(length);
      return out;
    }
    out.resize(out.size() * 2);
  }
}

std::string FormatText(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::string out = FormatTextV(format, args);
  va_end(args);
  return out;
}
