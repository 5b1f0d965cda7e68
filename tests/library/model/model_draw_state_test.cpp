// The device state around a model draw on both fakes: the model's fill mode, the state cache made to forget the
// last 2-D draw's draw mode and alpha test, and the premultiplied-output switch of Direct3D 9's pixel register 22.
#include "library/graphics/camera.h"
#include "library/graphics/d3d11/d3d11_buffers.h"
#include "library/graphics/d3d11/d3d11_draw_settings.h"
#include "library/graphics/d3d11/d3d11_state_cache.h"
#include "library/graphics/d3d9/d3d9_state_cache.h"
#include "library/graphics/draw_settings.h"
#include "library/graphics/shader_handle.h"
#include "library/graphics/d3d9/d3d9_batch.h"
#include "library/graphics/d3d9/d3d9_blend.h"
#include "library/graphics/d3d9/d3d9_shader_constants.h"
#include "library/model/model_builtin_graphs.h"
#include "library/model/model_d3d9_renderer.h"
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
    // The front end's fog switch reaches the cache, whichever way it differs from what the cache holds.
    DrawSettings.fogEnable = wireframe;
    ModelSystem.identityWorld = 1;
    EXPECT_EQ(MDL_BeginModelDraw(&model), 0);
    EXPECT_EQ(D3D11DeviceState.FogEnable, wireframe);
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
    DrawSettings.fogEnable = wireframe;
    EXPECT_EQ(MDL_BeginModelDraw(&model), 0);
    EXPECT_EQ(record.renderStates.at(D3DRS_FOGENABLE), static_cast<DWORD>(wireframe));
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

