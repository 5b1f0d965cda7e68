// The game's main thread: the runtime runs on a thread of its own, with the stack that the events' deepest nesting
// needs (kMainThreadStackBytes), more than a process's first thread is sure to have.
#pragma once

#include <string>

// Runs WinMain(commandLine) on that thread and waits for it to end; `onGameThread` (may be null) runs on the thread
// first, to set up what belongs to it. WinMain's exit code, or -1 when the thread could not be started.
int RunGameOnItsThread(const std::string& commandLine, void (*onGameThread)() = nullptr);
