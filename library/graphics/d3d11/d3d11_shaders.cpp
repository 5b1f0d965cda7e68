// The base shader sets, the 3-D shader caches and the VERTEX3D shader choice.
#include "library/graphics/d3d11/d3d11_shaders.h"

#include "library/core/log.h"
#include "library/graphics/camera.h"
#include "library/graphics/d3d11/d3d11_api.h"
#include "library/graphics/d3d11/d3d11_blend.h"
#include "library/graphics/d3d11/d3d11_draw_settings.h"
#include "library/graphics/d3d11/d3d11_platform_ops.h"
#include "library/graphics/d3d11/d3d11_state_cache.h"
#include "library/graphics/draw_settings.h"
#include "library/graphics/graphics_api.h"

#include <cstring>

// The device objects made from the shader packs. They are released by
// Graphics_D3D11_Shader_ReleaseAll, and every slot is nulled there.
D3D11_SHADER_SETS D3D11Shaders{};

namespace {

D3D11_SHADER_SETS& H = D3D11Shaders;

enum class STAGE { kVertex, kPixel };

// Makes `count` shaders from the base pack's entries from `first`. The first failing is logged with its number;
// at No.0 the set-up fails, later the rest of the set stays null and the set-up goes on.
int CreateSet(STAGE stage, int first, int count, void** out, const char16_t* message) {
  for (int i = 0; i < count; ++i) {
    const D3D11_SHADER_CODE& code = D3D11ShaderCode.Base[first + i];
    HRESULT r;
    if (stage == STAGE::kVertex) {
      r = D3D11Api_Device_CreateVertexShader(code.code, code.size, nullptr, reinterpret_cast<ID3D11VertexShader**>(&out[i]));
    } else {
      r = D3D11Api_Device_CreatePixelShader(code.code, code.size, nullptr, reinterpret_cast<ID3D11PixelShader**>(&out[i]));
    }
    // The slot is nulled even when the call wrote something, so the release code, which skips null
    // slots, never releases a half-made shader.
    if (r != S_OK || !out[i]) {
      out[i] = nullptr;
      LogWriteFormatUTF16LE(message, i);
      return i == 0 ? -1 : 0;
    }
  }
  return 0;
}

template <class T>
void** Slots(T* array) {
  return reinterpret_cast<void**>(array);
}

void ReleaseVertex(ID3D11VertexShader*& shader) {
  // The slot is nulled after release, so a second release pass or a later create never sees a
  // released pointer.
  if (shader) D3D11Api_ReleaseVertexShader(shader);
  shader = nullptr;
}
void ReleasePixel(ID3D11PixelShader*& shader) {
  if (shader) D3D11Api_ReleasePixelShader(shader);
  shader = nullptr;
}

// The 3-D cache holds untyped slots, so the stage is found from the entry number. Example: entry
// 2361 lies in the shadow-map vertex set (2360 to 2361), which gives true; 2526, the first
// shadow-map pixel entry, gives false.
bool IsVertexSet(int entry) {
  for (int set : {D3D11_N3D_PIXEL_LIGHTING_VS, D3D11_N3D_SHADOW_MAP_VS, D3D11_N3D_UNLIT_VS, D3D11_N3D_VERTEX_LIGHTING_VS}) {
    if (entry >= D3D11_NORMAL3D_SET_FIRST[set] && entry < D3D11_NORMAL3D_SET_FIRST[set] + D3D11_NORMAL3D_SET_SIZES[set]) {
      return true;
    }
  }
  return false;
}

int Entry(int set, int index) { return D3D11_NORMAL3D_SET_FIRST[set] + index; }

// The 3-D shader of an entry, made on first use; null when it has no code or cannot be made.
void* Normal3DShader(int entry) {
  // The shader is made once and kept in its slot. A failed create leaves the slot null, so the
  // next call tries again.
  if (entry < 0 || entry >= D3D11_NORMAL3D_PACK_ENTRIES) return nullptr;
  void*& slot = H.Normal3D[entry];
  if (slot) return slot;
  const D3D11_SHADER_CODE& code = D3D11ShaderCode.Normal3D[entry];
  // Empty code covers both an entry the pack leaves empty and a pack that is not expanded, whose
  // table is zeroed.
  if (!code.code) return nullptr;
  HRESULT r;
  if (IsVertexSet(entry)) {
    r = D3D11Api_Device_CreateVertexShader(code.code, code.size, nullptr, reinterpret_cast<ID3D11VertexShader**>(&slot));
  } else {
    r = D3D11Api_Device_CreatePixelShader(code.code, code.size, nullptr, reinterpret_cast<ID3D11PixelShader**>(&slot));
  }
  if (r != S_OK) slot = nullptr;
  return slot;
}

bool ShadowMapsInUse() {
  // True as soon as any shadow-map slot in use is above 0.
  for (int slot : DrawSettings.shadowMapsInUse) {
    if (slot > 0) return true;
  }
  return false;
}

}  // namespace

