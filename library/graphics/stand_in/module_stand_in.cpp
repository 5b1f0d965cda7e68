/*
 * Both on-screen log calls do nothing and give 0.
 */
#include "library/graphics/stand_in/module_stand_in.h"

int OnScreenLogHasLines() { return 0; }
int OnScreenLogDraw() { return 0; }
