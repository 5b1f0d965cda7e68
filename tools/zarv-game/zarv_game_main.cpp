// zarv-game: the game runtime. Run it in the game's folder, which holds "Data/" or "Data.zarv":
//   zarv-game [Test_Of_Main] [-f FOLDER] [Use_Debug_Window]
// ZARV_GAME_FRAMES=N runs N frames of the map scene and then ends as if the window had been closed (with
// SDL_VIDEODRIVER=offscreen or dummy for a run without a display). ZARV_DUMP_VARIABLES=FILE writes the event
// variables to FILE as text when the game ends. ZARV_GAME_SCRIPT plays keys and debug actions at given input
// polls (scripted_play.h).
#include "runtime/game/game_main.h"
#include "runtime/game/interpreter_host.h"
#include "runtime/interpreter/interpreter_frame.h"
#include "scripted_play.h"

#include <pthread.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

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
  if (const char* dump = std::getenv("ZARV_DUMP_VARIABLES")) VariableDumpPath = dump;
  InstallScriptedPlay();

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
