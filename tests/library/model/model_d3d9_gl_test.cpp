// A test-built skinned model drawn by the Direct3D 9 mesh draw through the model shaders on the OpenGL shim
// (Mesa's llvmpipe), compared with a processor evaluation of the same constants (within 2 per channel); a rigid
// one lit by several lights, and one under a shadow map.
#include "../graphics/gl_comparison_support.h"
#include "d3d9/d3d9_world.h"
#include "library/graphics/d3d9/d3d9_batch.h"
#include "library/graphics/d3d9/d3d9_api.h"
#include "library/graphics/d3d9/d3d9_formats.h"
#include "library/graphics/d3d9/d3d9_handle_objects.h"
#include "library/graphics/d3d9/d3d9_scene.h"
#include "library/graphics/d3d9/d3d9_shader_constants.h"
#include "library/graphics/d3d9/d3d9_shaders.h"
#include "library/graphics/d3d9/d3d9_state_cache.h"
#include "library/core/handle.h"
#include "library/graphics/draw_settings.h"
#include "library/graphics/graph_load.h"
#include "library/graphics/graphics_api.h"
#include "library/graphics/shader_handle.h"
#include "library/image/base_image.h"
#include "library/image/base_image_pixel.h"

#include "library/model/model_mesh_draw.h"
#include "library/model/model_system.h"
#include "library/model/model_vertex_buffers.h"
#include "model_test_kit.h"
#include "platform/d3d9/fake/fake_device9.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <vector>

