// A sample of the source readers: one contiguous buffer holding the bytes it was made with, and its time stamp.
#pragma once

#include "platform/include/win_media_foundation.h"

#include <cstdint>
#include <vector>

// A new sample with one reference, or null when memory runs out (nothing is left behind then).
IMFSample* MakeMemorySample(std::vector<BYTE> bytes, int64_t time);
