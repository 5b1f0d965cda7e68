// Stand-in for what the graphics area does not provide yet: start and end of filters and the
// image module succeed (or return what a test injected), and the screen-mode calls do nothing.
#include "library/system/stand_in/graphics_stand_in.h"

#include "library/system/stand_in/stand_in_calls.h"

int IsFullScreenResolutionChanged() { return 0; }

int TerminateGraphFilter() { return StandInCall("TerminateGraphFilter", -1); }
int ChangeScreenModeBase(int, int, int, int, int, int) { return StandInCall("ChangeScreenModeBase"); }

int Graphics_D3D11_Device_SetFullscreen(int) { return 0; }

void GraphicsStandInReset() { GraphicsSettings = GRAPHICS_SETTINGS{}; }
