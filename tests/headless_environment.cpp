// Every test binary runs headless unless its caller chose drivers: SDL reads these when a test starts the
// library. Set here rather than through CTest's environment property, whose list would be split at the ';'
// between two variables, and so that a test binary run by hand behaves as under CTest.
#include <cstdlib>

namespace {

const bool kHeadlessDrivers = [] {
  setenv("SDL_VIDEODRIVER", "dummy", 0);
  setenv("SDL_AUDIODRIVER", "dummy", 0);
  return true;
}();

}  // namespace
