// A test-built model drawn through the model shaders on the OpenGL shim (Mesa's llvmpipe): a rigid list lit by a
// directional light, a skinned list moved by its bones, a toon list lit through its normal map and its
// gradation, a highlight scaled by the specular map and a light held back by a shadow map, each compared with a
// processor evaluation of the same constants (within 2 per channel).
#include "d3d11/d3d11_world.h"
#include "library/core/handle.h"
#include "library/graphics/camera.h"
#include "library/graphics/d3d11/d3d11_buffers.h"
#include "library/graphics/d3d11/d3d11_formats.h"
#include "library/graphics/d3d11/d3d11_platform_ops.h"
#include "library/graphics/d3d11/d3d11_shader_code.h"
#include "library/graphics/draw_settings.h"
#include "library/graphics/d3d11/d3d11_api.h"
#include "library/graphics/d3d11/d3d11_batch.h"
#include "library/graphics/d3d11/d3d11_shaders.h"
#include "library/graphics/d3d11/d3d11_state_cache.h"
#include "library/graphics/graph_handle.h"
#include "library/graphics/graph_load.h"
#include "library/graphics/graphics_api.h"
#include "library/image/base_image.h"
#include "library/image/base_image_pixel.h"
#include "library/model/model_d3d11_renderer.h"
#include "library/model/model_d3d11_shaders.h"
#include "library/model/model_draw.h"
#include "library/model/model_system.h"
#include "library/model/model_vertex_buffers.h"
#include "library/graphics/shader_handle.h"
#include "library/system/library_init.h"
#include "model_test_kit.h"
#include "platform/d3d11/fake/fake_device.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

constexpr UINT kSize = 16;