// After a model draw the next 2-D draw sends its filter and alpha test again although they equal what it had
// before; register 22 keeps x = 1.0 through the model draw until the additive colour is next pushed.
TEST_F(ModelD3D9, The2DDrawAfterAModelResendsItsStateAndTheAdditivePushClearsTheSwitch) {
  DrawSettings.drawMode = 1;
  DrawSettings.alphaTestMode = D3DCMP_GREATER;
  DrawSettings.alphaTestRef = 128;
  Graphics_D3D9_Batch_ApplyDrawSettings(0);
  ASSERT_EQ(D3D9DeviceState.drawMode, 1);
  ASSERT_EQ(D3D9DrawSettings.alphaTestFunc, D3DCMP_GREATER);
  MDL_MODEL model{};
  model.multiplyColorByAlpha = 1;
  EXPECT_EQ(MDL_BeginModelDraw(&model), 0);
  EXPECT_EQ(MDL_EndModelDraw(), 0);
  const auto& record = d3d9fake::Record();
  EXPECT_FLOAT_EQ(record.pixelConstantsF[22][0], 1.0f);
  Graphics_D3D9_Batch_ApplyDrawSettings(0);
  EXPECT_EQ(D3D9DeviceState.drawMode, 1);
  EXPECT_EQ(D3D9DrawSettings.alphaTestFunc, D3DCMP_GREATER);
  EXPECT_EQ(D3D9DrawSettings.alphaTestRef, 128);
  EXPECT_FLOAT_EQ(record.pixelConstantsF[22][0], 1.0f);
  int r, g, b;
  GetDrawAdditiveColor(&r, &g, &b);
  SetDrawAdditiveColor(r ^ 1, g, b);
  EXPECT_FLOAT_EQ(record.pixelConstantsF[22][0], 0.0f);
  SetDrawAdditiveColor(r, g, b);
  DrawSettings.alphaTestMode = -1;
  DrawSettings.alphaTestRef = 0;
  DrawSettings.drawMode = 0;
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

namespace {

TEST_F(ModelD3D9, MaterialAndOutlineSetUp) {
  MDL_MATERIAL_BASE plain{0, -1}, toon{1, -1};
  MDL_MATERIAL m{};
  m.base = &plain;
  m.diffuse[0] = 0.5f;
  m.diffuseAlpha = 0.0f;
  m.blendMode = 2;
  m.cullMode = 1;
  m.specular[1] = 0.5f;
  m.outlineColor[0] = 0.25f;
  MDL_FRAME frame{};
  frame.effectiveDrawState.colorScaleSet = 1;
  for (float& s : frame.effectiveDrawState.colorScale) s = 0.5f;
  MDL_MESH mesh{};
  mesh.material = &m;
  mesh.frame = &frame;
  mesh.effectiveDrawState.opacity = 0.5f;
  D3D9_USER_BLEND_INFO blend{};
  // An invisible material is skipped.
  EXPECT_EQ(MDL_D3D9_SetupMaterial(&mesh, &blend), 0);
  m.diffuseAlpha = 1.0f;
  ASSERT_EQ(MDL_D3D9_SetupMaterial(&mesh, &blend), 1);
  const auto& record = d3d9fake::Record();
  EXPECT_EQ(blend.alphaBlendEnable, 1);
  EXPECT_EQ(blend.srcBlend, D3DBLEND_SRCALPHA);
  EXPECT_EQ(blend.destBlend, D3DBLEND_ONE);
  EXPECT_EQ(record.renderStates.at(D3DRS_SPECULARENABLE), 1u);
  EXPECT_EQ(record.renderStates.at(D3DRS_LIGHTING), 1u);
  // Toon materials are not lit by the device; without shaders they lose specular and take vertex colours.
  m.base = &toon;
  GraphicsShadersAvailable = 0;
  ASSERT_EQ(MDL_D3D9_SetupMaterial(&mesh, &blend), 1);
  EXPECT_EQ(record.renderStates.at(D3DRS_LIGHTING), 0u);
  EXPECT_EQ(record.renderStates.at(D3DRS_SPECULARENABLE), 0u);
  EXPECT_EQ(record.renderStates.at(D3DRS_DIFFUSEMATERIALSOURCE), static_cast<DWORD>(D3DMCS_COLOR1));
  GraphicsShadersAvailable = 1;

  // The outline: width in set 2 register 42, cull mode 2, texture factor white with alpha 255 x 0.5.
  Graphics_D3D9_ShaderConst_ApplySets(&D3D9ShaderConstants, 5);
  m.alphaSetting = -1;
  ASSERT_EQ(MDL_D3D9_SetupOutlineMaterial(&blend, &mesh, 0.75f), 1);
  EXPECT_FLOAT_EQ(record.vertexConstantsF[42][0], 0.75f);
  EXPECT_FLOAT_EQ(record.vertexConstantsF[42][3], 0.75f);
  EXPECT_EQ(record.renderStates.at(D3DRS_CULLMODE), 2u);
  EXPECT_EQ(static_cast<uint32_t>(blend.textureFactor), 0x80FFFFFFu);
  EXPECT_EQ(record.renderStates.at(D3DRS_LIGHTING), 0u);
}

}  // namespace

namespace {

TEST_F(ModelD3D9, MaterialTexturesAndOutlineStages) {
  MDL_MATERIAL_BASE toon{1, -1};
  MDL_MATERIAL m{};
  m.base = &toon;
  m.textureScale = 2.0f;
  m.toonValues[1][2] = 0.75f;
  MDL_MESH mesh{};
  mesh.material = &m;
  Graphics_D3D9_ShaderConst_ApplySets(&D3D9ShaderConstants, 5);
  const auto& record = d3d9fake::Record();
  D3D9_USER_BLEND_INFO info{};
  int specular = 1;
  DrawSettings.shadowMapsInUse[1] = 12345;  // a handle of the second shadow-map slot
  ASSERT_EQ(MDL_D3D9_SetupMaterialTextures(&info, &mesh, 1, &specular), 0);
  DrawSettings.shadowMapsInUse[1] = 0;
  EXPECT_EQ(info.stages[9].texture, 12345);
  EXPECT_EQ(info.stageCount, 10);
  EXPECT_EQ(record.samplerStates.at({9, D3DSAMP_ADDRESSV}), static_cast<DWORD>(D3DTADDRESS_CLAMP));
  // The white placeholder in stage 0 (and the specular stage of a toon material), the toon graphs in 3 and 4.
  EXPECT_EQ(info.stages[0].texture, ModelSystem.whiteGraph);
  EXPECT_EQ(info.stages[2].texture, ModelSystem.whiteGraph);
  EXPECT_EQ(info.stages[3].texture, ModelSystem.defaultToonGraph);
  EXPECT_EQ(info.stages[4].texture, ModelSystem.gradationGraph);
  EXPECT_EQ(specular, 1);
  EXPECT_FLOAT_EQ(record.pixelConstantsF[7][2], 0.75f);
  EXPECT_FLOAT_EQ(record.vertexConstantsF[88][0], 2.0f);  // u column scaled by the texture scale
  EXPECT_FLOAT_EQ(record.vertexConstantsF[89][1], 2.0f);
  EXPECT_EQ(record.samplerStates.at({6, D3DSAMP_ADDRESSU}), static_cast<DWORD>(D3DTADDRESS_CLAMP));
  // A user texture in stage 6 samples with its stage's address modes and the draw filter, not the clamp and
  // linear filtering the toon material set there.
  UserShaders.textureStage[6] = 23456;
  const DRAW_SETTINGS saved = DrawSettings;
  DrawSettings.drawMode = 0;
  DrawSettings.addressModeU[6] = D3DTADDRESS_WRAP;
  DrawSettings.addressModeV[6] = D3DTADDRESS_MIRROR;
  DrawSettings.addressModeW[6] = D3DTADDRESS_WRAP;
  info = D3D9_USER_BLEND_INFO{};
  ASSERT_EQ(MDL_D3D9_SetupMaterialTextures(&info, &mesh, 1, &specular), 0);
  UserShaders.textureStage[6] = 0;
  DrawSettings = saved;
  EXPECT_EQ(info.stages[6].texture, 23456);
  EXPECT_EQ(record.samplerStates.at({6, D3DSAMP_ADDRESSU}), static_cast<DWORD>(D3DTADDRESS_WRAP));
  EXPECT_EQ(record.samplerStates.at({6, D3DSAMP_ADDRESSV}), static_cast<DWORD>(D3DTADDRESS_MIRROR));
  EXPECT_EQ(record.samplerStates.at({6, D3DSAMP_MAGFILTER}), static_cast<DWORD>(D3DTEXF_POINT));
  EXPECT_EQ(record.samplerStates.at({6, D3DSAMP_MINFILTER}), static_cast<DWORD>(D3DTEXF_POINT));
  // Without shaders: texture x diffuse, no specular for toon shading.
  info = D3D9_USER_BLEND_INFO{};
  ASSERT_EQ(MDL_D3D9_SetupMaterialTextures(&info, &mesh, 0, &specular), 0);
  EXPECT_EQ(info.stages[0].colourOp, D3DTOP_MODULATE);
  EXPECT_EQ(info.stages[1].colourOp, D3DTOP_DISABLE);
  EXPECT_EQ(specular, 0);

  // The outline without shaders: a factor stage when the factor is not white, by alpha for blend mode 11.
  struct Case {
    uint32_t factor;
    int blendMode;
    int stages;
    int factorOp;
  } cases[] = {{0xFFFFFFFFu, 1, 2, 0}, {0x80FFFFFFu, 1, 3, D3DTOP_MODULATE}, {0x80FFFFFFu, 11, 3, D3DTOP_BLENDFACTORALPHA}};
  for (const Case& c : cases) {
    info = D3D9_USER_BLEND_INFO{};
    info.textureFactor = static_cast<int>(c.factor);
    m.blendMode = c.blendMode;
    ASSERT_EQ(MDL_D3D9_SetupOutlineBlend(&info, &mesh, 0), 0);
    EXPECT_EQ(info.stageCount, c.stages);
    EXPECT_EQ(info.stages[0].texture, ModelSystem.whiteGraph);
    if (c.factorOp) {
      EXPECT_EQ(info.stages[1].colourOp, c.factorOp);
    }
    EXPECT_EQ(info.stages[c.stages - 1].colourOp, D3DTOP_DISABLE);
  }
}

}  // namespace

namespace {

// With shaders, stage k reads texture-coordinate set k: the material's maps take their stages by what they are.
// The kit's textures carry made-up graph handles (the stages hold handles; the device resolves them later).
TEST_F(ModelD3D9, MaterialMapsTakeTheirStages) {
  enum { kNormal, kSpecular, kSphere, kSecond, kToonDiffuse, kTextures };
  for (int t = 0; t < kTextures; ++t) kit_.textureGraphs.push_back(7001 + t);
  MODEL_KIT_MESH withMaps{};
  withMaps.specularMap = kSpecular;
  withMaps.sphereMap = kSphere;
  withMaps.secondTexture = kSecond;
  ASSERT_GE(kit_.Build({withMaps, MODEL_KIT_MESH{}}, {}), 0);
  kit_.materials[0].normalMapTexture = kNormal;
  kit_.materials[0].toonDiffuseGradation = kToonDiffuse;
  kit_.materials[1].type = 1;  // a toon material without maps
  const MDL_MODEL* model = MDL_GetModel(kit_.AddModel());
  ASSERT_NE(model, nullptr);
  MDL_MATERIAL materials[2] = {};
  for (int k = 0; k < 2; ++k) {
    materials[k].base = &kit_.materials[k];
    model->meshes[k].material = &materials[k];
  }
  Graphics_D3D9_ShaderConst_ApplySets(&D3D9ShaderConstants, 5);
  // The second layer adds; the sphere map (bound for toon materials only) multiplies.
  kit_.materials[0].secondTextureBlend = 2;
  const auto& record = d3d9fake::Record();
  struct Case {
    const char* what;
    int mesh, type;
    int stageCount;
    int stages[8];  // -2: the white placeholder; -3, -4: the built-in default toon and gradation graphs
    float words[3];  // pixel c24 of the model set: sphere map, second layer, specular map
  } cases[] = {
      {"plain material with maps", 0, 0, 8, {-2, 7001 + kNormal, 7001 + kSpecular, 0, 0, 0, 0, 7001 + kSecond},
       {0, 3, 1}},
      {"toon material with maps", 0, 2, 8,
       {-2, 7001 + kNormal, -2, 7001 + kToonDiffuse, -4, 7001 + kSphere, 0, 7001 + kSecond}, {1, 3, 0}},
      {"toon material without maps", 1, 1, 6, {-2, 0, -2, -3, -4, 0, 0, 0}, {0, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    kit_.materials[c.mesh].type = c.type;
    D3D9_USER_BLEND_INFO info{};
    int specular = 1;
    ASSERT_EQ(MDL_D3D9_SetupMaterialTextures(&info, &model->meshes[c.mesh], 1, &specular), 0);
    EXPECT_EQ(info.stageCount, c.stageCount);
    for (int k = 0; k < c.stageCount; ++k) {
      const int expected = c.stages[k] == -2   ? ModelSystem.whiteGraph
                           : c.stages[k] == -3 ? ModelSystem.defaultToonGraph
                           : c.stages[k] == -4 ? ModelSystem.gradationGraph
                                               : c.stages[k];
      EXPECT_EQ(info.stages[k].texture, expected) << "stage " << k;
      EXPECT_EQ(info.stages[k].texCoordIndex, k) << "stage " << k;
    }
    for (int w = 0; w < 3; ++w) EXPECT_FLOAT_EQ(record.pixelConstantsF[24][w], c.words[w]) << "word " << w;
  }
  // The outline pass reads no map.
  D3D9_USER_BLEND_INFO outline{};
  ASSERT_EQ(MDL_D3D9_SetupOutlineBlend(&outline, &model->meshes[0], 1), 0);
  for (int w = 0; w < 3; ++w) EXPECT_FLOAT_EQ(record.pixelConstantsF[24][w], 0.0f) << "word " << w;
}

}  // namespace
