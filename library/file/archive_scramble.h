// Keys of single files and the descrambling of stored archive bytes.
#pragma once

#include "library/file/archive_reader.h"

#include <cstddef>
#include <cstdint>

// Longest file key string kept; the output buffer holds ARCHIVE_FILE_KEY_STRING_BUFFER bytes.
inline constexpr int ARCHIVE_FILE_KEY_STRING_MAX = 2040;
inline constexpr int ARCHIVE_FILE_KEY_STRING_BUFFER = 2048;

// Reads `length` bytes from a plain-set stream at its position (waiting, 1 ms sleeps, until the stream is idle)
// and descrambles them from key position `keyPosition` when a key is given; VFA_NONE as the position means the
// stream's position. Returns the bytes read.
uint64_t Archive_ReadKeyed(void* dst, uint64_t length, void* stream, const uint8_t* key, uint64_t keyPosition);

// The key string of a file: the archive's key string, then the search form of the file's name, then those of
// the directories up to (not including) the root, innermost first; at most 2040 bytes. Returns its length.
int Archive_BuildFileKeyString(const VFA_ARCHIVE* archive, uint64_t directoryOffset, uint64_t fileOffset,
                               uint8_t out[ARCHIVE_FILE_KEY_STRING_BUFFER]);
// The 7-byte key of a file.
void Archive_MakeFileKey(const VFA_ARCHIVE* archive, uint64_t directoryOffset, uint64_t fileOffset,
                         uint8_t key[ARCHIVE_KEY_SIZE]);

// XORs the stored data of every file below a directory of an in-memory archive with its own key (a scrambled
// image is descrambled; applied again it is scrambled back). 0; -1 when the archive is not in memory or has
// no key.
int Archive_DecodeTree(VFA_ARCHIVE* archive, uint64_t directoryOffset);