class ModelOnGL : public D3D11World {
 protected:
  void SetUp() override {
    D3D11World::SetUp();
    d3d11fake::Uninstall();
    PlatformUseDirect3D11Shim(true);
    ASSERT_EQ(StartWindowedLibrary(title_), 0);
    ASSERT_EQ(GraphicsApiKind, GRAPHICS_API_D3D11);
    savedShaders_ = GraphicsShadersAvailable;
    GraphicsShadersAvailable = 1;
    MakeTarget();
  }
  void TearDown() override {
    Graphics_D3D11_StateCache_SetRenderTarget(nullptr, nullptr, 0);
    ID3D11ShaderResourceView* none = nullptr;
    Graphics_D3D11_StateCache_SetPSShaderResources(0, 1, &none);
    D3D11Api_ReleaseShaderResourceView(whiteView_);
    D3D11Api_ReleaseTexture2D(white_);
    D3D11Api_ReleaseRenderTargetView(targetView_);
    D3D11Api_ReleaseTexture2D(target_);
    GraphicsShadersAvailable = savedShaders_;
    LibraryEnd();
    EXPECT_TRUE(CountersAllZero());
    D3D11World::TearDown();
  }
  void MakeTarget() {
    D3D11_TEXTURE2D_DESC desc{};
    desc.Width = desc.Height = kSize;
    desc.MipLevels = desc.ArraySize = 1;
    desc.Format = DXGI_FORMAT_R8G8B8A8_UNORM;
    desc.SampleDesc.Count = 1;
    desc.BindFlags = D3D11_BIND_SHADER_RESOURCE | D3D11_BIND_RENDER_TARGET;
    ASSERT_EQ(D3D11Api_Device_CreateTexture2D(&desc, nullptr, &target_), S_OK);
    ASSERT_EQ(D3D11Api_Device_CreateRenderTargetView(target_, nullptr, &targetView_), S_OK);
    desc.Width = desc.Height = 1;
    desc.BindFlags = D3D11_BIND_SHADER_RESOURCE;
    const uint8_t texel[4] = {255, 255, 255, 255};
    D3D11_SUBRESOURCE_DATA data{texel, 4, 0};
    ASSERT_EQ(D3D11Api_Device_CreateTexture2D(&desc, &data, &white_), S_OK);
    ASSERT_EQ(D3D11Api_Device_CreateShaderResourceView(white_, nullptr, &whiteView_), S_OK);
    ASSERT_EQ(Graphics_D3D11_StateCache_SetDepthStencil(nullptr, nullptr), 0);
    ASSERT_EQ(Graphics_D3D11_StateCache_SetRenderTarget(target_, targetView_, 0), 0);
    ASSERT_EQ(Graphics_D3D11_StateCache_SetViewportEasy(0, 0, kSize, kSize), 0);
    const float clear[4] = {0, 0, 0, 0};
    D3D11Api_Context_ClearRenderTargetView(targetView_, clear);
  }
  // Identity view and projection, no depth test or culling, the white texture, the material and one
  // directional light along +z.
  void SetScene() {
    FMATRIX4 identity{};
    for (int i = 0; i < 4; ++i) identity.m[i][i] = 1.0f;
    ASSERT_EQ(Graphics_D3D11_StateCache_SetViewMatrix(&identity), 0);
    ASSERT_EQ(Graphics_D3D11_StateCache_SetProjectionMatrix(&identity), 0);
    Graphics_D3D11_StateCache_SetDepthEnable(0);
    Graphics_D3D11_StateCache_SetCullMode(0);
    Graphics_D3D11_StateCache_SetBlendMode(0, nullptr, 0);  // written as it is
    Graphics_D3D11_StateCache_SetVertexSwitch1(0);          // the material, not the vertex colour, is lit
    ASSERT_EQ(Graphics_D3D11_StateCache_SetPSShaderResources(0, 1, &whiteView_), 0);
    ASSERT_EQ(Graphics_D3D11_StateCache_SetMaterial(&kMaterial), 0);
    LIGHT_PARAM light{};
    light.type = 3;
    for (int c = 0; c < 3; ++c) light.diffuse[c] = kLight;
    light.diffuse[3] = 1.0f;
    light.direction[2] = 1.0f;
    light.range = 1000.0f;
    ASSERT_EQ(Graphics_D3D11_StateCache_StoreLight(0, &light), 0);
    ASSERT_EQ(Graphics_D3D11_StateCache_EnableLight(0, 1), 0);
    ASSERT_EQ(Graphics_D3D11_StateCache_SetLighting(1), 0);
  }
  // A quad of four mesh vertices over the whole target, normals (0, 0.6, -0.8), one list of `vertexType`; with a
  // normal map the normal is (0, 0, -1), the tangent (1, 0, 0) and the binormal (0, 1, 0).
  int BuildQuad(int vertexType, bool normalMap = false) {
    MODEL_KIT_MESH mesh{};
    mesh.normalMap = normalMap;
    return BuildQuadOf(vertexType, mesh);
  }
  int BuildQuadOf(int vertexType, const MODEL_KIT_MESH& mesh, const std::function<void()>& adjust = {}) {
    const bool normalMap = mesh.normalMap;
    const int base = kit_.Build({mesh}, {{0, vertexType, 4, 6, 0, 1}});
    const float corners[4][2] = {{-1, -1}, {1, -1}, {-1, 1}, {1, 1}};
    const uint16_t indices[6] = {0, 1, 2, 2, 1, 3};
    MDL_TRIANGLE_LIST_BASE& list = kit_.listBases[0];
    for (int i = 0; i < 4; ++i) {
      float* position = const_cast<float*>(vertexType == 0
          ? static_cast<MDL_POSITION_RIGID*>(list.sourcePositions)[i].position
          : static_cast<MDL_POSITION_SKIN4*>(list.sourcePositions)[i].position);
      position[0] = corners[i][0];
      position[1] = corners[i][1];
      position[2] = 0.5f;
      if (vertexType == 1) {
        auto& r = static_cast<MDL_POSITION_SKIN4*>(list.sourcePositions)[i];
        std::memset(r.bones, 0, 4);
        r.weights[0] = 1.0f;
        r.weights[1] = r.weights[2] = r.weights[3] = 0.0f;
      }
      float* n = &kit_.normals[9 * i];
      n[0] = 0.0f;
      n[1] = normalMap ? 0.0f : 0.6f;
      n[2] = normalMap ? -1.0f : -0.8f;
      for (int a = 0; a < 6; ++a) n[3 + a] = a == 0 || a == 4 ? 1.0f : 0.0f;
    }
    std::memcpy(list.indices, indices, sizeof(indices));
    if (adjust) adjust();
    EXPECT_EQ(MDL_SetupModelBaseVertexBuffers(base, 1, 0), 0);
    return base;
  }
  // A one-row texture of `width` RGBA texels and its view.
  static ID3D11ShaderResourceView* MakeView(UINT width, const uint8_t* texels, ID3D11Texture2D** texture) {
    D3D11_TEXTURE2D_DESC desc{};
    desc.Width = width;
    desc.Height = 1;
    desc.MipLevels = desc.ArraySize = 1;
    desc.Format = DXGI_FORMAT_R8G8B8A8_UNORM;
    desc.SampleDesc.Count = 1;
    desc.BindFlags = D3D11_BIND_SHADER_RESOURCE;
    D3D11_SUBRESOURCE_DATA data{texels, 4 * width, 0};
    ID3D11ShaderResourceView* view = nullptr;
    EXPECT_EQ(D3D11Api_Device_CreateTexture2D(&desc, &data, texture), S_OK);
    EXPECT_EQ(D3D11Api_Device_CreateShaderResourceView(*texture, nullptr, &view), S_OK);
    return view;
  }
  void Draw(MDL_MATERIAL* material = nullptr) {
    MDL_MESH mesh{};
    mesh.base = &kit_.meshBases[0];
    mesh.material = material;
    DrawMesh(&mesh);
  }
  void DrawMesh(MDL_MESH* meshToDraw) {
    const MDL_TRIANGLE_LIST_BASE& list = kit_.listBases[0];
    ASSERT_NE(list.vertexBuffer, nullptr);
    MDL_MESH& mesh = *meshToDraw;
    ASSERT_EQ(MDL_D3D11_ShaderSetup(&mesh, list.vertexType, nullptr), 1);
    ASSERT_EQ(Graphics_D3D11_StateCache_SetVertexBuffer(list.vertexBuffer->d3d11VertexBuffer,
                                                        static_cast<uint32_t>(list.vertexBuffer->stride)), 0);
    ASSERT_EQ(Graphics_D3D11_StateCache_SetIndexBuffer(list.vertexBuffer->d3d11IndexBuffer, DXGI_FORMAT_R16_UINT), 0);
    ASSERT_EQ(Graphics_D3D11_StateCache_SetPrimitiveTopology(D3D11_PRIMITIVE_TOPOLOGY_TRIANGLELIST), 0);
    Graphics_D3D11_StateCache_ApplyStateObjects();
    D3D11Api_Context_DrawIndexed(static_cast<UINT>(list.indexCount), static_cast<UINT>(list.firstIndex),
                                 list.baseVertex);
  }
  // The fixed-function result of the scene for the normal after the transform (normalised): diffuse x light x
  // max(n . l, 0) + emissive, with l = -(0, 0, 1).
  static int Expected(int channel, float nx = 0.0f, float ny = 0.6f, float nz = -0.8f) {
    const float nl = std::max(0.0f, -nz / std::sqrt(nx * nx + ny * ny + nz * nz));
    const float v = kMaterial.diffuse[channel] * kLight * nl + kMaterial.emissive[channel];
    return static_cast<int>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f));
  }

  // The same with the front end's enabled lights, which the model draw sends to the device (directional ones:
  // the library's default light), the material's ambient and specular being 0.
  static int ExpectedFromFrontEndLights(int channel, float nx, float ny, float nz) {
    const float length = std::sqrt(nx * nx + ny * ny + nz * nz);
    float v = kMaterial.emissive[channel];
    for (int i = 0; i < Lights.area; ++i) {
      const LIGHT_RECORD* r = Lights.records[i];
      if (!r || !r->enabled) continue;
      EXPECT_EQ(r->param.type, 3);
      const float* d = r->param.direction;
      const float dl = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
      const float nl = std::max(0.0f, -(nx * d[0] + ny * d[1] + nz * d[2]) / (length * dl));
      v += kMaterial.diffuse[channel] * r->param.diffuse[channel] * nl;
    }
    return static_cast<int>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f));
  }

  static constexpr float kLight = 0.9f;
  static constexpr D3D11_MATERIAL kMaterial{{1.0f, 0.5f, 0.25f, 1.0f}, {0, 0, 0, 0}, {0, 0, 0, 0},
                                            {0.1f, 0.0f, 0.2f, 0.0f}, 1.0f};
  ModelKit kit_;
  ID3D11Texture2D* target_ = nullptr;
  ID3D11RenderTargetView* targetView_ = nullptr;
  ID3D11Texture2D* white_ = nullptr;
  ID3D11ShaderResourceView* whiteView_ = nullptr;
  int savedShaders_ = 0;
};