namespace {

constexpr int kSize = 16;

class ModelD3D9OnGL : public OnGLWorld<D3D9World, PlatformUseDirect3D9Shim, d3d9fake::Uninstall> {
 protected:
  // A shadow map in slot 0 whose light sees the quad at depth 0.5 and texel (x, y) under pixel (x, y), nearer
  // than the quad over the top-left quarter only.
  void ShadowTopLeftQuarter() {
    const int map = HandleNew(SHADOWMAP_HANDLE_TYPE, 0, -1);
    ASSERT_GT(map, 0);
    SHADOWMAP_HANDLE_DATA* s = GetShadowMapHandleData(map);
    s->width = s->height = kSize;
    s->lightViewProjection = FMATRIX4{};
    for (int i = 0; i < 4; ++i) s->lightViewProjection.m[i][i] = i == 2 ? 0.5f : 1.0f;
    s->lightViewProjection.m[3][2] = 0.25f;
    ASSERT_EQ(Graphics_D3D9_ShadowMap_Create(s, nullptr), 0);
    auto* surface = static_cast<IDirect3DSurface9*>(Graphics_D3D9_ShadowMapObjects(s)[1]);
    ASSERT_EQ(D3D9Api_Device_ColorFill(surface, nullptr, 0xFFFFFFFF), D3D_OK);
    const RECT quarter{0, 0, kSize / 2, kSize / 2};
    ASSERT_EQ(D3D9Api_Device_ColorFill(surface, &quarter, 0xFF404040), D3D_OK);
    DrawSettings.shadowMapsInUse[0] = map;
    DrawSettings.shadowMapCount = 1;
    Graphics_Api_ShadowMapSlotsChanged(0, 0);
    Graphics_Api_UpdateShadowMapMatrices();
    Graphics_Api_UpdateShadowMapParams();
  }
  // A scene begun on the device with no depth test and one directional light along +z of diffuse 0.9.
  void BeginSceneLitAlongZ() {
    Graphics_D3D9_Device_BeginSceneOnce();
    Graphics_D3D9_ShaderConst_ApplySets(&D3D9ShaderConstants, 5);
    Graphics_D3D9_StateCache_SetZEnable(0);
    D3DLIGHT9 light{};
    light.Type = D3DLIGHT_DIRECTIONAL;
    light.Diffuse = D3DCOLORVALUE{0.9f, 0.9f, 0.9f, 1.0f};
    light.Direction = D3DVECTOR{0.0f, 0.0f, 1.0f};
    light.Range = 1000.0f;
    ASSERT_EQ(Graphics_D3D9_StateCache_SetLight(0, &light), 0);
    ASSERT_EQ(Graphics_D3D9_StateCache_EnableLight(0, 1), 0);
  }
  // The identity view, and the identity projection in the vertex registers.
  void IdentityCamera() {
    FMATRIX4 identity;
    InitIdentityMatrix(&identity);
    ASSERT_EQ(Graphics_D3D9_StateCache_SetViewMatrix(&identity), 0);
    Graphics_D3D9_ShaderConst_Write(&D3D9ShaderConstants, D3D9_CONSTANT_VERTEX_FLOAT, D3D9_CONSTANT_SET_LIBRARY, 2,
                                    &identity.m[0][0], 4, 1);
  }
  ModelKit kit_;
};

// A rigid quad over the whole screen whose material names maps (the kit's textures, each a graph of one colour),
// normal (0, 0, -1), tangent (1, 0, 0) and binormal (0, 1, 0), lit by one directional light along +z of diffuse
// 0.9 and specular 1 (and dark lights up to `lights`: a fourth one draws through the combined shaders); identity
// world, view and projection.
class ModelD3D9MapsOnGL : public ModelD3D9OnGL {
 protected:
  static int ColourGraph(const int rgba[4]) {
    BASEIMAGE image{};
    EXPECT_EQ(AllocARGB8BaseImage(4, 4, &image), 0);
    FillBaseImageRect(&image, 0, 0, 4, 4, rgba[0], rgba[1], rgba[2], rgba[3]);
    const int graph = MakeGraphFromImageDataDefault(&image);
    ReleaseBaseImage(&image);
    EXPECT_GT(graph, 0);
    return graph;
  }
  void Start() {
    PlatformUseDirect3D9Shim(true);
    ASSERT_EQ(SetAllowDirect3D11(0), 0);
    ASSERT_TRUE(StartComparisonScreen(title_, kSize, kSize, GRAPHICS_API_D3D9));
    ASSERT_EQ(GraphicsShadersAvailable, 1);
    EraseComparisonScreen();
  }
  // The quad's mesh with `material` (whose base is the kit's material), the textures made from `colours`.
  MDL_MESH* Quad(const MODEL_KIT_MESH& spec, const std::vector<std::array<int, 4>>& colours, MDL_MATERIAL* material,
                 int lights = 1) {
    for (const auto& c : colours) kit_.textureGraphs.push_back(ColourGraph(c.data()));
    const int base = kit_.Build({spec}, {{0, 0, 4, 6}});
    MDL_TRIANGLE_LIST_BASE& list = kit_.listBases[0];
    const float corners[4][2] = {{-1, -1}, {1, -1}, {-1, 1}, {1, 1}};
    const uint16_t indices[6] = {0, 1, 2, 2, 1, 3};
    auto* records = static_cast<MDL_POSITION_RIGID*>(list.sourcePositions);
    for (int i = 0; i < 4; ++i) {
      records[i].position[0] = corners[i][0];
      records[i].position[1] = corners[i][1];
      records[i].position[2] = 0.5f;
      const float frame[9] = {0, 0, -1, 1, 0, 0, 0, 1, 0};
      std::memcpy(&kit_.normals[9 * i], frame, sizeof(frame));
    }
    std::memcpy(list.indices, indices, sizeof(indices));
    EXPECT_EQ(MDL_SetupModelBaseVertexBuffers(base, 1, 0), 0);
    MDL_MODEL* model = MDL_GetModel(kit_.AddModel());
    EXPECT_NE(model, nullptr);
    if (!model) return nullptr;
    for (int r = 0; r < 3; ++r) model->frames[0].localWorldMatrix[r][r] = 1.0f;
    material->base = &kit_.materials[0];
    material->diffuse[0] = 1.0f, material->diffuse[1] = 0.5f, material->diffuse[2] = 0.25f;
    material->diffuseAlpha = 1.0f;
    material->emissive[0] = 0.1f, material->emissive[2] = 0.2f;
    MDL_MESH& mesh = model->meshes[0];
    mesh.material = material;
    mesh.effectiveDrawState.opacity = 1.0f;

    Graphics_D3D9_Device_BeginSceneOnce();
    Graphics_D3D9_ShaderConst_ApplySets(&D3D9ShaderConstants, 5);
    Graphics_D3D9_StateCache_SetZEnable(0);
    D3DLIGHT9 light{};
    light.Type = D3DLIGHT_DIRECTIONAL;
    light.Diffuse = D3DCOLORVALUE{kLight, kLight, kLight, 1.0f};
    light.Specular = D3DCOLORVALUE{1.0f, 1.0f, 1.0f, 1.0f};
    light.Direction = D3DVECTOR{0.0f, 0.0f, 1.0f};
    light.Range = 1000.0f;
    for (int i = 0; i < lights; ++i) {
      if (i == 1) light.Diffuse = light.Specular = D3DCOLORVALUE{0.0f, 0.0f, 0.0f, 1.0f};
      EXPECT_EQ(Graphics_D3D9_StateCache_SetLight(i, &light), 0);
      EXPECT_EQ(Graphics_D3D9_StateCache_EnableLight(i, 1), 0);
    }
    FMATRIX4 identity;
    InitIdentityMatrix(&identity);
    EXPECT_EQ(Graphics_D3D9_StateCache_SetViewMatrix(&identity), 0);
    Graphics_D3D9_ShaderConst_Write(&D3D9ShaderConstants, D3D9_CONSTANT_VERTEX_FLOAT, D3D9_CONSTANT_SET_LIBRARY, 2,
                                    &identity.m[0][0], 4, 1);
    return &mesh;
  }
  // diffuse x light x max(n . l, 0) + emissive, l = (0, 0, -1), for the unit normal n.
  static float Lit(const MDL_MATERIAL& m, int c, float nz) {
    return std::clamp(m.diffuse[c] * kLight * std::max(0.0f, -nz) + m.emissive[c], 0.0f, 1.0f);
  }
  static int Channel(uint32_t p, int c) { return static_cast<int>(p >> (16 - 8 * c) & 0xFF); }
  static constexpr float kLight = 0.9f;
};

TEST_F(ModelD3D9MapsOnGL, ANormalMappedListIsLitPerPixelThroughItsMap) {
  // The map's texel turns the normal (0, 0, -1) towards the tangent and binormal: n = t m.x + b m.y + N m.z with
  // m = 2 x texel / 255 - 1. The vertex normal alone would give the full light. Under a shadow map the light is
  // held back over the map's near quarter only, leaving the emissive colour there.
  const std::array<int, 4> texel = {230, 90, 204, 255};
  float m[3];
  for (int a = 0; a < 3; ++a) m[a] = 2.0f * static_cast<float>(texel[a]) / 255.0f - 1.0f;
  const float length = std::sqrt(m[0] * m[0] + m[1] * m[1] + m[2] * m[2]);
  for (const bool shadowed : {false, true}) {
    SCOPED_TRACE(shadowed ? "under a shadow map" : "without shadow maps");
    Start();
    MODEL_KIT_MESH spec{};
    spec.normalMap = true;
    MDL_MATERIAL material{};
    MDL_MESH* mesh = Quad(spec, {texel}, &material);
    ASSERT_NE(mesh, nullptr);
    if (shadowed) ShadowTopLeftQuarter();
    ASSERT_EQ(MDL_DrawMesh(mesh, -1), 0);
    const std::vector<uint32_t> pixels = ReadScreenAndEnd(kSize, kSize);
    ASSERT_EQ(pixels.size(), static_cast<size_t>(kSize * kSize));
    for (const int at : {2 * kSize + 3, 8 * kSize + 8, 2 * kSize + 12, kSize * kSize - 1}) {
      const bool dark = shadowed && at / kSize < kSize / 2 && at % kSize < kSize / 2;
      for (int c = 0; c < 3; ++c) {
        const float expected = dark ? material.emissive[c] : Lit(material, c, -m[2] / length);
        EXPECT_NEAR(Channel(pixels[at], c), std::lround(expected * 255.0f), 2) << at << " " << c;
      }
    }
    kit_ = ModelKit{};
  }
}

TEST_F(ModelD3D9MapsOnGL, AToonListMultipliesItsShadedColourByTheSphereMap) {
  // Toon materials take their sphere map from stage 5: the lit colour (diffuse x light + emissive) at full
  // brightness times the default toon texture's step at its largest channel (0xAA over 128 .. 191), then times the
  // sphere map's colour (one colour, so that any normal reads it).
  Start();
  const std::array<int, 4> sphere = {128, 200, 64, 255};
  MODEL_KIT_MESH spec{};
  spec.sphereMap = 0;
  MDL_MATERIAL material{};
  MDL_MESH* mesh = Quad(spec, {sphere}, &material);
  ASSERT_NE(mesh, nullptr);
  kit_.materials[0].type = 1;
  material.diffuse[0] = 0.6f, material.diffuse[1] = 0.3f, material.diffuse[2] = 0.15f;
  ASSERT_EQ(MDL_DrawMesh(mesh, -1), 0);
  const std::vector<uint32_t> pixels = ReadScreenAndEnd(kSize, kSize);
  ASSERT_EQ(pixels.size(), static_cast<size_t>(kSize * kSize));
  float lit[3];
  for (int c = 0; c < 3; ++c) lit[c] = Lit(material, c, -1.0f);
  const float high = std::max({lit[0], lit[1], lit[2]});
  ASSERT_EQ(static_cast<int>(high * 256.0f) / 64, 2);
  for (const int at : {0, 8 * kSize + 8, kSize * kSize - 1}) {
    for (int c = 0; c < 3; ++c) {
      const float expected = lit[c] / high * (0xAA / 255.0f) * (static_cast<float>(sphere[c]) / 255.0f);
      EXPECT_NEAR(Channel(pixels[at], c), std::lround(expected * 255.0f), 2) << at << " " << c;
    }
  }
}

TEST_F(ModelD3D9MapsOnGL, TheSpecularMapScalesTheHighlightAndItsAbsenceLeavesItWhole) {
  // A power of almost 0 makes the highlight the material's specular x the light's wherever the light reaches;
  // stage 2 holds the map, or nothing, which must not darken the highlight. Four lights take the combined shaders.
  const std::array<int, 4> map = {255, 128, 0, 255};
  const float specular[3] = {0.1f, 0.2f, 0.3f};
  struct CASE {
    const char* name;
    bool withMap;
    int lights;
  } cases[] = {{"with a specular map", true, 1}, {"without a specular map", false, 1},
               {"with a specular map, four lights", true, 4}, {"without a specular map, four lights", false, 4}};
  for (const CASE& k : cases) {
    SCOPED_TRACE(k.name);
    const bool withMap = k.withMap;
    Start();
    MODEL_KIT_MESH spec{};
    spec.specularMap = withMap ? 0 : -1;
    MDL_MATERIAL material{};
    for (int c = 0; c < 3; ++c) material.specular[c] = specular[c];
    material.power = 1e-6f;
    MDL_MESH* mesh = Quad(spec, {map}, &material, k.lights);
    ASSERT_NE(mesh, nullptr);
    ASSERT_EQ(MDL_DrawMesh(mesh, -1), 0);
    EXPECT_EQ(D3D9ShaderUseIndex.highLightEnabled, k.lights > 3 ? 1 : 0);
    const std::vector<uint32_t> pixels = ReadScreenAndEnd(kSize, kSize);
    ASSERT_EQ(pixels.size(), static_cast<size_t>(kSize * kSize));
    for (const int at : {0, 8 * kSize + 8, kSize * kSize - 1}) {
      for (int c = 0; c < 3; ++c) {
        const float shine = specular[c] * (withMap ? static_cast<float>(map[c]) / 255.0f : 1.0f);
        const float expected = std::min(1.0f, Lit(material, c, -1.0f) + shine);
        EXPECT_NEAR(Channel(pixels[at], c), std::lround(expected * 255.0f), 2) << at << " " << c;
      }
    }
    kit_ = ModelKit{};
  }
}

TEST_F(ModelD3D9OnGL, ASkinnedListIsDrawnAsTheProcessorEvaluatesIt) {
  PlatformUseDirect3D9Shim(true);
  ASSERT_EQ(SetAllowDirect3D11(0), 0);
  ASSERT_TRUE(StartComparisonScreen(title_, kSize, kSize, GRAPHICS_API_D3D9));
  ASSERT_EQ(GraphicsShadersAvailable, 1);
  EraseComparisonScreen();

  // A quad over the whole screen, normals (0, 0.6, -0.8), each vertex moved half by bone 0 (x and y halved) and
  // half by bone 1 (moved by 0.25 along x).
  const int base = kit_.Build({{1, false, 4}}, {{0, 1, 4, 6, 0, 2}});
  MDL_TRIANGLE_LIST_BASE& list = kit_.listBases[0];
  const float corners[4][2] = {{-1, -1}, {1, -1}, {-1, 1}, {1, 1}};
  const uint16_t indices[6] = {0, 1, 2, 2, 1, 3};
  auto* records = static_cast<MDL_POSITION_SKIN4*>(list.sourcePositions);
  for (int i = 0; i < 4; ++i) {
    records[i].position[0] = corners[i][0];
    records[i].position[1] = corners[i][1];
    records[i].position[2] = 0.5f;
    const uint8_t bones[4] = {0, 1, 0, 0};
    std::memcpy(records[i].bones, bones, 4);
    records[i].weights[0] = records[i].weights[1] = 0.5f;
    records[i].weights[2] = records[i].weights[3] = 0.0f;
    float* n = &kit_.normals[9 * i];
    n[0] = 0.0f, n[1] = 0.6f, n[2] = -0.8f;
  }
  std::memcpy(list.indices, indices, sizeof(indices));
  int boneList[2] = {0, 1};
  list.bones = boneList;
  ASSERT_EQ(MDL_SetupModelBaseVertexBuffers(base, 1, 0), 0);
  MDL_MODEL* model = MDL_GetModel(kit_.AddModel());
  ASSERT_NE(model, nullptr);
  float scale[12] = {0.5f, 0, 0, 0, 0, 0.5f, 0, 0, 0, 0, 1, 0};
  float move[12] = {1, 0, 0, 0.25f, 0, 1, 0, 0, 0, 0, 1, 0};
  float* boneMatrices[2] = {scale, move};
  MDL_FRAME& frame = model->frames[0];
  frame.boneMatrices = boneMatrices;
  MDL_MATERIAL material{};
  material.base = &kit_.materials[0];
  material.diffuse[0] = 1.0f, material.diffuse[1] = 0.5f, material.diffuse[2] = 0.25f;
  material.diffuseAlpha = 1.0f;
  material.emissive[0] = 0.1f, material.emissive[2] = 0.2f;
  MDL_MESH& mesh = model->meshes[0];
  mesh.material = &material;
  mesh.effectiveDrawState.opacity = 1.0f;

  // Identity view and projection, no depth test, one directional light along +z.
  BeginSceneLitAlongZ();
  IdentityCamera();
  if (HasFatalFailure()) return;
  const int before = D3D9DrawCalls;
  ASSERT_EQ(MDL_DrawMesh(&mesh, -1), 0);
  EXPECT_EQ(D3D9DrawCalls - before, 1);
  const std::vector<uint32_t> pixels = ReadScreenAndEnd(kSize, kSize);
  ASSERT_EQ(pixels.size(), static_cast<size_t>(kSize * kSize));

  // The blend is 0.5 x scale + 0.5 x move: x' = 0.75 x + 0.125, y' = 0.75 y, and the normal through
  // diag(0.75, 0.75, 1), lit by diffuse x light x max(n . l, 0) + emissive with l = -(0, 0, 1).
  const float nx = 0.0f, ny = 0.75f * 0.6f, nz = -0.8f;
  const float nl = std::max(0.0f, -nz / std::sqrt(nx * nx + ny * ny + nz * nz));
  int expected[3];
  for (int c = 0; c < 3; ++c) {
    const float v = material.diffuse[c] * 0.9f * nl + material.emissive[c];
    expected[c] = static_cast<int>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f));
  }
  const auto channel = [](uint32_t p, int c) { return static_cast<int>(p >> (16 - 8 * c) & 0xFF); };
  // Pixel centres at (x + 0.5) / 8 - 1 in both axes: x from -0.625 to 0.875 covers columns 3 to 14, y from -0.75
  // to 0.75 rows 2 to 13.
  for (const int at : {8 * kSize + 8, 3 * kSize + 3, 12 * kSize + 14, 2 * kSize + 3}) {
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(channel(pixels[at], c), expected[c], 2) << at << " " << c;
  }
  for (const int at : {8 * kSize + 1, 8 * kSize + 15, 0, 15 * kSize + 8}) {
    EXPECT_EQ(pixels[at], kComparisonBlank) << at;
  }
}

