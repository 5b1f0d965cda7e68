// CRC-32 of the archive format (the same reflected CRC as zlib and PKZIP); the archive key is made from two of them.
#pragma once

#include <cstddef>
#include <cstdint>

// CRC-32 with polynomial 0xEDB88320, initial value all ones and the final complement.
uint32_t Archive_Crc32(const void* data, size_t length);
