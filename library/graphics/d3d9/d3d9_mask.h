// The mask screen on the Direct3D 9 device. The front end keeps the mask as one byte per pixel; here the bytes
// live in the alpha channel of a dynamic texture (the mask image), and while masked drawing is on every draw goes
// into a render-target texture of the back buffer's format (the mask screen) instead of the real target. Each
// masked draw is bracketed: its rectangle of the real target is first copied into the mask screen, and afterwards
// drawn back through an alpha test against the mask image, so only the pixels whose mask byte is 0 change.
#pragma once

#include "platform/include/win_d3d9.h"

struct D3D9_MASK_SCREEN {
  IDirect3DTexture9* imageTexture;   // the mask bytes, in the alpha-test format
  IDirect3DTexture9* screenTexture;  // what masked drawing draws into
  IDirect3DSurface9* screenSurface;  // its level 0
  int textureWidth, textureHeight;   // of both textures: powers of two
  // The objects set aside while the mask screen grows; empty outside a growth.
  IDirect3DTexture9* previousImageTexture;
  IDirect3DTexture9* previousScreenTexture;
  IDirect3DSurface9* previousScreenSurface;
  IDirect3DSurface9* targetSurface;  // the real target of the open masked draw (no reference held)
};
extern D3D9_MASK_SCREEN D3D9MaskScreen;

// The surface masked drawing renders into; null while there is none.
IDirect3DSurface9* Graphics_D3D9_MaskScreenSurface();
// The smallest power of two not below the size (1 for sizes below 2).
int Mask_D3D9_TextureSize(int size);

// Sets the current objects aside before a growth (nothing is released). 0.
int Mask_D3D9_BuildSurfaces_Step0();
// Creates whichever of the three objects is missing, at power-of-two sizes. 0, or -1 (logged).
int Mask_D3D9_BuildSurfaces_Step1(int width, int height);
// Carries the mask bytes and what was drawn on the old mask screen over into the new objects, moves every render
// target slot that held the old mask screen to the new one, and releases the old objects. 0.
int Mask_D3D9_BuildSurfaces_Step2(int previousWidth, int previousHeight);
int Mask_D3D9_ReleaseScreen();
// Render target 0 becomes the mask screen while masked drawing is active, else the real draw target. 0.
int Mask_D3D9_SwitchMaskDrawing();
// The bracket of one masked draw over a rectangle already clipped to the draw area. 0.
int Mask_D3D9_DrawBegin(const RECT* rect);
int Mask_D3D9_DrawEnd(const RECT* rect);
// The whole mask image to 0xFF (value non-zero) or 0. 0.
int Mask_D3D9_FillScreen(int value);
// The rectangle of the front end's mask bytes into the mask image. 0; -1 when the texture cannot be locked.
int Mask_D3D9_UploadMaskPattern(const RECT* rect);
