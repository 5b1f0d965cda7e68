// Small text functions shared by event commands and the shell. Texts are UTF-8; the functions work on bytes.
#pragma once

#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// The leading decimal number of a text: blanks, an optional sign, digits up to the first other character (0
// when there are none); beyond the int32 range it saturates.
int32_t LeadingDecimalNumber(std::string_view text);
// Standard Base64 (RFC 4648 alphabet, "=" padding) without line breaks; empty when the conversion fails.
std::string BinaryToBase64(const void* bytes, size_t count);
// Percent-encoding for the download command: letters, digits and "&*-.=_" stay, a space becomes "+", every
// other byte "%XX" in upper-case hexadecimal. "&" and "=" stay so that a whole query string can be passed.
std::string UrlEncodeText(const std::string& text);
// The decimal text of a value in a ring of ten buffers: valid for the next nine calls.
const char* IntToText(int32_t value);
// The text with its ASCII letters upper-cased, for comparisons that ignore ASCII case.
std::string UpperAscii(std::string text);
// Every occurrence of `search` replaced; the search goes on after each inserted replacement. An empty search
// text changes nothing.
std::string ReplaceAll(const std::string& text, const std::string& search, const std::string& replacement);
// A printf-style format text with its arguments, as the library's print engine reads it ("%I64d" is a 64-bit
// integer; %s a UTF-8 text, %S a UTF-16 one); empty when nothing comes out or the format fails. Every looked-up
// text used as a format goes through here.
std::string FormatTextV(const char* format, va_list args);
std::string FormatText(const char* format, ...);
