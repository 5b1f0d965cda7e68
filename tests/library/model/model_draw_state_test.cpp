// The device state around a model draw on both fakes: the model's fill mode, the state cache made to forget the
// last 2-D draw's draw mode and alpha test, and the premultiplied-output switch of Direct3D 9's pixel register 22.
#include "library/graphics/camera.h"
#include "library/graphics/d3d11/d3d11_buffers.h"
#include "library/graphics/d3d11/d3d11_draw_settings.h"
#include "library/graphics/d3d11/d3d11_state_cache.h"
#include "library/graphics/d3d9/d3d9_state_cache.h"
#include "library/graphics/draw_settings.h"
#include "library/model/model_draw_state.h"
#include "model_device_fixtures.h"

namespace {

TEST_F(ModelD3D11, ModelDrawSetsFillAndMakesTheNext2DDrawResendItsState) {
  MDL_MODEL model{};
  model.depthTest = 1;
  model.depthWrite = 1;
  model.depthFunc = D3D11_COMPARISON_LESS_EQUAL;
  model.maxAnisotropy = 4;
  model.multiplyColorByAlpha = 1;
  Graphics_D3D11_Batch_ApplyDrawSettings(0);
  const int drawMode = D3D11DeviceState.DrawMode;
  const int alphaTest = D3D11DrawState.AlphaTestMode;
  const int alphaRef = D3D11DrawState.AlphaTestRef;
  ASSERT_NE(drawMode, -1);
  for (int wireframe : {1, 0}) {
    model.wireframe = static_cast<uint8_t>(wireframe);
    ModelSystem.identityWorld = 1;
    EXPECT_EQ(MDL_BeginModelDraw(&model), 0);
    EXPECT_EQ(D3D11DeviceState.RasterizerDesc.FillMode, wireframe ? 2 : 3);
    EXPECT_EQ(D3D11DeviceState.DepthStencilDesc.DepthFunc, D3D11_COMPARISON_LESS_EQUAL);
    EXPECT_EQ(ModelSystem.identityWorld, 0);
    EXPECT_EQ(Camera.worldInstalled, 0);
    EXPECT_EQ(Camera.all3DInstalled, 0);
    EXPECT_EQ(D3D11DeviceState.DrawMode, -1);
    EXPECT_EQ(D3D11DrawState.AlphaTestMode, -1);
    EXPECT_EQ(D3D11DrawState.AlphaTestRef, -1);
    EXPECT_EQ(D3D11DrawState.ShaderChanged, 1);
    EXPECT_FLOAT_EQ(D3D11_LibraryConstants(D3D11_CONSTANTS_PIXEL_BASE)[D3D11_PIXEL_MUL_ALPHA], 1.0f);
    EXPECT_EQ(MDL_EndModelDraw(), 0);
  }
  // The next ordinary draw sends the same draw mode and alpha test again.
  Graphics_D3D11_Batch_ApplyDrawSettings(0);
  EXPECT_EQ(D3D11DeviceState.DrawMode, drawMode);
  EXPECT_EQ(D3D11DrawState.AlphaTestMode, alphaTest);
  EXPECT_EQ(D3D11DrawState.AlphaTestRef, alphaRef);
}

TEST_F(ModelD3D9, ModelDrawSetsFillDepthAndPixelRegister22) {
  MDL_MODEL model{};
  model.depthTest = 1;
  model.depthWrite = 0;
  model.depthFunc = D3DCMP_GREATER;
  model.maxAnisotropy = 2;
  model.multiplyColorByAlpha = 1;
  DrawSettings.additiveColorF[0] = 0.25f;
  DrawSettings.additiveColorF[1] = 0.5f;
  DrawSettings.additiveColorF[2] = 0.75f;
  D3D9DeviceState.drawMode = 1;
  D3D9DrawSettings.alphaTestFunc = D3DCMP_GREATER;
  const auto& record = d3d9fake::Record();
  for (int wireframe : {1, 0}) {
    model.wireframe = static_cast<uint8_t>(wireframe);
    EXPECT_EQ(MDL_BeginModelDraw(&model), 0);
    EXPECT_EQ(record.renderStates.at(D3DRS_FILLMODE), static_cast<DWORD>(wireframe ? 2 : 3));
    EXPECT_EQ(record.renderStates.at(D3DRS_ZFUNC), static_cast<DWORD>(D3DCMP_GREATER));
    EXPECT_EQ(record.renderStates.at(D3DRS_SHADEMODE), static_cast<DWORD>(D3DSHADE_GOURAUD));
    EXPECT_EQ(D3D9DeviceState.drawMode, 3);
    EXPECT_EQ(D3D9DrawSettings.alphaTestFunc, -1);
    EXPECT_EQ(D3D9DrawSettings.stateChanged, 1);
    EXPECT_EQ(MDL_EndModelDraw(), 0);
    // x stays 1.0 after the model draw; y, z, w carry the additive colour.
    EXPECT_FLOAT_EQ(record.pixelConstantsF[22][0], 1.0f);
    EXPECT_FLOAT_EQ(record.pixelConstantsF[22][1], 0.25f);
    EXPECT_FLOAT_EQ(record.pixelConstantsF[22][3], 0.75f);
  }
  model.multiplyColorByAlpha = 0;
  EXPECT_EQ(MDL_BeginModelDraw(&model), 0);
  EXPECT_FLOAT_EQ(record.pixelConstantsF[22][0], 0.0f);
  DrawSettings.additiveColorF[0] = DrawSettings.additiveColorF[1] = DrawSettings.additiveColorF[2] = 0.0f;
}

TEST(ModelDrawState, NothingHappensWithoutADevice) {
  const int saved = GraphicsApiKind;
  GraphicsApiKind = GRAPHICS_API_NONE;
  MDL_MODEL model{};
  model.wireframe = 1;
  ModelSystem.identityWorld = 1;
  EXPECT_EQ(MDL_BeginModelDraw(&model), 0);
  EXPECT_EQ(MDL_EndModelDraw(), 0);
  EXPECT_EQ(ModelSystem.identityWorld, 1);
  ModelSystem.identityWorld = 0;
  GraphicsApiKind = saved;
}

}  // namespace
