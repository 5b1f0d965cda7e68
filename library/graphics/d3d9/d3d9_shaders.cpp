// The Direct3D 9 back end's shader packs, base shaders, model-shader selectors and user shaders.
#include "library/graphics/d3d9/d3d9_shaders.h"

#include "library/core/log.h"
#include "library/core/tracked_memory.h"
#include "library/file/archive_base64.h"
#include "library/file/archive_lookup.h"
#include "library/file/archive_lz.h"
#include "library/file/archive_reader.h"
#include "library/graphics/device_shared/light_class_table.h"
#include "library/graphics/d3d9/d3d9_api.h"
#include "library/graphics/d3d9/d3d9_formats.h"
#include "library/graphics/d3d9/d3d9_shader_constants.h"
#include "library/graphics/d3d9/d3d9_state_cache.h"
#include "library/graphics/draw_settings.h"
#include "library/graphics/graphics_api.h"
#include "library/graphics/shader_handle.h"
#include "library/graphics/shader_pack_text.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <unordered_map>

// The packs as stored (generated sources): writable text, decoded in place on first use.
extern char D3D9BaseShaderPack[];
extern const std::size_t D3D9BaseShaderPackLength;
extern char D3D9ModelCodeShaderPack[];
extern const std::size_t D3D9ModelCodeShaderPackLength;
extern char D3D9ModelShaderPack[];
extern const std::size_t D3D9ModelShaderPackLength;

D3D9_BASE_SHADERS D3D9BaseShaders{};
D3D9_COMBINATION_TABLES D3D9Combinations{};
D3D9_SHADER_USE_INDEX D3D9ShaderUseIndex{};

// Indexed by channel in the order a, r, g, b, the same order as maskChannel and
// maskChannelReverse, which CreateBaseShaders fills entry by entry from these two lists.
const char* const D3D9_MASK_CHANNEL_SHADER_NAMES[D3D9_MASK_CHANNELS] = {
    "ps_mask_blend_use_grhandle_cha.pso", "ps_mask_blend_use_grhandle_chr.pso", "ps_mask_blend_use_grhandle_chg.pso",
    "ps_mask_blend_use_grhandle_chb.pso"};
const char* const D3D9_MASK_CHANNEL_REVERSE_SHADER_NAMES[D3D9_MASK_CHANNELS] = {
    "ps_mask_blend_use_grhandle_cha_reverse.pso", "ps_mask_blend_use_grhandle_chr_reverse.pso",
    "ps_mask_blend_use_grhandle_chg_reverse.pso", "ps_mask_blend_use_grhandle_chb_reverse.pso"};

const char* D3D9_UntexturedShaderName(int index) {
  // One buffer per index, so names of different indices stay valid side by side; calling again
  // with an index rewrites that index's text.
  static char names[D3D9_UNTEXTURED_SHADERS][32];
  if (index < 0 || index >= D3D9_UNTEXTURED_SHADERS) return "";
  // The inverse of D3D9_UntexturedShaderIndex: index 5 gives kind 2 and alpha channel 1,
  // "ps_nonetex_type2_ach1.pso".
  std::snprintf(names[index], sizeof names[index], "ps_nonetex_type%d_ach%d.pso", index / 2, index % 2);
  return names[index];
}

const char* D3D9_TexturedShaderName(int index) {
  static char names[D3D9_TEXTURED_SHADERS][48];
  if (index < 0 || index >= D3D9_TEXTURED_SHADERS) return "";
  // The digits undo D3D9_TexturedShaderIndex: index 100 is 1 x 56 + 5 x 8 + 1 x 4 + 0 x 2 + 0,
  // giving "ps_blend1_type5_igcolor1_igtalpha0_ach0.pso".
  std::snprintf(names[index], sizeof names[index], "ps_blend%d_type%d_igcolor%d_igtalpha%d_ach%d.pso", index / 56,
                index / 8 % 7, index / 4 % 2, index / 2 % 2, index % 2);
  return names[index];
}

