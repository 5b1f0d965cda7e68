// zarv-game: the game runtime. Run it in the game's folder, which holds "Data/" or "Data.zarv":
//   zarv-game [Test_Of_Main] [-f FOLDER] [Use_Debug_Window]
// ZARV_GAME_FRAMES=N runs N frames of the map scene and then ends as if the window had been closed (with
// SDL_VIDEODRIVER=offscreen or dummy for a run without a display).
#include "runtime/game/game_main.h"

#include <pthread.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

// Event calls nest up to 500 deep, each with a large frame: the game runs on a thread with this stack.
constexpr size_t kMainThreadStackBytes = 256u * 1024u * 1024u;

struct GameRun {
  std::string commandLine;
  int exitCode = 0;
};

void* RunGameThread(void* data) {
  auto* run = static_cast<GameRun*>(data);
  run->exitCode = RunGame(run->commandLine);
  return nullptr;
}

}  // namespace

int main(int argc, char** argv) {
  GameRun run;
  for (int i = 1; i < argc; ++i) {
    if (i > 1) run.commandLine += ' ';
    run.commandLine += argv[i];
  }
  if (const char* frames = std::getenv("ZARV_GAME_FRAMES")) HeadlessFrameLimit = std::atoi(frames);

  pthread_attr_t attributes;
  pthread_attr_init(&attributes);
  pthread_attr_setstacksize(&attributes, kMainThreadStackBytes);
  pthread_t thread;
  if (pthread_create(&thread, &attributes, RunGameThread, &run) != 0) {
    std::fprintf(stderr, "zarv-game: the main thread could not be started\n");
    return 1;
  }
  pthread_attr_destroy(&attributes);
  pthread_join(thread, nullptr);
  return run.exitCode;
}