int Graphics_D3D11_UsesAlphaTestCompare(int alphaTestOn, int comparison) {
  // 1 only when alpha testing is on and the comparison is not GREATER.
  return alphaTestOn && comparison != D3D11_COMPARISON_GREATER ? 1 : 0;
}

int Graphics_D3D11_Shader_CreateBaseSet() {
  // Starts by releasing every shader set, so a repeated set-up does not leak the earlier objects.
  Graphics_D3D11_Shader_ReleaseAll();
  LogWriteTextUTF16LE(u"シェーダーコード関係の初期化.... ");
  // Set before anything is made and cleared again on each failure path, so a failed set-up leaves
  // it 0.
  GraphicsShadersAvailable = 1;
  if (!Graphics_D3D11_ShaderCode_Expand()) {
    LogWriteTextUTF16LE(u"シェーダーコードを展開するメモリ領域の確保に失敗しました\n");
    GraphicsShadersAvailable = 0;
    return -1;
  }
  struct SET {
    STAGE stage;
    int first, count;
    void** out;
    const char16_t* message;
  };
  const SET sets[] = {
      {STAGE::kVertex, D3D11_BASE_PACK_VERTEX, D3D11_BASE_VERTEX_SHADERS, Slots(H.BaseVertexShader),
       u"標準描画用の複雑な処理を行わない頂点シェーダーオブジェクト No.%d の作成に失敗しました\n"},
      {STAGE::kPixel, D3D11_BASE_PACK_UNTEXTURED, D3D11_UNTEXTURED_PIXEL_SHADERS, Slots(H.UntexturedPixelShader),
       u"固定機能パイプライン互換のピクセルシェーダーオブジェクト( テクスチャなし ) No.%d の作成に失敗しました\n"},
      {STAGE::kPixel, D3D11_BASE_PACK_TEXTURED, D3D11_TEXTURED_PIXEL_SETS * D3D11_TEXTURED_PIXEL_SET_SIZE,
       Slots(&H.TexturedPixelShader[0][0]),
       u"固定機能パイプライン互換のピクセルシェーダーオブジェクト( テクスチャあり ) No.%d の作成に失敗しました\n"},
      {STAGE::kPixel, D3D11_BASE_PACK_MASK, 1, Slots(&H.MaskPixelShader),
       u"マスク処理用のピクセルシェーダーオブジェクト No.%d の作成に失敗しました\n"},
      {STAGE::kPixel, D3D11_BASE_PACK_MASK_INVERT, 1, Slots(&H.MaskInvertPixelShader),
       u"反転効果マスク処理用のピクセルシェーダーオブジェクト No.%d の作成に失敗しました\n"},
      {STAGE::kPixel, D3D11_BASE_PACK_MASK_GRAPH, D3D11_MASK_GRAPH_SHADERS, Slots(H.MaskGraphPixelShader),
       u"マスク処理用のピクセルシェーダーオブジェクト No.%d の作成に失敗しました\n"},
      {STAGE::kPixel, D3D11_BASE_PACK_MASK_GRAPH_INVERT, D3D11_MASK_GRAPH_SHADERS, Slots(H.MaskGraphInvertPixelShader),
       u"反転効果マスク処理用のピクセルシェーダーオブジェクト No.%d の作成に失敗しました\n"},
      {STAGE::kVertex, D3D11_BASE_PACK_TRANSFER_VERTEX, 1, Slots(&H.TransferVertexShader),
       u"単純転送用の頂点シェーダーオブジェクト No.%d の作成に失敗しました\n"},
      {STAGE::kVertex, D3D11_BASE_PACK_TRANSFER8_VERTEX, 1, Slots(&H.Transfer8VertexShader),
       u"テクスチャ座標8個の単純転送用の頂点シェーダーオブジェクト No.%d の作成に失敗しました\n"},
      {STAGE::kPixel, D3D11_BASE_PACK_TRANSFER_PIXEL, 1, Slots(&H.TransferPixelShader),
       u"単純転送用のピクセルシェーダーオブジェクト No.%d の作成に失敗しました\n"},
  };
  for (const SET& set : sets) {
    // Only a set whose No.0 failed stops the loop with -1; a later failure in a set leaves the
    // rest of that set null and moves on to the next set.
    if (CreateSet(set.stage, set.first, set.count, set.out, set.message) < 0) {
      GraphicsShadersAvailable = 0;
      return -1;
    }
  }
  LogWriteTextUTF16LE(u"成功\n");
  return 0;
}

