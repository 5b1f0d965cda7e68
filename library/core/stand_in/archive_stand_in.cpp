/*
 * Both archive calls pass their own name to StandInCall and return its result.
 */
#include "library/core/stand_in/archive_stand_in.h"

#include "library/core/stand_in/stand_in_calls.h"

int InitializeArchive() { return StandInCall("InitializeArchive"); }
int TerminateArchive() { return StandInCall("TerminateArchive"); }
