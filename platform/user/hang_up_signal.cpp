// SIGHUP (the terminal that started the game was closed, an ssh link dropped) ends the game as SDL's answer to
// SIGINT and SIGTERM does: through the main window's close, so that the game saves its settings and releases
// its lock on the way out. A hang-up that the parent chose to ignore (nohup) stays ignored, as SDL leaves an
// ignored SIGINT alone; a program that told SDL to install no signal handlers gets none for SIGHUP either.
#include "platform/user/window_registry.h"

#include <SDL.h>

#include <signal.h>

#include <atomic>

namespace {

std::atomic<bool> hangUpPending{false};
static_assert(std::atomic<bool>::is_always_lock_free, "set from a signal handler");

void OnHangUp(int) { hangUpPending.store(true, std::memory_order_relaxed); }

}  // namespace

namespace user {

void InstallHangUpHandler() {
  if (SDL_GetHintBoolean(SDL_HINT_NO_SIGNAL_HANDLERS, SDL_FALSE)) return;
  struct sigaction current {};
  if (sigaction(SIGHUP, nullptr, &current) != 0 || current.sa_handler != SIG_DFL) return;
  struct sigaction action {};
  action.sa_handler = OnHangUp;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  sigaction(SIGHUP, &action, nullptr);
}

bool TakeHangUp() { return hangUpPending.exchange(false, std::memory_order_relaxed); }

}  // namespace user
