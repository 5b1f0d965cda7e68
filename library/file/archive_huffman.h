// The archive's Huffman coder: a bit-packed header with a 256-entry weight table, then the code bits.
#pragma once

#include <cstddef>
#include <cstdint>

// Reads bits most significant first. `size` bounds the reads: a read past it gives zero bits and sets `overrun`.
struct ARCHIVE_BIT_READER {
  const uint8_t* data;
  uint64_t size;
  uint64_t byteIndex;
  int bitIndex;  // 0-7, from the byte's most significant bit
  bool overrun;
};

// Reads `count` bits (up to 64), the first bit read becoming the most significant of the value.
uint64_t Archive_ReadBits(ARCHIVE_BIT_READER* reader, int count);

inline constexpr int ARCHIVE_HUFFMAN_NODE_COUNT = 511;
inline constexpr int ARCHIVE_HUFFMAN_ROOT = 510;

// One node of the coding tree. Nodes 0-255 are the byte values, 256-510 are joined nodes in the order they
// were made; 510 is the root.
struct ARCHIVE_HUFFMAN_NODE {
  uint64_t weight;
  int parent;       // -1 for the root
  int child[2];     // -1 for a byte value; child[0] takes branch bit 0
  int branch;       // the bit that leads from the parent to this node
};

// Builds the tree from 256 weights: the two lightest parentless nodes are joined, the lower index winning among
// equal weights, the lightest becoming branch 0.
void Archive_HuffmanBuildTree(const uint16_t weights[256], ARCHIVE_HUFFMAN_NODE nodes[ARCHIVE_HUFFMAN_NODE_COUNT]);

// Reads the header and weight table of a Huffman stream. Returns false when the stream ends inside them.
struct ARCHIVE_HUFFMAN_HEADER {
  uint64_t decodedSize;
  uint64_t streamSize;  // as stored; not used by the decoder (a writer may leave it 0)
  uint16_t weights[256];
  uint64_t codeStart;   // byte offset of the first code bit
};
bool Archive_HuffmanReadHeader(const void* src, uint64_t srcSize, ARCHIVE_HUFFMAN_HEADER* header);

// Decodes a Huffman stream of `srcSize` bytes. With a null destination the result is the decoded size from the
// header. With a destination of `dstCapacity` bytes it decodes into it and returns the decoded size. -1 when the
// header is cut off, the decoded size exceeds the capacity or the code bits run out before it is reached.
int64_t Archive_HuffmanDecode(const void* src, uint64_t srcSize, void* dst, uint64_t dstCapacity);

// Every code is at least one bit long, so a stream decodes to at most eight bytes per byte of code bits.
uint64_t Archive_HuffmanMaxDecodedSize(uint64_t streamSize);

// The most bytes a stream with this header can need to decode `decodedSize` bytes: its header, then that many
// codes of the longest code length its weights give (saturating at UINT64_MAX).
uint64_t Archive_HuffmanMaxStreamSize(const ARCHIVE_HUFFMAN_HEADER& header, uint64_t decodedSize);
