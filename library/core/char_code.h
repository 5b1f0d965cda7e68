// Character formats of the library's strings and the conversion between them.
//
// Every string the library takes or hands out is in one of the formats below, named by its code-page number.
// The library keeps one format for its narrow strings (one-byte units) and one for its wide strings (always
// UTF-16LE, char16_t). Strings end with one zero unit of their format. Sizes are in bytes, counts in code units
// of the format (bytes, 16-bit units or 32-bit units) unless a name says characters.
#pragma once

#include <cstddef>
#include <cstdint>

using TextEncodingId = int;

enum : TextEncodingId {
  TEXT_ENCODING_NONE = 0,            // not chosen yet
  TEXT_ENCODING_SHIFT_JIS = 932,     // Windows code page 932, one or two bytes
  TEXT_ENCODING_GB2312 = 936,        // Windows code page 936 (GBK), one or two bytes
  TEXT_ENCODING_UHC = 949,           // Windows code page 949, one or two bytes
  TEXT_ENCODING_BIG5 = 950,          // Windows code page 950, one or two bytes
  TEXT_ENCODING_UTF16LE = 1200,
  TEXT_ENCODING_UTF16BE = 1201,
  TEXT_ENCODING_WINDOWS_1252 = 1252,
  TEXT_ENCODING_WINDOWS_1252_LATIN9 = 32764,  // 1252 with the eight letters of ISO/IEC 8859-15
  TEXT_ENCODING_LATIN1 = 32765,               // byte = code point U+0000-U+00FF
  TEXT_ENCODING_UTF32LE = 32766,
  TEXT_ENCODING_UTF32BE = 32767,
  TEXT_ENCODING_UTF8 = 65001,
};

// Character-set index kept beside the narrow format (the font code uses it).
enum : int {
  CHAR_SET_INDEX_NONE = 0,
  CHAR_SET_INDEX_SHIFT_JIS = 1,
  CHAR_SET_INDEX_UHC = 2,
  CHAR_SET_INDEX_BIG5 = 3,
  CHAR_SET_INDEX_GB2312 = 4,
  CHAR_SET_INDEX_WINDOWS_1252 = 5,
  CHAR_SET_INDEX_WINDOWS_1252_LATIN9 = 6,
  CHAR_SET_INDEX_UTF8 = 7,
};

// ---- Process-wide settings -------------------------------------------------------------------------------

// Public setter of the narrow format; the game runtime calls it with 65001 before the library starts. Returns 0.
int SetNarrowTextEncoding(int format);
// Stores the narrow format as given, derives the character-set index, and sets the wide format to 1200 when it
// was still unset. Returns 0.
int StoreNarrowTextEncoding(int format);
int GetCharSetIndex();
// Picks the narrow format from the system's OEM code page when none was chosen yet (932 unless the OEM code
// page is 936, 949, 950, 1252 or 32764). Returns 0.
int ChooseDefaultTextEncodings();
// The current narrow and wide formats; each chooses the defaults first when nothing is set yet.
int GetNarrowTextEncoding();
int GetWideTextEncoding();
// Test hook: forgets the chosen formats and the character-set index, as at process start.
void TextEncodingSettingsReset();

// ---- Per-character primitives ----------------------------------------------------------------------------

// 1, 2 or 4; -1 for an unknown format.
int FormatCodeUnitBytes(int format);
// Bytes of the string's first character (the terminator counts as one unit); -1 for an unknown format and for a
// UTF-8 first byte that is neither a one-byte character nor a lead byte.
int CharByteCountInFormat(int format, const void* string);
int CodeCharBytes(const void* string, int format);

// Decodes the first character and returns its code (the format's own code for the table formats and 32765, the
// code point for the Unicode formats). bytesOut (when given) gets its byte count; unitCounter (when given) is
// advanced by the code units it occupies. At the terminator: 0 with bytesOut = the unit size. For an unknown
// format, an invalid UTF-8 lead byte or a character cut by the terminator: 0 with bytesOut = 0.
uint32_t CodeGetChar(const void* string, int format, int* bytesOut, int* unitCounter);
uint32_t CodeGetFirstChar(const void* string, int format, int* bytesOut);

// Writes one character code; returns the bytes written, 0 (nothing written) when the code cannot be written in
// the format or does not fit in dstBytes. With dst null it only measures, still checking dstBytes.
int CodePutChar(uint32_t code, int format, void* dst, size_t dstBytes);
int CodePutCharUnbounded(uint32_t code, int format, void* dst);

// Characters before the terminator (stops at an invalid character as well).
int CodeStrCharCount(const void* string, int format);
// Address of the character with that zero-based index; the character count gives the terminator's address; null
// beyond it or when an invalid character comes first.
const void* CodeStrCharAddress(const void* string, int format, int index);
// Decodes the whole string into 32-bit codes followed by one 0; returns the bytes that array needs (4 per
// character plus 4). Stops at the terminator, an invalid character or a code of 0. With out null it measures.
size_t CodeStrToCodeArray(const void* string, int format, uint32_t* out);

// ---- Conversion -------------------------------------------------------------------------------------------

// One character code between two formats; 0 when the target has no such character.
uint32_t TranscodeChar(uint32_t code, int fromFormat, int toFormat);

// Converts srcCount source code units (negative: up to the terminator) into dst, dstBytes bytes. dst may be null
// to measure. Returns the bytes written including the terminator (when measuring, the bytes needed); 0 when dst
// cannot hold even the terminator; -1 when both formats are the same unknown format. Characters the target
// cannot hold are dropped; the conversion stops at the first character that does not fit, so a truncated text
// is always a prefix of the whole one.
int TranscodeString(const void* src, int srcCount, int srcFormat, void* dst, int dstBytes, int dstFormat);
// Test hook: caps the instruction sets the UTF-8 to UTF-16LE fast part may use (0: SSE2, 1: SSSE3, 2: AVX2,
// 3: AVX-512, the most the processor has), so that every route can be held to the exact one on any machine.
// Returns the cap before.
int SetUtf8FastPathLevelForTest(int level);

// Whether `byte` starts a two-byte character of a table format: the Shift_JIS lead bytes for 932, 0x81-0xFE for
// 936, 949 and 950 (their lead bytes on Windows). The other bytes above 0x7F of those three, 0x80 and 0xFF, are
// characters of their own (0x80 is the euro sign of 936); read as lead bytes they would swallow the next byte.
constexpr bool IsLeadByteInFormat(int format, uint32_t byte) {
  if (format == TEXT_ENCODING_SHIFT_JIS) return (byte >= 0x81 && byte <= 0x9F) || (byte >= 0xE0 && byte <= 0xFC);
  if (format == TEXT_ENCODING_GB2312 || format == TEXT_ENCODING_UHC || format == TEXT_ENCODING_BIG5)
    return byte >= 0x81 && byte <= 0xFE;
  return false;
}

// True for 932, 936, 949, 950, 1252 and 32764 (the formats converted through tables).
bool IsTableTextEncoding(int format);
// True for 65001, 1200, 1201, 32766 and 32767.
bool IsUnicodeTextEncoding(int format);
