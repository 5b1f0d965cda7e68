// The library's formatted print engine: printf-style formatting in any character format, with its own integer
// and floating-point formatting (no locale, no C run-time printf).
//
// Call context: the output format is the format of the format string and of the buffer; the wide flag says
// whether the caller is a narrow (0) or a wide (1) printf; narrowFormat and wideFormat are the formats of string
// and character arguments: %c and %s take the narrow format in a narrow call and the wide format in a wide call,
// %C and %S the other one.
//
// Arguments must have the types the conversion reads: %d %i %u %o %x %X and %c int (or unsigned), with "h" an
// int holding a short, with "ll" or "I64" a 64-bit integer; "l", "w" and "I32" are 32-bit (long is 32 bits to
// this engine); "I" and %p pointer-sized; %s %S a pointer to a string; %e %f %g %a a double; "*" an int.
#pragma once

#include <cstdarg>
#include <cstddef>
#include <cstdint>

// Formats into buffer (sizeInUnits code units of outputFormat) and returns the units written without the
// terminator. The buffer is terminated whenever it holds at least the terminator; output stops at the last whole
// character that fits. Returns 0 when the buffer cannot hold the terminator, -1 when the decoded copy of the
// format string cannot be allocated.
int CodeFormatPrint(int outputFormat, int wideFlag, int narrowFormat, int wideFormat, void* buffer,
                    size_t sizeInUnits, const void* format, va_list args);
int CodeSNPrintf(int outputFormat, int wideFlag, int narrowFormat, int wideFormat, void* buffer, size_t sizeInUnits,
                 const void* format, ...);
// Without a size: the buffer counts as 2,147,483,647 units.
int CodeSPrintf(int outputFormat, int wideFlag, int narrowFormat, int wideFormat, void* buffer, const void* format,
                ...);
int CodeVSPrintf(int outputFormat, int wideFlag, int narrowFormat, int wideFormat, void* buffer, const void* format,
                 va_list args);

// Working functions of the engine. Each writes into dst, whose room is room bytes, only what fits together with
// the terminator of format (which they do not write), and returns the bytes written.
size_t CodeFormatPad(int count, uint32_t code, void* dst, size_t room, int format);
size_t CodeFormatChar(uint32_t code, bool zeroFlag, bool leftFlag, int width, void* dst, size_t room, int format);
// string is in format; width and precision count code units of format.
size_t CodeFormatString(const void* string, bool zeroFlag, bool leftFlag, int width, int precision, void* dst,
                        size_t room, int format);
size_t CodeFormatInteger(uint64_t magnitude, bool negative, bool signedConversion, int radix, bool altFlag,
                         bool zeroFlag, bool leftFlag, bool plusFlag, bool spaceFlag, int width, int precision,
                         bool upperCase, void* dst, size_t room, int format);
// conversion is the letter: 'e', 'E', 'f', 'g', 'G', 'a' or 'A'. A negative precision means none (6).
size_t CodeFormatFloat(double value, int conversion, bool altFlag, bool zeroFlag, bool leftFlag, bool plusFlag,
                       bool spaceFlag, int width, int precision, void* dst, size_t room, int format);
