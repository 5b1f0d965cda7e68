// The start and end of the on-screen log, called only by library start-up and shutdown. The log keeps no lines
// yet, so both only record the call (module_call_record.h).
#pragma once

int InitializeOnScreenLog();
int TerminateOnScreenLog();