TEST_F(ModelOnGL, ARigidListIsLitAsTheConstantsSay) {
  BuildQuad(0);
  SetScene();
  // The world rows move nothing.
  const float world[3][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}};
  ASSERT_EQ(Model_D3D11_SetMeshWorldMatrix(world, 0), 0);
  Draw();
  const std::vector<uint8_t> pixels = ReadBack(target_, kSize);
  for (const int at : {0, 7 * 16 + 8, 255}) {
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(pixels[at * 4 + c], Expected(c), 2) << at << " " << c;
  }
}

TEST_F(ModelOnGL, ASkinnedListFollowsItsBone) {
  BuildQuad(1);
  SetScene();
  // Bone 0 halves x and y: the quad covers the middle half of the target only.
  float bone[12] = {0.5f, 0, 0, 0, 0, 0.5f, 0, 0, 0, 0, 1, 0};
  float* bones[1] = {bone};
  MDL_FRAME frame{};
  frame.boneMatrices = bones;
  int boneList[1] = {0};
  kit_.listBases[0].bones = boneList;
  ASSERT_EQ(Model_D3D11_SetupSkinMatrices(&frame, &kit_.listBases[0], 0), 0);
  Draw();
  const std::vector<uint8_t> pixels = ReadBack(target_, kSize);
  // The bone scales the normal too: (0, 0.3, -0.8) before it is normalised.
  for (int c = 0; c < 3; ++c) EXPECT_NEAR(pixels[(8 * 16 + 8) * 4 + c], Expected(c, 0.0f, 0.3f, -0.8f), 2) << c;
  EXPECT_EQ(pixels[(1 * 16 + 1) * 4 + 0], 0);
  EXPECT_EQ(pixels[(14 * 16 + 14) * 4 + 3], 0);
}

TEST_F(ModelOnGL, ASkinnedModelDrawnWholeMatchesTheProcessorEvaluation) {
  // The same skinned quad, drawn through the model draw with its material, its frame and its bone: the bone
  // halves x and y, so only the middle of the target is covered, lit as the bone's normal says by the lights the
  // model draw sends.
  BuildQuad(1);
  MDL_MODEL* model = MDL_GetModel(kit_.AddModel());
  ASSERT_NE(model, nullptr);
  SetScene();
  DMATRIX4 identity{};
  for (int i = 0; i < 4; ++i) identity.m[i][i] = 1.0;
  StoreWorldMatrixD(&identity);
  StoreViewMatrixD(&identity);
  StoreProjectionMatrixD(&identity);
  // The device's projection is the front end's projection, post-projection and viewport in one: all identity
  // here, so that the quad's corners are the target's.
  MatrixDToF(&Camera.postProjectionF, &identity);
  MatrixDToF(&Camera.viewportF, &identity);
  MatrixDToF(&Camera.viewportInverseF, &identity);
  Camera.projection3DInstalled = 0;
  Camera.all3DInstalled = 0;
  model->drawState.visible = 1;
  model->drawState.opacity = 1.0f;
  MDL_FRAME& frame = model->frames[0];
  frame.drawState = frame.effectiveDrawState = model->drawState;
  for (int r = 0; r < 3; ++r) frame.localWorldMatrix[r][r] = 1.0f;
  kit_.frameBase.skipCulling = 1;
  float bone[12] = {0.5f, 0, 0, 0, 0, 0.5f, 0, 0, 0, 0, 1, 0};
  float* bones[1] = {bone};
  int boneList[1] = {0};
  kit_.listBases[0].bones = boneList;
  frame.boneMatrices = bones;
  MDL_MATERIAL_BASE materialBase{};
  MDL_MATERIAL material{};
  material.base = &materialBase;
  for (int c = 0; c < 3; ++c) {
    material.diffuse[c] = kMaterial.diffuse[c];
    material.emissive[c] = kMaterial.emissive[c];
  }
  material.diffuseAlpha = 1.0f;
  material.power = 1.0f;
  MDL_MESH& mesh = model->meshes[0];
  mesh.material = &material;
  mesh.blendModeOverride = mesh.blendParamOverride = -1;
  mesh.drawState = mesh.effectiveDrawState = model->drawState;
  const int calls = D3D11FrameDrawCalls;
  ASSERT_EQ(MDL_DrawModel(model), 0);
  EXPECT_EQ(D3D11FrameDrawCalls - calls, 1);
  const std::vector<uint8_t> pixels = ReadBack(target_, kSize);
  for (const int at : {7 * 16 + 7, 8 * 16 + 8, 5 * 16 + 10}) {
    for (int c = 0; c < 3; ++c) {
      EXPECT_NEAR(pixels[at * 4 + c], ExpectedFromFrontEndLights(c, 0.0f, 0.3f, -0.8f), 2) << at << " " << c;
    }
  }
  EXPECT_EQ(pixels[(1 * 16 + 1) * 4 + 0], 0);
  EXPECT_EQ(pixels[(14 * 16 + 14) * 4 + 3], 0);
  frame.boneMatrices = nullptr;
}

