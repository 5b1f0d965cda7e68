#include "runtime/game/frame_present.h"

#include "library/graphics/draw_settings.h"
#include "library/graphics/present.h"

void PresentDrawnFrame() { PresentScreen(); }

void ClearDrawScreenForFrame() { EraseDrawTargetRect(nullptr); }