void Graphics_D3D9_BuildCombinationTables(D3D9_COMBINATION_TABLES* t) {
  // The number tables are built first because the loops below use them as row indices into the
  // value arrays.
  D3D11_BuildLightClassTable(6, 3, t->six);
  D3D11_BuildLightClassTable(3, 3, t->three);
  D3D11_BuildLightClassTable(3, 2, t->threeClass);
  // The records: the sequence each number stands for (a three-class value 2 is stored as 3, the directional type).
  t->sixCount = t->threeCount = t->threeClassCount = 0;
  // Only non-increasing sequences are kept: 84 of the 4096 six-digit base-4 values, so sixCount
  // ends at 84. The loops below end at 20 and 10 the same way.
  for (int i = 0; i < 4096; ++i) {
    const int v[6] = {i >> 10 & 3, i >> 8 & 3, i >> 6 & 3, i >> 4 & 3, i >> 2 & 3, i & 3};
    if (v[0] < v[1] || v[1] < v[2] || v[2] < v[3] || v[3] < v[4] || v[4] < v[5]) continue;
    for (int k = 0; k < 6; ++k) t->sixValues[t->six[i]][k] = static_cast<uint8_t>(v[k]);
    ++t->sixCount;
  }
  for (int i = 0; i < 64; ++i) {
    // For example, i = 36 splits into 2, 1, 0 and is kept; i = 6 splits into 0, 1, 2 and is
    // skipped.
    const int v[3] = {i >> 4 & 3, i >> 2 & 3, i & 3};
    if (v[0] < v[1] || v[1] < v[2]) continue;
    for (int k = 0; k < 3; ++k) t->threeValues[t->three[i]][k] = static_cast<uint8_t>(v[k]);
    ++t->threeCount;
  }
  for (int i = 0; i < 27; ++i) {
    const int v[3] = {i / 9, i / 3 % 3, i % 3};
    if (v[0] < v[1] || v[1] < v[2]) continue;
    // i = 21 is 2, 1, 0 in base 3 and is recorded as 3, 1, 0.
    for (int k = 0; k < 3; ++k) t->threeClassValues[t->threeClass[i]][k] = static_cast<uint8_t>(v[k] == 2 ? 3 : v[k]);
    ++t->threeClassCount;
  }
}

namespace {

SHADER_PACK_TEXT baseText{D3D9BaseShaderPack, &D3D9BaseShaderPackLength, 0, 0};
SHADER_PACK_TEXT modelCodeText{D3D9ModelCodeShaderPack, &D3D9ModelCodeShaderPackLength, 0, 0};
SHADER_PACK_TEXT modelText{D3D9ModelShaderPack, &D3D9ModelShaderPackLength, 0, 0};

// The two archives read from baseBlock and modelBlock, and modelCode points into modelCodeBlock.
// Every pointer here is good only until Terminate frees the blocks.
struct CODE_STATE {
  int setUp;
  uint8_t* baseBlock;
  uint8_t* modelCodeBlock;
  uint8_t* modelBlock;
  uint64_t baseSize, modelSize;
  VFA_ARCHIVE baseArchive;
  VFA_ARCHIVE modelArchive;
  uint16_t modelCodeSizes[512];
  const uint8_t* modelCode[512];
};
CODE_STATE C{};

// Walks the model code table: 512 sizes, then the codes back to back. False when they reach past the block.
bool ReadModelCodeTable(uint64_t size) {
  // The first 1024 bytes hold 512 little-endian 16-bit sizes, and each code starts where the ones
  // before it end. Sizes 10, 0, 20 place code 0 at 1024, leave code 1 null and place code 2 at
  // 1034.
  if (size < 1024) return false;
  uint64_t at = 1024;
  for (int i = 0; i < 512; ++i) {
    const uint16_t n = static_cast<uint16_t>(C.modelCodeBlock[2 * i] | C.modelCodeBlock[2 * i + 1] << 8);
    C.modelCodeSizes[i] = n;
    C.modelCode[i] = nullptr;
    if (n == 0) continue;
    // A failure here leaves earlier entries filled, but Setup then stays not set up, and
    // ModelTableEntry checks that before handing any out.
    if (at + n > size) return false;
    C.modelCode[i] = C.modelCodeBlock + at;
    at += n;
  }
  return true;
}

const void* FindIn(VFA_ARCHIVE* archive, const uint8_t* block, uint64_t blockSize, const char* name, int* size) {
  uint32_t position = 0, length = 0;
  // The archive directory gives the span, which must then lie inside the expanded block; one
  // reaching past it gives null.
  if (!C.setUp || Archive_GetFileInfo(archive, 65001, name, &position, &length) != 0) return nullptr;
  if (static_cast<uint64_t>(position) + length > blockSize) return nullptr;
  if (size) *size = static_cast<int>(length);
  return block + position;
}

// The flag CreateBaseShaders sets. While it is 0, SetupModelShader and RefreshUseIndex return 0 at
// once.
bool UseShaders() { return GraphicsShadersAvailable != 0; }

template <typename T>
void ReleaseSlot(T*& slot) {
  // The slot is nulled even when it is already empty, so releasing it a second time does nothing.
  if (slot) slot->Release();
  slot = nullptr;
}

// The back end's areas of "Shader" records, by record.
std::unordered_map<SHADER_HANDLE_DATA*, D3D9_SHADER_DEVICE_AREA>& Areas() {
  // Built on the first call. Graphics_D3D9_ShaderArea adds entries, and only
  // Graphics_D3D9_Shader_Release erases them.
  static std::unordered_map<SHADER_HANDLE_DATA*, D3D9_SHADER_DEVICE_AREA> areas;
  return areas;
}

// Model shader slots, made on first use from the model packs.
std::unordered_map<int, IDirect3DVertexShader9*>& ModelVertexShaders() {
  // Keyed by model code table entry, not by shader number. ReleaseAll releases and clears both
  // maps, so the objects are made again on their next use.
  static std::unordered_map<int, IDirect3DVertexShader9*> slots;
  return slots;
}
std::unordered_map<int, IDirect3DPixelShader9*>& ModelPixelShaders() {
  static std::unordered_map<int, IDirect3DPixelShader9*> slots;
  return slots;
}

}  // namespace