TEST_F(ModelOnGL, AToonListIsLitThroughItsNormalMapAndShadedThroughItsGradation) {
  // The normal (0, 0, -1) is turned by the map's one texel towards the tangent; the toon material reads the lit
  // colour's largest channel in its diffuse gradation, four steps of 64 texels each.
  BuildQuad(0, true);
  SetScene();
  const float world[3][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}};
  ASSERT_EQ(Model_D3D11_SetMeshWorldMatrix(world, 0), 0);
  const uint8_t map[4] = {230, 128, 204, 255};
  std::vector<uint8_t> ramp(256 * 4, 255);
  const uint8_t steps[4] = {40, 100, 160, 220};
  for (int x = 0; x < 256; ++x) ramp[4 * x] = ramp[4 * x + 1] = ramp[4 * x + 2] = steps[x / 64];
  ID3D11Texture2D* mapTexture = nullptr;
  ID3D11Texture2D* rampTexture = nullptr;
  ID3D11ShaderResourceView* mapView = MakeView(1, map, &mapTexture);
  ID3D11ShaderResourceView* rampView = MakeView(256, ramp.data(), &rampTexture);
  ASSERT_EQ(Graphics_D3D11_StateCache_SetPSShaderResources(1, 1, &mapView), 0);
  ASSERT_EQ(Graphics_D3D11_StateCache_SetPSShaderResources(3, 1, &rampView), 0);
  MDL_MATERIAL_BASE materialBase{};
  materialBase.type = 1;
  MDL_MATERIAL material{};
  material.base = &materialBase;
  Draw(&material);
  const std::vector<uint8_t> pixels = ReadBack(target_, kSize);

  // n = tangent x m.x + binormal x m.y + normal x m.z, m = 2 x texel / 255 - 1; lit = diffuse x light x n . l +
  // emissive with l = (0, 0, -1); the toon colour is lit / its largest channel x the step at that channel.
  float m[3], n[3], lit[3];
  for (int a = 0; a < 3; ++a) m[a] = 2.0f * map[a] / 255.0f - 1.0f;
  n[0] = m[0], n[1] = m[1], n[2] = -m[2];
  const float nl = std::max(0.0f, -n[2] / std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]));
  for (int c = 0; c < 3; ++c) {
    lit[c] = std::clamp(kMaterial.diffuse[c] * kLight * nl + kMaterial.emissive[c], 0.0f, 1.0f);
  }
  const float high = std::max({lit[0], lit[1], lit[2]});
  const float step = steps[std::min(255, static_cast<int>(high * 256.0f)) / 64];
  ASSERT_EQ(static_cast<int>(high * 256.0f) / 64, 2);  // away from a step's edge, so any filter reads the step
  for (const int at : {0, 7 * 16 + 8, 255}) {
    for (int c = 0; c < 3; ++c) {
      EXPECT_NEAR(pixels[at * 4 + c], std::lround(lit[c] / high * step), 2) << at << " " << c;
    }
  }
  ID3D11ShaderResourceView* none[3] = {};
  Graphics_D3D11_StateCache_SetPSShaderResources(1, 3, none);
  D3D11Api_ReleaseShaderResourceView(mapView);
  D3D11Api_ReleaseShaderResourceView(rampView);
  D3D11Api_ReleaseTexture2D(mapTexture);
  D3D11Api_ReleaseTexture2D(rampTexture);
}

TEST_F(ModelOnGL, TheSpecularMapScalesTheHighlight) {
  BuildQuad(0);
  SetScene();
  // A power of almost 0 makes the highlight the material's specular x the light's wherever the light reaches.
  D3D11_MATERIAL material = kMaterial;
  const float specular[3] = {0.1f, 0.2f, 0.3f};
  for (int c = 0; c < 3; ++c) material.specular[c] = specular[c];
  material.power = 1e-6f;
  ASSERT_EQ(Graphics_D3D11_StateCache_SetMaterial(&material), 0);
  LIGHT_PARAM light{};
  light.type = 3;
  for (int c = 0; c < 3; ++c) light.diffuse[c] = kLight, light.specular[c] = 1.0f;
  light.diffuse[3] = light.specular[3] = 1.0f;
  light.direction[2] = 1.0f;
  light.range = 1000.0f;
  ASSERT_EQ(Graphics_D3D11_StateCache_StoreLight(0, &light), 0);
  const float world[3][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}};
  ASSERT_EQ(Model_D3D11_SetMeshWorldMatrix(world, 0), 0);
  const uint8_t map[4] = {255, 128, 0, 255};
  ID3D11Texture2D* mapTexture = nullptr;
  ID3D11ShaderResourceView* mapView = MakeView(1, map, &mapTexture);
  ASSERT_EQ(Graphics_D3D11_StateCache_SetPSShaderResources(2, 1, &mapView), 0);
  Draw();
  const std::vector<uint8_t> pixels = ReadBack(target_, kSize);
  for (const int at : {0, 7 * 16 + 8, 255}) {
    for (int c = 0; c < 3; ++c) {
      const float shine = specular[c] * map[c] / 255.0f;
      const long expected = std::lround(std::min(255.0f, Expected(c) + shine * 255.0f));
      EXPECT_NEAR(pixels[at * 4 + c], expected, 2) << at << " " << c;
    }
  }
  ID3D11ShaderResourceView* none = nullptr;
  Graphics_D3D11_StateCache_SetPSShaderResources(2, 1, &none);
  D3D11Api_ReleaseShaderResourceView(mapView);
  D3D11Api_ReleaseTexture2D(mapTexture);
}

// How much of a light a shadow map lets through, evaluated as the pixel stage does: all of it unless the pixel's
// depth from the light lies beyond the map's depth plus the bias, then falling to nothing over the range.
float ShadowShare(float depth, float mapDepth, float bias, float range) {
  const float over = depth - (mapDepth + bias);
  if (!(over > 0.0f)) return 1.0f;
  return range > 0.0f ? std::clamp(1.0f - over / range, 0.0f, 1.0f) : 0.0f;
}

