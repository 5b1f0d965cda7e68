// Narrow and wide wrappers over the format-parameterised string functions and the print engine.
#include "library/core/char_base_wrappers.h"

#include "library/core/char_code.h"
#include "library/core/char_string.h"
#include "library/core/format_print.h"

// Each wrapper reads the format on every call rather than caching it, so a change of the narrow or
// wide format takes effect at the next call.
void CharStrCopy(char* dst, const char* src) { CodeStrCopy(GetNarrowTextEncoding(), dst, src); }

void CharStrCopyS(char* dst, size_t dstBytes, const char* src) {
  CodeStrCopyS(GetNarrowTextEncoding(), dst, dstBytes, src);
}

void CharStrCatS(char* dst, size_t dstBytes, const char* src) {
  CodeStrCatS(GetNarrowTextEncoding(), dst, dstBytes, src);
}

int CharStrCompare(const char* a, const char* b) { return CodeStrCompare(GetNarrowTextEncoding(), a, b); }

int CharStrLength(const char* string) { return CodeStrLength(GetNarrowTextEncoding(), string); }

int CharSNPrintf(char* buffer, size_t sizeInUnits, const char* format, ...) {
  va_list args;
  va_start(args, format);
  // Apart from the buffer's own format, the only argument that differs from the wide printf calls
  // is the 0 in second place, where they pass 1. Both pass the narrow and the wide format as the
  // following pair.
  int result = CodeFormatPrint(GetNarrowTextEncoding(), 0, GetNarrowTextEncoding(), GetWideTextEncoding(), buffer,
                               sizeInUnits, format, args);
  va_end(args);
  return result;
}

void WCharStrCopy(char16_t* dst, const char16_t* src) { CodeStrCopy(GetWideTextEncoding(), dst, src); }

void WCharStrCopyS(char16_t* dst, size_t dstBytes, const char16_t* src) {
  CodeStrCopyS(GetWideTextEncoding(), dst, dstBytes, src);
}

void WCharStrNCopyS(char16_t* dst, size_t dstBytes, const char16_t* src, size_t n) {
  CodeStrNCopyS(GetWideTextEncoding(), dst, dstBytes, src, n);
}

void WCharStrCat(char16_t* dst, const char16_t* src) { CodeStrCat(GetWideTextEncoding(), dst, src); }

void WCharStrCatS(char16_t* dst, size_t dstBytes, const char16_t* src) {
  CodeStrCatS(GetWideTextEncoding(), dst, dstBytes, src);
}

int WCharStrCompare(const char16_t* a, const char16_t* b) { return CodeStrCompare(GetWideTextEncoding(), a, b); }

int WCharStrCompareNoCase(const char16_t* a, const char16_t* b) {
  return CodeStrCompareNoCase(GetWideTextEncoding(), a, b);
}

const char16_t* WCharStrFindChar(const char16_t* string, char16_t character) {
  // The engine's result is untyped. static_cast restores char16_t without changing the address.
  return static_cast<const char16_t*>(CodeStrFindChar(GetWideTextEncoding(), string, character));
}

const char16_t* WCharStrFindStr(const char16_t* haystack, const char16_t* needle) {
  return static_cast<const char16_t*>(CodeStrFindStr(GetWideTextEncoding(), haystack, needle));
}

char16_t* WCharStrUpper(char16_t* string) {
  return static_cast<char16_t*>(CodeStrUpper(GetWideTextEncoding(), string));
}

char16_t* WCharIntToText(int value, char16_t* dst, int radix) {
  return static_cast<char16_t*>(CodeStrIntToText(GetWideTextEncoding(), value, dst, radix));
}

int WCharVSNPrintf(char16_t* buffer, size_t sizeInUnits, const char16_t* format, va_list args) {
  return CodeFormatPrint(GetWideTextEncoding(), 1, GetNarrowTextEncoding(), GetWideTextEncoding(), buffer,
                         sizeInUnits, format, args);
}

int WCharSNPrintf(char16_t* buffer, size_t sizeInUnits, const char16_t* format, ...) {
  va_list args;
  va_start(args, format);
  // The variadic form forwards to WCharVSNPrintf, so both share one call into the print engine.
  // va_end must run before the result is returned.
  int result = WCharVSNPrintf(buffer, sizeInUnits, format, args);
  va_end(args);
  return result;
}

int WCharSPrintf(char16_t* buffer, const char16_t* format, ...) {
  va_list args;
  va_start(args, format);
  // This call passes the same flag and format pair as WCharVSNPrintf, only without the size
  // argument.
  int result = CodeVSPrintf(GetWideTextEncoding(), 1, GetNarrowTextEncoding(), GetWideTextEncoding(), buffer, format,
                            args);
  va_end(args);
  return result;
}
