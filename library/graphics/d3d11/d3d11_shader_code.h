// The shader code the Direct3D 11 back end carries: five packs stored as LZ-packed Base64 text (written at build
// time by tools/zarv-shader-pack), each decoded in place and expanded once per process into a block whose
// entries are (code, size) pairs, and the light-combination class tables that index the 3-D shaders.
#pragma once

#include "library/graphics/d3d11/d3d11_api.h"
#include "library/graphics/device_shared/light_class_table.h"

#include <cstddef>
#include <cstdint>

inline constexpr int D3D11_BASE_VERTEX_SHADERS = 7;
inline constexpr int D3D11_UNTEXTURED_PIXEL_SHADERS = 14;
inline constexpr int D3D11_TEXTURED_PIXEL_SETS = 4;
inline constexpr int D3D11_TEXTURED_PIXEL_SET_SIZE = 56;
inline constexpr int D3D11_MASK_GRAPH_SHADERS = 4;
inline constexpr int D3D11_BASE_PACK_ENTRIES = 258;
inline constexpr int D3D11_MODEL_BASE_PACK_ENTRIES = 512;
inline constexpr int D3D11_NORMAL3D_PACK_ENTRIES = 2822;
// The precompiled channel selections: [((red x 4 + green) x 4 + blue) x 4 + alpha] x 2 + premultiplied.
inline constexpr int D3D11_CHANNEL_MIX_PACK_ENTRIES = 512;

// Where each set starts in the base pack.
enum D3D11_BASE_PACK_INDEX : int {
  D3D11_BASE_PACK_VERTEX = 0,
  D3D11_BASE_PACK_UNTEXTURED = 7,
  D3D11_BASE_PACK_TEXTURED = 21,
  D3D11_BASE_PACK_MASK = 245,
  D3D11_BASE_PACK_MASK_INVERT = 246,
  D3D11_BASE_PACK_MASK_GRAPH = 247,
  D3D11_BASE_PACK_MASK_GRAPH_INVERT = 251,
  D3D11_BASE_PACK_TRANSFER_VERTEX = 255,
  D3D11_BASE_PACK_TRANSFER8_VERTEX = 256,
  D3D11_BASE_PACK_TRANSFER_PIXEL = 257,
};

// The 3-D pack's sets: counts and first entries, in the pack's order.
enum D3D11_NORMAL3D_SET : int {
  D3D11_N3D_PIXEL_LIGHTING_VS,   // 8: [fog + 4 x extra]
  D3D11_N3D_PIXEL_LIGHTING_PS,   // 2352: [compare + 2 x (kind + 7 x (six-light class + 84 x extra))]
  D3D11_N3D_SHADOW_MAP_VS,       // 2
  D3D11_N3D_UNLIT_VS,            // 4: [fog]
  D3D11_N3D_VERTEX_LIGHTING_VS,  // 160: [three-light class + 20 x (fog + 4 x extra)]
  D3D11_N3D_SHADOW_MAP_PS,       // 2: [compare]
  D3D11_N3D_UNLIT_PS,            // 14: [2 x kind + compare]
  D3D11_N3D_VERTEX_LIGHTING_PS,  // 280: [compare + 2 x (kind + 7 x (three-kind class + 10 x extra))]
  D3D11_N3D_SET_COUNT
};
inline constexpr int D3D11_NORMAL3D_SET_SIZES[D3D11_N3D_SET_COUNT] = {8, 2352, 2, 4, 160, 2, 14, 280};
inline constexpr int D3D11_NORMAL3D_SET_FIRST[D3D11_N3D_SET_COUNT] = {0, 8, 2360, 2362, 2366, 2526, 2528, 2542};

// The packs as stored (generated sources): writable text, decoded in place on first use.
extern char D3D11BaseShaderPack[];
extern const std::size_t D3D11BaseShaderPackLength;
extern char D3D11Normal3DShaderPack[];
extern const std::size_t D3D11Normal3DShaderPackLength;
extern char D3D11ModelBaseShaderPack[];
extern const std::size_t D3D11ModelBaseShaderPackLength;
extern char D3D11ModelShaderPack[];
extern const std::size_t D3D11ModelShaderPackLength;
extern char D3D11FilterShaderPack[];
extern const std::size_t D3D11FilterShaderPackLength;
extern char D3D11ChannelMixShaderPack[];
extern const std::size_t D3D11ChannelMixShaderPackLength;

