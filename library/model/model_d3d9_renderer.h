// The Direct3D 9 side of the model renderer: the system-memory vertex copies drawn with user-pointer draws, the
// outline vertices of toon meshes, the blend factors of a mesh's blend mode, and two maths routines.
#pragma once

#include "library/model/model_records.h"

// The source and destination blend factors and operation of a mesh's blend mode; `enable` 0 leaves alpha
// blending off (mode 0). `material` picks the material's table (modes 3 and 14 exist only there); `oneSource`
// makes modes 1-3 of the material add the source unscaled. False for a mode neither table has.
struct MDL_D3D9_BLEND {
  int enable;
  uint32_t source, destination, operation;
};
bool MDL_D3D9_BlendFactors(int blendMode, bool material, bool oneSource, MDL_D3D9_BLEND* out);

// Once per list: (vertex count) x (sets + 4) x 16 bytes in the list's first system copy, per vertex position and
// normal (rigid lists; skinned lists are filled by the processor skinning), diffuse and specular, and each set
// as (u, v, 1, 1). False when the memory cannot be had.
// (MDL_D3D9_CreateFixedFunctionVertices)
bool MDL_D3D9_SetupSystemMemoryVertices(MDL_TRIANGLE_LIST_BASE* list);
// Once per list: (vertex count + 1) x 16 bytes in the second system copy, used from the first 16-byte boundary,
// 16 bytes per vertex: (x, y, z) = position + normal x outlineWidth for rigid lists, then the colour. False when the memory cannot be had.
// (MDL_D3D9_CreateOutlineVertices)
bool MDL_D3D9_SetupOutlineVertices(MDL_TRIANGLE_LIST_BASE* list, float outlineWidth);
// Where the outline vertices of the list start (16-byte aligned), or null.
float* MDL_D3D9_OutlineVertices(const MDL_TRIANGLE_LIST_BASE* list);

// The colour of the same hue and saturation at full brightness; white for black and for greys.
void RgbToMaxBrightnessRgbF(float r, float g, float b, float* outR, float* outG, float* outB);
// out = B x A for affine matrices of three rows (three linear terms, then the translation). out must be
// neither A nor B.
void MultiplyAffineMatrixD(double out[3][4], const double a[3][4], const double b[3][4]);

struct D3D9_USER_BLEND_INFO;

// The mesh's material on the device: colours (scaled by the frame's colour scale when it has one), cull mode,
// additive colour, specular, vertex colours and lighting, and the blend factors of its blend mode into `blend`.
// 0 (the mesh is skipped) when the diffuse alpha is not above 1e-7; else 1.
// (MDL_D3D9_SetupMeshMaterial)
int MDL_D3D9_SetupMaterial(const MDL_MESH* mesh, D3D9_USER_BLEND_INFO* blend);
// The toon outline pass: the outline colour as material, the width in vertex constant set 2 register 42, cull
// mode 2, the material's additive colour, texture factor white with the outline's alpha x the mesh's opacity,
// blend factors by the blend mode, specular and lighting off.
// (MDL_D3D9_SetupToonOutline)
int MDL_D3D9_SetupOutlineMaterial(D3D9_USER_BLEND_INFO* blend, const MDL_MESH* mesh, float outlineWidth);

// Binds the mesh's textures through `info` (graph handles, applied with the state cache's user blend set-up):
// stage 0 the diffuse texture or the white placeholder; with shaders (stage k reads texture-coordinate set k)
// stage 1 the normal map, 2 the specular map (the white placeholder for toon materials), for toon materials 3 and
// 4 the toon gradations (the built-in graphs unless the material names others) and 5 the sphere map, 7 the second
// texture layer, 8 to 10 the shadow maps of the three slots (linear, clamped), sampler 6 linear and clamped, the
// toon values in
// pixel set 2 registers 6 and 7, the user shader textures over their stages, and for toon type 1 the brightness
// lookup volume in stage 6; the texture-coordinate columns (scaled by the texture scale) in vertex set 2 from
// register 88. Without shaders stage 0 modulates the texture by the diffuse colour. `specular` is cleared for toon
// types 1 and 2 without shaders. 0.
// (MDL_D3D9_SetupMaterialStages)
int MDL_D3D9_SetupMaterialTextures(D3D9_USER_BLEND_INFO* info, const MDL_MESH* mesh, int shaders, int* specular);
// The outline pass's stages: stage 0 the white placeholder; without shaders texture x diffuse, then x the
// texture factor when one is in use (blend mode 11 blends by the factor's alpha), then the end of the cascade;
// applied with the state cache's user blend set-up. 0.
// (MDL_D3D9_SetupOutlineStages)
int MDL_D3D9_SetupOutlineBlend(D3D9_USER_BLEND_INFO* info, const MDL_MESH* mesh, int shaders);

// One light as the processor evaluates it (fixed-function rules).
struct MDL_D3D9_VERTEX_LIGHT {
  int type;  // 1 point, 2 spot, 3 directional
  float diffuse[3], specular[3], ambient[3];
  float position[3], direction[3];
  float range, falloff, attenuation[3];
  float theta, phi;
};
// Lights the list's system-memory vertex copy: positions and normals through `world` (rows of three linear terms
// and the translation; null for none), the lights and the global ambient against the material, each colour
// component clamped to 0..255 into the copy's diffuse and specular. Toon materials (types 1 and 2) take their
// colour at full brightness. Normals are made unit length again only with `renormalise` (a scaled matrix).
// False without a copy.
// (MDL_D3D9_ComputeToonVertexLighting)
bool MDL_D3D9_ComputeVertexLighting(MDL_TRIANGLE_LIST_BASE* list, const MDL_MATERIAL* material,
                                    const MDL_D3D9_VERTEX_LIGHT* lights, int lightCount, const float globalAmbient[3],
                                    const float world[3][4], const float eye[3], bool renormalise = true);
