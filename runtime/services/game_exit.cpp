#include "runtime/services/game_exit.h"

#include <cstdlib>

namespace {
GameExitHook CurrentExitHook = nullptr;
}

void GameExit(int exitCode) {
  if (CurrentExitHook) {
    CurrentExitHook(exitCode);
    return;
  }
  std::exit(exitCode);
}

GameExitHook SetGameExitHook(GameExitHook hook) {
  GameExitHook previous = CurrentExitHook;
  CurrentExitHook = hook;
  return previous;
}