int Graphics_D3D9_ShaderCode_Setup() {
  // A repeated call returns at once, so the tables are built and the packs expanded once per
  // Setup/Terminate cycle.
  if (C.setUp) return 1;
  Graphics_D3D9_BuildCombinationTables(&D3D9Combinations);
  uint64_t codeSize = 0;
  bool ok = (C.baseBlock = ExpandShaderPack(baseText, &C.baseSize)) != nullptr;
  if (ok) {
    Archive_Clear(&C.baseArchive);
    ok = Archive_OpenFromMemory(&C.baseArchive, C.baseBlock, C.baseSize, 0, 0, nullptr, u"") == 0;
  }
  // Remembered so that a later failure closes the base archive only if it was actually opened.
  const bool baseOpen = ok;
  // Each step runs only while every step before it succeeded. The model code table must also fit
  // inside its block.
  ok = ok && (C.modelCodeBlock = ExpandShaderPack(modelCodeText, &codeSize)) != nullptr && ReadModelCodeTable(codeSize);
  ok = ok && (C.modelBlock = ExpandShaderPack(modelText, &C.modelSize)) != nullptr;
  if (ok) {
    Archive_Clear(&C.modelArchive);
    ok = Archive_OpenFromMemory(&C.modelArchive, C.modelBlock, C.modelSize, 0, 0, nullptr, u"") == 0;
  }
  // On any failure, every block expanded so far is handed back and the state stays not set up.
  if (!ok) {
    if (baseOpen) Archive_CloseAndClear(&C.baseArchive);
    FreeShaderPackBlock(C.baseBlock);
    FreeShaderPackBlock(C.modelCodeBlock);
    FreeShaderPackBlock(C.modelBlock);
    return 0;
  }
  // Set only once all three packs are in place; every lookup checks it.
  C.setUp = 1;
  return 1;
}

int Graphics_D3D9_ShaderCode_Terminate() {
  if (!C.setUp) return 1;
  Archive_CloseAndClear(&C.baseArchive);
  Archive_CloseAndClear(&C.modelArchive);
  FreeShaderPackBlock(C.baseBlock);
  FreeShaderPackBlock(C.modelCodeBlock);
  FreeShaderPackBlock(C.modelBlock);
  C.setUp = 0;
  return 1;
}

int Graphics_D3D9_ShaderCode_IsSetUp() { return C.setUp; }

const void* Graphics_D3D9_ShaderCode_FindBase(const char* name, int* size) {
  return FindIn(&C.baseArchive, C.baseBlock, C.baseSize, name, size);
}

const void* Graphics_D3D9_ShaderCode_FindModel(const char* name, int* size) {
  return FindIn(&C.modelArchive, C.modelBlock, C.modelSize, name, size);
}

