/*
 * Scrambles or descrambles a byte range in place with up to three seeded XOR passes, and can
 * compute or check a one-byte sum. The sum is taken before the passes when mode < 0 and after them
 * when mode > 0, so on both sides it is the sum of the plain bytes.
 */
#include "runtime/data/scramble.h"

#include "runtime/data/broken_file.h"
#include "runtime/data/crt_random.h"

uint8_t ByteSumChecksum(const uint8_t* buffer, int32_t start, int32_t end) {
  uint32_t sum = 0;
  for (int32_t i = start; i < end; ++i) sum += buffer[i];
  return static_cast<uint8_t>(sum);
}

bool ScrambleBuffer(uint8_t* buffer, int32_t start, int32_t end, int32_t passCount, const uint8_t* seeds,
                    int32_t mode, uint8_t* checksum, const char* filePath) {
  // Steps has three entries, so at most three passes are run.
  if (passCount > 3) passCount = 3;
  if (passCount < 0 || !seeds) passCount = 0;
  if (passCount >= 1) {
    bool allZero = true;
    for (int32_t k = 0; k < passCount; ++k) allZero = allZero && seeds[k] == 0;
    if (allZero) return true;
  }
  // An invalid range becomes empty, so the passes and sums touch nothing.
  if (!buffer || start < 0 || end < start) end = start = 0;
  if (mode < 0 && checksum) *checksum = ByteSumChecksum(buffer, start, end);
  // Pass 1 changes every byte, pass 2 every second byte, and pass 3 every fifth.
  static const int32_t Steps[3] = {1, 2, 5};
  for (int32_t pass = 0; pass < passCount; ++pass) {
    CrtSrand(seeds[pass]);
    // Each XOR value is 0 to 7: only the three low bits of a byte ever change.
    for (int32_t i = start; i < end; i += Steps[pass]) buffer[i] ^= static_cast<uint8_t>(CrtRand() >> 12);
  }
  if (mode > 0 && checksum && ByteSumChecksum(buffer, start, end) != *checksum) {
    RenameBrokenFileAndExit(filePath);
    return false;
  }
  return true;
}
