// The pseudo-random sequence of the Windows C run-time's srand and rand, on which the scrambling of data files,
// saves and the key file depends: x = x * 214013 + 2531011 (mod 2^32), rand gives bits 16 to 30. glibc's rand is
// another sequence, so the game has its own. The state is per thread and starts at 1, as the run-time's does.
#pragma once

#include <cstdint>

void CrtSrand(uint32_t seed);
// 0 to 32767.
int CrtRand();