const void* Graphics_D3D9_ShaderCode_ModelTableEntry(int index, int* size) {
  if (!C.setUp || index < 0 || index >= 512 || !C.modelCode[index]) return nullptr;
  if (size) *size = C.modelCodeSizes[index];
  return C.modelCode[index];
}

int Graphics_D3D9_Shader_CreateBaseShaders() {
  // Existing objects are released first, so calling this again on a live device rebuilds
  // everything.
  Graphics_D3D9_Shader_ReleaseAll();
  GraphicsShadersAvailable = 0;
  D3D9_BASE_SHADERS& B = D3D9BaseShaders;
  // Vertex and pixel support must both reach the same level, 3.0 or 2.0. Otherwise no programmable
  // shaders are used.
  const bool pair30 = D3D9Caps.vertexShader30 && D3D9Caps.pixelShader30;
  const bool pair20 = D3D9Caps.vertexShader20 && D3D9Caps.pixelShader20;
  bool used = false;
  if (pair30 || pair20) {
    used = [&] {
      // Raised before any object is made, and lowered again after the attempt if any step fails.
      GraphicsShadersAvailable = 1;
      if (!Graphics_D3D9_ShaderCode_Setup()) {
        LogWriteTextUTF16LE(u"シェーダーコードを展開するメモリ領域の確保に失敗しました\n");
        return false;
      }
      const auto* vs = static_cast<const DWORD*>(Graphics_D3D9_ShaderCode_FindBase("Base2DVertexShader.vso", nullptr));
      // A name missing from the pack leaves its slot null without failing. Only an object the
      // device refuses ends the attempt; the same holds for the two loops below.
      if (vs && D3D9Api_Device_CreateVertexShader(vs, &B.base2DVertex) != D3D_OK) {
        LogWriteTextUTF16LE(u"２Ｄ描画用基本頂点シェーダーオブジェクトの作成に失敗しました\n");
        return false;
      }
      for (int i = 0; i < D3D9_UNTEXTURED_SHADERS; ++i) {
        const auto* ps = static_cast<const DWORD*>(Graphics_D3D9_ShaderCode_FindBase(D3D9_UntexturedShaderName(i), nullptr));
        if (ps && D3D9Api_Device_CreatePixelShader(ps, &B.untextured[i]) != D3D_OK) {
          LogWriteTextUTF16LE(u"基本シェーダーオブジェクトの作成に失敗しました\n");
          return false;
        }
      }
      for (int i = 0; i < D3D9_TEXTURED_SHADERS; ++i) {
        const auto* ps = static_cast<const DWORD*>(Graphics_D3D9_ShaderCode_FindBase(D3D9_TexturedShaderName(i), nullptr));
        if (ps && D3D9Api_Device_CreatePixelShader(ps, &B.textured[i]) != D3D_OK) {
          LogWriteTextUTF16LE(u"基本シェーダーオブジェクトの作成に失敗しました\n");
          return false;
        }
      }
      // The mask shaders are required: a missing one fails like one the device refuses.
      const auto mask = [](const char* name, IDirect3DPixelShader9** slot) {
        const auto* ps = static_cast<const DWORD*>(Graphics_D3D9_ShaderCode_FindBase(name, nullptr));
        return ps && D3D9Api_Device_CreatePixelShader(ps, slot) == D3D_OK;
      };
      // Each channel needs both its normal and its reverse shader. The loop stops at the first one
      // that is missing or refused.
      bool masks = mask("ps_mask_blend.pso", &B.maskBlend);
      for (int c = 0; masks && c < D3D9_MASK_CHANNELS; ++c) {
        masks = mask(D3D9_MASK_CHANNEL_SHADER_NAMES[c], &B.maskChannel[c]) &&
                mask(D3D9_MASK_CHANNEL_REVERSE_SHADER_NAMES[c], &B.maskChannelReverse[c]);
      }
      if (!masks) {
        LogWriteTextUTF16LE(u"マスク処理用シェーダーオブジェクトの作成に失敗しました\n");
        return false;
      }
      LogWriteTextUTF16LE(u"プログラマブルシェーダーを使用します\n");
      return true;
    }();
    if (!used) GraphicsShadersAvailable = 0;
  }
  if (!used) LogWriteTextUTF16LE(u"プログラマブルシェーダーを使用しません\n");
  // These are written into the library set whether or not shaders are used, one register each.
  // Write passes them on if that set is enabled and otherwise keeps them for ApplySets.
  const float vertexBase[4] = {0.0f, 1.0f, 0.0f, 0.0f};
  const float pixelBase[4] = {0.0f, 0.5f, 1.0f, 2.0f};
  Graphics_D3D9_ShaderConst_Write(&D3D9ShaderConstants, D3D9_CONSTANT_VERTEX_FLOAT, D3D9_CONSTANT_SET_LIBRARY,
                                  D3D9_VC_BASE, vertexBase, 1, 1);
  Graphics_D3D9_ShaderConst_Write(&D3D9ShaderConstants, D3D9_CONSTANT_PIXEL_FLOAT, D3D9_CONSTANT_SET_LIBRARY,
                                  D3D9_PC_BASE, pixelBase, 1, 1);
  return 1;
}

