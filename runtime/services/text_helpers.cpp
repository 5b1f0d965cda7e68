#include "runtime/services/text_helpers.h"

#include "platform/include/win_crypt.h"

#include <cstdio>

std::string BinaryToBase64(const void* bytes, size_t count) {
  const DWORD flags = CRYPT_STRING_BASE64 | CRYPT_STRING_NOCRLF | CRYPT_STRING_NOCR;
  if (count > 0xC0000000u) return std::string();  // beyond what one call converts
  const auto* data = static_cast<const BYTE*>(bytes);
  DWORD length = 0;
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
      out.push_back(Hex[c >> 4]);
      out.push_back(Hex[c & 15]);
    }
  }
  return out;
}

const char* IntToText(int32_t value) {
  static char buffers[10][256];
  static int index = 0;
  index = (index + 1) % 10;
  std::snprintf(buffers[index], sizeof(buffers[index]), "%d", static_cast<int>(value));
  return buffers[index];
}

std::string ReplaceAll(const std::string& text, const std::string& search, const std::string& replacement) {
  if (search.empty()) return text;
  std::string out = text;
  size_t position = 0;
  while ((position = out.find(search, position)) != std::string::npos) {
    out.replace(position, search.size(), replacement);
    position += replacement.size();
  }
  return out;
}

std::string FormatTextV(const char* format, va_list args) {
  va_list copy;
  va_copy(copy, args);
  const int length = std::vsnprintf(nullptr, 0, format, copy);
  va_end(copy);
  std::string out;
  if (length > 0) {
    out.resize(static_cast<size_t>(length) + 1);
    std::vsnprintf(out.data(), out.size(), format, args);
    out.resize(static_cast<size_t>(length));
  }
  return out;
}
