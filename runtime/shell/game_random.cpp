#include "runtime/shell/game_random.h"

#include "library/core/clock.h"

namespace {

constexpr int64_t kModulus = 2147483647;  // 2^31 - 1, the Park-Miller prime
constexpr int64_t kMultiplier = 16807;
constexpr int64_t kLargestValue = 2000000000;

int32_t seed = 0;  // 0 = not seeded yet: the first use takes the tick

// Into 0 .. 2^31 - 2: the generator's orbit holds every value but 0, so the result is 0 only for multiples.
int32_t Normalise(int64_t value) {
  int64_t r = value % kModulus;
  if (r < 0) r += kModulus;
  return static_cast<int32_t>(r);
}

}  // namespace

int32_t GameRandom(int mode, int32_t value) {
  if (mode == kGameRandomNext) {
    int64_t next = Normalise(seed);
    do {
      next = (next * kMultiplier) % kModulus;
    } while (next > kLargestValue);
    seed = static_cast<int32_t>(next);
  } else if (mode == kGameRandomSetSeed) {
    seed = Normalise(value);
  }
  if (seed == 0) {
    seed = Normalise(GetMilliSecondTick());
    if (seed == 0) seed = 1;  // a tick that is a multiple of the modulus would leave the generator stuck at 0
  }
  return seed;
}
