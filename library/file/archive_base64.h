// Expands the library's packed texts: a Base64 size prefix, then Base64 data without padding.
#pragma once

#include <cstddef>
#include <cstdint>

// Decodes `textLength` characters. The first 6 give the decoded size (4 bytes, little-endian); the data begins
// at the 7th. With a null destination the result is the size. With a destination of `dstCapacity` bytes the
// data is decoded into it (the destination may be the text itself: output never overtakes input) and the
// size is returned. -1 when the text is shorter than its size needs or the size exceeds the capacity.
int64_t DecodeBase64(const char* text, size_t textLength, void* dst, uint64_t dstCapacity);
