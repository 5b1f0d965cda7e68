// Stand-ins for the modules that the graphics start-up, shut-down and draw target call but that are not built
// yet: masks, models and Live2D. Each module's own code replaces its part of this file.
#pragma once

#include "platform/include/windows_types.h"

// Masks: no mask screen exists, so masked drawing is only a remembered request, and a masked draw's begin and
// end over its rectangle change nothing. The pending flag marks a masked draw that the next present or erase
// closes.
int InitializeMaskModule();
int TerminateMaskModule();
int IsMaskDrawingRequested();
int SwitchMaskDrawing(int flag);
int Mask_DrawBegin(const RECT* rect);
int Mask_DrawEnd(const RECT* rect);
extern int MaskDrawEndPending;

// The on-screen log: no lines are ever kept, so there is nothing to draw.
int OnScreenLogHasLines();
int OnScreenLogDraw();

// Models and Live2D: none is ever created.
int MDL_DeleteAllModels();
int DeleteAllLive2DModels();
int MDL_FlushPendingModelDraw();
int IsModelDrawPending();
