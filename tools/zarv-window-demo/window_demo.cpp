// zarv-window-demo: starts the media library with its window, pumps messages for a number of frames (or until
// the window is closed) and ends it. Shows the window side working on a desktop or under Xvfb:
//   zarv-window-demo [frames] [title]
// Frames default to 300 (about five seconds); 0 runs until the window is closed. The window's background is
// painted in a blue that a screenshot can find.
#include "library/core/char_code.h"
#include "library/core/clock.h"
#include "library/core/system_base.h"
#include "library/system/library_init.h"
#include "library/window/graphics_settings.h"
#include "library/window/message_pump.h"
#include "library/window/window.h"

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
  int frames = argc > 1 ? std::atoi(argv[1]) : 300;
  SetNarrowTextEncoding(TEXT_ENCODING_UTF8);
  ChangeWindowMode(1);
  SetMainWindowTitle(argc > 2 ? argv[2] : "zarv window demo");
  GraphicsSettings.backgroundColorSet = 1;
  GraphicsSettings.backgroundColor = 0x2050A0;
  if (LibraryInitialize() != 0) {
    std::fprintf(stderr, "zarv-window-demo: start-up failed (code 0x%X)\n", static_cast<unsigned>(GetLastErrorCode()));
    return 1;
  }
  int run = 0;
  while ((frames == 0 || run < frames) && ProcessWindowMessages() == 0) {
    WaitMilliSeconds(16);
    ++run;
  }
  std::printf("zarv-window-demo: %d frames, close button %s\n", run, CheckCloseButtonPressed(0) ? "pressed" : "not pressed");
  LibraryEnd();
  return 0;
}
