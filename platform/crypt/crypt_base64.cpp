/*
 * Encodes bytes as Base64 text for CryptBinaryToStringA. Encode turns each three bytes into four
 * alphabet characters, pads a short last group with '=', and ends every 64 characters, and the
 * last partial line, with CRLF, LF or nothing as the flags choose. A null text buffer asks only
 * for the size.
 */
#include "platform/include/win_crypt.h"

#include <cstring>
#include <string>

namespace {

std::string Encode(const BYTE* bytes, DWORD count, DWORD flags) {
  static const char Alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string lineBreak = (flags & CRYPT_STRING_NOCRLF) ? "" : (flags & CRYPT_STRING_NOCR) ? "\n" : "\r\n";
  std::string out;
  size_t onLine = 0;
  for (DWORD i = 0; i < count; i += 3) {
    uint32_t v = static_cast<uint32_t>(bytes[i]) << 16;
    if (i + 1 < count) v |= static_cast<uint32_t>(bytes[i + 1]) << 8;
    if (i + 2 < count) v |= bytes[i + 2];
    // With one byte left, i + 1 and i + 2 both reach count, so the quad ends "==".
    char quad[4] = {Alphabet[(v >> 18) & 63], Alphabet[(v >> 12) & 63], i + 1 < count ? Alphabet[(v >> 6) & 63] : '=',
                    i + 2 < count ? Alphabet[v & 63] : '='};
    out.append(quad, 4);
    onLine += 4;
    if (onLine == 64) {
      out += lineBreak;
      onLine = 0;
    }
  }
  if (onLine > 0) out += lineBreak;
  return out;
}

}  // namespace

namespace win {

BOOL CryptBinaryToStringA(const BYTE* bytes, DWORD count, DWORD flags, LPSTR text, DWORD* length) {
  // Only Base64 in the low 16 bits of the flags is taken, and empty input fails.
  if (!length || (flags & 0xFFFF) != CRYPT_STRING_BASE64 || (!bytes && count > 0) || count == 0) return FALSE_VALUE;
  std::string encoded = Encode(bytes, count, flags);
  if (!text) {
    *length = static_cast<DWORD>(encoded.size() + 1);
    return TRUE_VALUE;
  }
  // The buffer must hold the terminator too, yet on success *length counts the text without it.
  if (*length < encoded.size() + 1) return FALSE_VALUE;
  std::memcpy(text, encoded.c_str(), encoded.size() + 1);
  *length = static_cast<DWORD>(encoded.size());
  return TRUE_VALUE;
}

}  // namespace win