int Graphics_D3D9_Shader_ReleaseAll() {
  // Without a device, nothing is unbound and every slot is left as it is.
  if (!D3D9Api_IsDeviceCreated()) return 0;
  Graphics_D3D9_StateCache_ResetVertexShader(0);
  D3D9_DEVICE_STATE& S = D3D9DeviceState;
  // The device is called only when a pixel shader is bound or D3D9DrawSettings.force is set. The
  // cached pointer is cleared either way.
  if (S.pixelShader || D3D9DrawSettings.force) D3D9Api_Device_SetPixelShader(nullptr);
  S.pixelShader = nullptr;
  S.pixelShaderByDrawPath = 0;
  D3D9DrawSettings.stateChanged = 1;
  D3D9_BASE_SHADERS& B = D3D9BaseShaders;
  ReleaseSlot(B.base2DVertex);
  for (auto*& s : B.untextured) ReleaseSlot(s);
  for (auto*& s : B.textured) ReleaseSlot(s);
  ReleaseSlot(B.maskBlend);
  for (auto*& s : B.maskChannel) ReleaseSlot(s);
  for (auto*& s : B.maskChannelReverse) ReleaseSlot(s);
  // The model slots are emptied too. The user shader objects held in Areas are not touched here.
  for (auto& [index, s] : ModelVertexShaders()) ReleaseSlot(s);
  for (auto& [index, s] : ModelPixelShaders()) ReleaseSlot(s);
  ModelVertexShaders().clear();
  ModelPixelShaders().clear();
  return 0;
}

int Graphics_D3D9_ModelVertexShaderEntry(int number) {
  if (number < 0) return -1;
  // For example, number 2000 has unlit 0, light class 1000 % 20 = 0, fog 50 % 4 = 2, normal map 0,
  // group 0 and word 2, which leads to entry 0 + 20 x (2 + 0) = 40.
  const int unlit = number % 2, lightClass = number / 2 % 20, fog = number / 40 % 4, group = number / 320 % 3;
  const int normalMap = number / 160 % 2;
  const int word = number / 960;
  // The outline word is tested before the range check, so word 8 passes, while 6, 7 and anything
  // above 8 give -1.
  if (word == 8) return D3D9_MODEL_CODE_OUTLINE + fog + 4 * group;
  if (word > 5) return -1;
  // Words 4 and 5 draw into a shadow map.
  if (word >= 4) return D3D9_MODEL_CODE_SHADOW_VERTEX + group;
  // Without lighting no light is there for a shadow to hold back.
  if (unlit) return D3D9_MODEL_CODE_UNLIT + fog + 4 * group;
  // With shadow maps in use (odd words) the lit vertex leaves its lighting to the pixel stage, whatever its light
  // class: the shadowed shaders read the light types from the light bools. So do the normal-mapped ones, which
  // light each pixel through the map.
  if (normalMap) {
    return (word % 2 ? D3D9_MODEL_CODE_NORMAL_MAP_SHADOWED_VERTEX : D3D9_MODEL_CODE_NORMAL_MAP_VERTEX) + fog +
           4 * group;
  }
  if (word % 2) return D3D9_MODEL_CODE_SHADOWED_VERTEX + fog + 4 * group;
  return D3D9_MODEL_CODE_LIT + lightClass + 20 * (fog + 4 * group);
}

int Graphics_D3D9_ModelPixelShaderEntry(int number) {
  if (number < 0) return -1;
  const int word = number / 19200;
  // Shadow-map words 4 and above all share the one depth pixel shader.
  if (word >= 4) return D3D9_MODEL_CODE_SHADOW_PIXEL;
  // The light-kind digits (x 2) are never read here, so numbers differing only there share an
  // entry.
  const int toon = number / 20 % 2, normalMap = number / 40 % 2;
  if (normalMap) {
    return (word % 2 ? D3D9_MODEL_CODE_NORMAL_MAP_SHADOWED_PIXEL : D3D9_MODEL_CODE_NORMAL_MAP_PIXEL) + number % 2 +
           2 * toon;
  }
  // For example, 19221 has word 1, toon 1, normal map 0 and specular 1, which gives 464 + 1 + 2 =
  // 467.
  if (word % 2) return D3D9_MODEL_CODE_SHADOWED_PIXEL + number % 2 + 2 * toon;
  return (toon ? D3D9_MODEL_CODE_TOON_PIXEL : D3D9_MODEL_CODE_PIXEL) + number % 2;
}

int Graphics_D3D9_ModelCombinedVertexShaderEntry(int number) {
  // Numbers 0 to 47 are accepted. The normal-map (x 4) and shadow (x 24) digits pick nothing, so
  // 13 and 37 both give 266 + 1 + 4 = 271.
  if (number < 0 || number / 24 > 1) return -1;
  return D3D9_MODEL_CODE_COMBINED_VERTEX + number % 4 + 4 * (number / 8 % 3);
}

int Graphics_D3D9_ModelCombinedPixelShaderEntry(int number) {
  // Numbers 0 to 161279 are accepted, and the material and shadow digits are not read. For
  // example, 171 gives class 85 % 84 = 1 and specular 1, so entry 278 + 1 + 84 = 363.
  if (number < 0 || number / 80640 > 1) return -1;
  return D3D9_MODEL_CODE_COMBINED_PIXEL + number / 2 % 84 + 84 * (number % 2);
}

int Graphics_D3D9_Shader_SetupModelShader(int vertexIndex, int combinedVertexIndex, int pixelIndex,
                                          int combinedPixelIndex) {
  if (!UseShaders()) return 0;
  // Negative entries, and entries the table leaves empty, give null code.
  const auto code = [](int entry) -> const DWORD* {
    return entry < 0 ? nullptr : static_cast<const DWORD*>(Graphics_D3D9_ShaderCode_ModelTableEntry(entry, nullptr));
  };
  // Slots are kept by table entry: the numbers that differ only in digits the pack ignores share one object.
  const auto makePair = [&](int vertexEntry, int pixelEntry, bool withPixel) -> bool {
    const DWORD* vc = code(vertexEntry);
    if (!vc) return false;
    // operator[] inserts a null slot on first lookup. A failed creation leaves it null, so a later
    // call tries again.
    IDirect3DVertexShader9*& vs = ModelVertexShaders()[vertexEntry];
    if (!vs && D3D9Api_Device_CreateVertexShader(vc, &vs) != D3D_OK) return false;
    IDirect3DPixelShader9* ps = nullptr;
    // Without a pixel number, only the vertex shader is bound and the pixel stage keeps whatever
    // it had.
    if (withPixel) {
      const DWORD* pc = code(pixelEntry);
      if (!pc) return false;
      IDirect3DPixelShader9*& slot = ModelPixelShaders()[pixelEntry];
      if (!slot && D3D9Api_Device_CreatePixelShader(pc, &slot) != D3D_OK) return false;
      ps = slot;
    }
    Graphics_D3D9_StateCache_SetVertexShader(vs, 0);
    if (ps) Graphics_D3D9_StateCache_SetPixelShader(ps, 0);
    return true;
  };
  const int vertexEntry = Graphics_D3D9_ModelVertexShaderEntry(vertexIndex);
  const int combinedVertex = Graphics_D3D9_ModelCombinedVertexShaderEntry(combinedVertexIndex);
  const int combinedPixel = Graphics_D3D9_ModelCombinedPixelShaderEntry(combinedPixelIndex);
  // Only the lit feature shaders have a combined form.
  const bool combinedGroup = vertexEntry >= D3D9_MODEL_CODE_LIT && vertexEntry < D3D9_MODEL_CODE_UNLIT;
  const bool combinedQualifies = combinedVertexIndex >= 0 && combinedPixelIndex >= 0 && combinedGroup &&
                                 code(combinedVertex) && code(combinedPixel) && D3D9Caps.vertexShader30 &&
                                 D3D9Caps.pixelShader30;
  // The combined pair comes first only while a light above light 2 is on, because the per-feature
  // shaders' selectors cover lights 0-2 alone. Otherwise it is only a fallback.
  if (combinedQualifies && D3D9ShaderUseIndex.highLightEnabled) {
    if (makePair(combinedVertex, combinedPixel, true)) return 1;
  }
  if (makePair(vertexEntry, Graphics_D3D9_ModelPixelShaderEntry(pixelIndex), pixelIndex >= 0))
    return 1;
  // Reached when the per-feature pair could not be made. A combined pair that already failed above
  // is simply tried again.
  if (combinedQualifies && makePair(combinedVertex, combinedPixel, true)) return 1;
  return 0;
}

int Graphics_D3D9_Shader_RefreshUseIndex() {
  if (!UseShaders()) return 0;
  const D3D9_DEVICE_STATE& S = D3D9DeviceState;
  // Recomputed from scratch each time: lights that are off, or lighting off as a whole, count as
  // type 0.
  D3D9ShaderUseIndex.highLightEnabled = 0;
  int L[6] = {};
  if (S.lighting) {
    for (int i = 0; i < 6; ++i) {
      if (!S.lightEnabled[i]) continue;
      L[i] = static_cast<int>(S.lights[i].Type);
      // Types outside 0..3 count as none, which keeps every table index in range.
      if (L[i] < 0 || L[i] > 3) L[i] = 0;
      if (i >= 3) D3D9ShaderUseIndex.highLightEnabled = 1;
    }
  }
  int s = 0;
  // s ends at 1 once any handle is positive, because the ?: applies to the whole || expression.
  for (int handle : DrawSettings.shadowMapsInUse) s = s || handle > 0 ? 1 : 0;
  const int d = DrawSettings.shadowMapDrawing ? 1 : 0;
  // h is the shadow-map word: 0 plain, 1 with shadow maps in use, 4 drawing into one, 5 both.
  const int h = s + 4 * d;
  const int f = S.fogEnable ? S.fogVertexMode : 0;
  // Light classes for the three-class table: none gives 0, directional gives 2, and point and spot
  // give 1.
  const auto c = [](int t) { return t == 0 ? 0 : t == 3 ? 2 : 1; };
  const D3D9_COMBINATION_TABLES& T = D3D9Combinations;
  int* v = D3D9ShaderUseIndex.v;
  // A vertex number with its unlit, normal-map and group digits left 0: 2 x class + 40 x fog + 960
  // x word. Lights directional, point, none use three[52].
  v[0] = 2 * (T.three[16 * L[0] + 4 * L[1] + L[2]] + 20 * (f + 24 * h));
  // The pixel number's light-kind and word digits: 2 x class + 19200 x word. Lights directional,
  // point, none use threeClass[9 x 2 + 3 x 1 + 0] = threeClass[21].
  v[1] = 2 * (T.threeClass[9 * c(L[0]) + 3 * c(L[1]) + c(L[2])] + 9600 * h);
  v[2] = f + 24 * s;
  // The combined pixel number's six-light class and shadow digits; the specular and material
  // digits are left 0.
  v[3] = 2 * T.six[1024 * L[0] + 256 * L[1] + 64 * L[2] + 16 * L[3] + 4 * L[4] + L[5]] + 80640 * s;
  return 0;
}

void Graphics_D3D9_ShaderConstantTable(const uint8_t* code, int size, const uint8_t** entries, int* count) {
  *entries = nullptr;
  *count = 0;
  // Bytes 4 and 5 are the low word of the token after the version token, and 0xFFFE there marks a
  // comment block.
  if (!code || size < 8 || code[4] != 0xFE || code[5] != 0xFF) return;
  // The count and the entries it announces (20 bytes each) must lie inside the code.
  if (size < 28) return;
  const int n = static_cast<int>(code[24] | code[25] << 8 | code[26] << 16 | static_cast<uint32_t>(code[27]) << 24);
  // The entries must fit between byte 40 and the end. Size 100, for instance, allows at most 3
  // entries (60 bytes).
  if (n < 0 || size < 40 || static_cast<int64_t>(n) * 20 > size - 40) return;
  *entries = code + 40;
  *count = n;
}

