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
bool MDL_D3D9_SetupSystemMemoryVertices(MDL_TRIANGLE_LIST_BASE* list);
// Once per list: (vertex count + 1) x 16 bytes in the second system copy, used from the first 16-byte boundary,
// per vertex (x, y, z) = position + normal x outlineWidth for rigid lists. False when the memory cannot be had.
bool MDL_D3D9_SetupOutlineVertices(MDL_TRIANGLE_LIST_BASE* list, float outlineWidth);
// Where the outline vertices of the list start (16-byte aligned), or null.
float* MDL_D3D9_OutlineVertices(const MDL_TRIANGLE_LIST_BASE* list);

// The colour of the same hue and saturation at full brightness; white for black and for greys.
void RgbToMaxBrightnessRgbF(float r, float g, float b, float* outR, float* outG, float* outB);
// out = B x A for affine matrices of three rows (three linear terms, then the translation). out must be
// neither A nor B.
void MultiplyAffineMatrixD(double out[3][4], const double a[3][4], const double b[3][4]);
