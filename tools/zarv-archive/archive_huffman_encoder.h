// Huffman encoder for archives: writes the stream that the library's Huffman decoder reads back.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// Weights are the byte counts, scaled into 16 bits when a count is larger (a byte that occurs keeps a weight
// of at least 1). The tree is the one the decoder builds from the same weights.
// `statesStreamSize` false leaves the header's stream size 0, which the decoder never reads.
std::vector<uint8_t> ArchiveHuffmanEncode(const uint8_t* data, uint64_t size, bool statesStreamSize = true);
// The same with weights given (tests use this to check codes built from chosen weights).
std::vector<uint8_t> ArchiveHuffmanEncodeWithWeights(const uint8_t* data, uint64_t size, const uint16_t weights[256],
                                                     bool statesStreamSize = true);
