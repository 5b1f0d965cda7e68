// Masked drawing on Direct3D 11: while masks are on, drawing goes into a mask-screen texture; each masked draw
// copies the target's rectangle into it first and, at its end, draws the rectangle back onto the target through
// a mask pixel shader that reads the mask bytes from a second texture, the mask image. The front end's mask
// bytes stay the master copy; the mask image mirrors them whenever they change.
#pragma once

#include "platform/include/windows_types.h"
#include "platform/include/win_d3d11.h"

struct D3D11_MASK_STATE {
  ID3D11Texture2D* image;  // the mask bytes, one channel (format table entry 50)
  ID3D11ShaderResourceView* imageView;
  ID3D11Texture2D* screen;  // the screen's back-buffer format, shader resource and render target
  ID3D11ShaderResourceView* screenView;
  ID3D11RenderTargetView* screenTarget;
  // The mask screen kept while it grows: its content goes into the new one.
  ID3D11Texture2D* previousScreen;
  ID3D11ShaderResourceView* previousScreenView;
  ID3D11RenderTargetView* previousScreenTarget;
  int width, height;  // last given to step 1
  // The draw target at the last masked-draw begin.
  ID3D11Texture2D* target;
  ID3D11ShaderResourceView* targetView;
  ID3D11RenderTargetView* targetTarget;
};
extern D3D11_MASK_STATE D3D11Mask;

// The mask screen is about to grow: the current one is kept aside and the mask image released. 0.
int Mask_D3D11_BuildSurfaces_Step0();
// The mask image (filled from the front end's bytes) and the mask screen of that size, each made when missing.
// -1 when a format is missing or an object cannot be made (logged): a mask screen without its objects would be
// taken as made and mask nothing.
int Mask_D3D11_BuildSurfaces_Step1(int width, int height);
// After a growth: the old area of the bytes uploaded, the old mask screen's content drawn into the new one, the
// render-target slots that held the old one given the new one, and the old one released. 0.
int Mask_D3D11_BuildSurfaces_Step2(int oldWidth, int oldHeight);
int Mask_D3D11_DrawBegin(const RECT* rect);
int Mask_D3D11_DrawEnd(const RECT* rect);
// The whole mask image from the front end's bytes (which it has already filled). 0.
int Mask_D3D11_FillScreen(int value);
// Slot 0 moves to the mask screen or back to the draw target. 0.
int Mask_D3D11_SwitchMaskDrawing();
// The rectangle of the mask image from the front end's bytes. 0.
int Mask_D3D11_UploadMaskPattern(const RECT* rect);
int Mask_D3D11_ReleaseScreen();
