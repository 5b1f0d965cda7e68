// Screen modes and displays: the screen's size, depth and refresh rate, the displays and their modes, the
// full-screen display mode with its resolution mode (0 desktop mode scaled, 1 as 0 unless the desktop is
// smaller than the screen, 2 an exact mode shown 1:1, 3 the largest mode scaled), the scaling rectangle, the
// position conversions between display and screen, the software path's display change and the screen-mode
// change after start, which restarts the graphics module.
#pragma once

#include "library/window/graphics_settings.h"

struct BASEIMAGE;
struct PIXELFORMAT;

// The graphics side's screen-mode state beside the settings the window side reads (GraphicsSettings: the
// screen size, depth, refresh rate, the current resolution mode, the display list and choice).
struct SCREEN_MODE_STATE {
  int requestedResolutionMode;
  int scalingFilter;             // full-screen stretch: 0 bilinear, 1 nearest point
  int scalingSecond;             // stored, read by nothing
  DISPLAY_MODE fullScreenMode;  // all -1 when none could be chosen
  RECT scalingRect;              // where the screen shows on the display in full screen
  RECT displayOrigin;            // the display output the device uses, desktop co-ordinates
  int previousWidth, previousHeight;
  int displayChanged;            // the software path changed the display's mode
};
extern SCREEN_MODE_STATE ScreenMode;

// Settings. SetScreenModeParams: 0; -1 for a size of 0 or less or a depth other than 8, 16, 32 (0 means 16),
// and after start as the screen-mode change turned out (-2: it fell back to 640 x 480).
int SetScreenModeParams(int width, int height, int colorBits, int refreshRate);
int Use320x240ScreenEmulation(int flag);
int ChangeFullScreenResolutionMode(int mode);
int SetFullScreenScalingParams(int filter, int second);
// Index below 0: the display under the mouse cursor. -1 for no such display.
int SelectScreenDisplay(int index);
int SetMainScreenSize(int width, int height);
// Binds the draw target's depth buffer (or the selected depth-buffer graph's) on the device.
int Graphics_ApplyDrawTargetDepthBuffer();

// Queries.
int GetScreenColorBitDepth();
int QueryScreenState(int* width, int* height, int* colorBits);
// The reference screen size: the requested size with 640 x 480 in place of 0.
int GetGraphModeSize(int* width, int* height);
int QueryFullScreenResolutionMode();
int IsFullScreenResolutionChanged();
int GetDisplayCount();
int GetDisplayModeCount(int displayIndex);
// Copies a mode; the invalid mode (all -1) for a bad display or index. 0, or -1 with the invalid mode.
int ReadDisplayModeEntry(DISPLAY_MODE* out, int modeIndex, int displayIndex);
// The main window's refresh rate; -1 without a device context or below 20 (a default-rate report).
int GetDisplayRefreshRate();
// The five colour formats of a caller-supplied screen image (types 0..4), or null.
const PIXELFORMAT* Graphics_GetColorFormatByType(int type);

// Operations.
int Graphics_EnumerateDisplays();
// Forgets the display list (it is built again on the next query).
void Graphics_FreeDisplayList();
// Chooses the full-screen display mode and the current resolution mode; the chosen mode into out when given. 0.
int Graphics_SelectFullScreenDisplayMode(DISPLAY_MODE* out = nullptr);
int Graphics_SetupFullScreenScalingRect();
// Switches the display to the chosen full-screen mode (software path). 0 or -1.
int Graphics_ChangeDisplaySettings();
int ConvertDisplayPosToScreenPos(int x, int y, int* outX, int* outY);
int ConvertScreenPosToDisplayPos(int x, int y, int* outX, int* outY);
// Width, height, bits or refresh -1 keep the current value; the force flags restart even without a change.
int ChangeScreenModeBase(int width, int height, int colorBits, int forceFlag1, int refreshRate, int forceFlag2);

// A view on a rectangle of a graph or the screen (target -1: the draw target; surface and mip -1: 0). In
// software the image describes the pixels in place; with a device the device copies the rectangle into the
// caller's image. -1 for a rectangle outside the target. The unlock ends it. 0 or -1.
int Graphics_LockDrawScreenBuffer(const RECT* rect, BASEIMAGE* image, int target, int surface, int mip, int option1,
                                  int option2);
int Graphics_UnlockDrawScreenBuffer();

// Back to the settings at load (tests; the window side's settings included).
void Graphics_ResetScreenSettings();