// A rigid quad over the right half of the screen lit by directional lights (strength, x of the direction): with
// four lights the combined pair lights it per pixel; a toon material takes the lit colour at full brightness
// times its diffuse gradation (the built-in default: steps of 0x55 every 64 texels) at the lit colour's largest
// channel.
struct RIGID_CASE {
  const char* name;
  bool toon;
  std::vector<float> strength, tilt;
};

class ModelD3D9RigidOnGL : public ModelD3D9OnGL, public ::testing::WithParamInterface<RIGID_CASE> {};

TEST_P(ModelD3D9RigidOnGL, ARigidListIsLitAsTheProcessorEvaluatesIt) {
  const RIGID_CASE& k = GetParam();
  PlatformUseDirect3D9Shim(true);
  ASSERT_EQ(SetAllowDirect3D11(0), 0);
  ASSERT_TRUE(StartComparisonScreen(title_, kSize, kSize, GRAPHICS_API_D3D9));
  ASSERT_EQ(GraphicsShadersAvailable, 1);
  ASSERT_TRUE(D3D9Caps.vertexShader30 && D3D9Caps.pixelShader30);
  EraseComparisonScreen();

  // A quad moved by its frame to cover the right half of the screen, normal (0, 0, -1).
  const int base = kit_.Build({{1, false, 4}}, {{0, 0, 4, 6}});
  MDL_TRIANGLE_LIST_BASE& list = kit_.listBases[0];
  const float corners[4][2] = {{-1, -1}, {1, -1}, {-1, 1}, {1, 1}};
  const uint16_t indices[6] = {0, 1, 2, 2, 1, 3};
  auto* records = static_cast<MDL_POSITION_RIGID*>(list.sourcePositions);
  for (int i = 0; i < 4; ++i) {
    records[i].position[0] = 0.5f * corners[i][0];
    records[i].position[1] = corners[i][1];
    records[i].position[2] = 0.5f;
    float* n = &kit_.normals[9 * i];
    n[0] = 0.0f, n[1] = 0.0f, n[2] = -1.0f;
  }
  std::memcpy(list.indices, indices, sizeof(indices));
  ASSERT_EQ(MDL_SetupModelBaseVertexBuffers(base, 1, 0), 0);
  MDL_MODEL* model = MDL_GetModel(kit_.AddModel());
  ASSERT_NE(model, nullptr);
  MDL_FRAME& frame = model->frames[0];
  for (int r = 0; r < 3; ++r) frame.localWorldMatrix[r][r] = 1.0f;
  frame.localWorldMatrix[0][3] = 0.5f;
  kit_.materials[0].type = k.toon ? 1 : 0;
  MDL_MATERIAL material{};
  material.base = &kit_.materials[0];
  material.diffuse[0] = 1.0f, material.diffuse[1] = 0.5f, material.diffuse[2] = 0.25f;
  material.diffuseAlpha = 1.0f;
  MDL_MESH& mesh = model->meshes[0];
  mesh.material = &material;
  mesh.effectiveDrawState.opacity = 1.0f;

  // Directional lights, each lighting the quad at its own angle; the fourth needs the combined shaders.
  Graphics_D3D9_Device_BeginSceneOnce();
  Graphics_D3D9_ShaderConst_ApplySets(&D3D9ShaderConstants, 5);
  Graphics_D3D9_StateCache_SetZEnable(0);
  const std::vector<float>& strength = k.strength;
  const std::vector<float>& tilt = k.tilt;  // x of the direction; z makes it unit length
  float nl = 0.0f;
  for (int i = 0; i < static_cast<int>(strength.size()); ++i) {
    D3DLIGHT9 light{};
    light.Type = D3DLIGHT_DIRECTIONAL;
    light.Diffuse = D3DCOLORVALUE{strength[i], strength[i], strength[i], 1.0f};
    light.Direction = D3DVECTOR{tilt[i], 0.0f, std::sqrt(1.0f - tilt[i] * tilt[i])};
    light.Range = 1000.0f;
    ASSERT_EQ(Graphics_D3D9_StateCache_SetLight(i, &light), 0);
    ASSERT_EQ(Graphics_D3D9_StateCache_EnableLight(i, 1), 0);
    nl += strength[i] * std::sqrt(1.0f - tilt[i] * tilt[i]);
  }
  FMATRIX4 identity;
  InitIdentityMatrix(&identity);
  ASSERT_EQ(Graphics_D3D9_StateCache_SetViewMatrix(&identity), 0);
  Graphics_D3D9_ShaderConst_Write(&D3D9ShaderConstants, D3D9_CONSTANT_VERTEX_FLOAT, D3D9_CONSTANT_SET_LIBRARY, 2,
                                  &identity.m[0][0], 4, 1);
  ASSERT_EQ(MDL_DrawMesh(&mesh, -1), 0);
  const std::vector<uint32_t> pixels = ReadScreenAndEnd(kSize, kSize);
  ASSERT_EQ(pixels.size(), static_cast<size_t>(kSize * kSize));

  // diffuse x (sum of light x n . l), n = (0, 0, -1) and l = -direction; toon: divided by its largest channel,
  // times the gradation's step there.
  float lit[3];
  for (int c = 0; c < 3; ++c) lit[c] = std::clamp(material.diffuse[c] * nl, 0.0f, 1.0f);
  const float high = std::max({lit[0], lit[1], lit[2]});
  const float step = static_cast<float>(0x55 * (std::min(255, static_cast<int>(high * 256.0f)) / 64)) / 255.0f;
  const auto channel = [](uint32_t p, int c) { return static_cast<int>(p >> (16 - 8 * c) & 0xFF); };
  for (const int at : {8 * kSize + 12, 1 * kSize + 9, 14 * kSize + 15}) {
    for (int c = 0; c < 3; ++c) {
      const int expected = static_cast<int>(std::lround((k.toon ? lit[c] / high * step : lit[c]) * 255.0f));
      EXPECT_NEAR(channel(pixels[at], c), expected, 2) << k.name << " " << at << " " << c;
    }
  }
  for (const int at : {8 * kSize + 4, 0, 15 * kSize + 7}) EXPECT_EQ(pixels[at], kComparisonBlank) << at;
}

