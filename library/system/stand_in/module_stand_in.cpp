// Start and end report success, or the result a test injected.
#include "library/system/stand_in/module_stand_in.h"

#include "library/system/stand_in/stand_in_calls.h"


int InitializeOnScreenLog() { return StandInCall("InitializeOnScreenLog"); }
int TerminateOnScreenLog() { return StandInCall("TerminateOnScreenLog"); }
