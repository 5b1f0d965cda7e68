// Stand-ins: module start and end report success (or an injected result); the per-pump work does nothing.
#include "library/system/stand_in/media_stand_in.h"

#include "library/system/stand_in/stand_in_calls.h"

int StartModelSystem() { return StandInCall("StartModelSystem"); }
int EndModelSystem() { return StandInCall("EndModelSystem"); }
int StartLive2DSystem() { return StandInCall("StartLive2DSystem"); }
int EndLive2DSystem() { return StandInCall("EndLive2DSystem"); }
