// The runtime's random generator. Every random number of the event commands comes from it, so a replay that
// starts from the recorded seed reproduces the play.
#pragma once

#include <cstdint>

inline constexpr int kGameRandomNext = 0;
inline constexpr int kGameRandomReadSeed = 1;
inline constexpr int kGameRandomSetSeed = 2;

// Mode 0: advance and return the next value (1 to 2,000,000,000). Mode 2: set the seed to `value`. Any other mode:
// return the seed. A seed of 0 at the end is replaced by the millisecond tick, which is then returned. A seed
// outside the generator's range (negative, or 2,147,483,647 and above) is brought into it, because such a seed
// would otherwise stay outside it for ever.
int32_t GameRandom(int mode, int32_t value = 0);
