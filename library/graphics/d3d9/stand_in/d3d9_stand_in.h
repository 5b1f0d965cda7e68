// Stand-ins for the Direct3D 9 back end's parts that are not built yet: the textures of graphs and shadow maps,
// which are none. The issue that builds a part deletes its stand-ins here.
#pragma once

#include "platform/include/win_d3d9.h"

struct GRAPH_HANDLE_DATA;
struct SHADOWMAP_HANDLE_DATA;
// The Direct3D 9 texture behind a graph and a shadow map's depth texture: none until textures are built.
IDirect3DTexture9* Graphics_D3D9_GraphTexture(GRAPH_HANDLE_DATA* graph);
IDirect3DTexture9* Graphics_D3D9_ShadowMapTexture(SHADOWMAP_HANDLE_DATA* shadowMap);
