// The Direct3D 9 device's start-up: "d3d9.dll", the Direct3D object (the Ex interface when allowed), the device
// with its chain of fall-backs, the first picture, the Z buffer, the vertex declarations, and the measurement of
// how the device lights the edges of filled spans.
#pragma once

#include "platform/include/win_d3d9.h"

#include <vector>

// The whole start-up; on success the shader constants are set up as well. 0, or -1 with everything released.
int Graphics_D3D9_Initialize();
int Graphics_D3D9_Device_Initialize();
// Makes the device, trying the current settings, then 32 bits, 800 x 600 and 1024 x 768 (the last settings tried
// stay); reads its formats and capabilities. 0, -1, or -2 when the Ex device failed (start again without Ex).
int Graphics_D3D9_Device_Setup();
// The pixel-centre probe, once the front end's draw settings are in place. 0.
int Graphics_D3D9_Device_AfterSetup();
int Graphics_D3D9_Device_CreateDepthBuffer();
int Graphics_D3D9_Device_CreateBrightnessLookup();
int Graphics_D3D9_VertexDeclaration_Create();
int Graphics_D3D9_VertexDeclaration_Terminate();
// The elements (D3DDECL_END last) of fixed declaration 0..11 and of model declaration 0..53.
std::vector<D3DVERTEXELEMENT9> Graphics_D3D9_FixedDeclarationElements(int index);
std::vector<D3DVERTEXELEMENT9> Graphics_D3D9_ModelDeclarationElements(int index);
// Releases everything of the back end down to "d3d9.dll": model vertex buffers, declarations, shaders, the Z
// buffer, the sub back buffer, the back buffer, the lookup, the device, the Direct3D object, the DirectDraw object
// and the module; restores a display mode the front end changed and frees the display list. 0.
int Graphics_D3D9_Device_ReleaseAll();
// The library end: releases everything and forgets what the set-up reported of the device. 0.
int Graphics_D3D9_Device_Terminate();

// The probe's drawing and reading, replaceable by tests.
struct D3D9_PROBE_CALLS {
  int (*PaintCircle)(int x, int y, int radius, unsigned colour, int fill, int thickness);
  int (*PaintBox)(int x1, int y1, int x2, int y2, unsigned colour, int fill);
  int (*ReadPixel)(int x, int y);
  unsigned (*GetColorCode)(int red, int green, int blue);
};
extern D3D9_PROBE_CALLS D3D9ProbeCalls;
