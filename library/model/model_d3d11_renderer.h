// The Direct3D 11 side of the model renderer: its scratch memory, and the world and bone matrices of a mesh in
// the vertex constants.
#pragma once

#include "library/model/model_records.h"

// (MDL_D3D11_SetupScratchBuffer) Grows the scratch memory (ModelSystem.d3d11Scratch) to at least `size` bytes; its old contents are not kept.
// 0, or -1 after logging when the memory cannot be had.
int Model_D3D11_ReserveCommonBuffer(int size);
// (MDL_D3D11_SetLocalWorldMatrix) A frame's local-to-world matrix (three rows of linear terms and translation) into the world rows of the
// vertex constants.
int Model_D3D11_SetMeshWorldMatrix(const float matrix[3][4], int reserved);
// (MDL_D3D11_SetSkinBoneMatrices) The list's bone matrices, in bone-list order, into the model constant buffer (at most 54); -1 without it.
int Model_D3D11_SetupSkinMatrices(const MDL_FRAME* frame, const MDL_TRIANGLE_LIST_BASE* list, int reserved);
