// This binary replaces malloc and its kin with a counting version over glibc's allocator (allocation_cap.cpp):
// while armed it records the largest request and refuses (null) any request above the cap, as a memory limit
// would, so that a loader's refusal of a small file that claims a large picture is seen to come before any
// large buffer.
#pragma once

#include <cstddef>

namespace allocation_cap {

inline constexpr size_t kCap = size_t{1} << 20;

// Starts counting from nothing, refusing requests above `cap` bytes.
void Arm(size_t cap = kCap);
// Stops counting; returns the largest request seen while armed.
size_t Disarm();

}  // namespace allocation_cap