// The model pack's layout (written by zarv-shader-pack's model mode), read by the model renderer.
inline constexpr int MDL_D3D11_LIGHT_CLASSES = 21;  // the three-light classes, then unlit
inline constexpr int MDL_D3D11_SHADOW_MAP_COUNTS = 4;  // 0 .. 3 shadow-map slots read
inline constexpr int MDL_D3D11_VERTEX_SHADERS = MDL_D3D11_LIGHT_CLASSES * 4 * 2 * 3 * MDL_D3D11_SHADOW_MAP_COUNTS;
inline constexpr int MDL_D3D11_PIXEL_SHADERS = 8 * MDL_D3D11_SHADOW_MAP_COUNTS;
// Drawing into a shadow map: vertex shaders [skin + 3 x normalMap] that pass on the clip depth, pixel shaders
// [compare] that write it.
inline constexpr int MDL_D3D11_DEPTH_VERTEX_SHADERS = 6;
inline constexpr int MDL_D3D11_DEPTH_PIXEL_SHADERS = 2;
inline constexpr int MDL_D3D11_DEPTH_VERTEX_FIRST = MDL_D3D11_VERTEX_SHADERS + MDL_D3D11_PIXEL_SHADERS;
inline constexpr int MDL_D3D11_DEPTH_PIXEL_FIRST = MDL_D3D11_DEPTH_VERTEX_FIRST + MDL_D3D11_DEPTH_VERTEX_SHADERS;
inline constexpr int MDL_D3D11_PACK_ENTRIES = MDL_D3D11_DEPTH_PIXEL_FIRST + MDL_D3D11_DEPTH_PIXEL_SHADERS;

struct VFA_ARCHIVE;

struct D3D11_SHADER_CODE_STATE {
  int BaseExpanded;      // the base pack, the model base table and the filter archive
  int Normal3DExpanded;
  int ModelExpanded;
  uint8_t* BaseBlock;
  uint8_t* ModelBaseBlock;
  uint8_t* FilterBlock;
  uint8_t* Normal3DBlock;
  uint8_t* ModelBlock;
  uint8_t* ChannelMixBlock;
  int ChannelMixPresent;  // expanded with the base pack; without it no precompiled channel selection is made
  D3D11_SHADER_CODE Base[D3D11_BASE_PACK_ENTRIES];
  D3D11_SHADER_CODE ChannelMix[D3D11_CHANNEL_MIX_PACK_ENTRIES];
  D3D11_SHADER_CODE ModelBase[D3D11_MODEL_BASE_PACK_ENTRIES];
  D3D11_SHADER_CODE Normal3D[D3D11_NORMAL3D_PACK_ENTRIES];
  D3D11_SHADER_CODE Model[MDL_D3D11_PACK_ENTRIES];
  uint64_t ModelSize;  // the model pack's block, laid out as the model renderers read it
  uint64_t FilterSize;
  // Light-combination classes: six lights of types 0-3, three lights of types 0-3, three lights of kinds 0-2.
  uint16_t SixLightClass[4096];
  uint16_t ThreeLightClass[64];
  uint16_t ThreeKindClass[27];
};
extern D3D11_SHADER_CODE_STATE D3D11ShaderCode;
// The filters' pixel shaders by file name (open while the base pack is expanded).
extern VFA_ARCHIVE D3D11FilterArchive;

// A sized table of `count` entries in `block` (`size` bytes): 16-bit little-endian sizes, then the entries back
// to back; a size of 0 leaves the entry empty. False when the sizes reach past the block.
bool D3D11_ReadShaderTable(const uint8_t* block, uint64_t size, int count, D3D11_SHADER_CODE* entries);

// 1 (also when already done), 0 when memory or a pack fails.
int Graphics_D3D11_ShaderCode_Expand();
int Graphics_D3D11_ShaderCode_Free();
int Graphics_D3D11_ShaderCode_Normal3DExpand();
int Graphics_D3D11_ShaderCode_ModelExpand();

// The code the standard input layouts are made against: the base vertex shader of a format and the transfer
// vertex shaders (empty code when the pack cannot be expanded).
D3D11_SHADER_CODE Graphics_D3D11_ShaderCode_BaseVertex(int format);
D3D11_SHADER_CODE Graphics_D3D11_ShaderCode_TransferVertex();
D3D11_SHADER_CODE Graphics_D3D11_ShaderCode_Transfer8Vertex();
// The code the model input layout of (bump flag, skinning kind) is made against: the model pack's vertex shader of
// that vertex group for the first light class, without fog and shadow maps, which reads every input of the
// group's vertices (empty code when the pack cannot be expanded or the arguments are out of range).
D3D11_SHADER_CODE Graphics_D3D11_ShaderCode_ModelVertex(int bump, int kind);
