// Windows-shaped binary-to-text conversion of crypt32 (Base64 only).
#pragma once

#include "platform/include/windows_types.h"

inline constexpr DWORD CRYPT_STRING_BASE64 = 0x00000001u;
inline constexpr DWORD CRYPT_STRING_NOCRLF = 0x40000000u;
inline constexpr DWORD CRYPT_STRING_NOCR = 0x80000000u;

namespace win {

// Base64 of the bytes, with a line break after every 64 characters and at the end unless CRYPT_STRING_NOCRLF
// (CR LF, or LF alone with CRYPT_STRING_NOCR). With `text` null, *length receives the size needed including the
// terminating 0; otherwise *length is the buffer's size on entry and the characters written (without the 0) on
// return. FALSE for other formats, no bytes, or a buffer too small.
BOOL CryptBinaryToStringA(const BYTE* bytes, DWORD count, DWORD flags, LPSTR text, DWORD* length);

}  // namespace win
