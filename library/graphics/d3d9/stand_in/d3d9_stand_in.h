// Stand-ins for the Direct3D 9 back end's parts that are not built yet: the mask screen.
// The issue that builds a part deletes its stand-ins here.
#pragma once

#include "platform/include/win_d3d9.h"

// The mask screen's surface that masked drawing renders into: none until the mask screen is built.
IDirect3DSurface9* Graphics_D3D9_MaskScreenSurface();
