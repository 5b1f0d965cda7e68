// UTF-16 <-> UTF-8 conversion for paths and texts that cross into the OS. Unpaired surrogates and malformed
// UTF-8 become U+FFFD, so that every input gives some output.
#pragma once

#include <string>

namespace kernel {

std::string Utf16ToUtf8(const char16_t* text);
std::string Utf16ToUtf8(const char16_t* text, size_t length);
std::u16string Utf8ToUtf16(const char* text);

}  // namespace kernel
