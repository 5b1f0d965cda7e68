// zarv-shapes-demo: starts the media library in software drawing on a 160 x 120, 32-bit screen, draws the shape
// scene and flips it every frame, for a number of frames (or until the window is closed), then ends:
//   zarv-shapes-demo [frames] [scale] [capture.png]
// Frames default to 300 (about five seconds; 0 runs until the window is closed); scale is the window scale rate
// (default 1). With a capture file, the last presented frame is read back from the window and written there as
// PNG, the way the graphics tests' golden frames are written.
#include "frame_png.h"
#include "shape_scene.h"

#include "library/core/char_code.h"
#include "library/core/clock.h"
#include "library/core/system_base.h"
#include "library/graphics/present.h"
#include "library/graphics/screen_settings.h"
#include "library/system/library_init.h"
#include "library/window/message_pump.h"
#include "library/window/window.h"
#include "library/window/window_style.h"
#include "platform/include/win_gdi.h"

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
  const int frames = argc > 1 ? std::atoi(argv[1]) : 300;
  const double scale = argc > 2 ? std::atof(argv[2]) : 1.0;
  const char* capture = argc > 3 ? argv[3] : nullptr;
  SetNarrowTextEncoding(TEXT_ENCODING_UTF8);
  ChangeWindowMode(1);
  SetMainWindowTitle("zarv shapes demo");
  SetScreenModeParams(160, 120, 32, 60);
  if (scale > 0.0) SetWindowScaleRate(scale, scale);
  if (LibraryInitialize() != 0) {
    std::fprintf(stderr, "zarv-shapes-demo: start-up failed (code 0x%X)\n", static_cast<unsigned>(GetLastErrorCode()));
    return 1;
  }
  int run = 0;
  while ((frames == 0 || run < frames) && ProcessWindowMessages() == 0) {
    DrawShapeScene();
    PresentScreen();
    ++run;
  }
  int result = 0;
  if (capture) {
    PLATFORM_PRESENTED_FRAME frame{};
    if (!PlatformCapturePresentedFrame(GetMainWindowHwnd(), &frame) ||
        !WriteFramePng(capture, frame.width, frame.height, frame.pixels)) {
      std::fprintf(stderr, "zarv-shapes-demo: no frame to write to %s\n", capture);
      result = 1;
    } else {
      std::printf("zarv-shapes-demo: frame %dx%d, picture at (%ld, %ld)-(%ld, %ld), written to %s\n", frame.width,
                  frame.height, static_cast<long>(frame.destination.left), static_cast<long>(frame.destination.top),
                  static_cast<long>(frame.destination.right), static_cast<long>(frame.destination.bottom), capture);
    }
  }
  std::printf("zarv-shapes-demo: %d frames\n", run);
  LibraryEnd();
  return result;
}
