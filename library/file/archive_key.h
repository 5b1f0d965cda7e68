// The 7-byte archive key and the XOR scrambling of archive bytes with it.
#pragma once

#include <cstddef>
#include <cstdint>

inline constexpr int ARCHIVE_KEY_SIZE = 7;
// Longest key string an archive keeps; longer ones are cut.
inline constexpr int ARCHIVE_KEY_STRING_MAX = 63;
// Used when no key string is given, and to lengthen key strings shorter than 4 bytes.
inline constexpr char ARCHIVE_DEFAULT_KEY_STRING[] = "QMTKPLWZ";

// Derives the 7-byte key from a key string of `length` bytes (0: measured up to its first zero byte).
void Archive_MakeKey(const void* keyString, size_t length, uint8_t key[ARCHIVE_KEY_SIZE]);

// XORs `length` bytes in place; byte i uses key[(position + i) mod 7]. The operation is its own inverse.
void Archive_XorKey(void* data, uint64_t length, uint64_t position, const uint8_t key[ARCHIVE_KEY_SIZE]);
