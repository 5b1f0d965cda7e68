// What the map events, the player and the route executors read of the frame loop, the main interpreter and the
// system state above them. The game fills these at start-up; an empty entry answers with the neutral value
// written beside it, which is what the tests run with unless they fill it.
#pragma once

#include <cstdint>

struct ControlServiceHooks {
  // The main interpreter runs an event (false).
  bool (*mainInterpreterRunning)() = nullptr;
  // The move-own-way permission of commands 230/231: characters go on with their own movement while an event
  // runs (false).
  bool (*ownMovementAllowed)() = nullptr;
  // A message or choice list is shown, or a transition runs that is waited for (false).
  bool (*screenBlocksControl)() = nullptr;
  // The followers repeat the player's steps (true).
  bool (*followFlag)() = nullptr;
  // The frame loop handles a restart and page refreshes keep the events' appearance (false).
  bool (*keepAppearance)() = nullptr;
};

extern ControlServiceHooks ControlServices;

bool MainInterpreterRunning();
bool OwnMovementAllowed();
bool ScreenBlocksControl();
bool FollowFlagOn();
bool KeepAppearanceOn();