INSTANTIATE_TEST_SUITE_P(Lights, ModelD3D9RigidOnGL,
                         ::testing::Values(RIGID_CASE{"FourLightsPerPixel", false, {0.1f, 0.15f, 0.2f, 0.25f},
                                                      {0.0f, 0.6f, 0.8f, 0.28f}},
                                           RIGID_CASE{"ToonAtFullBrightness", true, {0.5f}, {0.6f}}),
                         [](const ::testing::TestParamInfo<RIGID_CASE>& info) { return info.param.name; });

TEST_F(ModelD3D9OnGL, EveryModelShaderOfThePackCompiles) {
  PlatformUseDirect3D9Shim(true);
  ASSERT_EQ(SetAllowDirect3D11(0), 0);
  ASSERT_TRUE(StartComparisonScreen(title_, kSize, kSize, GRAPHICS_API_D3D9));
  ASSERT_EQ(Graphics_D3D9_ShaderCode_Setup(), 1);
  const auto vertexEntry = [](int e) {
    return e < D3D9_MODEL_CODE_PIXEL || (e >= D3D9_MODEL_CODE_COMBINED_VERTEX && e < D3D9_MODEL_CODE_COMBINED_PIXEL) ||
           (e >= D3D9_MODEL_CODE_SHADOW_VERTEX && e < D3D9_MODEL_CODE_SHADOW_PIXEL) ||
           (e >= D3D9_MODEL_CODE_SHADOWED_VERTEX && e < D3D9_MODEL_CODE_SHADOWED_PIXEL) ||
           (e >= D3D9_MODEL_CODE_NORMAL_MAP_VERTEX && e < D3D9_MODEL_CODE_NORMAL_MAP_PIXEL) ||
           (e >= D3D9_MODEL_CODE_NORMAL_MAP_SHADOWED_VERTEX && e < D3D9_MODEL_CODE_NORMAL_MAP_SHADOWED_PIXEL);
  };
  int made = 0;
  for (int e = 0; e < 512; ++e) {
    const auto* code = static_cast<const DWORD*>(Graphics_D3D9_ShaderCode_ModelTableEntry(e, nullptr));
    if (!code) continue;
    if (vertexEntry(e)) {
      IDirect3DVertexShader9* vs = nullptr;
      EXPECT_EQ(D3D9Api_Device_CreateVertexShader(code, &vs), D3D_OK) << e;
      if (vs) vs->Release();
    } else {
      IDirect3DPixelShader9* ps = nullptr;
      EXPECT_EQ(D3D9Api_Device_CreatePixelShader(code, &ps), D3D_OK) << e;
      if (ps) ps->Release();
    }
    ++made;
  }
  EXPECT_EQ(made, D3D9_MODEL_CODE_USED);
  ReadScreenAndEnd(kSize, kSize);
}

