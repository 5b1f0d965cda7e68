// The Direct3D 9 body of the mesh draw: a mesh pass and, for toon materials, an outline pass. Lists with a usable
// vertex and index buffer draw through the model shaders, their matrices in vertex registers from 94; every list
// that cannot (no programmable shaders, no buffer, no shader, or more matrices than the registers hold) and every
// free-bone list draws through the fixed-function pipeline from the list's system-memory copy, skinned and (for
// toon materials) lit on the processor.
#pragma once

#include "library/model/model_mesh_draw.h"
#include "library/model/model_records.h"

// MDL_D3D9_DrawMesh (declared with the mesh draw's dispatch): the mesh's lists (all for a negative listIndex,
// else only the list at that position). 0, or the result of turning lighting on again after an outline pass.

// The material's digits of the four shader-selection numbers (vertex, pixel, second vertex, second pixel), added
// to the back end's base numbers after the material is on the device: the normal map (vertex + 160, second
// vertex + 4), drawing unlit (vertex + 1) and the specular highlight (pixel and second pixel + 1).
void MDL_D3D9_AddMaterialShaderDigits(const MDL_MESH* mesh, int specular, int* vs, int* ps, int* vs2, int* ps2);

// Processor skinning of a skinned list (4, 8 or free bones) into its fixed-function copy, in world space: per
// vertex the weighted sum of its bones' matrices (the first bone alone when its weight is exactly 1; weights of
// exactly 0 skipped), applied to the position and, without renormalising, to the normal. `records` are the
// list's source records or an instance's shaped copy. False without a copy or bone table.
bool MDL_D3D9_SkinFixedFunctionVertices(const MDL_FRAME* frame, MDL_TRIANGLE_LIST_BASE* list, const void* records);

// The outline vertex number of the shader path: 40 x (192 + the fog mode in force, 0 with fog off).
int MDL_D3D9_OutlineVertexShaderNumber();
