// The library's formatted scan engine: reads values out of a string with a scanf-style format, in any character
// format, converting numbers itself.
//
// The input and the format string are in inputFormat. %c and %s store in the narrow format in a narrow call
// (wideFlag 0) and in the wide format in a wide call; %C and %S the other way round; %[ stores in the input
// format. White space is the codes 9, 10, 13 and 32.
//
// Result arguments: %d %i %o %u %x a pointer to int32_t (int16_t with "h" or "H", int64_t with "I64"); %e %f %g a
// pointer to float (double with the l or L prefix); %c %s %[ a pointer to a buffer. A width bounds %c, %s and %[ in code
// units of their result format; without one the buffer must hold the whole word.
#pragma once

#include <cstdarg>

// Returns the number of results stored; 0 also when a working buffer cannot be allocated.
int CodeFormatScan(int inputFormat, int wideFlag, int narrowFormat, int wideFormat, const void* input,
                   const void* format, va_list args);
int CodeSScanf(int inputFormat, int wideFlag, int narrowFormat, int wideFormat, const void* input, const void* format,
               ...);
