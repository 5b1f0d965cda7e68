#include "library/graphics/d3d9/stand_in/d3d9_stand_in.h"

IDirect3DSurface9* Graphics_D3D9_MaskScreenSurface() { return nullptr; }