int Graphics_D3D11_Shader_ReleaseAll() {
  // Without the base sets the filters must take their software path again.
  GraphicsShadersAvailable = 0;
  if (!D3D11Api_IsDeviceCreated()) return -1;
  D3D11_DEVICE_STATE& S = D3D11DeviceState;
  // The bound shaders are unbound through the state cache first, so the cache does not keep a
  // pointer to a shader released below.
  Graphics_D3D11_StateCache_ClearVertexShader(0);
  if (S.PixelShader) Graphics_D3D11_StateCache_SetPixelShader(nullptr, 0);
  for (ID3D11VertexShader*& s : H.BaseVertexShader) ReleaseVertex(s);
  for (ID3D11PixelShader*& s : H.UntexturedPixelShader) ReleasePixel(s);
  for (auto& set : H.TexturedPixelShader) {
    for (ID3D11PixelShader*& s : set) ReleasePixel(s);
  }
  ReleasePixel(H.MaskPixelShader);
  ReleasePixel(H.MaskInvertPixelShader);
  for (ID3D11PixelShader*& s : H.MaskGraphPixelShader) ReleasePixel(s);
  for (ID3D11PixelShader*& s : H.MaskGraphInvertPixelShader) ReleasePixel(s);
  ReleaseVertex(H.TransferVertexShader);
  ReleaseVertex(H.Transfer8VertexShader);
  ReleasePixel(H.TransferPixelShader);
  for (ID3D11VertexShader*& s : H.ModelVertexShader) ReleaseVertex(s);
  for (int i = 0; i < D3D11_NORMAL3D_PACK_ENTRIES; ++i) {
    if (!H.Normal3D[i]) continue;
    // The stage of each cached 3-D shader is found again from its entry number, so each one is
    // released through the right call.
    if (IsVertexSet(i)) D3D11Api_ReleaseVertexShader(static_cast<ID3D11VertexShader*>(H.Normal3D[i]));
    else D3D11Api_ReleasePixelShader(static_cast<ID3D11PixelShader*>(H.Normal3D[i]));
    H.Normal3D[i] = nullptr;
  }
  return 0;
}

int Graphics_D3D11_Shader_EnsureModelVertexShader(int bump, int kind) {
  if (bump < 0 || bump > 1 || kind < 0 || kind > 2) return -1;
  // One cached shader per (bump, kind), at kind + 3 x bump. Example: bump 1, kind 2 uses slot 5.
  ID3D11VertexShader*& shader = H.ModelVertexShader[kind + 3 * bump];
  if (shader) return 0;
  const D3D11_SHADER_CODE code = Graphics_D3D11_ShaderCode_ModelVertex(bump, kind);
  // Depends on the model pack: ModelVertex expands it on demand, and gives empty code when it
  // cannot.
  if (!code.code || Graphics_D3D11_Shader_CreateVertexShaders(&code, &shader, 1) < 0) {
    shader = nullptr;
    return -1;
  }
  return 0;
}

ID3D11VertexShader* Graphics_D3D11_Shader_BaseVertexShader(int format) {
  return format >= 0 && format < D3D11_BASE_VERTEX_SHADERS ? H.BaseVertexShader[format] : nullptr;
}

D3D11_NORMAL3D_CHOICE D3D11_ChooseNormal3DShaders(int shadowMapTarget, int lighting, const int lightTypes[6],
                                                  int kind, int compare, int extra, int fog, int enabledLights) {
  // A shadow-map target comes first, then unlit drawing; neither reads the light types.
  if (shadowMapTarget) return {Entry(D3D11_N3D_SHADOW_MAP_VS, 0), Entry(D3D11_N3D_SHADOW_MAP_PS, compare)};
  if (!lighting) return {Entry(D3D11_N3D_UNLIT_VS, fog), Entry(D3D11_N3D_UNLIT_PS, 2 * kind + compare)};
  // A type outside 0 to 3 counts as 0.
  const auto type = [&](int i) { return lightTypes[i] < 0 || lightTypes[i] > 3 ? 0 : lightTypes[i]; };
  // The six types form a base-4 number. Example: types {3, 1, 0, 0, 0, 0} read class 1024 x 3 +
  // 256 = 3328.
  const int six = D3D11ShaderCode.SixLightClass[1024 * type(0) + 256 * type(1) + 64 * type(2) + 16 * type(3) +
                                                4 * type(4) + type(5)];
  // Example: compare 1, kind 2, six-light class 5 and extra 0 give pixel index 1 + 2 x (2 + 7 x 5)
  // = 75, which is entry 8 + 75 = 83.
  const D3D11_NORMAL3D_CHOICE perPixel{Entry(D3D11_N3D_PIXEL_LIGHTING_VS, fog + 4 * extra),
                                       Entry(D3D11_N3D_PIXEL_LIGHTING_PS, compare + 2 * (kind + 7 * (six + 84 * extra)))};
  // Per-pixel lighting is chosen only with at least four lights sent and code in both its entries.
  // Otherwise the vertex-lighting pair is built from the first three lights alone.
  if (enabledLights >= 4 && D3D11ShaderCode.Normal3D[perPixel.vertexEntry].code &&
      D3D11ShaderCode.Normal3D[perPixel.pixelEntry].code) {
    return perPixel;
  }
  // Kinds: 0 none, 1 point or spot, 2 directional.
  const auto lightKind = [&](int i) { return type(i) == 3 ? 2 : type(i) != 0 ? 1 : 0; };
  const int three = D3D11ShaderCode.ThreeLightClass[16 * type(0) + 4 * type(1) + type(2)];
  const int kinds = D3D11ShaderCode.ThreeKindClass[9 * lightKind(0) + 3 * lightKind(1) + lightKind(2)];
  return {Entry(D3D11_N3D_VERTEX_LIGHTING_VS, three + 20 * (fog + 4 * extra)),
          Entry(D3D11_N3D_VERTEX_LIGHTING_PS, compare + 2 * (kind + 7 * (kinds + 10 * extra)))};
}

int Graphics_D3D11_Shader_Normal3DDraw_Setup() {
  if (!Graphics_D3D11_ShaderCode_Normal3DExpand()) return 0;
  D3D11_DRAW_STATE& D = D3D11DrawState;
  D3D11_DEVICE_STATE& S = D3D11DeviceState;
  Graphics_D3D11_Batch_SetPixelOption1(!D.AlphaBlendImage && !D.AlphaTestImage && !S.DepthStencilDesc.DepthEnable);
  // Blend mode 3 reads row 16. Mode 0 reads row 1 for an alpha-blended texture, else row 14 when
  // the target keeps alpha, else row 0; a row outside 0 to 32 reads row 0.
  int row = D.BlendMode;
  if (row == 3) {
    row = 16;
  } else if (row == 0) {
    row = D.Texture && D.AlphaBlendImage ? 1 : DrawSettings.targetAlpha ? 14 : 0;
  }
  const int kind = D3D11BlendTable[row < 0 || row > 32 ? 0 : row][0];
  const int compare = S.AlphaTestCompare;
  const int extra = ShadowMapsInUse() ? 1 : 0;
  const int fog = S.FogEnable ? S.FogMode : 0;
  int types[6];
  // A disabled light counts as type 0, the same as no light.
  for (int i = 0; i < 6; ++i) types[i] = S.LightEnable[i] ? S.Light[i].type : 0;
  const D3D11_NORMAL3D_CHOICE choice =
      D3D11_ChooseNormal3DShaders(DrawSettings.shadowMapDrawing, S.Lighting, types, kind, compare, extra,
                                  fog < 0 || fog > 3 ? 0 : fog, Lights.sentCount);
  auto* vertex = static_cast<ID3D11VertexShader*>(Normal3DShader(choice.vertexEntry));
  if (!vertex) {
    LogWriteTextUTF16LE(u"Graphics_D3D11_Shader_Normal3DDraw_Setup で頂点シェーダーの作成に失敗しました\n");
    return 0;
  }
  // The state cache is called only when the shader changes. A missing vertex shader returns 0
  // before the pixel shader is looked at.
  if (vertex != S.VertexShader) Graphics_D3D11_StateCache_SetVertexShader(vertex, 0);
  auto* pixel = static_cast<ID3D11PixelShader*>(Normal3DShader(choice.pixelEntry));
  if (!pixel) {
    LogWriteTextUTF16LE(u"Graphics_D3D11_Shader_Normal3DDraw_Setup でピクセルシェーダーの作成に失敗しました\n");
    return 0;
  }
  if (pixel != S.PixelShader) Graphics_D3D11_StateCache_SetPixelShader(pixel, 0);
  return 1;
}
