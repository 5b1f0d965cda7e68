#include "library/file/archive_huffman.h"

#include <algorithm>
#include <bit>
#include <cstring>

uint64_t Archive_ReadBits(ARCHIVE_BIT_READER* reader, int count) {
  uint64_t value = 0;
  for (int i = 0; i < count; ++i) {
    unsigned bit = 0;
    if (reader->byteIndex < reader->size) {
      bit = (reader->data[reader->byteIndex] >> (7 - reader->bitIndex)) & 1u;
    } else {
      reader->overrun = true;
    }
    value = (value << 1) | bit;
    if (++reader->bitIndex == 8) {
      reader->bitIndex = 0;
      ++reader->byteIndex;
    }
  }
  return value;
}

void Archive_HuffmanBuildTree(const uint16_t weights[256], ARCHIVE_HUFFMAN_NODE nodes[ARCHIVE_HUFFMAN_NODE_COUNT]) {
  for (int i = 0; i < ARCHIVE_HUFFMAN_NODE_COUNT; ++i) {
    nodes[i].weight = i < 256 ? weights[i] : 0;
    nodes[i].parent = -1;
    nodes[i].child[0] = nodes[i].child[1] = -1;
    nodes[i].branch = 0;
  }
  // Scanning the parentless nodes in index order and keeping the two lightest, where only a strictly lighter
  // node displaces one already kept, picks the two smallest by (weight, index). A heap ordered the same way
  // gives the same pairs without rescanning every node for each join.
  auto heavier = [nodes](int a, int b) {
    return nodes[a].weight != nodes[b].weight ? nodes[a].weight > nodes[b].weight : a > b;
  };
  int heap[256];
  int count = 0;
  for (int i = 0; i < 256; ++i) heap[count++] = i;
  std::make_heap(heap, heap + count, heavier);
  for (int made = 256; made < ARCHIVE_HUFFMAN_NODE_COUNT; ++made) {
    std::pop_heap(heap, heap + count, heavier);
    const int m1 = heap[--count];
    std::pop_heap(heap, heap + count, heavier);
    const int m2 = heap[--count];
    ARCHIVE_HUFFMAN_NODE& n = nodes[made];
    n.weight = nodes[m1].weight + nodes[m2].weight;
    n.child[0] = m1;
    n.child[1] = m2;
    nodes[m1].parent = made;
    nodes[m1].branch = 0;
    nodes[m2].parent = made;
    nodes[m2].branch = 1;
    heap[count++] = made;
    std::push_heap(heap, heap + count, heavier);
  }
}

bool Archive_HuffmanReadHeader(const void* src, uint64_t srcSize, ARCHIVE_HUFFMAN_HEADER* header) {
  ARCHIVE_BIT_READER r{static_cast<const uint8_t*>(src), srcSize, 0, 0, false};
  if (r.data == nullptr) return false;
  const int sizeBits = static_cast<int>(Archive_ReadBits(&r, 6)) + 1;
  header->decodedSize = Archive_ReadBits(&r, sizeBits);
  const int streamBits = static_cast<int>(Archive_ReadBits(&r, 6)) + 1;
  header->streamSize = Archive_ReadBits(&r, streamBits);
  uint16_t previous = 0;
  for (int i = 0; i < 256; ++i) {
    const int w = static_cast<int>(Archive_ReadBits(&r, 3));
    const unsigned sign = static_cast<unsigned>(Archive_ReadBits(&r, 1));
    const auto v = static_cast<uint16_t>(Archive_ReadBits(&r, (w + 1) * 2));
    if (i == 0) {
      header->weights[0] = v;  // the first entry's sign bit means nothing
    } else {
      header->weights[i] = static_cast<uint16_t>(sign ? previous - v : previous + v);
    }
    previous = header->weights[i];
  }
  header->codeStart = r.byteIndex + (r.bitIndex != 0 ? 1 : 0);
  return !r.overrun;
}

uint64_t Archive_HuffmanMaxDecodedSize(uint64_t streamSize) { return streamSize * 8; }

uint64_t Archive_HuffmanMaxStreamSize(const ARCHIVE_HUFFMAN_HEADER& header, uint64_t decodedSize) {
  ARCHIVE_HUFFMAN_NODE nodes[ARCHIVE_HUFFMAN_NODE_COUNT];
  Archive_HuffmanBuildTree(header.weights, nodes);
  uint64_t longest = 0;
  for (int leaf = 0; leaf < 256; ++leaf) {
    uint64_t length = 0;
    for (int n = leaf; nodes[n].parent != -1; n = nodes[n].parent) ++length;
    longest = std::max(longest, length);
  }
  // At most 255 bits a code, so the product overflows only for decoded sizes beyond any file.
  if (decodedSize > (UINT64_MAX - header.codeStart) / longest) return UINT64_MAX;
  const uint64_t codeBytes = (decodedSize * longest + 7) / 8;
  return header.codeStart + codeBytes;
}

