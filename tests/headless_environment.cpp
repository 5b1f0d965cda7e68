// Every test binary runs headless unless its caller chose drivers: SDL reads these when a test starts the
// library. Set here rather than through CTest's environment property, whose list would be split at the ';'
// between two variables, and so that a test binary run by hand behaves as under CTest.
//
// The platform's one-copy-per-window-class locks live in XDG_RUNTIME_DIR. Each test binary gets a folder of its
// own there, so that a game or a test run elsewhere on the machine never reads as a second copy of the one under
// test; the processes a test starts inherit the folder and so share it with their test.
//
// SIGINT, SIGTERM and SIGHUP end a test process as they end any program. SDL's handlers (and the platform's for
// SIGHUP, which follows SDL's hint) would turn the signal into a close of the window: the process would go on, and
// the next library start's first pump would return -1, a set-up failure long after the signal (which is how a
// repetition run stopped by a timeout or Ctrl+C read as a flaky set-up). The hint is set in the test process only:
// the games a test starts keep SDL's handlers, whose close road the exit tests check.
#include <SDL.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

namespace {

pid_t runtimeDirOwner = 0;

void RemoveRuntimeDir() {
  if (getpid() != runtimeDirOwner) return;
  if (const char* dir = std::getenv("ZARV_TEST_RUNTIME_DIR")) {
    std::error_code error;
    std::filesystem::remove_all(dir, error);
  }
}

const bool kHeadlessDrivers = [] {
  // A start draws in software unless the test puts in a Direct3D shim or the recording fake; the game runs a test
  // starts inherit it.
  setenv("ZARV_NO_DIRECT3D11", "1", 0);
  setenv("ZARV_NO_DIRECT3D9", "1", 0);
  setenv("SDL_VIDEODRIVER", "dummy", 0);
  setenv("SDL_AUDIODRIVER", "dummy", 0);
  // OpenGL runs on Mesa's software rasteriser, on the drawing thread (no rasteriser thread of its own: see
  // platform/gl/gl_context.cpp), whatever GPU the machine has.
  setenv("LIBGL_ALWAYS_SOFTWARE", "1", 0);
  setenv("LP_NUM_THREADS", "0", 0);
  // That rasteriser is the devices' hardware here: by default the Direct3D back ends refuse it and the library
  // draws in software, but the tests (and the games they start) exercise the devices on it.
  setenv("ZARV_ALLOW_SOFTWARE_GL", "1", 0);
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  if (!std::getenv("ZARV_TEST_RUNTIME_DIR")) {
    char pattern[] = "/tmp/zarv-test-run-XXXXXX";
    if (mkdtemp(pattern)) {
      chmod(pattern, 0700);
      setenv("ZARV_TEST_RUNTIME_DIR", pattern, 1);
      setenv("XDG_RUNTIME_DIR", pattern, 1);
      runtimeDirOwner = getpid();
      std::atexit(RemoveRuntimeDir);
    }
  }
  return true;
}();

}  // namespace

// fontconfig loses a few blocks of its own while it parses the system's configuration, once per process, and
// the graphics start-up now makes the default font, so every library start reaches it. fontconfig is built
// without frame pointers, so a leak inside it shows no caller: LeakSanitizer (in sanitizer builds only) passes
// over blocks allocated in it.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }
