// The shader packs the Direct3D 11 back end carries: shader code (the GLSL text form the GL layer compiles) laid
// out as the back end reads it, LZ-packed and written as Base64 text into a generated C++ source.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

inline constexpr int SHADER_PACK_BASE_ENTRIES = 258;
inline constexpr int SHADER_PACK_3D_ENTRIES = 2822;

// A table pack: one little-endian 16-bit size per entry, then the entries back to back. False (with why) when
// an entry is 64 KiB or larger.
bool ShaderPackTable(const std::vector<std::string>& entries, std::vector<uint8_t>* block, std::string* error);
// A VFA archive of the files of `folder` (empty: an archive without files).
bool ShaderPackArchive(const std::string& folder, std::vector<uint8_t>* block, std::string* error);

// The base pack's entries made from the templates in `glslFolder`: the seven base vertex shaders, the 14
// untextured and 224 textured pixel shaders, the mask shaders and the three transfer shaders, in the pack's
// order.
bool ShaderPackBaseEntries(const std::string& glslFolder, std::vector<std::string>* entries, std::string* error);
// The 3-D pack's entries: per-pixel-lighting, shadow-map, unlit and per-vertex-lighting vertex and pixel
// shaders in the pack's order.
bool ShaderPack3DEntries(const std::string& glslFolder, std::vector<std::string>* entries, std::string* error);

// The model pack's entries: the model vertex shaders [light class + 21 x (fog + 4 x (normal map + 2 x (skin +
// 3 x shadow maps)))] (light classes 0-19 are the three-light classes, 20 unlit, which has no entries with shadow
// maps), then the model pixel shaders [alpha compare + 2 x (toon + 2 x (normal map + 2 x shadow maps))]; shadow
// maps 0-3 is the number of shadow-map slots the shader reads; then the pair that draws into a shadow map:
// vertex shaders [skin + 3 x normal map], pixel shaders [alpha compare].
inline constexpr int SHADER_PACK_MODEL_LIGHT_CLASSES = 21;
inline constexpr int SHADER_PACK_MODEL_SHADOW_MAP_COUNTS = 4;
inline constexpr int SHADER_PACK_MODEL_VERTEX_SHADERS =
    SHADER_PACK_MODEL_LIGHT_CLASSES * 4 * 2 * 3 * SHADER_PACK_MODEL_SHADOW_MAP_COUNTS;
inline constexpr int SHADER_PACK_MODEL_PIXEL_SHADERS = 8 * SHADER_PACK_MODEL_SHADOW_MAP_COUNTS;
inline constexpr int SHADER_PACK_MODEL_DEPTH_SHADERS = 6 + 2;
inline constexpr int SHADER_PACK_MODEL_ENTRIES =
    SHADER_PACK_MODEL_VERTEX_SHADERS + SHADER_PACK_MODEL_PIXEL_SHADERS + SHADER_PACK_MODEL_DEPTH_SHADERS;
bool ShaderPackModelEntries(const std::string& glslFolder, std::vector<std::string>* entries, std::string* error);

