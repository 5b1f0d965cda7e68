// Narrow and wide string and printf functions: the format-parameterised string functions and print engine
// applied with the library's current narrow format (char strings) or wide format (char16_t strings, always
// UTF-16LE). Each reads the current format, choosing the defaults first when none is set yet. Sizes named
// dstBytes are in bytes; printf sizes are in code units; the printf functions return the units written without
// the terminator.
#pragma once

#include <cstdarg>
#include <cstddef>

void CharStrCopy(char* dst, const char* src);
void CharStrCopyS(char* dst, size_t dstBytes, const char* src);
void CharStrCatS(char* dst, size_t dstBytes, const char* src);
int CharStrCompare(const char* a, const char* b);
// Length in code units (bytes), not characters.
int CharStrLength(const char* string);
int CharSNPrintf(char* buffer, size_t sizeInUnits, const char* format, ...);

void WCharStrCopy(char16_t* dst, const char16_t* src);
void WCharStrCopyS(char16_t* dst, size_t dstBytes, const char16_t* src);
void WCharStrNCopyS(char16_t* dst, size_t dstBytes, const char16_t* src, size_t n);
void WCharStrCat(char16_t* dst, const char16_t* src);
void WCharStrCatS(char16_t* dst, size_t dstBytes, const char16_t* src);
int WCharStrCompare(const char16_t* a, const char16_t* b);
int WCharStrCompareNoCase(const char16_t* a, const char16_t* b);
const char16_t* WCharStrFindChar(const char16_t* string, char16_t character);
const char16_t* WCharStrFindStr(const char16_t* haystack, const char16_t* needle);
char16_t* WCharStrUpper(char16_t* string);
char16_t* WCharIntToText(int value, char16_t* dst, int radix);
int WCharSNPrintf(char16_t* buffer, size_t sizeInUnits, const char16_t* format, ...);
int WCharVSNPrintf(char16_t* buffer, size_t sizeInUnits, const char16_t* format, va_list args);
// Without a size (the buffer must hold the text).
int WCharSPrintf(char16_t* buffer, const char16_t* format, ...);
