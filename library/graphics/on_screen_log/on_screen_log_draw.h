// The on-screen log as the graphics start-up, shut-down and draw target see it: whether it holds lines and its
// drawing over the screen.
#pragma once

#include "platform/include/windows_types.h"


// The on-screen log: no lines are ever kept, so there is nothing to draw.
int OnScreenLogHasLines();
int OnScreenLogDraw();
