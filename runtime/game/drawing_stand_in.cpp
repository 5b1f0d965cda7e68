/*
 * The cursor clip ignores its rectangle and returns 0.
 */
#include "runtime/game/drawing_stand_in.h"

int ClipCursorToRect(const RECT*) { return 0; }
