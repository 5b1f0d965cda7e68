// Conversion tables of the Windows code pages that game data uses (932, 936, 949, 950, 1252): built once on first
// use from glibc's iconv, with the bytes where glibc and Windows disagree mapped as Windows maps them, and never
// freed. win::MultiByteToWideChar and win::WideCharToMultiByte convert through them.
#pragma once

#include "platform/include/windows_types.h"

#include <cstdint>

namespace text {

struct CodePageTable {
  // Character code (one byte below 256, else lead byte * 256 + trail byte) -> UTF-16 unit, 0 when none. A
  // two-byte code is present only when the code page reads the two bytes as exactly one character.
  uint16_t forward[65536];
  // UTF-16 unit -> the code the code page writes for it, 0 when none (unit 0 is code 0).
  uint16_t reverse[65536];
};

// The table of a code page, building it on the first call (thread-safe: a second thread that needs the same table
// waits for the first build to finish). Null for code pages without a table (UTF-8, unknown ones).
const CodePageTable* CodePageTableGet(UINT codePage);

bool CodePageIsDoubleByte(UINT codePage);
// Whether `byte` may start a two-byte code, and whether `byte` may end one, in the code page. The bytes above 0x7F
// that are no lead byte (0x80 and 0xFF of 936, 949 and 950) are characters of their own.
bool CodePageIsLeadByte(UINT codePage, unsigned byte);
bool CodePageIsTrailByte(UINT codePage, unsigned byte);

}  // namespace text
