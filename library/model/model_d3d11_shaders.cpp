#include "library/model/model_d3d11_shaders.h"

#include "library/core/log.h"
#include "library/graphics/d3d11/d3d11_api.h"
#include "library/graphics/d3d11/d3d11_batch.h"
#include "library/graphics/d3d11/d3d11_platform_ops.h"
#include "library/graphics/d3d11/d3d11_shader_code.h"
#include "library/graphics/d3d11/d3d11_shaders.h"
#include "library/graphics/d3d11/d3d11_state_cache.h"
#include "library/graphics/draw_settings.h"
#include "library/graphics/graphics_api.h"
#include "library/model/model_vertex_layout.h"

namespace {

struct MODEL_SHADERS {
  bool read = false;
  // The depth pair follows the lit shaders in both tables.
  ID3D11VertexShader* vertex[MDL_D3D11_VERTEX_SHADERS + MDL_D3D11_DEPTH_VERTEX_SHADERS] = {};
  ID3D11PixelShader* pixel[MDL_D3D11_PIXEL_SHADERS + MDL_D3D11_DEPTH_PIXEL_SHADERS] = {};
};
MODEL_SHADERS& Shaders() {
  static MODEL_SHADERS shaders;
  return shaders;
}

bool ReadPack() {
  MODEL_SHADERS& s = Shaders();
  if (s.read) return true;
  s.read = Graphics_D3D11_ShaderCode_ModelExpand() != 0;
  // The light classes index the vertex shaders even when no 3-D pack was expanded in this process.
  if (s.read) D3D11_BuildLightClassTable(3, 3, D3D11ShaderCode.ThreeLightClass);
  return s.read;
}

int LightType(int i) {
  const D3D11_DEVICE_STATE& S = D3D11DeviceState;
  const int t = S.LightEnable[i] ? S.Light[i].type : 0;
  return t < 0 || t > 3 ? 0 : t;
}

}  // namespace

int MDL_D3D11_VertexShaderEntry(int lightClass, int fog, int normalMap, int skin, int shadowMaps) {
  return lightClass + MDL_D3D11_LIGHT_CLASSES * (fog + 4 * (normalMap + 2 * (skin + 3 * shadowMaps)));
}

int MDL_D3D11_PixelShaderEntry(int compare, int toon, int normalMap, int shadowMaps) {
  return MDL_D3D11_VERTEX_SHADERS + (compare ? 1 : 0) + 2 * ((toon ? 1 : 0) + 2 * ((normalMap ? 1 : 0) + 2 * shadowMaps));
}

int MDL_D3D11_ShadowMapSlotsRead() {
  int slots = 0;
  for (int slot = 0; slot < 3; ++slot) {
    if (DrawSettings.shadowMapsInUse[slot] > 0) slots = slot + 1;
  }
  return slots;
}

