// Turning a file's stored bytes back into its contents, and reading a whole file of an archive.
#pragma once

#include "library/file/archive_reader.h"

#include <cstdint>

// Undoes the Huffman coding (whole, or head and tail with the middle stored as it is) and then the LZ coding of
// a file's stored bytes, already descrambled, into `dst` (capacity `dstCapacity`, at least S). Every decoder
// must produce exactly the size the file record gives. 0, or -1 when the data is damaged.
int Archive_UnpackStoredData(const VFA_ARCHIVE* archive, const VFA_FILE_ENTRY& entry, const uint8_t* stored,
                             uint64_t storedLength, void* dst, uint64_t dstCapacity);
// The same into a buffer of S bytes that it allocates (TrackedAlloc; the caller frees it) only once the stored
// bytes are known to decode to that size. Null when the data is damaged or memory runs out.
uint8_t* Archive_UnpackStoredDataToNew(const VFA_ARCHIVE* archive, const VFA_FILE_ENTRY& entry,
                                       const uint8_t* stored, uint64_t storedLength);

// Reads the stored bytes of a file into `dst` (exactly `storedLength` bytes, from the archive's own stream or
// image) and descrambles them unless the archive has no key or its image is already descrambled. True when all
// bytes were there.
bool Archive_ReadStoredData(VFA_ARCHIVE* archive, uint64_t directoryOffset, uint64_t fileOffset,
                            const VFA_FILE_ENTRY& entry, uint8_t* dst, uint64_t storedLength);

// The contents of the file at `path` (archive code page, from the current directory). With a null destination
// the result is its size S; else it is decoded into `dst` and S returned. -1 when it is not found, the
// capacity is too small or the data is damaged.
int64_t Archive_ReadWholeFile(VFA_ARCHIVE* archive, const void* path, void* dst, uint64_t dstCapacity);
