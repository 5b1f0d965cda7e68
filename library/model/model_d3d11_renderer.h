// The Direct3D 11 side of the model renderer: its scratch memory, and the world and bone matrices of a mesh in
// the vertex constants.
#pragma once

#include "library/model/model_records.h"
#include "platform/include/win_d3d11.h"

// (MDL_D3D11_SetupScratchBuffer) Grows the scratch memory (ModelSystem.d3d11Scratch) to at least `size` bytes; its old contents are not kept.
// 0, or -1 after logging when the memory cannot be had.
int Model_D3D11_ReserveCommonBuffer(int size);
// (MDL_D3D11_SetLocalWorldMatrix) A frame's local-to-world matrix (three rows of linear terms and translation) into the world rows of the
// vertex constants.
int Model_D3D11_SetMeshWorldMatrix(const float matrix[3][4], int reserved);
// (MDL_D3D11_SetSkinBoneMatrices) The list's bone matrices, in bone-list order, into the model constant buffer (at most 54); -1 without it.
int Model_D3D11_SetupSkinMatrices(const MDL_FRAME* frame, const MDL_TRIANGLE_LIST_BASE* list, int reserved);

// The shader-resource view of a graph's texture (its first tile), of the built-in no-texture graph (made on first
// need), or of the graph a material texture uses (the user-set graph, else its own graph, else the base's);
// null for an invalid handle.
ID3D11ShaderResourceView* Model_D3D11_GetGraphTextureView(int graph);
ID3D11ShaderResourceView* Model_D3D11_GetNoTextureView();
ID3D11ShaderResourceView* Model_D3D11_GetMaterialTextureView(const MDL_TEXTURE* texture);
// Binds the texture slots of a mesh draw: 0 the material's first texture (the no-texture graph without one),
// 1 its normal map, 2 its specular map (the no-texture graph without one), 3 and 4 its toon gradations (the
// built-in default toon and gradation graphs unless it names others), 5 its sphere map, 6 the back end's lookup
// volume, 7 its second texture layer, 8 to 10 the shadow maps of the three shadow-map slots, then every user
// texture stage 0-15 that holds a valid graph or shadow map over its slot. Maps the material lacks stay empty.
int Model_D3D11_SetupMeshTextures(const MDL_MESH* mesh);
// The mesh's material colours (scaled by the frame's colour scale when it has one), cull mode, factor colour
// (white with the mesh's opacity), additive colour, blend mode and vertex-colour switch; 0 (the mesh is skipped)
// when the diffuse alpha is not above 1e-7, else 1. The outline pass: the outline colour as material, the
// outline width in the model value (the vertex stage pushes the position out by it), cull mode 2.
int Model_D3D11_SetupMaterial(const MDL_MESH* mesh);
int Model_D3D11_SetupOutlineMaterial(const MDL_MESH* mesh, float outlineWidth);
// (MDL_D3D11_SkinFreeBoneVertices) Skins a free-bone list on the processor into world space (the shaped
// positions when the instance has them) through the frame's bone matrices in double precision, and uploads
// the vertices into the list's range of its shared vertex buffer; nothing when the list was already skinned in
// this mesh draw (its skinned-this-draw byte), which it then sets. 0, or -1 when the scratch memory fails.
int Model_D3D11_SkinVerticesOnCpu(const MDL_FRAME* frame, MDL_TRIANGLE_LIST_BASE* list,
                                  const MDL_TRIANGLE_LIST* instance);
// Writes every per-instance vertex buffer of a model from its base's records (shaped positions where the mesh
// has them) and uploads it. 0, or -1 for a model without a base.
int Model_D3D11_BuildVertexBuffers(MDL_MODEL* model);
