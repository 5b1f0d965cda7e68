#include "runtime/services/game_exit.h"

#include <cstdlib>

namespace {
GameExitHook CurrentExitHook = nullptr;
void (*ThreadsEnd)() = nullptr;
}  // namespace

void GameExit(int exitCode) {
  if (CurrentExitHook) {
    CurrentExitHook(exitCode);
    return;
  }
  // Taken before it runs: an exit from inside the end (a message box that fails on the way down) ends at once.
  if (void (*end)() = ThreadsEnd) {
    ThreadsEnd = nullptr;
    end();
  }
  std::exit(exitCode);
}

GameExitHook SetGameExitHook(GameExitHook hook) {
  GameExitHook previous = CurrentExitHook;
  CurrentExitHook = hook;
  return previous;
}

void SetGameExitThreadsEnd(void (*endThreads)()) { ThreadsEnd = endThreads; }
