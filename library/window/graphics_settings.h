// The screen and display settings that the window side reads while it sizes, places and repaints the window:
// the display list, the requested screen mode and the graphics flags that change how the window behaves. The
// graphics area owns and fills them; they live here because the window side stands below graphics.
#pragma once

#include "platform/include/windows_types.h"

#include <vector>

struct HMONITOR__;

// One display (monitor) of the display list.
struct DISPLAY_INFO {
  RECT desktopRect;   // the monitor's rectangle, desktop co-ordinates
  int desktopWidth;   // the desktop's size (DESKTOPHORZRES, DESKTOPVERTRES; the current size when not told)
  int desktopHeight;
  int changedWidth;   // the current size (HORZRES, VERTRES): the desktop size unless the display was changed
  int changedHeight;
  int colorBits;
  int refreshRate;
  int dpiX;
  int dpiY;
  int primary;
  HMONITOR__* monitor;
  char16_t deviceName[128];  // "\\.\DISPLAY1"...; matches the display device's name
};

// One display mode of a display: 16 bytes.
struct DISPLAY_MODE {
  int width;
  int height;
  int colorBits;
  int refreshRate;
};

// The graphics module's settings that the window module reads.
struct GRAPHICS_SETTINGS {
  int hardwareRenderingForbidden;  // the software renderer is in use
  int direct3D11InUse;
  int emulation320x240;            // window client of 640 x 480 for a 320 x 240 screen
  int backgroundColorSet;
  int backgroundColor;             // 0x00RRGGBB
  int displayChosen;
  int chosenDisplayIndex;
  int primaryDisplayIndex;
  std::vector<DISPLAY_INFO> displays;
  std::vector<std::vector<DISPLAY_MODE>> displayModes;  // per display
  int displayListBuilt;
  int presentingFrame;
  int screenModeChanging;
  int screenWidth;                 // requested screen mode (0 = not set: 640 x 480, 16 bits)
  int screenHeight;
  int screenColorBits;
  int screenRefreshRate;
  int fullScreenResolutionMode;
  int flipWithoutVBlank;           // 1: the software present does not wait for the vertical blank
  int drawTarget;
};
extern GRAPHICS_SETTINGS GraphicsSettings;
