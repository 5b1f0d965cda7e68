// Stand-ins for the start and end of modules that are not built yet and that only library start-up calls: the
// on-screen log.
#pragma once

int InitializeOnScreenLog();
int TerminateOnScreenLog();
