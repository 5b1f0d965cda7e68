// The one way the game's data code ends the program (a failed checksum, a missing database file). Tests install a
// hook that records the exit code and returns instead; callers then fail their load as if the program had ended,
// so nothing goes on with damaged data either way.
#pragma once

using GameExitHook = void (*)(int exitCode);

// Ends the program with `exitCode` (std::exit) unless a hook is installed; with a hook, calls it and returns.
// Before the process ends, the installed end of threads runs (once), so that no sound, loading or download thread
// still runs into the objects that the exit's static destructors free.
void GameExit(int exitCode);
// Installs a hook (null restores the real exit); gives the previous one.
GameExitHook SetGameExitHook(GameExitHook hook);
// What must stop before the process ends: the program's start-up installs its shutdown of the library's threads.
// Runs at most once, on the first real exit; null removes it.
void SetGameExitThreadsEnd(void (*endThreads)());
