// The archive's LZ coder: a 9-byte header (decoded size, stream size with the header, escape byte) and codes.
#pragma once

#include <cstddef>
#include <cstdint>

inline constexpr int ARCHIVE_LZ_HEADER_SIZE = 9;
// Longest match a code can describe: 5 length bits in the code byte, 8 in the extension byte, plus 4.
inline constexpr int ARCHIVE_LZ_MAX_MATCH = ((31 | (255 << 5)) + 4);

// Decodes an LZ stream of `srcSize` bytes. With a null destination the result is the decoded size from the
// header. With a destination of `dstCapacity` bytes the stream is decoded into it and the result is the
// decoded size. -1 when the stream is damaged: shorter than its header says, a decoded size beyond the
// capacity, a match reaching before the start of the output or past the decoded size, or fewer decoded bytes
// than the header says.
int64_t Archive_LzDecode(const void* src, uint64_t srcSize, void* dst, uint64_t dstCapacity);

// The most bytes a well-formed LZ stream of `streamSize` bytes can decode to, so that a decoded size read from
// a file can be refused before anything is allocated for it.
uint64_t Archive_LzMaxDecodedSize(uint64_t streamSize);

// The number of bytes the codes of an LZ stream really produce, walked without writing them (-1 when the stream
// is damaged as Archive_LzDecode sees it, the decoded size of its header aside). A size claimed by a header or
// a file record is held against this before a buffer of that size is allocated: the claim alone may reach
// thousands of times the stream's length.
int64_t Archive_LzDecodedLength(const void* src, uint64_t srcSize);
