// The model shaders of the Direct3D 11 renderer: picked from the model pack by skinning kind, normal map, fog mode
// and the types of the first three lights (vertex), and by alpha test, toon type and normal map (pixel), made on
// first use and kept until the device data ends.
#pragma once

#include "library/model/model_records.h"

// The pack's layout (written by zarv-shader-pack's model mode).
inline constexpr int MDL_D3D11_LIGHT_CLASSES = 21;  // the three-light classes, then unlit
inline constexpr int MDL_D3D11_VERTEX_SHADERS = MDL_D3D11_LIGHT_CLASSES * 4 * 2 * 3;
inline constexpr int MDL_D3D11_PIXEL_SHADERS = 8;
inline constexpr int MDL_D3D11_PACK_ENTRIES = MDL_D3D11_VERTEX_SHADERS + MDL_D3D11_PIXEL_SHADERS;

// The pack entries of a choice: vertex [class + 21 x (fog + 4 x (normalMap + 2 x skin))], pixel [compare + 2 x
// (toon + 2 x normalMap)].
int MDL_D3D11_VertexShaderEntry(int lightClass, int fog, int normalMap, int skin);
int MDL_D3D11_PixelShaderEntry(int compare, int toon = 0, int normalMap = 0);

// Sends the material's alpha test (none: every pixel passes), then picks, makes when missing, and binds the
// vertex and pixel shaders and the input layout for a list of
// `variant` (its vertex type 0-3, plus 4 for the toon outline pass) of the mesh. 0 when programmable shaders are
// not in use; 1 when bound; -1 after logging when a shader cannot be made. `matrix` is not read.
int MDL_D3D11_ShaderSetup(const MDL_MESH* mesh, int variant, const float* matrix);
// Releases every model shader and input layout made so far.
void MDL_D3D11_ReleaseShaders();
