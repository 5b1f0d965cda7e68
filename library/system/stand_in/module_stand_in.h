// Stand-ins for the start and end of modules that are not built yet and that only library start-up calls: the
// key-input module (its ring and IME stand in the input area) and the on-screen log.
#pragma once

int StartKeyInputModule();
int EndKeyInputModule();
int DeleteAllKeyInputHandles();

int InitializeOnScreenLog();
int TerminateOnScreenLog();
