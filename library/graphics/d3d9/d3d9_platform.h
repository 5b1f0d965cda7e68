// Platform functions of the Direct3D 9 back end that the front end's dispatchers reach beside the texture work:
// the draw target and the extra render targets, the draw area and the projection, the blend graph, the
// alpha-target flag, shadow-map constants, graph fills, the depth test of a graph that is being deleted, and the
// thin forwards from the dispatchers' arguments into the state cache.
#pragma once

#include "platform/include/win_d3d9.h"

struct GRAPH_HANDLE_DATA;
struct SHADOWMAP_HANDLE_DATA;
struct FMATRIX4;
struct LIGHT_PARAM;

// Pixel c18..c21 of the library set: per shadow-map slot s, the floats 5s .. 5s + 4 hold the map's two
// parameters and one switch per light (1 = the light casts into the map); slots without a valid map read
// (1, 0, 1, 1, 1); the last float is 0. 0.
int Graphics_D3D9_ShadowMap_SendParams();
// Vertex c44 + 4i .. c47 + 4i of the library set: shadow-map slot i's view-projection matrix (transposed), or
// four registers of (0, 0, 0, -1) for a slot without a valid shadow map. 0.
int Graphics_D3D9_ShadowMap_SendMatrices();
// A shadow-map slot of the front end changed: the model shaders' choice, which tells draws with shadow maps in
// use from draws without, is made again. 0.
int Graphics_D3D9_ShadowMap_SlotsChanged(int slot, int zero);
// Shader model of the adapter's HAL device (the selected display's, else adapter 0): 300 when the vertex and the
// pixel shader are both 3.0 or more, 0 when both are below 2.0, else 200; 0 without a device or when the
// programmable shaders could not be set up.
int Graphics_D3D9_GetShaderModelVersion();
// ColorFill of every tile of a render-target graph with (red, green, blue, alpha). 0; 2 for a graph that is no
// render target (nothing changes); -1 without a device.
int Graphics_D3D9_Texture_Fill(GRAPH_HANDLE_DATA* graph, int red, int green, int blue, int alpha);
// 0 when no graph is given or the graph is a render target whose first texture has a depth surface; else -1.
int Graphics_D3D9_Texture_HasTargetDepth(int target, GRAPH_HANDLE_DATA* graph);

// The front end's alpha-target flag: 1 while the only render target is a graph with an alpha channel, so that
// the blend state keeps the destination's alpha meaningful; a change marks the blend state for rebuilding. 0.
int Graphics_D3D9_Target_UpdateAlphaTargetFlag();
// Render target 0 for the front end's new draw target (the shadow map, else the graph at the front end's current
// face, else the screen), after the previous graph's multisample surface was resolved into its face. The draw
// settings forget their texture, which may be the new target. 0, or -1 without a device.
int Graphics_D3D9_Target_SetDrawScreen(int target, int face, int mip, GRAPH_HANDLE_DATA* graph,
                                       GRAPH_HANDLE_DATA* resolveGraph, SHADOWMAP_HANDLE_DATA* shadowMap);
// An extra render target (only with the library's shaders): a render-target graph's face binds to the slot (0),
// a valid graph that is no render target is refused (-1), anything else unbinds the slot and clears the front
// end's entries for it (0). The graph bound before is resolved first when it is multisampled.
int Graphics_D3D9_Target_SetRenderTargetIndex(int slot, int graph, int face);
// The device's render targets went with it: nothing is left to resolve when a slot is bound again.
void Graphics_D3D9_Target_ForgetBoundTargets();

// The blend graph of the next draws: a device graph's first texture with its type (0 cross-fade, 1 rule, 2 alpha
// mask) and parameters, or none (the front end's blend-graph word becomes -1). 0, or -1 without a device.
int Graphics_D3D9_StateCache_SetBlendGraph(GRAPH_HANDLE_DATA* graph, int type, const int* params);
// Viewport and scissor from the front end's draw area, and the projection sent again. -1 without a device or for
// an empty draw area (nothing changes then); 0.
int Graphics_D3D9_StateCache_SetDrawArea();
// The device projection: the 2-D screen matrix (in the front end's 2-D mode) or projection x post-projection,
// times the viewport matrix; SetTransform and vertex c2..c5 of the library set. Always 0.
int Graphics_D3D9_StateCache_SetProjection();
// The same, only when one of the two flags is set.
int Graphics_D3D9_StateCache_UpdateProjection(int first, int second);
// The shaders' use index, and the blend state marked for rebuilding. 0.
int Graphics_D3D9_StateCache_RefreshShaderState();
// Pixel c22 of the library set = (0, the front end's additive red, green, blue in 0..1), after a flush unless
// forced. 0.
int Graphics_D3D9_StateCache_SetAddColor();

// The front end's light as the device takes it.
D3DLIGHT9 Graphics_D3D9_LightFromParam(const LIGHT_PARAM& param);

// ---- Forwards of the dispatchers into the state cache; each returns 0 ----
int Graphics_D3D9_StateCache_SetLightEnable(int index, int on);
int Graphics_D3D9_StateCache_SetLightParam(int index, const D3DLIGHT9* light);
int Graphics_D3D9_StateCache_ApplyDrawMode(int mode);
// The U then the V address mode of the sampler, or of every sampler for -1.
int Graphics_D3D9_StateCache_SetTextureAddress(int u, int v, int sampler);
int Graphics_D3D9_StateCache_SetTextureTransform(int on, const FMATRIX4* matrix, int stage);
int Graphics_D3D9_StateCache_ApplyViewMatrix(const FMATRIX4* matrix);

struct GRAPHICS_API_BACK_END;
// Puts this file's operations into the back end's table of dispatcher entries.
void Graphics_D3D9_FillPlatformEntries(GRAPHICS_API_BACK_END& backEnd);
