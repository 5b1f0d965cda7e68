/*
 * Thin wrappers that present the drawn screen and erase the whole draw target.
 */
#include "runtime/game/frame_present.h"

#include "library/graphics/present.h"
#include "library/graphics/shape_draw.h"

void PresentDrawnFrame() { PresentScreen(); }

void ClearDrawScreenForFrame() { EraseDrawTargetRect(nullptr); }
