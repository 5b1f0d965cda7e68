// The X connection lost under a running game (the X server ended, an ssh -X link dropped). Xlib's own answer
// is to call exit at once, while the sound devices' threads still render the mixer and the MIDI synthesiser
// into what exit's destructors free. Here the sound threads are stopped first, the player is told why the game
// ended, and the program ends with status 1: Xlib ends the program itself when its handler returns, and nothing
// could be drawn any more.
#include "platform/include/win_audio.h"
#include "platform/user/window_registry.h"

#include <SDL.h>

#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#if defined(SDL_VIDEO_DRIVER_X11)
#include <X11/Xlib.h>
#endif

namespace {

constexpr int kDisplayLostExitCode = 1;

#if defined(SDL_VIDEO_DRIVER_X11)
std::atomic<bool> ending{false};

int OnDisplayLost(Display*) {
  // A second thread that meets the dead connection waits for the first one's exit.
  if (ending.exchange(true)) {
    for (;;) pause();
  }
  std::fputs("window: the connection to the display was lost; the game ends\n", stderr);
  PlatformEndAudioThreads();
  std::exit(kDisplayLostExitCode);
}
#endif

}  // namespace

namespace user {

void WatchDisplayConnection() {
#if defined(SDL_VIDEO_DRIVER_X11)
  const char* driver = SDL_GetCurrentVideoDriver();
  if (driver && std::strcmp(driver, "x11") == 0) XSetIOErrorHandler(OnDisplayLost);
#endif
}

}  // namespace user
