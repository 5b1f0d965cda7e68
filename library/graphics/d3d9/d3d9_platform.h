// Platform functions of the Direct3D 9 back end that the front end's dispatchers reach beside the state cache:
// shadow-map constants, graph fills and the depth test of a graph that is being deleted.
#pragma once

struct GRAPH_HANDLE_DATA;

// Vertex c44 + 4i .. c47 + 4i of the library set: shadow-map slot i's view-projection matrix (transposed), or
// four registers of (0, 0, 0, -1) for a slot without a valid shadow map. 0.
int Graphics_D3D9_ShadowMap_SendMatrices();
// ColorFill of every tile of a render-target graph with (red, green, blue, alpha). 0; 2 for a graph that is no
// render target (nothing changes); -1 without a device.
int Graphics_D3D9_Texture_Fill(GRAPH_HANDLE_DATA* graph, int red, int green, int blue, int alpha);
// 0 when no graph is given or the graph is a render target whose first texture has a depth surface; else -1.
int Graphics_D3D9_Texture_HasTargetDepth(int target, GRAPH_HANDLE_DATA* graph);
