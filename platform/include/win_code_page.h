// Windows-shaped code-page conversion (kernel32): between UTF-16 and the multi-byte code pages that game data
// uses (932, 936, 949, 950, 1252), UTF-8 (65001) and the "ANSI" code page, which here is UTF-8. Invalid input is
// replaced, never a reason to stop: undecodable bytes become the code page's default character (U+30FB for the
// double-byte code pages, U+FFFD for UTF-8), characters a code page cannot hold become the default byte ("?").
#pragma once

#include "platform/include/windows_types.h"

inline constexpr UINT CP_ACP = 0;
inline constexpr UINT CP_OEMCP = 1;
inline constexpr UINT CP_THREAD_ACP = 3;
inline constexpr UINT CP_UTF8 = 65001;

// MultiByteToWideChar flag: fail on undecodable input instead of replacing it.
inline constexpr DWORD MB_ERR_INVALID_CHARS = 0x00000008u;
// The error MultiByteToWideChar leaves for GetLastError when MB_ERR_INVALID_CHARS made it fail.
inline constexpr DWORD ERROR_NO_UNICODE_TRANSLATION = 1113;

// The bytes of code `code` of a code page's conversion table: one byte below 256, else lead and trail byte. Gives
// how many, or 0 for a zero trail byte, which ends a string on Windows and so makes an invalid sequence. Both
// the tables here and the library's tables ask about their candidates through it.
inline int CodePageCandidateBytes(unsigned code, char bytes[2]) {
  if (code < 256) {
    bytes[0] = static_cast<char>(code);
    return 1;
  }
  if ((code & 0xFF) == 0) return 0;
  bytes[0] = static_cast<char>(code >> 8);
  bytes[1] = static_cast<char>(code & 0xFF);
  return 2;
}

namespace win {

// Converts `byteCount` bytes (-1: up to and including the terminating 0) to UTF-16. With `wideCount` 0 the result
// is the number of units needed; otherwise the number written, or 0 when the buffer is too small, the input is
// empty or the code page is unknown. With MB_ERR_INVALID_CHARS in `flags`, undecodable input gives 0 (error
// ERROR_NO_UNICODE_TRANSLATION) instead of default characters.
int MultiByteToWideChar(UINT codePage, DWORD flags, LPCSTR text, int byteCount, LPWSTR wide, int wideCount);
// Converts `wideCount` units (-1: up to and including the terminating 0) to the code page. `defaultChar`
// replaces what the code page cannot hold ("?" when null); `usedDefaultChar` learns whether that happened (both
// are ignored for UTF-8, where unpaired surrogates become U+FFFD). Results as for MultiByteToWideChar.
int WideCharToMultiByte(UINT codePage, DWORD flags, LPCWSTR wide, int wideCount, LPSTR text, int byteCount,
                        LPCSTR defaultChar, BOOL* usedDefaultChar);
// The "ANSI" code page of this system: UTF-8.
UINT GetACP();

}  // namespace win
