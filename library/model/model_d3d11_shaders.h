// The model shaders of the Direct3D 11 renderer: picked from the model pack by skinning kind, normal map, fog mode,
// the shadow-map slots in use and the types of the first three lights (vertex), and by alpha test, toon type,
// normal map and the shadow-map slots (pixel), or, while a shadow map is drawn into, the pair that writes the
// depth seen from the light; made on first use and kept until the device data ends.
#pragma once

#include "library/graphics/d3d11/d3d11_shader_code.h"
#include "library/model/model_records.h"

// The pack entries of a choice: vertex [class + 21 x (fog + 4 x (normalMap + 2 x (skin + 3 x shadowMaps)))],
// pixel [compare + 2 x (toon + 2 x (normalMap + 2 x shadowMaps))]. The unlit class has entries with 0 shadow
// maps only: a draw without lighting has no light for a shadow to hold back.
int MDL_D3D11_VertexShaderEntry(int lightClass, int fog, int normalMap, int skin, int shadowMaps = 0);
int MDL_D3D11_PixelShaderEntry(int compare, int toon = 0, int normalMap = 0, int shadowMaps = 0);
// The shadow-map slots a lit mesh draw reads: up to the last of the draw settings' three slots that holds a
// shadow map (0 when none does). A slot left empty below it carries parameters that shadow nothing.
int MDL_D3D11_ShadowMapSlotsRead();

// Sends the material's alpha test (none: every pixel passes), then picks, makes when missing, and binds the
// vertex and pixel shaders and the input layout for a list of
// `variant` (its vertex type 0-3, plus 4 for the toon outline pass) of the mesh. 0 when programmable shaders are
// not in use; 1 when bound; -1 after logging when a shader cannot be made. `matrix` is not read.
int MDL_D3D11_ShaderSetup(const MDL_MESH* mesh, int variant, const float* matrix);
// Releases every model shader and input layout made so far.
void MDL_D3D11_ReleaseShaders();
