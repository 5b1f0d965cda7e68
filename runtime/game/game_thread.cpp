/*
 * Runs WinMain on a pthread whose stack is kMainThreadStackBytes and blocks the caller until it
 * ends; a record on the caller's stack carries the command line and set-up hook in and WinMain's
 * exit code out.
 */
#include "runtime/game/game_thread.h"

#include "runtime/game/game_main.h"
#include "runtime/interpreter/interpreter_frame.h"

#include <pthread.h>

namespace {

struct GameThreadRun {
  const std::string* commandLine;
  void (*onGameThread)();
  int exitCode = 0;
};

void* GameThread(void* data) {
  auto* run = static_cast<GameThreadRun*>(data);
  if (run->onGameThread) run->onGameThread();
  run->exitCode = WinMain(*run->commandLine);
  return nullptr;
}

}  // namespace

int RunGameOnItsThread(const std::string& commandLine, void (*onGameThread)()) {
  GameThreadRun run{&commandLine, onGameThread};
  pthread_attr_t attributes;
  pthread_attr_init(&attributes);
  pthread_attr_setstacksize(&attributes, kMainThreadStackBytes);
  pthread_t thread;
  const bool started = pthread_create(&thread, &attributes, GameThread, &run) == 0;
  pthread_attr_destroy(&attributes);
  if (!started) return -1;
  // The join keeps `run`, which lives on this stack, alive for as long as the thread can write
  // into it.
  pthread_join(thread, nullptr);
  return run.exitCode;
}
