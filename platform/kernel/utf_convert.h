// UTF-16 <-> UTF-8 conversion for paths and texts that cross into the OS, and for the UTF-8 code page of the
// Windows-shaped code-page conversion. Unpaired surrogates and malformed UTF-8 become U+FFFD, so that every input
// gives some output.
#pragma once

#include <cstddef>
#include <string>

namespace kernel {

// How much of malformed UTF-8 one U+FFFD stands for.
enum class Utf8Replacement {
  // A lead byte with the continuation bytes that follow it, up to the count the lead byte announces (paths).
  WholeSequence,
  // Each maximal subpart of an ill-formed sequence, as Unicode recommends (the UTF-8 code page).
  MaximalSubpart,
};

std::string Utf16ToUtf8(const char16_t* text);
std::string Utf16ToUtf8(const char16_t* text, size_t length);
std::u16string Utf8ToUtf16(const char* text);

// Append forms over an explicit length, zeros included. Utf8ToUtf16Append gives false when it replaced anything.
void Utf16ToUtf8Append(const char16_t* text, size_t length, std::string& out);
bool Utf8ToUtf16Append(const char* text, size_t length, Utf8Replacement replacement, std::u16string& out);

}  // namespace kernel