int MDL_D3D11_ShaderSetup(const MDL_MESH* mesh, int variant, const float*) {
  if (!GraphicsShadersAvailable || GraphicsApiKind != GRAPHICS_API_D3D11) return 0;
  // The material's alpha test goes first; without one every pixel passes (a reference of -1).
  const MDL_MATERIAL* material = mesh ? mesh->material : nullptr;
  const int func = material ? material->alphaTestFunc : 0;
  const bool alphaTest = func >= 1 && func <= 8;
  Graphics_D3D11_StateCache_SetAlphaTestMode(alphaTest ? func : 8);
  Graphics_D3D11_StateCache_SetAlphaTestRef(alphaTest ? material->alphaTestRef : -1);
  const int compare = alphaTest ? Graphics_D3D11_UsesAlphaTestCompare(1, func) : 0;
  const bool outline = variant >= 4;
  const int vertexType = variant & 3;
  // Free-bone lists are skinned on the processor into world space, so they draw as rigid lists.
  const int skin = MDL_VertexGroup(vertexType);
  const int normalMap = mesh && !outline ? MDL_MeshHasNormalMap(mesh->base) : 0;
  const D3D11_DEVICE_STATE& S = D3D11DeviceState;
  const int fog = S.FogEnable && S.FogMode >= 0 && S.FogMode <= 3 ? S.FogMode : 0;
  const char16_t* vertexFailure = outline ? u"MDL_D3D11_ShaderSetup で頂点シェーダーの作成に失敗しました その２\n"
                                          : u"MDL_D3D11_ShaderSetup で頂点シェーダーの作成に失敗しました その１\n";
  const char16_t* pixelFailure = outline ? u"MDL_D3D11_ShaderSetup でピクセルシェーダーの作成に失敗しました その２\n"
                                         : u"MDL_D3D11_ShaderSetup でピクセルシェーダーの作成に失敗しました その１\n";
  MODEL_SHADERS& s = Shaders();
  const bool packRead = ReadPack();
  const int lightClass =
      S.Lighting ? D3D11ShaderCode.ThreeLightClass[16 * LightType(0) + 4 * LightType(1) + LightType(2)]
                 : MDL_D3D11_LIGHT_CLASSES - 1;
  // Shadows hold back the lights of the mesh pass; without lighting, and on the flat outline, none falls.
  const bool lit = lightClass != MDL_D3D11_LIGHT_CLASSES - 1;
  const int shadowMaps = lit && !outline ? MDL_D3D11_ShadowMapSlotsRead() : 0;
  // Drawing into a shadow map writes the depth the light sees, whatever the material.
  const bool depth = DrawSettings.shadowMapDrawing != 0;
  const int vertexEntry = depth ? MDL_D3D11_DEPTH_VERTEX_FIRST + skin + 3 * normalMap
                                : MDL_D3D11_VertexShaderEntry(lightClass, fog, normalMap, skin, shadowMaps);
  ID3D11VertexShader*& vertex =
      s.vertex[depth ? MDL_D3D11_VERTEX_SHADERS + skin + 3 * normalMap : vertexEntry];
  const D3D11_SHADER_CODE* code = D3D11ShaderCode.Model;
  if (!vertex && (!packRead || Graphics_D3D11_Shader_CreateVertexShaders(&code[vertexEntry], &vertex, 1) < 0)) {
    vertex = nullptr;
    LogWriteTextUTF16LE(vertexFailure);
    return -1;
  }
  // The layout of the group's vertices, made once against the group's model vertex shader.
  const bool layoutMade = Graphics_D3D11_InputLayout_Model_Create(normalMap, skin) == 0;
  // Toon materials shade their mesh pass through the gradation textures; the outline pass is flat.
  const int toonType = material && material->base ? material->base->type : 0;
  const int toon = !outline && (toonType == 1 || toonType == 2) ? 1 : 0;
  const int pixelEntry = depth ? MDL_D3D11_DEPTH_PIXEL_FIRST + compare
                               : MDL_D3D11_PixelShaderEntry(compare, toon, normalMap, shadowMaps);
  ID3D11PixelShader*& pixel =
      s.pixel[depth ? MDL_D3D11_PIXEL_SHADERS + compare : pixelEntry - MDL_D3D11_VERTEX_SHADERS];
  if (!pixel && packRead && D3D11Api_Device_CreatePixelShader(code[pixelEntry].code, code[pixelEntry].size, nullptr,
                                                              &pixel) < 0) {
    pixel = nullptr;
  }
  if (!pixel) {
    LogWriteTextUTF16LE(pixelFailure);
    return -1;
  }
  if (!layoutMade) {
    LogWriteTextUTF16LE(vertexFailure);
    return -1;
  }
  Graphics_D3D11_StateCache_SetVertexShader(vertex, 0);
  Graphics_D3D11_StateCache_SetPixelShader(pixel, 0);
  Graphics_D3D11_StateCache_SetInputLayout(D3D11InputLayouts.ModelInputLayout[skin + 3 * normalMap]);
  return 1;
}

void MDL_D3D11_ReleaseShaders() {
  MODEL_SHADERS& s = Shaders();
  for (ID3D11VertexShader*& v : s.vertex) {
    if (v) D3D11Api_ReleaseVertexShader(v);
    v = nullptr;
  }
  for (ID3D11PixelShader*& p : s.pixel) {
    if (p) D3D11Api_ReleasePixelShader(p);
    p = nullptr;
  }
  Graphics_D3D11_InputLayout_Model_Release();
  // The pack's block may go with the device's shader code; it is read again on the next use.
  s.read = false;
}
