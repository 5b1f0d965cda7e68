// Stand-in for the graphics front end, as far as the window side and library start-up use it: the requested
// screen mode, the display list, module start and end, and the device calls of activation and painting. The
// graphics module replaces this file.
#pragma once

#include "library/window/graphics_settings.h"


int SetAllowHardwareRendering(int flag);
int SetScreenModeParams(int width, int height, int colorBits, int refreshRate);
int QueryFullScreenResolutionMode();
int GetScreenColorBitDepth();
int GetGraphModeSize(int* width, int* height);
int Graphics_EnumerateDisplays();
int GetDisplayModeCount(int displayIndex);
int ReadDisplayModeEntry(DISPLAY_MODE_ENTRY* out, int modeIndex, int displayIndex);
int Graphics_SelectFullScreenDisplayMode(DISPLAY_MODE_ENTRY* out);
int ConvertDisplayPosToScreenPos(int x, int y, int* outX, int* outY);
// A game-screen position as a display position in full screen: 0 (the stand-in's screen is the display), or -1
// when the display information cannot be had (the outputs are then untouched).
int ConvertScreenPosToDisplayPos(int x, int y, int* outX, int* outY);
int QueryScreenState(int* width, int* height, int* colorBits);
using GraphicsRestoreFunction = void (*)();
int SetGraphicsRestoreCallback(GraphicsRestoreFunction function);
int IsGraphRestoreCallbackSet();
int IsFullScreenResolutionChanged();
void* Graphics_GetDirectDrawObject();

int Graphics_StartUp();
int Graphics_ShutDown();
int InitSoftImageHandleType();
int DeleteAllSoftImages();
int TerminateSoftImageHandleType();
int TerminateGraphFilter();
int ChangeScreenModeBase(int width, int height, int colorBits, int windowModeFlag, int refreshRate, int last);
int SelectDrawTarget(int target);
int GetDrawTargetHandle();
int RefreshWindowFromBackBuffer();
int GetFlipWaitsForVBlank();
int SetFlipWaitsForVBlank(int flag);
int IsMaskDrawingRequested();
int SwitchMaskDrawing(int flag);
int Graphics_RestoreGraphicsSystem();
int Graphics_Api_ReleaseDeviceObjects();
int Graphics_Api_CheckDeviceLost();           // also named Graphics_CheckDeviceOnActivate
int Graphics_Api_ReleaseIdleMemoryCaches();   // also named Graphics_ProcessDeviceCheck
int Graphics_D3D11_Device_SetFullscreen(int flag);

// Test hook: forgets the display list and the requested mode.
void GraphicsStandInReset();
