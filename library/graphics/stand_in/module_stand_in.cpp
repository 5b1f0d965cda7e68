#include "library/graphics/stand_in/module_stand_in.h"

#include "library/font/font_handle.h"

namespace {
int fontModuleStarted = 0;
}  // namespace

// Until the default font and the glyph cache are built, the font module's start and end are its handle type's.
int InitializeFontModule() {
  fontModuleStarted = 1;
  return InitializeFontHandleType();
}

int TerminateFontModule() {
  if (!fontModuleStarted) return -1;
  fontModuleStarted = 0;
  TerminateFontHandleType();
  return 0;
}

int OnScreenLogHasLines() { return 0; }
int OnScreenLogDraw() { return 0; }

int MDL_DeleteAllModels() { return 0; }
int DeleteAllLive2DModels() { return 0; }
int MDL_FlushPendingModelDraw() { return 0; }
int IsModelDrawPending() { return 0; }