TEST_F(ModelD3D9OnGL, AShadowMapHoldsBackTheLightWhereItsDepthIsNearer) {
  PlatformUseDirect3D9Shim(true);
  ASSERT_EQ(SetAllowDirect3D11(0), 0);
  ASSERT_TRUE(StartComparisonScreen(title_, kSize, kSize, GRAPHICS_API_D3D9));
  ASSERT_EQ(GraphicsShadersAvailable, 1);
  EraseComparisonScreen();

  // A rigid quad over the whole screen at z 0.5, normal (0, 0, -1).
  const int base = kit_.Build({{1, false, 4}}, {{0, 0, 4, 6}});
  MDL_TRIANGLE_LIST_BASE& list = kit_.listBases[0];
  const float corners[4][2] = {{-1, -1}, {1, -1}, {-1, 1}, {1, 1}};
  const uint16_t indices[6] = {0, 1, 2, 2, 1, 3};
  auto* records = static_cast<MDL_POSITION_RIGID*>(list.sourcePositions);
  for (int i = 0; i < 4; ++i) {
    records[i].position[0] = corners[i][0];
    records[i].position[1] = corners[i][1];
    records[i].position[2] = 0.5f;
    float* n = &kit_.normals[9 * i];
    n[0] = 0.0f, n[1] = 0.0f, n[2] = -1.0f;
  }
  std::memcpy(list.indices, indices, sizeof(indices));
  ASSERT_EQ(MDL_SetupModelBaseVertexBuffers(base, 1, 0), 0);
  MDL_MODEL* model = MDL_GetModel(kit_.AddModel());
  ASSERT_NE(model, nullptr);
  for (int r = 0; r < 3; ++r) model->frames[0].localWorldMatrix[r][r] = 1.0f;
  MDL_MATERIAL material{};
  material.base = &kit_.materials[0];
  material.diffuse[0] = 1.0f, material.diffuse[1] = 0.5f, material.diffuse[2] = 0.25f;
  material.diffuseAlpha = 1.0f;
  material.emissive[0] = 0.1f, material.emissive[2] = 0.2f;
  MDL_MESH& mesh = model->meshes[0];
  mesh.material = &material;
  mesh.effectiveDrawState.opacity = 1.0f;

  // The shadow map: the quad lies at depth 0.5 from its light and texel (x, y) under pixel (x, y); its top-left
  // quarter holds a depth of 64 / 255, nearer than the quad, the rest 1.
  ShadowTopLeftQuarter();
  if (HasFatalFailure()) return;

  BeginSceneLitAlongZ();
  IdentityCamera();
  if (HasFatalFailure()) return;
  ASSERT_EQ(MDL_DrawMesh(&mesh, -1), 0);
  const std::vector<uint32_t> pixels = ReadScreenAndEnd(kSize, kSize);
  ASSERT_EQ(pixels.size(), static_cast<size_t>(kSize * kSize));

  // Lit: diffuse x light + emissive; where the map is nearer than the quad (0.5 beyond 64 / 255 + the bias),
  // the light is held back and the emissive colour is left.
  const auto channel = [](uint32_t p, int c) { return static_cast<int>(p >> (16 - 8 * c) & 0xFF); };
  for (const int at : {2 * kSize + 3, 6 * kSize + 5, 2 * kSize + 12, 12 * kSize + 3, 10 * kSize + 13}) {
    const bool shadowed = at / kSize < kSize / 2 && at % kSize < kSize / 2;
    for (int c = 0; c < 3; ++c) {
      const float v = (shadowed ? 0.0f : material.diffuse[c] * 0.9f) + material.emissive[c];
      EXPECT_NEAR(channel(pixels[at], c), std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f), 2) << at << " " << c;
    }
  }
}