TEST_F(ModelOnGL, AShadowMapHoldsBackTheLightWhereItsDepthIsNearer) {
  BuildQuad(0);
  SetScene();
  const float world[3][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}};
  ASSERT_EQ(Model_D3D11_SetMeshWorldMatrix(world, 0), 0);
  // A shadow map of the target's size whose light view-projection keeps x and y and takes z to 0.5 z + 0.25 (the
  // translation in the last row): the quad at z 0.5 lies at depth 0.5 from the light, and texel (x, y) of the map
  // lies under pixel (x, y) of the target.
  const int map = HandleNew(SHADOWMAP_HANDLE_TYPE, 0, -1);
  ASSERT_GT(map, 0);
  SHADOWMAP_HANDLE_DATA* s = GetShadowMapHandleData(map);
  s->width = s->height = static_cast<int>(kSize);
  s->lightViewProjection = FMATRIX4{};
  for (int i = 0; i < 4; ++i) s->lightViewProjection.m[i][i] = i == 2 ? 0.5f : 1.0f;
  s->lightViewProjection.m[3][2] = 0.25f;
  ASSERT_EQ(Graphics_D3D11_ShadowMap_Create(s, 0), 0);
  ASSERT_EQ(D3D11FormatTable.format[42], DXGI_FORMAT_R16_UNORM);
  // The top-left quarter is nearer than the quad, the top-right just past the bias (half-way through the range),
  // the lower half far away.
  const uint16_t nearer = 16384, halfWay = 32613, far = 65535;
  std::vector<uint16_t> depths(kSize * kSize);
  for (UINT y = 0; y < kSize; ++y) {
    for (UINT x = 0; x < kSize; ++x) depths[y * kSize + x] = y >= kSize / 2 ? far : x < kSize / 2 ? nearer : halfWay;
  }
  D3D11Api_Context_UpdateSubresource(Graphics_D3D11_ShadowMapDeviceObjects(s)->colourTexture, 0, nullptr,
                                     depths.data(), kSize * 2, 0);
  DrawSettings.shadowMapsInUse[0] = map;
  DrawSettings.shadowMapCount = 1;
  Graphics_Api_UpdateShadowMapMatrices();
  Graphics_Api_UpdateShadowMapParams();
  MDL_MESH mesh{};
  mesh.base = &kit_.meshBases[0];
  ASSERT_EQ(Model_D3D11_SetupMeshTextures(&mesh), 0);
  ASSERT_EQ(Graphics_D3D11_StateCache_SetPSShaderResources(0, 1, &whiteView_), 0);
  Draw();
  std::vector<uint8_t> pixels = ReadBack(target_, kSize);
  const float bias = s->bias[0], range = s->bias[2];
  struct CASE {
    int x, y;
    uint16_t mapDepth;
  };
  const CASE cases[] = {{2, 3, nearer}, {5, 6, nearer}, {10, 2, halfWay}, {13, 5, halfWay}, {3, 12, far}, {12, 9, far}};
  const auto expected = [&](int c, float share) {
    const float v = kMaterial.diffuse[c] * kLight * 0.8f * share + kMaterial.emissive[c];
    return std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f);
  };
  for (const CASE& k : cases) {
    const float share = ShadowShare(0.5f, k.mapDepth / 65535.0f, bias, range);
    for (int c = 0; c < 3; ++c) {
      EXPECT_NEAR(pixels[(k.y * kSize + k.x) * 4 + c], expected(c, share), 2) << k.x << "," << k.y << " " << c;
    }
  }
  // The half-way quarter is neither lit nor dark.
  ASSERT_GT(ShadowShare(0.5f, halfWay / 65535.0f, bias, range), 0.3f);
  ASSERT_LT(ShadowShare(0.5f, halfWay / 65535.0f, bias, range), 0.7f);

  // A light whose switch for the slot is off is not held back by the map.
  D3D11_LibraryConstants(D3D11_CONSTANTS_SHADOW_MAP)[2] = 0.0f;
  D3D11Api_Context_ClearRenderTargetView(targetView_, std::array<float, 4>{}.data());
  Draw();
  pixels = ReadBack(target_, kSize);
  for (const CASE& k : cases) {
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(pixels[(k.y * kSize + k.x) * 4 + c], expected(c, 1.0f), 2) << k.x << "," << k.y;
  }

  // With the view folded into the world rows (a view moving z by 0.2) the vertex stage sees view-space positions;
  // the shadow falls where it fell, the half-way quarter included.
  D3D11_LibraryConstants(D3D11_CONSTANTS_SHADOW_MAP)[2] = 1.0f;
  DrawSettings.doublePrecisionModelMatrices = 1;
  const DMATRIX4 savedView = Camera.view;
  Camera.view = DMATRIX4{};
  for (int i = 0; i < 4; ++i) Camera.view.m[i][i] = 1.0;
  Camera.view.m[3][2] = 0.2;
  ASSERT_EQ(Model_D3D11_SetMeshWorldMatrix(world, 0), 0);
  D3D11Api_Context_ClearRenderTargetView(targetView_, std::array<float, 4>{}.data());
  Draw();
  pixels = ReadBack(target_, kSize);
  for (const CASE& k : cases) {
    const float share = ShadowShare(0.5f, k.mapDepth / 65535.0f, bias, range);
    for (int c = 0; c < 3; ++c) {
      EXPECT_NEAR(pixels[(k.y * kSize + k.x) * 4 + c], expected(c, share), 2) << "folded " << k.x << "," << k.y;
    }
  }
  Camera.view = savedView;
  DrawSettings.doublePrecisionModelMatrices = 0;
  ID3D11ShaderResourceView* none = nullptr;
  Graphics_D3D11_StateCache_SetPSShaderResources(8, 1, &none);
  EXPECT_EQ(HandleDelete(map), 0);
  EXPECT_EQ(DrawSettings.shadowMapCount, 0);
}

