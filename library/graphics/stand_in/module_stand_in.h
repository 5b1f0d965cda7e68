// Stand-ins for the modules that the graphics start-up, shut-down and draw target call but that are not built
// yet: models and Live2D. Each module's own code replaces its part of this file.
#pragma once

#include "platform/include/windows_types.h"


// The on-screen log: no lines are ever kept, so there is nothing to draw.
int OnScreenLogHasLines();
int OnScreenLogDraw();

// Model drawing: nothing is ever pending.
int MDL_FlushPendingModelDraw();
// The models' device vertex buffers, released before a device goes away.
int MDL_ReleaseAllVertexBuffers();
int MDL_CreateAllVertexBuffers(int flag);
int IsModelDrawPending();
