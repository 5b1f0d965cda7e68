// The one way the game's data code ends the program (a failed checksum, a missing database file). Tests install a
// hook that records the exit code and returns instead; callers then fail their load as if the program had ended,
// so nothing goes on with damaged data either way.
#pragma once

using GameExitHook = void (*)(int exitCode);

// Ends the program with `exitCode` (std::exit) unless a hook is installed; with a hook, calls it and returns.
void GameExit(int exitCode);
// Installs a hook (null restores the real exit); gives the previous one.
GameExitHook SetGameExitHook(GameExitHook hook);