TEST_F(ModelOnGL, EveryModelShaderOfThePackCompiles) {
  ASSERT_EQ(Graphics_D3D11_ShaderCode_ModelExpand(), 1);
  std::vector<D3D11_SHADER_CODE> code(MDL_D3D11_PACK_ENTRIES);
  ASSERT_TRUE(D3D11_ReadShaderTable(D3D11ShaderCode.ModelBlock, D3D11ShaderCode.ModelSize, MDL_D3D11_PACK_ENTRIES,
                                    code.data()));
  int made = 0;
  for (int e = 0; e < MDL_D3D11_PACK_ENTRIES; ++e) {
    if (!code[static_cast<size_t>(e)].code) continue;
    if (e < MDL_D3D11_VERTEX_SHADERS || (e >= MDL_D3D11_DEPTH_VERTEX_FIRST && e < MDL_D3D11_DEPTH_PIXEL_FIRST)) {
      ID3D11VertexShader* vs = nullptr;
      EXPECT_EQ(D3D11Api_Device_CreateVertexShader(code[static_cast<size_t>(e)].code, code[static_cast<size_t>(e)].size,
                                                   nullptr, &vs), S_OK) << e;
      if (vs) D3D11Api_ReleaseVertexShader(vs);
    } else {
      ID3D11PixelShader* ps = nullptr;
      EXPECT_EQ(D3D11Api_Device_CreatePixelShader(code[static_cast<size_t>(e)].code, code[static_cast<size_t>(e)].size,
                                                  nullptr, &ps), S_OK) << e;
      if (ps) D3D11Api_ReleasePixelShader(ps);
    }
    ++made;
  }
  // Every entry but the unlit class's with shadow maps (3 counts x 4 fog modes x 2 x 3 layouts).
  EXPECT_EQ(made, MDL_D3D11_PACK_ENTRIES - 3 * 4 * 2 * 3);
}

// The six model input layouts are made against the model pack's vertex shader of their group (skinning kind, bump
// flag), whose code reads the group's tangents and bone blocks: the first line of the GL layer's text form names
// the inputs a shader reads.
TEST_F(ModelOnGL, TheModelInputLayoutsAreMadeAgainstTheirGroupsVertexShader) {
  for (int bump = 0; bump < 2; ++bump) {
    for (int kind = 0; kind < 3; ++kind) {
      const int group = kind + 3 * bump;
      ASSERT_EQ(Graphics_D3D11_InputLayout_Model_Create(bump, kind), 0) << group;
      EXPECT_NE(D3D11InputLayouts.ModelInputLayout[group], nullptr) << group;
      EXPECT_NE(D3D11Shaders.ModelVertexShader[group], nullptr) << group;
      const D3D11_SHADER_CODE code = Graphics_D3D11_ShaderCode_ModelVertex(bump, kind);
      ASSERT_NE(code.code, nullptr) << group;
      const std::string text(static_cast<const char*>(code.code), code.size);
      const std::string inputs = " " + text.substr(0, text.find('\n')) + " ";
      const auto reads = [&](const char* name) { return inputs.find(std::string(" ") + name + " ") != std::string::npos; };
      EXPECT_TRUE(reads("POSITION0") && reads("NORMAL0")) << inputs;
      EXPECT_EQ(reads("TANGENT0"), bump == 1) << inputs;
      EXPECT_EQ(reads("BLENDINDICES0"), kind >= 1) << inputs;
      EXPECT_EQ(reads("BLENDWEIGHT1"), kind == 2) << inputs;
    }
  }
  EXPECT_EQ(Graphics_D3D11_InputLayout_Model_Create(2, 0), -1);
  EXPECT_EQ(Graphics_D3D11_InputLayout_Model_Release(), 0);
  for (ID3D11InputLayout* layout : D3D11InputLayouts.ModelInputLayout) EXPECT_EQ(layout, nullptr);
}

// The material maps, drawn through the mesh texture set-up: a graph of four quadrants (top left, top right,
// bottom left, bottom right; red, green, blue, alpha each) for each map.
using QUADRANTS = std::array<std::array<int, 4>, 4>;

class ModelMapsOnGL : public ModelOnGL {
 protected:
  static int QuadrantGraph(const QUADRANTS& q) {
    BASEIMAGE image{};
    EXPECT_EQ(AllocARGB8BaseImage(4, 4, &image), 0);
    for (int k = 0; k < 4; ++k) {
      FillBaseImageRect(&image, 2 * (k % 2), 2 * (k / 2), 2, 2, q[k][0], q[k][1], q[k][2], q[k][3]);
    }
    const int graph = MakeGraphFromImageDataDefault(&image);
    ReleaseBaseImage(&image);
    EXPECT_GT(graph, 0);
    return graph;
  }
  // The kit model's mesh with `material`, its textures bound by the renderer's own set-up.
  MDL_MESH* ModelMesh(MDL_MATERIAL* material) {
    MDL_MODEL* model = MDL_GetModel(kit_.AddModel());
    EXPECT_NE(model, nullptr);
    if (!model) return nullptr;
    MDL_MESH* mesh = &model->meshes[0];
    material->base = &kit_.materials[0];
    mesh->material = material;
    return mesh;
  }
  void Redraw(MDL_MESH* mesh) {
    const float clear[4] = {0, 0, 0, 0};
    D3D11Api_Context_ClearRenderTargetView(targetView_, clear);
    ASSERT_EQ(Model_D3D11_SetupMeshTextures(mesh), 0);
    DrawMesh(mesh);
  }
  static int Byte(float v) { return static_cast<int>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f)); }
};

