// Feeds arbitrary bytes to the 'kern' table reader. Shared by the libFuzzer target and the ordinary test that
// replays the saved inputs; it must never read outside the input, hang or end the process, and the pairs it
// gives must be sorted and distinct.
#pragma once

#include "platform/gdi/kern_table.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace fuzz {

// The number of pairs read.
inline int ExerciseKernReader(const uint8_t* data, size_t size) {
  std::vector<gdi::KernTablePair> pairs = gdi::ReadKernTable(data, size);
  for (size_t i = 1; i < pairs.size(); ++i) {
    const auto& a = pairs[i - 1];
    const auto& b = pairs[i];
    if (a.left > b.left || (a.left == b.left && a.right >= b.right)) std::abort();
  }
  return static_cast<int>(pairs.size());
}

}  // namespace fuzz
