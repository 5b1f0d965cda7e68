// Stand-in for what is left of the graphics front end and the image module outside the graphics area, as far
// as the window side and library start-up use them: the screen-mode change
// and the filter module. The graphics area's own functions are declared in
// its headers, included here for the callers of this file.
#pragma once

#include "library/graphics/draw_settings.h"
#include "library/graphics/graphics_api.h"
#include "library/graphics/graphics_restore.h"
#include "library/graphics/graphics_start.h"
#include "library/graphics/present.h"
#include "library/graphics/screen_settings.h"
#include "library/graphics/soft_image.h"
#include "library/graphics/stand_in/module_stand_in.h"

int IsFullScreenResolutionChanged();

int TerminateGraphFilter();
int ChangeScreenModeBase(int width, int height, int colorBits, int windowModeFlag, int refreshRate, int last);
int Graphics_D3D11_Device_SetFullscreen(int flag);

// Test hook: forgets the display list and the requested mode.
void GraphicsStandInReset();