namespace {

// Codes of up to kTableBits bits are decoded by one probe of a table indexed by the next kTableBits code bits
// (first bit lowest); a longer code's entry holds the node its first kTableBits bits lead to, and the rest of
// the code is walked in the tree from there. 11 bits keep the table (8 KiB) in the first-level cache while
// covering every code of the archive's byte streams but the rarest.
constexpr int kTableBits = 11;
constexpr uint32_t kTableMask = (1u << kTableBits) - 1;

struct TableEntry {
  uint16_t node;  // a byte value (< 256) ends the code; otherwise the walk goes on from this node
  uint8_t bits;   // code bits the entry consumes
};

// Fills the table by walking the tree to depth kTableBits: each node reached at its depth fills every index
// whose low bits are its path, so each entry is written once.
void BuildTable(const ARCHIVE_HUFFMAN_NODE nodes[ARCHIVE_HUFFMAN_NODE_COUNT], TableEntry table[1u << kTableBits]) {
  struct Pending {
    uint16_t node;
    uint8_t depth;
    uint32_t path;
  };
  Pending stack[2 * kTableBits + 2];
  int top = 0;
  stack[top++] = {static_cast<uint16_t>(ARCHIVE_HUFFMAN_ROOT), 0, 0};
  while (top > 0) {
    const Pending p = stack[--top];
    if (p.node < 256 || p.depth == kTableBits) {
      for (uint32_t v = p.path; v <= kTableMask; v += 1u << p.depth) table[v] = {p.node, p.depth};
      continue;
    }
    for (uint32_t bit = 0; bit < 2; ++bit) {
      stack[top++] = {static_cast<uint16_t>(nodes[p.node].child[bit]), static_cast<uint8_t>(p.depth + 1),
                      p.path | (bit << p.depth)};
    }
  }
}

// Little-endian word. A byte loop here is not always turned into one load, and then costs as much as the table
// probes it feeds.
uint64_t Load64(const uint8_t* p) {
  uint64_t v;
  std::memcpy(&v, p, sizeof v);
  if constexpr (std::endian::native == std::endian::big) v = __builtin_bswap64(v);
  return v;
}

}  // namespace

int64_t Archive_HuffmanDecode(const void* src, uint64_t srcSize, void* dst, uint64_t dstCapacity) {
  ARCHIVE_HUFFMAN_HEADER header;
  if (!Archive_HuffmanReadHeader(src, srcSize, &header)) return -1;
  if (header.decodedSize > static_cast<uint64_t>(INT64_MAX)) return -1;
  if (dst == nullptr) return static_cast<int64_t>(header.decodedSize);
  if (header.decodedSize > dstCapacity) return -1;

  ARCHIVE_HUFFMAN_NODE nodes[ARCHIVE_HUFFMAN_NODE_COUNT];
  Archive_HuffmanBuildTree(header.weights, nodes);
  TableEntry table[1u << kTableBits];
  BuildTable(nodes, table);

  const auto* in = static_cast<const uint8_t*>(src);
  auto* out = static_cast<uint8_t*>(dst);
  uint64_t ip = header.codeStart;
  // Code bits not yet used, the next one lowest. Bits above `buffered` are either zero or the stream's next
  // bits, so a refill may OR the same bytes in again.
  uint64_t buffer = 0;
  int buffered = 0;
  const uint64_t total = header.decodedSize;
  uint64_t op = 0;

  while (op < total) {
    int node;
    if (ip <= srcSize && srcSize - ip >= 8) {
      // A word at a time: afterwards 56 to 63 bits are buffered, enough for four table probes.
      buffer |= Load64(in + ip) << buffered;
      ip += static_cast<uint64_t>(63 - buffered) >> 3;
      buffered |= 56;
      if (total - op >= 4) {
        // Four probes with no bound check between them; only a code longer than the table leaves the run.
        TableEntry e = table[buffer & kTableMask];
        buffer >>= e.bits;
        buffered -= e.bits;
        if (e.node >= 256) {
          node = e.node;
        } else {
          out[op] = static_cast<uint8_t>(e.node);
          e = table[buffer & kTableMask];
          buffer >>= e.bits;
          buffered -= e.bits;
          if (e.node >= 256) {
            op += 1;
            node = e.node;
          } else {
            out[op + 1] = static_cast<uint8_t>(e.node);
            e = table[buffer & kTableMask];
            buffer >>= e.bits;
            buffered -= e.bits;
            if (e.node >= 256) {
              op += 2;
              node = e.node;
            } else {
              out[op + 2] = static_cast<uint8_t>(e.node);
              e = table[buffer & kTableMask];
              buffer >>= e.bits;
              buffered -= e.bits;
              if (e.node >= 256) {
                op += 3;
                node = e.node;
              } else {
                out[op + 3] = static_cast<uint8_t>(e.node);
                op += 4;
                continue;
              }
            }
          }
        }
      } else {
        const TableEntry e = table[buffer & kTableMask];
        buffer >>= e.bits;
        buffered -= e.bits;
        node = e.node;
      }
    } else {
      // Near the end: a byte at a time, keeping at least 57 bits while bytes remain.
      while (buffered <= 56 && ip < srcSize) {
        buffer |= static_cast<uint64_t>(in[ip++]) << buffered;
        buffered += 8;
      }
      if (buffered >= kTableBits) {
        const TableEntry e = table[buffer & kTableMask];
        node = e.node;
        buffer >>= e.bits;
        buffered -= e.bits;
      } else {
        node = ARCHIVE_HUFFMAN_ROOT;
      }
    }
    while (node >= 256) {
      if (buffered == 0) {
        if (ip >= srcSize) return -1;
        buffer = in[ip++];
        buffered = 8;
      }
      node = nodes[node].child[buffer & 1];
      buffer >>= 1;
      --buffered;
    }
    out[op++] = static_cast<uint8_t>(node);
  }
  return static_cast<int64_t>(total);
}

