// String functions that take the character format (TextEncodingId) as their first argument.
//
// Unit-level members work on code units (bytes, 16-bit or 32-bit units) without decoding characters; their
// counts are in units and their buffer sizes (dstBytes) in bytes. Character-level members decode characters, so a
// trail byte of a double-byte character is never taken for a letter. Comparisons give -1, 0 or 1, with units
// compared as unsigned numbers. For an unknown format every member does nothing: the case changers return the
// string, the others 0 or null.
#pragma once

#include <cstddef>
#include <cstdint>

// ---- unit level ----

int CodeStrLength(int format, const void* string);
void CodeStrCopy(int format, void* dst, const void* src);
// Copies at most dstBytes / unit - 1 units, then a zero unit; writes nothing when dstBytes is below one unit.
void CodeStrCopyS(int format, void* dst, size_t dstBytes, const void* src);
void CodeStrCat(int format, void* dst, const void* src);
// Appends with CodeStrCopyS into the bytes left; nothing happens when dst (searched within dstBytes only) leaves
// no room for more than its terminator.
void CodeStrCatS(int format, void* dst, size_t dstBytes, const void* src);
// Copies at most n units; a shorter src is followed by zero units up to n; a src of n units or more gets no
// terminator.
void CodeStrNCopy(int format, void* dst, const void* src, size_t n);
// CodeStrNCopy with n lowered to dstBytes / unit; n or dstBytes of 0 writes nothing.
void CodeStrNCopyS(int format, void* dst, size_t dstBytes, const void* src, size_t n);
int CodeStrCompare(int format, const void* a, const void* b);
int CodeStrNCompare(int format, const void* a, const void* b, size_t n);
// Compares a string of the format with a string of single bytes, each byte one unit value.
int CodeStrCompareAscii(int format, const void* a, const char* plain);
// First position of needle's units in haystack; an empty haystack gives null, an empty needle in a non-empty
// haystack gives the haystack.
const void* CodeStrFindStr(int format, const void* haystack, const void* needle);

// ---- character level ----

// Address of the first character whose code is code; null when none.
const void* CodeStrFindChar(int format, const void* string, uint32_t code);
// a-z to A-Z (and back) in place, character by character; other characters never change. Returns string.
void* CodeStrUpper(int format, void* string);
void* CodeStrLower(int format, void* string);
// Compares with a-z folded to A-Z; a character of fewer bytes sorts first, then the smaller code.
int CodeStrCompareNoCase(int format, const void* a, const void* b);

// ---- numbers ----

// Writes value in radix (2 to 36) with a minus sign when negative; letters for digits from 10 are lower case.
// dst must hold the text. Returns dst.
void* CodeStrIntToText(int format, int value, void* dst, int radix);
// Leading 9-13 and 32 skipped, one optional sign, decimal digits 0-9. Clamped to the 32-bit range; a null
// string gives 0.
int CodeStrToInt(int format, const void* string);
// As CodeStrToInt in 64 bits without overflow checks (wraps); more than 255 digits give -1.
int64_t CodeStrToInt64(int format, const void* string);
