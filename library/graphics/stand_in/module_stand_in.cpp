#include "library/graphics/stand_in/module_stand_in.h"

#include "library/window/graphics_settings.h"

int InitializeMaskModule() { return 0; }
int TerminateMaskModule() { return 0; }
int IsMaskDrawingRequested() { return GraphicsSettings.maskDrawing; }
int SwitchMaskDrawing(int flag) {
  GraphicsSettings.maskDrawing = flag;
  return 0;
}

int Mask_DrawBegin(const RECT*) { return 0; }
int Mask_DrawEnd(const RECT*) { return 0; }
int MaskDrawEndPending = 0;

int OnScreenLogHasLines() { return 0; }
int OnScreenLogDraw() { return 0; }

int MDL_DeleteAllModels() { return 0; }
int DeleteAllLive2DModels() { return 0; }
int MDL_FlushPendingModelDraw() { return 0; }
int IsModelDrawPending() { return 0; }