// The Direct3D 9 model code table (512 entries, the rest empty): vertex shaders of the three groups (skin 0-2)
// and fog modes 0-3, lit by a three-light class [c + 20 x (fog + 4 x skin)], unlit [240 + fog + 4 x skin] and for
// the toon outline [252 + fog + 4 x skin], then the pixel shaders [264 + specular]; the combined (per-pixel lit)
// pair: vertex shaders [266 + fog + 4 x skin], pixel shaders lit by a six-light class [278 + class + 84 x
// specular]; the toon pixel shaders [446 + specular]; drawing into a shadow map: vertex shaders [448 + skin],
// the pixel shader 451; with shadow maps in use: lit vertex shaders [452 + fog + 4 x skin], pixel shaders
// [464 + specular + 2 x toon]; lit through a normal map (the light types from the light switches): vertex shaders
// [468 + fog + 4 x skin], pixel shaders [480 + specular + 2 x toon], and with shadow maps in use vertex shaders
// [484 + fog + 4 x skin], pixel shaders [496 + specular + 2 x toon].
inline constexpr int SHADER_PACK_D3D9_MODEL_CODE_ENTRIES = 512;
inline constexpr int SHADER_PACK_D3D9_MODEL_LIT = 0;
inline constexpr int SHADER_PACK_D3D9_MODEL_UNLIT = 240;
inline constexpr int SHADER_PACK_D3D9_MODEL_OUTLINE = 252;
inline constexpr int SHADER_PACK_D3D9_MODEL_PIXEL = 264;
inline constexpr int SHADER_PACK_D3D9_MODEL_COMBINED_VERTEX = 266;
inline constexpr int SHADER_PACK_D3D9_MODEL_COMBINED_PIXEL = 278;
inline constexpr int SHADER_PACK_D3D9_MODEL_TOON_PIXEL = 446;
inline constexpr int SHADER_PACK_D3D9_MODEL_SHADOW_VERTEX = 448;
inline constexpr int SHADER_PACK_D3D9_MODEL_SHADOW_PIXEL = 451;
inline constexpr int SHADER_PACK_D3D9_MODEL_SHADOWED_VERTEX = 452;
inline constexpr int SHADER_PACK_D3D9_MODEL_SHADOWED_PIXEL = 464;
inline constexpr int SHADER_PACK_D3D9_MODEL_NORMAL_MAP_VERTEX = 468;
inline constexpr int SHADER_PACK_D3D9_MODEL_NORMAL_MAP_PIXEL = 480;
inline constexpr int SHADER_PACK_D3D9_MODEL_NORMAL_MAP_SHADOWED_VERTEX = 484;
inline constexpr int SHADER_PACK_D3D9_MODEL_NORMAL_MAP_SHADOWED_PIXEL = 496;
bool ShaderPackD3D9ModelCodeEntries(const std::string& glslFolder, std::vector<std::string>* entries,
                                    std::string* error);

// The Direct3D 9 base archive made from the templates in `glslFolder`: the base 2-D vertex shader, the 14
// untextured and 224 textured pixel shaders and the nine mask shaders, by the file names the back end looks up.
bool ShaderPackD3D9BaseArchive(const std::string& glslFolder, std::vector<uint8_t>* block, std::string* error);
// The Direct3D 11 filter archive: one pixel shader per filter entry name, each the shared filter maths under the
// Direct3D 11 wrapper with its switches, and the blends, channel selections, scalers, ambient occlusion and float
// colour scale over the body both back ends share.
bool ShaderPackD3D11FilterArchive(const std::string& glslFolder, std::vector<uint8_t>* block, std::string* error);
// The names of a back end's filter archive entries, in the archive's order (the tool's listing).
bool ShaderPackFilterNames(const std::string& glslFolder, bool direct3D9, std::vector<std::string>* names,
                           std::string* error);
// The Direct3D 11 precompiled channel selections: one pixel shader per selector combination, every output channel
// from the source, [((red x 4 + green) x 4 + blue) x 4 + alpha] x 2 + premultiplied.
inline constexpr int SHADER_PACK_CHANNEL_MIX_ENTRIES = 512;
bool ShaderPackChannelMixEntries(const std::string& glslFolder, std::vector<std::string>* entries,
                                 std::string* error);
// The Direct3D 9 model archive: it carries the filter shaders of the Direct3D 9 back end under their names.
bool ShaderPackD3D9ModelArchive(const std::string& glslFolder, std::vector<uint8_t>* block, std::string* error);

// The light types (0 off, 1 point, 2 spot, 3 directional) of a light class: the class-th sequence of `count`
// types, none larger than the one before it, counted in lexicographic order with the first slot slowest. Kinds
// 0..2 (none, point or spot, directional) for the three-kind classes: pass maxValue 2.
void ShaderPackClassSequence(int classIndex, int count, int maxValue, int* values);

// The generated source: `char SYMBOL[]` (writable, decoded in place), `const std::size_t SYMBOLLength`.
std::string ShaderPackSource(const std::string& symbol, const std::vector<uint8_t>& block,
                             const std::string& description);
