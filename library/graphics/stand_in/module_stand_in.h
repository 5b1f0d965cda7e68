// Stand-ins for the modules that the graphics start-up, shut-down and draw target call but that are not built
// yet: fonts, masks, models and Live2D. Each module's own code replaces its part of this file.
#pragma once

// Fonts: the start registers the font handle type (the default font and glyph cache are not built yet); the end
// returns -1 when the module was not started.
int InitializeFontModule();
int TerminateFontModule();

// Masks: no mask screen exists, so masked drawing is only a remembered request.
int InitializeMaskModule();
int TerminateMaskModule();
int IsMaskDrawingRequested();
int SwitchMaskDrawing(int flag);

// Models and Live2D: none is ever created.
int MDL_DeleteAllModels();
int DeleteAllLive2DModels();
int MDL_FlushPendingModelDraw();
int IsModelDrawPending();