// End to end: a caster drawn into a shadow map between the begin and the end of the shadow-map drawing, then a
// receiver drawn under the finished map, lit where the caster is not above it and left dark where it is.
TEST_F(ModelD3D9OnGL, ACasterDrawnIntoAShadowMapShadowsTheReceiverBelowIt) {
  PlatformUseDirect3D9Shim(true);
  ASSERT_EQ(SetAllowDirect3D11(0), 0);
  ASSERT_TRUE(StartComparisonScreen(title_, kSize, kSize, GRAPHICS_API_D3D9));
  ASSERT_EQ(GraphicsShadersAvailable, 1);
  EraseComparisonScreen();

  // Mesh 0, the caster, over the left half at z 0.25; mesh 1, the receiver, over the whole screen at z 0.5;
  // both facing the light along +z.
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
  MDL_MODEL* model = MDL_GetModel(kit_.AddModel());
  ASSERT_NE(model, nullptr);
  for (int r = 0; r < 3; ++r) model->frames[0].localWorldMatrix[r][r] = 1.0f;
  MDL_MATERIAL material{};
  material.base = &kit_.materials[0];
  material.diffuse[0] = 1.0f, material.diffuse[1] = 0.5f, material.diffuse[2] = 0.25f;
  material.diffuseAlpha = 1.0f;
  material.emissive[0] = 0.1f, material.emissive[2] = 0.2f;
  for (MDL_MESH* mesh : {&model->meshes[0], &model->meshes[1]}) {
    mesh->material = &material;
    mesh->effectiveDrawState.opacity = 1.0f;
  }

  // The shadow map covers the box from (-1, -1, 0) to (1, 1, 1), seen by a light along +z; it starts far
  // everywhere.
  const int map = HandleNew(SHADOWMAP_HANDLE_TYPE, 0, -1);
  ASSERT_GT(map, 0);
  SHADOWMAP_HANDLE_DATA* s = GetShadowMapHandleData(map);
  s->width = s->height = 64;
  for (int a = 0; a < 3; ++a) s->areaMin[a] = a == 2 ? 0.0f : -1.0f, s->areaMax[a] = 1.0f;
  const FVECTOR3 down{0.0f, 0.0f, 1.0f};
  ASSERT_EQ(SetShadowMapLightDirection(map, &down), 0);
  ASSERT_EQ(Graphics_D3D9_ShadowMap_Create(s, nullptr), 0);
  ASSERT_EQ(D3D9Api_Device_ColorFill(static_cast<IDirect3DSurface9*>(Graphics_D3D9_ShadowMapObjects(s)[1]), nullptr,
                                     0xFFFFFFFF),
            D3D_OK);

  BeginSceneLitAlongZ();
  if (HasFatalFailure()) return;

  // The light's camera is the one the begin of the drawing sends: view and projection the identity, which is the
  // light view-projection of this box and direction.
  ASSERT_EQ(Graphics_BeginShadowMapDrawing(map), 0);
  FMATRIX4 identity;
  InitIdentityMatrix(&identity);
  for (int r = 0; r < 4; ++r) {
    for (int c = 0; c < 4; ++c) ASSERT_EQ(s->lightViewProjection.m[r][c], identity.m[r][c]) << r << c;
  }
  ASSERT_EQ(MDL_DrawMesh(&model->meshes[0], -1), 0);
  ASSERT_EQ(Graphics_EndShadowMapDrawing(), 0);

  DrawSettings.shadowMapsInUse[0] = map;
  DrawSettings.shadowMapCount = 1;
  Graphics_Api_ShadowMapSlotsChanged(0, 0);
  Graphics_Api_UpdateShadowMapMatrices();
  Graphics_Api_UpdateShadowMapParams();
  Graphics_D3D9_StateCache_SetZEnable(0);
  ASSERT_EQ(Graphics_D3D9_StateCache_SetViewMatrix(&identity), 0);
  Graphics_D3D9_ShaderConst_Write(&D3D9ShaderConstants, D3D9_CONSTANT_VERTEX_FLOAT, D3D9_CONSTANT_SET_LIBRARY, 2,
                                  &identity.m[0][0], 4, 1);
  ASSERT_EQ(MDL_DrawMesh(&model->meshes[1], -1), 0);
  const std::vector<uint32_t> pixels = ReadScreenAndEnd(kSize, kSize);
  ASSERT_EQ(pixels.size(), static_cast<size_t>(kSize * kSize));

  // The left half lies under the caster: only the emissive colour is left there; the right half is lit.
  const auto channel = [](uint32_t p, int c) { return static_cast<int>(p >> (16 - 8 * c) & 0xFF); };
  for (const int at : {8 * kSize + 2, 3 * kSize + 4, 12 * kSize + 13, 5 * kSize + 11}) {
    const bool shadowed = at % kSize < kSize / 2;
    for (int c = 0; c < 3; ++c) {
      const float v = (shadowed ? 0.0f : material.diffuse[c] * 0.9f) + material.emissive[c];
      EXPECT_NEAR(channel(pixels[at], c), std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f), 2) << at << " " << c;
    }
  }
}

}  // namespace
