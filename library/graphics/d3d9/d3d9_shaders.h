// The Direct3D 9 back end's own shaders: the code packs built into the program (expanded once), the base shader
// objects made from them at device set-up, whether programmable shaders are used at all, the model shaders made
// on demand, and the device shader of a user "Shader" handle.
#pragma once

#include "platform/include/win_d3d9.h"

#include <cstdint>

struct SHADER_HANDLE_DATA;

inline constexpr int D3D9_UNTEXTURED_SHADERS = 14;
inline constexpr int D3D9_TEXTURED_SHADERS = 224;
inline constexpr int D3D9_MASK_CHANNELS = 4;

struct D3D9_BASE_SHADERS {
  IDirect3DVertexShader9* base2DVertex;
  IDirect3DPixelShader9* untextured[D3D9_UNTEXTURED_SHADERS];  // kind x 2 + alpha channel
  // blend texture x 56 + kind x 8 + ignore colour x 4 + ignore texture alpha x 2 + alpha channel
  IDirect3DPixelShader9* textured[D3D9_TEXTURED_SHADERS];
  IDirect3DPixelShader9* maskBlend;
  IDirect3DPixelShader9* maskChannel[D3D9_MASK_CHANNELS];  // a, r, g, b
  IDirect3DPixelShader9* maskChannelReverse[D3D9_MASK_CHANNELS];
};
extern D3D9_BASE_SHADERS D3D9BaseShaders;

inline int D3D9_UntexturedShaderIndex(int kind, int alphaChannel) { return kind * 2 + alphaChannel; }
inline int D3D9_TexturedShaderIndex(int blendTexture, int kind, int ignoreColour, int ignoreTextureAlpha,
                                    int alphaChannel) {
  return blendTexture * 56 + kind * 8 + ignoreColour * 4 + ignoreTextureAlpha * 2 + alphaChannel;
}
// The file names in the base archive.
const char* D3D9_UntexturedShaderName(int index);
const char* D3D9_TexturedShaderName(int index);
extern const char* const D3D9_MASK_CHANNEL_SHADER_NAMES[D3D9_MASK_CHANNELS];
extern const char* const D3D9_MASK_CHANNEL_REVERSE_SHADER_NAMES[D3D9_MASK_CHANNELS];

// The model combination indices (light types 0 none, 1 point, 2 spot, 3 directional): the number of each
// non-increasing sequence in lexicographic order, and per number the values it stands for.
struct D3D9_COMBINATION_TABLES {
  uint16_t six[4096];          // 1024a + 256b + 64c + 16d + 4e + f; 84 numbers
  uint8_t sixValues[84][6];
  uint16_t three[64];          // 16a + 4b + c; 20 numbers
  uint8_t threeValues[20][3];
  uint16_t threeClass[27];     // 9a + 3b + c of values 0..2; 10 numbers
  uint8_t threeClassValues[10][3];  // 2 stored as 3
  int sixCount, threeCount, threeClassCount;
};
extern D3D9_COMBINATION_TABLES D3D9Combinations;
void Graphics_D3D9_BuildCombinationTables(D3D9_COMBINATION_TABLES* tables);

// The model-shader selectors kept by RefreshUseIndex, and whether a light above light 2 is on.
struct D3D9_SHADER_USE_INDEX {
  int v[4];
  int highLightEnabled;
};
extern D3D9_SHADER_USE_INDEX D3D9ShaderUseIndex;

// 1 on success (also when already done), 0 with everything expanded so far freed.
int Graphics_D3D9_ShaderCode_Setup();
int Graphics_D3D9_ShaderCode_Terminate();
// 1 while the packs are expanded.
int Graphics_D3D9_ShaderCode_IsSetUp();
// Expanded archive lookups for the packs (null when missing or not set up); size in *size.
const void* Graphics_D3D9_ShaderCode_FindBase(const char* name, int* size);
const void* Graphics_D3D9_ShaderCode_FindModel(const char* name, int* size);
// The model code table's entry (null for size 0 or outside 0..511).
const void* Graphics_D3D9_ShaderCode_ModelTableEntry(int index, int* size);

