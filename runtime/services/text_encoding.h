// Conversions between the runtime's UTF-8 texts, UTF-16 and the code page of a locale name ("jpn_jpn.932": the
// number after the first "."). Results live in small rings of ten per function, so callers use a returned
// pointer without owning it; it stays valid until the same function has been called ten more times. Internal
// marker sequences (0x01, a length byte n of 1 to 15, n - 1 more bytes) survive the marked conversion unchanged.
// Invalid input is replaced (U+FFFD, or the code page's default character), never a reason to stop.
#pragma once

#include <string>
#include <string_view>

// The code page of a locale name: the decimal number after its first "." (the whole name when it has none), so
// an empty name gives 0, the system's default code page.
unsigned int LocaleCodePage(const char* localeName);

const char16_t* Utf8ToWide(const char* text);
const char* WideToUtf8(const char16_t* text);
// The text up to its first 0 byte (or its end) converted to UTF-8; `outLength` receives the result's byte length.
std::string CodePageToUtf8(std::string_view text, const char* localeName, int* outLength = nullptr);
const char* Utf8ToCodePage(const char* text, const char* localeName);
const char* WideToCodePage(const char* localeName, const char16_t* text);
// As CodePageToUtf8, with the marker sequences passed through byte for byte.
std::string CodePageToUtf8Marked(std::string_view text, const char* localeName);
// True when the zero-terminated text is made of well-formed UTF-8 bit patterns; null is false.
bool IsValidUtf8(const char* text);