TEST_F(ModelMapsOnGL, TheSphereMapIsReadAtTheViewNormalAndMultipliesOrAdds) {
  // The normal (0.48, 0.36, -0.8) reads the sphere map at u = 0.48 / 2 + 0.5 = 0.74, v = -0.36 / 2 + 0.5 = 0.32:
  // inside its top right quadrant. Another reading (v upwards, u mirrored, or the map left out) lands elsewhere.
  const QUADRANTS sphere = {{{200, 40, 40, 255}, {60, 120, 180, 255}, {20, 220, 90, 255}, {250, 250, 10, 255}}};
  kit_.textureGraphs = {QuadrantGraph(sphere)};
  MODEL_KIT_MESH withSphere{};
  withSphere.sphereMap = 0;
  const float normal[3] = {0.48f, 0.36f, -0.8f};
  BuildQuadOf(0, withSphere, [&] {
    for (int i = 0; i < 4; ++i) std::memcpy(&kit_.normals[9 * i], normal, sizeof(normal));
  });
  SetScene();
  const float world[3][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}};
  ASSERT_EQ(Model_D3D11_SetMeshWorldMatrix(world, 0), 0);
  MDL_MATERIAL material{};
  MDL_MESH* mesh = ModelMesh(&material);
  ASSERT_NE(mesh, nullptr);
  struct MODE {
    const char* name;
    int mode;
  } modes[] = {{"multiply", 0}, {"add", 1}};
  for (const MODE& m : modes) {
    SCOPED_TRACE(m.name);
    kit_.materials[0].sphereMapMode = m.mode;
    Redraw(mesh);
    const std::vector<uint8_t> pixels = ReadBack(target_, kSize);
    for (const int at : {0, 7 * 16 + 8, 255}) {
      for (int c = 0; c < 3; ++c) {
        const float lit = Expected(c, normal[0], normal[1], normal[2]) / 255.0f;
        const float s = static_cast<float>(sphere[1][c]) / 255.0f;
        EXPECT_NEAR(pixels[at * 4 + c], Byte(m.mode == 1 ? lit + s : lit * s), 2) << at << " " << c;
      }
    }
  }
  // Without a sphere map nothing is laid over the lit colour.
  kit_.materials[0].sphereMapTexture = -1;
  Redraw(mesh);
  const std::vector<uint8_t> plain = ReadBack(target_, kSize);
  for (int c = 0; c < 3; ++c) EXPECT_NEAR(plain[(7 * 16 + 8) * 4 + c], Expected(c, normal[0], normal[1], normal[2]), 2);
}

TEST_F(ModelMapsOnGL, TheSecondLayerIsReadAtTheSecondSetAndBlendsAsTheMaterialSays) {
  // The first texture is read at (0.25, 0.25) of coordinate set 0 (its top left quadrant), the second layer at
  // (0.75, 0.75) of set 1 (its bottom right quadrant, alpha 102).
  const QUADRANTS first = {{{200, 100, 50, 255}, {0, 0, 0, 255}, {0, 0, 0, 255}, {0, 0, 0, 255}}};
  const QUADRANTS layer = {{{255, 255, 255, 255}, {255, 0, 0, 255}, {0, 0, 255, 255}, {40, 160, 220, 102}}};
  kit_.textureGraphs = {QuadrantGraph(first), QuadrantGraph(layer)};
  MODEL_KIT_MESH twoLayers{};
  twoLayers.texCoordSets = 2;
  twoLayers.secondTexture = 1;
  BuildQuadOf(0, twoLayers, [&] {
    const MDL_MESH_BASE& m = kit_.meshBases[0];
    for (int v = 0; v < m.vertexCount; ++v) {
      auto* uv = reinterpret_cast<float*>(static_cast<uint8_t*>(m.vertices) + static_cast<size_t>(v) * m.vertexSize +
                                          sizeof(MDL_MESH_VERTEX));
      uv[0] = uv[1] = 0.25f;
      uv[2] = uv[3] = 0.75f;
    }
  });
  SetScene();
  ASSERT_EQ(Graphics_D3D11_StateCache_StoreTextureTransform(0, nullptr), 0);
  const float world[3][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}};
  ASSERT_EQ(Model_D3D11_SetMeshWorldMatrix(world, 0), 0);
  MDL_MATERIAL material{};
  material.diffuseTextureFlag = 1;
  material.diffuseTextureIndex = 0;
  MDL_MESH* mesh = ModelMesh(&material);
  ASSERT_NE(mesh, nullptr);
  struct BLEND {
    const char* name;
    int blend;
    float (*rule)(float base, float layer, float alpha);
  } blends[] = {
      {"over by its alpha", 0, [](float b, float l, float a) { return b + (l - b) * a; }},
      {"multiply", 1, [](float b, float l, float) { return b * l; }},
      {"add", 2, [](float b, float l, float) { return std::min(1.0f, b + l); }},
  };
  for (const BLEND& b : blends) {
    SCOPED_TRACE(b.name);
    kit_.materials[0].secondTextureBlend = b.blend;
    Redraw(mesh);
    const std::vector<uint8_t> pixels = ReadBack(target_, kSize);
    for (const int at : {0, 7 * 16 + 8, 255}) {
      for (int c = 0; c < 3; ++c) {
        const float joined = b.rule(first[0][c] / 255.0f, layer[3][c] / 255.0f, layer[3][3] / 255.0f);
        EXPECT_NEAR(pixels[at * 4 + c], Byte(joined * Expected(c) / 255.0f), 2) << at << " " << c;
      }
    }
  }
}