// The model code table's layout (written by zarv-shader-pack's d3d9modelcode mode): vertex shaders lit by a
// three-light class [class + 20 x (fog + 4 x group)], unlit [240 + fog + 4 x group], of the toon outline
// [252 + fog + 4 x group]; pixel shaders [264 + specular].
inline constexpr int D3D9_MODEL_CODE_LIT = 0;
inline constexpr int D3D9_MODEL_CODE_UNLIT = 240;
inline constexpr int D3D9_MODEL_CODE_OUTLINE = 252;
inline constexpr int D3D9_MODEL_CODE_PIXEL = 264;
// Only the lit feature vertex shaders have a combined form (the unlit and outline ones do not).
// The table entry of a model vertex shader number, whose digits are: unlit (x 1), three-light class (x 2, 0..19),
// fog mode (x 40), normal map (x 160), group (x 320: rigid, 4 bones, 8 bones), then x 960 the shadow-map word
// (0..5) or 8 for the toon outline; -1 for a number that names no shader.
int Graphics_D3D9_ModelVertexShaderEntry(int number);
// The toon pixel shaders [446 + specular]: the lit colour at full brightness.
inline constexpr int D3D9_MODEL_CODE_TOON_PIXEL = 446;
// Drawing into a shadow map (shadow-map words 4 and 5): vertex shaders [448 + group], the pixel shader 451 (the
// depth as colour).
inline constexpr int D3D9_MODEL_CODE_SHADOW_VERTEX = 448;
inline constexpr int D3D9_MODEL_CODE_SHADOW_PIXEL = 451;
// With shadow maps in use (shadow-map word 1): the lit vertex shaders [452 + fog + 4 x group], which pass the
// light-space positions of the three slots and leave the lighting to the pixel shaders [464 + specular + 2 x toon];
// the unlit vertex shaders stay the unshadowed ones.
inline constexpr int D3D9_MODEL_CODE_SHADOWED_VERTEX = 452;
inline constexpr int D3D9_MODEL_CODE_SHADOWED_PIXEL = 464;
// Lit through a normal map: vertex shaders [468 + fog + 4 x group], which read the types of lights 0-2 from the
// light switches and leave the lighting to the pixel stage, pixel shaders [480 + specular + 2 x toon]; with shadow
// maps in use, vertex shaders [484 + fog + 4 x group] and pixel shaders [496 + specular + 2 x toon]. The entries
// end at 500.
inline constexpr int D3D9_MODEL_CODE_NORMAL_MAP_VERTEX = 468;
inline constexpr int D3D9_MODEL_CODE_NORMAL_MAP_PIXEL = 480;
inline constexpr int D3D9_MODEL_CODE_NORMAL_MAP_SHADOWED_VERTEX = 484;
inline constexpr int D3D9_MODEL_CODE_NORMAL_MAP_SHADOWED_PIXEL = 496;
inline constexpr int D3D9_MODEL_CODE_USED = 500;
// The table entry of a model pixel shader number: specular (x 1), light kinds (x 2), material (x 20: toon 1, lit
// through a normal map 2), shadow-map word (x 19200); -1 for a negative number.
int Graphics_D3D9_ModelPixelShaderEntry(int number);
// The combined (per-pixel lit, six lights) pair: vertex shaders [266 + fog + 4 x group], pixel shaders
// [278 + six-light class + 84 x specular].
inline constexpr int D3D9_MODEL_CODE_COMBINED_VERTEX = 266;
inline constexpr int D3D9_MODEL_CODE_COMBINED_PIXEL = 278;
// The table entry of a combined vertex shader number, whose digits are: fog mode (x 1), normal map (x 4), group
// (x 8), shadow maps in use (x 24); of a combined pixel shader number: specular (x 1), six-light class (x 2, 0..83),
// material (x 168), shadow maps in use (x 80640). -1 for a number that names none.
int Graphics_D3D9_ModelCombinedVertexShaderEntry(int number);
int Graphics_D3D9_ModelCombinedPixelShaderEntry(int number);

int Graphics_D3D9_Shader_CreateBaseShaders();
int Graphics_D3D9_Shader_ReleaseAll();
// (Graphics_D3D9_ModelShaderSetup)
int Graphics_D3D9_Shader_SetupModelShader(int vertexIndex, int combinedVertexIndex, int pixelIndex,
                                          int combinedPixelIndex);
int Graphics_D3D9_Shader_RefreshUseIndex();
int Graphics_D3D9_Shader_CreateFromCode(int handle, int kind, const void* code, int size, int freeCode,
                                        void* asyncData);
// The dispatcher's form: the record's own code and kind.
int Graphics_D3D9_Shader_CreateForRecord(SHADER_HANDLE_DATA* shader);
int Graphics_D3D9_Shader_Release(SHADER_HANDLE_DATA* shader);

// The back end's area of a "Shader" record: the device shader object, the constant table entries and count.
struct D3D9_SHADER_DEVICE_AREA {
  void* object;
  uint8_t* copy;  // tracked copy of the code
  const uint8_t* constantInfo;
  int constantCount;
};
D3D9_SHADER_DEVICE_AREA* Graphics_D3D9_ShaderArea(SHADER_HANDLE_DATA* shader);
void** Graphics_D3D9_ShaderDeviceObject(SHADER_HANDLE_DATA* shader);
// Where the constant table of a copy of compiled code starts and how many entries it has: 40 bytes in and the
// count at byte 24 when the second token is a comment and both fit in the code, else null and 0.
void Graphics_D3D9_ShaderConstantTable(const uint8_t* code, int size, const uint8_t** entries, int* count);
