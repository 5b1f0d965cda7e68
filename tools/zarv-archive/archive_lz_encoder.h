// LZ encoder for archives: writes the stream that the library's LZ decoder reads back.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// Encodes `size` bytes (below 4 GiB). The escape byte is the least frequent byte value; matches are found
// with hash chains over a 1 MiB window and written only where they are shorter than the literals they replace.
// The distance-reuse code is never written.
std::vector<uint8_t> ArchiveLzEncode(const uint8_t* data, size_t size);
