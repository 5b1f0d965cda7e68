// The Direct3D 9 back end's format choices and capabilities: once per device the set-up reads what the device can
// do, picks the Direct3D format of every kind of texture, render target and depth buffer (indexed by the front
// end's graph texture format index) and writes the whole choice to the log in a fixed order, the diagnostic
// record of a machine's graphics; a timing test then decides how the back buffer is read.
#pragma once

#include "platform/include/win_d3d9.h"

struct PIXELFORMAT;

inline constexpr int kD3D9ColourSlotCount = 51;

struct D3D9_FORMAT_CHOICES {
  D3DFORMAT screenFormat;                        // of back buffer 0
  D3DFORMAT colour[kD3D9ColourSlotCount];        // 0: none usable
  D3DFORMAT depth16, depth24, depth32;
};
extern D3D9_FORMAT_CHOICES D3D9FormatChoices;

// What the device can do, from its capabilities and the lock test.
struct D3D9_CAPABILITY_FLAGS {
  int textureStages;
  int maxAnisotropy;
  int tempRegister;
  int blendOperation;
  int vertexShader20, pixelShader20;
  int vertexShader30, pixelShader30;
  int useBackBufferLock;
};
extern D3D9_CAPABILITY_FLAGS D3D9Caps;

// The capabilities, the adapter, the screen and depth formats, the colour slots with their log lines, the
// capability lines and the back-buffer lock test, on the device just made. 0, or -1 when a required texture
// format is missing.
int Graphics_D3D9_Device_ReadFormatsAndCaps();
// Each step alone, in the order the above runs them.
int Graphics_D3D9_Device_ReadCaps();
int Graphics_D3D9_Device_LogAdapter();
int Graphics_D3D9_Device_ChooseScreenAndDepthFormats();
int Graphics_D3D9_Device_ChooseColourFormats();
int Graphics_D3D9_Device_LogVertexTextureFormats();
int Graphics_D3D9_Device_LogCaps();
int Graphics_D3D9_Device_RunLockTest();
// The side of the lock test's square for a screen size: 256 halved while larger than either side.
int Graphics_D3D9_LockTestSize(int width, int height);
// 0 usable as a depth buffer with that render-target format, else -1.
int Graphics_D3D9_Device_CheckDepthFormat(UINT adapter, D3DDEVTYPE type, D3DFORMAT adapterFormat,
                                          D3DFORMAT renderTargetFormat, D3DFORMAT depthFormat);
// The format as a PIXELFORMAT, or null for a format outside the table; the records live for the whole program.
const PIXELFORMAT* Graphics_D3D9_Format_GetPixelFormat(D3DFORMAT format);