// End to end: a caster drawn into a shadow map between the begin and the end of the shadow-map drawing, then a
// receiver drawn under the finished map, lit where the caster is not above it and left dark where it is.
TEST_F(ModelOnGL, ACasterDrawnIntoAShadowMapShadowsTheReceiverBelowIt) {
  // List 0, the caster, over the left half at z 0.25; list 1, the receiver, over the whole target at z 0.5; both
  // facing the light along +z.
  const int base = kit_.Build({{1, false, 4}, {1, false, 4}}, {{0, 0, 4, 6}, {1, 0, 4, 6}});
  const float corners[4][2] = {{-1, -1}, {1, -1}, {-1, 1}, {1, 1}};
  const uint16_t indices[6] = {0, 1, 2, 2, 1, 3};
  for (int l = 0; l < 2; ++l) {
    MDL_TRIANGLE_LIST_BASE& list = kit_.listBases[static_cast<size_t>(l)];
    auto* records = static_cast<MDL_POSITION_RIGID*>(list.sourcePositions);
    for (int i = 0; i < 4; ++i) {
      records[i].position[0] = l == 0 ? 0.5f * corners[i][0] - 0.5f : corners[i][0];
      records[i].position[1] = corners[i][1];
      records[i].position[2] = l == 0 ? 0.25f : 0.5f;
      float* n = &kit_.normals[static_cast<size_t>(9 * (kit_.meshFirstVertex[static_cast<size_t>(l)] + i))];
      n[0] = 0.0f, n[1] = 0.0f, n[2] = -1.0f;
    }
    std::memcpy(list.indices, indices, sizeof(indices));
  }
  ASSERT_EQ(MDL_SetupModelBaseVertexBuffers(base, 1, 0), 0);
  SetScene();
  FMATRIX4 identity{};
  for (int i = 0; i < 4; ++i) identity.m[i][i] = 1.0f;
  const float world[3][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}};
  // The caster takes the camera the begin of the shadow-map drawing sent; the receiver gets an identity camera.
  const auto draw = [&](int l) {
    const MDL_TRIANGLE_LIST_BASE& list = kit_.listBases[static_cast<size_t>(l)];
    MDL_MESH mesh{};
    mesh.base = &kit_.meshBases[static_cast<size_t>(l)];
    if (l == 1) {
      ASSERT_EQ(Graphics_D3D11_StateCache_SetViewMatrix(&identity), 0);
      ASSERT_EQ(Graphics_D3D11_StateCache_SetProjectionMatrix(&identity), 0);
    }
    ASSERT_EQ(Model_D3D11_SetMeshWorldMatrix(world, 0), 0);
    ASSERT_EQ(Model_D3D11_SetupMeshTextures(&mesh), 0);
    ASSERT_EQ(Graphics_D3D11_StateCache_SetPSShaderResources(0, 1, &whiteView_), 0);
    ASSERT_EQ(MDL_D3D11_ShaderSetup(&mesh, list.vertexType, nullptr), 1);
    ASSERT_EQ(Graphics_D3D11_StateCache_SetVertexBuffer(list.vertexBuffer->d3d11VertexBuffer,
                                                        static_cast<uint32_t>(list.vertexBuffer->stride)), 0);
    ASSERT_EQ(Graphics_D3D11_StateCache_SetIndexBuffer(list.vertexBuffer->d3d11IndexBuffer, DXGI_FORMAT_R16_UINT), 0);
    ASSERT_EQ(Graphics_D3D11_StateCache_SetPrimitiveTopology(D3D11_PRIMITIVE_TOPOLOGY_TRIANGLELIST), 0);
    Graphics_D3D11_StateCache_SetDepthEnable(0);
    Graphics_D3D11_StateCache_ApplyStateObjects();
    D3D11Api_Context_DrawIndexed(static_cast<UINT>(list.indexCount), static_cast<UINT>(list.firstIndex),
                                 list.baseVertex);
  };

  // The shadow map covers the box from (-1, -1, 0) to (1, 1, 1) seen by a light along +z, whose view-projection
  // is then the identity; it starts far everywhere.
  const int map = HandleNew(SHADOWMAP_HANDLE_TYPE, 0, -1);
  ASSERT_GT(map, 0);
  SHADOWMAP_HANDLE_DATA* s = GetShadowMapHandleData(map);
  s->width = s->height = 64;
  for (int a = 0; a < 3; ++a) s->areaMin[a] = a == 2 ? 0.0f : -1.0f, s->areaMax[a] = 1.0f;
  const FVECTOR3 down{0.0f, 0.0f, 1.0f};
  ASSERT_EQ(SetShadowMapLightDirection(map, &down), 0);
  ASSERT_EQ(Graphics_D3D11_ShadowMap_Create(s, 0), 0);
  const float far[4] = {1, 1, 1, 1};
  D3D11Api_Context_ClearRenderTargetView(Graphics_D3D11_ShadowMapDeviceObjects(s)->colourTarget, far);

  ASSERT_EQ(Graphics_BeginShadowMapDrawing(map), 0);
  for (int r = 0; r < 4; ++r) {
    for (int c = 0; c < 4; ++c) ASSERT_EQ(s->lightViewProjection.m[r][c], identity.m[r][c]) << r << c;
  }
  draw(0);
  ASSERT_EQ(Graphics_EndShadowMapDrawing(), 0);

  // Back on the test's target, under the finished map.
  ASSERT_EQ(Graphics_D3D11_StateCache_SetDepthStencil(nullptr, nullptr), 0);
  ASSERT_EQ(Graphics_D3D11_StateCache_SetRenderTarget(target_, targetView_, 0), 0);
  ASSERT_EQ(Graphics_D3D11_StateCache_SetViewportEasy(0, 0, kSize, kSize), 0);
  DrawSettings.shadowMapsInUse[0] = map;
  DrawSettings.shadowMapCount = 1;
  Graphics_Api_ShadowMapSlotsChanged(0, 0);
  Graphics_Api_UpdateShadowMapMatrices();
  Graphics_Api_UpdateShadowMapParams();
  draw(1);
  const std::vector<uint8_t> pixels = ReadBack(target_, kSize);
  // The left half lies under the caster: only the emissive colour is left there; the right half is lit.
  for (const int at : {8 * 16 + 2, 3 * 16 + 4, 12 * 16 + 13, 5 * 16 + 11}) {
    const bool shadowed = at % 16 < 8;
    for (int c = 0; c < 3; ++c) {
      const float v = (shadowed ? 0.0f : kMaterial.diffuse[c] * kLight) + kMaterial.emissive[c];
      EXPECT_NEAR(pixels[at * 4 + c], std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f), 2) << at << " " << c;
    }
  }
  ID3D11ShaderResourceView* none = nullptr;
  Graphics_D3D11_StateCache_SetPSShaderResources(8, 1, &none);
  EXPECT_EQ(HandleDelete(map), 0);
}

}  // namespace
