#include "library/graphics/stand_in/module_stand_in.h"

int OnScreenLogHasLines() { return 0; }
int OnScreenLogDraw() { return 0; }

int MDL_FlushPendingModelDraw() { return 0; }
int MDL_ReleaseAllVertexBuffers() { return 0; }
int MDL_CreateAllVertexBuffers(int) { return 0; }
int IsModelDrawPending() { return 0; }