D3D9_SHADER_DEVICE_AREA* Graphics_D3D9_ShaderArea(SHADER_HANDLE_DATA* shader) {
  // operator[] makes a zeroed area on first request, so asking for a record's area or its device
  // object also creates one.
  return shader ? &Areas()[shader] : nullptr;
}

void** Graphics_D3D9_ShaderDeviceObject(SHADER_HANDLE_DATA* shader) {
  D3D9_SHADER_DEVICE_AREA* area = Graphics_D3D9_ShaderArea(shader);
  return area ? &area->object : nullptr;
}

int Graphics_D3D9_Shader_CreateFromCode(int handle, int kind, const void* code, int size, int freeCode,
                                        void* asyncData) {
  // Every return goes through done, so with freeCode set the caller's code is freed on success and
  // failure alike; the area keeps its own copy.
  const auto done = [&](int result) {
    if (freeCode && code) TrackedFree(const_cast<void*>(code));
    return result;
  };
  SHADER_HANDLE_DATA* shader = GetShaderHandleData(handle, asyncData ? 1 : 0);
  if (!shader) return done(-1);
  void* object = nullptr;
  const auto* function = static_cast<const DWORD*>(code);
  if (kind == SHADER_KIND_PIXEL) {
    IDirect3DPixelShader9* ps = nullptr;
    if (D3D9Api_Device_CreatePixelShader_ASync(function, &ps, asyncData) != D3D_OK || !ps) {
      LogWriteTextUTF16LE(u"ピクセルシェーダーの作成に失敗しました\n");
      return done(-1);
    }
    object = ps;
  } else if (kind == SHADER_KIND_VERTEX) {
    IDirect3DVertexShader9* vs = nullptr;
    if (D3D9Api_Device_CreateVertexShader_ASync(function, &vs, asyncData) != D3D_OK || !vs) {
      LogWriteTextUTF16LE(u"頂点シェーダーの作成に失敗しました\n");
      return done(-1);
    }
    object = vs;
  } else {
    LogWriteTextUTF16LE(u"対応していないタイプのシェーダーを作成しようとしました\n");
    return done(-1);
  }
  // The copy is made only once the device object exists. A size of 0 or less keeps no copy and
  // leaves the constant table empty.
  auto* copy = size > 0 ? static_cast<uint8_t*>(TrackedAlloc(static_cast<size_t>(size), __FILE__, __LINE__)) : nullptr;
  if (size > 0 && !copy) {
    LogWriteTextUTF16LE(u"メモリの確保に失敗しました");
    // When the copy cannot be made, the new object is released through the same async path it was
    // created on.
    D3D9Api_Release_ASync(static_cast<IUnknown*>(object), asyncData);
    return done(-1);
  }
  if (copy) std::memcpy(copy, code, static_cast<size_t>(size));
  D3D9_SHADER_DEVICE_AREA* area = Graphics_D3D9_ShaderArea(shader);
  area->object = object;
  area->copy = copy;
  // The table entries point into the copy, so they stay valid only as long as it does.
  Graphics_D3D9_ShaderConstantTable(copy, size, &area->constantInfo, &area->constantCount);
  shader->kind = kind;
  return done(0);
}

int Graphics_D3D9_Shader_CreateForRecord(SHADER_HANDLE_DATA* shader) {
  if (!shader) return -1;
  // A record made by a loader thread hands its device calls to the main thread and must not wait for its own
  // pending load.
  static int loaderThread = 1;
  void* asyncData = shader->asyncCreation ? &loaderThread : nullptr;
  // freeCode 0 leaves the code owned by the record.
  return Graphics_D3D9_Shader_CreateFromCode(shader->head.handle, shader->kind, shader->code, shader->codeSize, 0,
                                             asyncData);
}

int Graphics_D3D9_Shader_Release(SHADER_HANDLE_DATA* shader) {
  auto it = Areas().find(shader);
  if (it == Areas().end()) return 0;
  // Returns 0 whether or not the record had an area. The constant table pointed into the copy, so
  // both go at once.
  if (it->second.object) static_cast<IUnknown*>(it->second.object)->Release();
  if (it->second.copy) TrackedFree(it->second.copy);
  Areas().erase(it);
  return 0;
}
