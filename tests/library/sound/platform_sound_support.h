// Helpers of the platform-stage tests: the module start that loads the Audio Compression Manager, skip flags
// that leave one stage, and whole and sliced decodes.
#pragma once

#include "tests/library/sound/sound_test_support.h"
#include "tools/zarv-sound/compressed_writer.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace sound_test {

// Starts the module as library start-up does; when it is already started the call answers -1 and changes nothing.
inline void StartSoundConvert() { InitializeSoundConvert(); }

// Every stage bit set except the ones given.
inline int OnlyStages(int stages) { return 0x7F & ~stages; }

// Bytes of a whole decode, in steps.
inline Bytes DecodeAll(const Bytes& file, int skipFlags = 0) {
  OpenedSound s(file);
  if (s.Open(skipFlags) != 0) return {};
  return s.RunAll(4096);
}

// Root mean square of the difference between decoded 16-bit samples and the original, over the common length.
inline double RmsError(const Bytes& pcm, const std::vector<int16_t>& original, size_t offsetSamples = 0) {
  const size_t n = std::min(pcm.size() / 2, original.size() - std::min(original.size(), offsetSamples));
  if (n == 0) return 1e9;
  double sum = 0;
  for (size_t i = 0; i < n; ++i) {
    const double d = Sample16(pcm, i) - original[i + offsetSamples];
    sum += d * d;
  }
  return std::sqrt(sum / static_cast<double>(n));
}

}  // namespace sound_test
