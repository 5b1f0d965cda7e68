// The frame on the Direct3D 9 device: a scene opened by the first draw and closed once before whatever needs it
// closed, and the picture drawn into a sub back buffer of the screen's size that the flip copies or scales into
// the back buffer, so that one drawing path serves a window of any size and every full-screen resolution mode.
#pragma once

#include "platform/include/win_d3d9.h"

struct D3D9_SCENE_STATE {
  IDirect3DTexture9* subBackBufferTexture;  // null when the sub back buffer is a plain surface
  IDirect3DSurface9* subBackBuffer;         // null until set up
  int textureWidth, textureHeight;
  D3DFORMAT format;
  int borderRepaintCountdown;               // further presents that fill the window's borders
};
extern D3D9_SCENE_STATE D3D9Scene;

void Graphics_D3D9_Device_BeginSceneOnce();
void Graphics_D3D9_Device_EndSceneOnce();
// Makes the sub back buffer (nothing when it exists) and makes it render target 0. 0, or -1.
int Graphics_D3D9_Device_SetupSubBackBuffer();
// Releases the sub back buffer (the device is going).
void Graphics_D3D9_Scene_Forget();
// The front end's dispatchers: the sub back buffer set-up, only in full screen with a resolution mode other than
// 0 (the flag is unused); and after a draw-target change the front-screen refresh timer, armed when the target is
// the front screen (-4). Both 0.
int Graphics_D3D9_Target_SetupSubBackBuffer(int flag);
int Graphics_D3D9_Target_AfterSetDrawScreen(int target);
// The front end's flip entry and the flip body. 0, or -1.
int Graphics_D3D9_Device_Present();
int D3D9Api_Device_Present();
int Graphics_D3D9_Device_SetDialogBoxMode(int on);
// on: re-present the front screen from the window timer every 32 ms while it is the draw target. 0.
int D3D9Api_SetupTimerPresent(int on);

// Where the picture goes in the window's client area (window mode or full-screen resolution mode 0): the screen
// scaled by the window scale rates, centred in a maximised window that is neither resizable nor sized by the
// game (each edge within a pixel of the client edge snapped to it). Under a shown tool bar the picture starts
// below the bar in a window the user can size, else it sits on the bottom of the client area.
struct D3D9_PRESENT_WINDOW {
  int screenWidth, screenHeight;
  double rateX, rateY;
  int maximised, resizable, userSized;
  RECT client;
  int toolBarShown, toolBarHeight, clientHeight;
};
RECT Graphics_D3D9_PresentDestination(const D3D9_PRESENT_WINDOW& window);
// After a windowed present into a centred picture: whether its borders are filled this time. A repaint of the
// window asks for the next three presents.
bool Graphics_D3D9_Scene_BorderFillDue();
// The sampling of the scaled transfer: point for nearest-neighbour scaling, else linear (for a plain-surface
// sub back buffer only when the device's StretchRect filters linearly).
D3DTEXTUREFILTERTYPE Graphics_D3D9_ScaledTransferFilter(int withTexture);
