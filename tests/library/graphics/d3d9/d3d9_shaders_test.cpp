/*
 * Tests the D3D9 shader layer. It covers the tables that number non-increasing light sequences,
 * the reader that finds a constant table in compiled shader code, base shader creation and the
 * fallbacks that turn programmable shaders off, the use index built from lights, fog and shadow
 * maps, and user shaders made from code. Each D3D9Shaders test first calls Device, which sets the
 * fake's shader versions before the bare device exists so that the caps read them. TearDown resets
 * the shared globals, so no test sees another's state.
 */
#include "d3d9_world.h"

#include "library/core/handle.h"
#include "library/graphics/d3d9/d3d9_api.h"
#include "library/graphics/d3d9/d3d9_formats.h"
#include "library/graphics/d3d9/d3d9_shader_constants.h"
#include "library/graphics/d3d9/d3d9_shaders.h"
#include "library/graphics/d3d9/d3d9_state_cache.h"
#include "library/graphics/draw_settings.h"
#include "library/graphics/graphics_api.h"
#include "library/graphics/shader_handle.h"
#include "platform/d3d9/fake/fake_device9.h"

#include <cstring>
#include <vector>

namespace {

// With values 0 to 3 there are C(9,6) = 84 non-increasing sequences of six and C(6,3) = 20 of
// three. With class values 0 to 2 there are C(5,3) = 10 of three. Lookup keys are the digits in
// base 4 (16, 4, 1 and 1024 down to 1) or base 3 (9, 3, 1), with the first digit highest.
TEST(D3D9Combinations, NumbersCountTheNonIncreasingSequences) {
  D3D9_COMBINATION_TABLES t{};
  Graphics_D3D9_BuildCombinationTables(&t);
  EXPECT_EQ(t.sixCount, 84);
  EXPECT_EQ(t.threeCount, 20);
  EXPECT_EQ(t.threeClassCount, 10);
  // (3, 1, 0) is the twelfth sequence of three; (3, 1, 0, 0, 0, 0) the thirtieth of six; (2, 1, 0) of the
  // classes the sixth. Rising sequences stay 0.
  EXPECT_EQ(t.three[16 * 3 + 4 * 1 + 0], 11);
  // Digits (3, 1, 0, 0, 0, 0) in base 4 give the key 3 × 1024 + 1 × 256.
  EXPECT_EQ(t.six[1024 * 3 + 256 * 1], 29);
  // 4095 is six digits of 3, the last of the 84 sequences.
  EXPECT_EQ(t.six[4095], 83);
  EXPECT_EQ(t.threeClass[9 * 2 + 3 * 1], 5);
  // Key 4 is (0, 1, 0), which rises, so it holds no number.
  EXPECT_EQ(t.three[4 * 1], 0);
  const uint8_t six[6] = {3, 1, 0, 0, 0, 0};
  EXPECT_EQ(std::memcmp(t.sixValues[29], six, 6), 0);
  // A class value 2 (directional) is stored as the light type 3.
  const uint8_t cls[3] = {3, 1, 0};
  EXPECT_EQ(std::memcmp(t.threeClassValues[5], cls, 3), 0);
}

// The layout read here is the comment token 0xFFFE in bytes 4 and 5, a count at byte 24 and
// 20-byte entries from byte 40. The entries are returned only when 40 + 20 × count fits in the
// code size.
TEST(D3D9ShaderCode, TheConstantTableIsReadOnlyWhenItFitsInTheCode) {
  const uint8_t* entries = nullptr;
  int count = -1;
  // Twelve bytes with the comment token: nothing to read at 24 or 40.
  std::vector<uint8_t> code(12, 0);
  code[4] = 0xFE, code[5] = 0xFF;
  Graphics_D3D9_ShaderConstantTable(code.data(), 12, &entries, &count);
  EXPECT_EQ(entries, nullptr);
  EXPECT_EQ(count, 0);
  // Two entries of 20 bytes after 40 bytes: read.
  code.assign(80, 0);
  code[4] = 0xFE, code[5] = 0xFF, code[24] = 2;
  Graphics_D3D9_ShaderConstantTable(code.data(), 80, &entries, &count);
  // 40 + 2 × 20 = 80, exactly the code size, so the table is accepted.
  EXPECT_EQ(entries, code.data() + 40);
  EXPECT_EQ(count, 2);
  // A count whose entries run past the end, and code without the comment token: nothing.
  code[24] = 3;
  // 40 + 3 × 20 = 100 bytes, which runs past the 80 of the code.
  Graphics_D3D9_ShaderConstantTable(code.data(), 80, &entries, &count);
  EXPECT_EQ(count, 0);
  // The count goes back to 2 so that only the broken token decides.
  code[24] = 2, code[5] = 0;
  Graphics_D3D9_ShaderConstantTable(code.data(), 80, &entries, &count);
  EXPECT_EQ(entries, nullptr);
}

class D3D9Shaders : public D3D9World {
 protected:
  void SetUp() override {
    D3D9World::SetUp();
    GraphicsApiKind = GRAPHICS_API_D3D9;
    D3D9DeviceState = D3D9_DEVICE_STATE{};
    D3D9DrawSettings = D3D9_DRAW_SETTINGS{};
  }
  void TearDown() override {
    // Shaders are released only while a device exists; the code state, the availability flag and
    // the shadow-map count are reset in any case.
    if (D3D9Api_IsDeviceCreated()) Graphics_D3D9_Shader_ReleaseAll();
    Graphics_D3D9_ShaderCode_Terminate();
    GraphicsShadersAvailable = 0;
    DrawSettings.shadowMapsInUse[0] = 0;
    D3D9DeviceState = D3D9_DEVICE_STATE{};
    D3D9World::TearDown();
  }
  // The versions must be set before MakeBareDevice and ReadCaps, and the constants initialised
  // before their sets are applied.
  void Device(DWORD vs, DWORD ps) {
    d3d9fake::SetShaderVersions(vs, ps);
    MakeBareDevice();
    Graphics_D3D9_Device_ReadCaps();
    Graphics_D3D9_ShaderConst_Initialize(&D3D9ShaderConstants);
    Graphics_D3D9_ShaderConst_ApplySets(&D3D9ShaderConstants, 1);
  }
};

TEST_F(D3D9Shaders, VertexThreeWithPixelTwoUsesTheTwoPairAndMakesEveryBaseShader) {
  Device(D3DVS_VERSION(3, 0), D3DPS_VERSION(2, 0));
  // With pixel shaders only at 2.0 the caps don't mark vertex shader 3.0, so the 2.0 pair is used.
  EXPECT_EQ(D3D9Caps.vertexShader30, 0);
  ASSERT_EQ(Graphics_D3D9_Shader_CreateBaseShaders(), 1);
  EXPECT_EQ(GraphicsShadersAvailable, 1);
  EXPECT_TRUE(LogHas("プログラマブルシェーダーを使用します"));
  EXPECT_NE(D3D9BaseShaders.base2DVertex, nullptr);
  for (auto* s : D3D9BaseShaders.untextured) EXPECT_NE(s, nullptr);
  for (auto* s : D3D9BaseShaders.textured) EXPECT_NE(s, nullptr);
  EXPECT_NE(D3D9BaseShaders.maskBlend, nullptr);
  for (auto* s : D3D9BaseShaders.maskChannelReverse) EXPECT_NE(s, nullptr);
  // Base shader creation leaves 0, 0.5, 1 and 2 in pixel constant c0.
  const float* c0 = d3d9fake::Record().pixelConstantsF[0];
  EXPECT_EQ(std::vector<float>(c0, c0 + 4), (std::vector<float>{0.0f, 0.5f, 1.0f, 2.0f}));
  Graphics_D3D9_Shader_ReleaseAll();
  EXPECT_EQ(D3D9BaseShaders.textured[223], nullptr);
  EXPECT_EQ(D3D9BaseShaders.base2DVertex, nullptr);
}

TEST_F(D3D9Shaders, ARefusedBaseVertexShaderTurnsTheShadersOffBeforeAnyPixelShader) {
  Device(D3DVS_VERSION(2, 0), D3DPS_VERSION(2, 0));
  // The first vertex shader asked for is the 2D base one, so that is the call refused.
  d3d9fake::FailCall("CreateVertexShader", 1, D3DERR_INVALIDCALL);
  Graphics_D3D9_Shader_CreateBaseShaders();
  EXPECT_EQ(GraphicsShadersAvailable, 0);
  EXPECT_TRUE(InOrder({"２Ｄ描画用基本頂点シェーダーオブジェクトの作成に失敗しました", "プログラマブルシェーダーを使用しません"}));
  EXPECT_EQ(d3d9fake::Record().counts.count("CreatePixelShader"), 0u);
}

TEST_F(D3D9Shaders, WithoutPixelShaderTwoOnlyTheRefusalIsLoggedAndThePacksStayPacked) {
  // Pixel shader 1.4 is below 2.0: shaders are declined, no failure is logged and the shader code
  // is never set up.
  Device(D3DVS_VERSION(3, 0), D3DPS_VERSION(1, 4));
  ASSERT_EQ(Graphics_D3D9_Shader_CreateBaseShaders(), 1);
  EXPECT_EQ(GraphicsShadersAvailable, 0);
  EXPECT_EQ(Graphics_D3D9_ShaderCode_IsSetUp(), 0);
  EXPECT_TRUE(LogHas("プログラマブルシェーダーを使用しません"));
  EXPECT_FALSE(LogHas("プログラマブルシェーダーを使用します"));
  EXPECT_FALSE(LogHas("失敗"));
  // No model shader exists: the model paths stay fixed-function.
  EXPECT_EQ(Graphics_D3D9_Shader_SetupModelShader(0, -1, 0, -1), 0);
}

TEST_F(D3D9Shaders, ARefusedMaskShaderTurnsTheShadersOff) {
  Device(D3DVS_VERSION(2, 0), D3DPS_VERSION(2, 0));
  // The 14 + 224 base pixel shaders come first, then the mask blend shader.
  d3d9fake::FailCall("CreatePixelShader", 239, D3DERR_INVALIDCALL);
  Graphics_D3D9_Shader_CreateBaseShaders();
  EXPECT_EQ(GraphicsShadersAvailable, 0);
  EXPECT_TRUE(InOrder({"マスク処理用シェーダーオブジェクトの作成に失敗しました", "プログラマブルシェーダーを使用しません"}));
  // The model shaders come from the model code table, made on first use: with shaders in use a model pair is
  // bound; a number that names no shader (shadow-map word 6) binds nothing.
  GraphicsShadersAvailable = 1;
  EXPECT_EQ(Graphics_D3D9_Shader_SetupModelShader(0, 0, 0, 0), 1);
  EXPECT_EQ(Graphics_D3D9_Shader_SetupModelShader(960 * 6, 0, 0, 0), 0);
  Graphics_D3D9_Shader_ReleaseAll();
}

TEST_F(D3D9Shaders, UseIndexFollowsLightsFogAndShadowMaps) {
  Device(D3DVS_VERSION(3, 0), D3DPS_VERSION(3, 0));
  Graphics_D3D9_BuildCombinationTables(&D3D9Combinations);
  GraphicsShadersAvailable = 1;
  D3D9_DEVICE_STATE& S = D3D9DeviceState;
  S.lighting = 1;
  S.lightEnabled[0] = S.lightEnabled[1] = 1;
  S.lights[0].Type = D3DLIGHT_DIRECTIONAL;
  S.lights[1].Type = D3DLIGHT_POINT;
  S.fogEnable = 1;
  S.fogVertexMode = D3DFOG_LINEAR;
  DrawSettings.shadowMapsInUse[0] = 5;
  Graphics_D3D9_Shader_RefreshUseIndex();
  const int* v = D3D9ShaderUseIndex.v;
  // 11, 5 and 29 are the combination-table numbers of the enabled lights. Directional is stored as
  // 3 and point as 1, which gives (3, 1, 0) of three, (2, 1, 0) of the classes and (3, 1, 0, 0, 0,
  // 0) of six.
  EXPECT_EQ(v[0], 2 * (11 + 20 * (3 + 24 * 1)));
  EXPECT_EQ(v[1], 2 * (5 + 9600 * 1));
  EXPECT_EQ(v[2], 3 + 24);
  EXPECT_EQ(v[3], 2 * 29 + 80640);
  EXPECT_EQ(D3D9ShaderUseIndex.highLightEnabled, 0);
  // Light 3 raises the flag; lighting off clears every type.
  S.lightEnabled[3] = 1;
  S.lights[3].Type = D3DLIGHT_POINT;
  Graphics_D3D9_Shader_RefreshUseIndex();
  EXPECT_EQ(D3D9ShaderUseIndex.highLightEnabled, 1);
  S.lighting = 0;
  S.fogEnable = 0;
  DrawSettings.shadowMapsInUse[0] = 0;
  Graphics_D3D9_Shader_RefreshUseIndex();
  EXPECT_EQ(std::vector<int>(v, v + 4), (std::vector<int>{0, 0, 0, 0}));
  EXPECT_EQ(D3D9ShaderUseIndex.highLightEnabled, 0);
}

TEST_F(D3D9Shaders, UserShadersOfAnUnknownKindAreRefused) {
  Device(D3DVS_VERSION(3, 0), D3DPS_VERSION(3, 0));
  RegisterDeviceObjectHandleTypes();
  const int handle = HandleNew(SHADER_HANDLE_TYPE, 0);
  ASSERT_GT(handle, 0);
  const char code[] = "//zarv ps\nvoid main() { SV_Target0 = vec4(1.0); }\n";
  // Kind 2 is not accepted: the call returns -1 and logs a refusal.
  EXPECT_EQ(Graphics_D3D9_Shader_CreateFromCode(handle, 2, code, sizeof code, 0, nullptr), -1);
  EXPECT_TRUE(LogHas("対応していないタイプのシェーダーを作成しようとしました"));
  // The same code made as a pixel shader gets a device object and no constants.
  EXPECT_EQ(Graphics_D3D9_Shader_CreateFromCode(handle, SHADER_KIND_PIXEL, code, sizeof code, 0, nullptr), 0);
  SHADER_HANDLE_DATA* shader = GetShaderHandleData(handle);
  ASSERT_NE(shader, nullptr);
  EXPECT_NE(*Graphics_D3D9_ShaderDeviceObject(shader), nullptr);
  EXPECT_EQ(Graphics_D3D9_ShaderArea(shader)->constantCount, 0);
  // The shader is released before its handle is deleted, and the handle types are torn down last.
  Graphics_D3D9_Shader_Release(shader);
  HandleDelete(handle);
  TerminateDeviceObjectHandleTypes();
}

}  // namespace
