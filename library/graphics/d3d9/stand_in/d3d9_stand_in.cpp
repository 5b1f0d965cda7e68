#include "library/graphics/d3d9/stand_in/d3d9_stand_in.h"

IDirect3DTexture9* Graphics_D3D9_GraphTexture(GRAPH_HANDLE_DATA*) { return nullptr; }

IDirect3DTexture9* Graphics_D3D9_ShadowMapTexture(SHADOWMAP_HANDLE_DATA*) { return nullptr; }
