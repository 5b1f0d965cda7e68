// The reader of a font's 'kern' table (the Windows form, version 0, and the Apple form, version 1.0), both
// big-endian. Only horizontal format-0 subtables count; a cross-stream or minimum subtable is skipped. The bytes
// come from fonts that games carry, so every read is bounded by the table: a damaged table gives the pairs read
// before the damage.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace gdi {

struct KernTablePair {
  uint16_t left;   // glyph indices
  uint16_t right;
  int32_t value;   // font units; the sum over subtables (an override subtable replaces)
};

// The pairs sorted by (left, right), each pair once.
std::vector<KernTablePair> ReadKernTable(const uint8_t* data, size_t size);

}  // namespace gdi
