// Stand-ins for the modules that the graphics start-up, shut-down and draw target call but that are not built
// yet: the on-screen log. Each module's own code replaces its part of this file.
#pragma once

#include "platform/include/windows_types.h"


// The on-screen log: no lines are ever kept, so there is nothing to draw.
int OnScreenLogHasLines();
int OnScreenLogDraw();
