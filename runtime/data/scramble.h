// The scrambling of the game's data files and saves: up to three XOR passes, each with the run-time generator
// seeded by one seed byte, and a one-byte checksum (the byte sum, modulo 256, of the plain body). The same call
// scrambles and descrambles, because each pass XORs with a sequence that does not depend on the data.
#pragma once

#include <cstdint>

// Works on buffer[start, end).
// - passCount 0 to 3; seeds: the seed of pass 1, 2, 3 (may be null when passCount is 0). When passCount is 1 or
//   more and those seeds are all 0 the range is stored plain: nothing is done, no checksum computed or verified.
// - mode < 0: *checksum = the sum of the range before the passes; 0: no checksum; > 0: after the passes the sum
//   must equal *checksum, else the file at filePath is renamed ".broken" and the program ends (see broken_file.h).
// Returns false only for a failed verification (when a test's exit hook let the program go on).
bool ScrambleBuffer(uint8_t* buffer, int32_t start, int32_t end, int32_t passCount, const uint8_t* seeds,
                    int32_t mode, uint8_t* checksum, const char* filePath);

// The byte sum, modulo 256, of buffer[start, end) (0 for an empty range).
uint8_t ByteSumChecksum(const uint8_t* buffer, int32_t start, int32_t end);
