// The least of the screen-mode module that start-up, the draw target and the window side need: the requested
// screen size, depth and refresh rate, the full-screen resolution mode and the display list.
#pragma once

#include "library/window/graphics_settings.h"

int SetScreenModeParams(int width, int height, int colorBits, int refreshRate);
int QueryFullScreenResolutionMode();
int GetScreenColorBitDepth();
// The reference screen size: the requested size with 640 x 480 in place of 0.
int GetGraphModeSize(int* width, int* height);
int QueryScreenState(int* width, int* height, int* colorBits);
int Graphics_EnumerateDisplays();
int GetDisplayModeCount(int displayIndex);
int ReadDisplayModeEntry(DISPLAY_MODE_ENTRY* out, int modeIndex, int displayIndex);
int Graphics_SelectFullScreenDisplayMode(DISPLAY_MODE_ENTRY* out);
int ConvertDisplayPosToScreenPos(int x, int y, int* outX, int* outY);
// A game-screen position as a display position in full screen: 0 (the screen is the display), or -1 when the
// display information cannot be had (the outputs are then untouched).
int ConvertScreenPosToDisplayPos(int x, int y, int* outX, int* outY);
// Changes the display to the selected full-screen mode; 0 (the display is left as it is until the screen-mode
// module is built), or -1.
int Graphics_ChangeDisplaySettings();
// Forgets the display list (it is built again on the next query).
void Graphics_FreeDisplayList();
