/*
 * Both entries return 0: the log reports no lines and draws nothing.
 */
#include "library/graphics/on_screen_log/on_screen_log_draw.h"

int OnScreenLogHasLines() { return 0; }
int OnScreenLogDraw() { return 0; }
