/*
 * Tests the D3D9 state cache. Each setter compares its value with the shadow in D3D9DeviceState
 * and sends only a real change to the fake device. Where needed it draws the pending batch first,
 * and it answers the force flag and the stateChanged mark. The fixture installs a back end whose
 * flush only records its position in the fake's trace, so a test can tell whether a flush came
 * before a device call. The reset and the full resend are compared with golden trace files.
 */
#include "d3d9_world.h"

#include "library/graphics/d3d9/d3d9_api.h"
#include "library/graphics/d3d9/d3d9_batch.h"
#include "library/graphics/d3d9/d3d9_blend.h"
#include "library/graphics/d3d9/d3d9_formats.h"
#include "library/graphics/d3d9/d3d9_shader_constants.h"
#include "library/graphics/d3d9/d3d9_state_cache.h"
#include "library/graphics/draw_settings.h"
#include "library/graphics/graphics_api.h"
#include "platform/d3d9/fake/fake_device9.h"

#include <cmath>
#include <cstring>
#include <fstream>
#include <functional>
#include <sstream>

namespace {

// These are references to the globals, so assigning S or D resets the shared state itself.
D3D9_DEVICE_STATE& S = D3D9DeviceState;
D3D9_DRAW_SETTINGS& D = D3D9DrawSettings;

// Where in the trace each batch flush happened.
std::vector<size_t> Flushes;
// Stores the trace length at the time of the flush; 0 means the batch was drawn before any device
// call of the step.
int CountFlush(int) {
  Flushes.push_back(d3d9fake::Record().trace.size());
  return 0;
}
// A copy of the real back end with only the flush replaced; TearDown puts the real one back.
GRAPHICS_API_BACK_END MakeFlushCounter() {
  GRAPHICS_API_BACK_END b = Direct3D9BackEnd;
  b.FlushVertexBuffer = CountFlush;
  return b;
}
const GRAPHICS_API_BACK_END FlushCounter = MakeFlushCounter();

class StateCache : public D3D9World {
 protected:
  void SetUp() override {
    D3D9World::SetUp();
    MakeBareDevice();
    GraphicsApiKind = GRAPHICS_API_D3D9;
    GraphicsApiBackEnds[GRAPHICS_API_D3D9] = &FlushCounter;
    Graphics_D3D9_Device_ReadCaps();
    // Marked available so that the setters also write the shader constant registers the tests
    // read.
    GraphicsShadersAvailable = 1;
    Graphics_D3D9_ShaderConst_Initialize(&D3D9ShaderConstants);
    Graphics_D3D9_ShaderConst_ApplySets(&D3D9ShaderConstants, 1);
    S = D3D9_DEVICE_STATE{};
    D = D3D9_DRAW_SETTINGS{};
    // The reset's draw preparation reads the front end's settings: start from their reset values.
    ResetDrawSettings();
    // An identity view leaves light positions as given, which the light tests read back from the
    // registers.
    Camera.viewF = FMATRIX4{};
    InitIdentityMatrix(&Camera.viewF);
    // Forgets the calls made while setting up, so each test's trace starts empty.
    Start();
  }
  void TearDown() override {
    GraphicsApiBackEnds[GRAPHICS_API_D3D9] = &Direct3D9BackEnd;
    GraphicsShadersAvailable = 0;
    S = D3D9_DEVICE_STATE{};
    D = D3D9_DRAW_SETTINGS{};
    D3D9Batch = D3D9_BATCH{};
    Graphics_D3D9_ShaderConst_Initialize(&D3D9ShaderConstants);
    D3D9World::TearDown();
  }
  // Forgets the calls so far.
  static void Start() {
    d3d9fake::Reset();
    Flushes.clear();
  }
  static std::vector<std::string> Calls() {
    std::vector<std::string> out;
    // Trace lines carry the call's result after " ->"; only the call and its arguments are kept,
    // and a line without the marker is kept whole.
    for (const std::string& line : d3d9fake::Record().trace) out.push_back(line.substr(0, line.find(" ->")));
    return out;
  }
  static std::vector<float> VertexC(int r) {
    const float* v = d3d9fake::Record().vertexConstantsF[r];
    return {v[0], v[1], v[2], v[3]};
  }
  static std::vector<float> PixelC(int r) {
    const float* v = d3d9fake::Record().pixelConstantsF[r];
    return {v[0], v[1], v[2], v[3]};
  }
  static std::string Fixture(const std::string& name) {
    // A missing file reads as an empty string, which fails the comparison.
    std::ifstream in(std::string(ZARV_SOURCE_DIR) + "/tests/fixtures/d3d9/" + name);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  static void CheckTraceFixture(const std::string& name) {
    std::string text;
    for (const std::string& line : Calls()) text += line + "\n";
    // With ZARV_UPDATE_GOLDEN set, the golden file is overwritten with this trace before the
    // comparison.
    if (getenv("ZARV_UPDATE_GOLDEN")) std::ofstream(std::string(ZARV_SOURCE_DIR) + "/tests/fixtures/d3d9/" + name) << text;
    EXPECT_EQ(text, Fixture(name));
  }
};

// ---- The setter rule ----

TEST_F(StateCache, AnEqualValueCostsNothingAndTheForceFlagSendsItWithoutAFlush) {
  // Each case is called three times with 2: first as a change from the cleared shadow, then as an
  // equal value, then under the force flag.
  struct CASE {
    const char* name;
    std::function<int(int)> set;
    const char* call;  // the trace line of value 2
    bool flushes;      // a real change draws the batch first
    bool flushesForced;
  };
  const CASE cases[] = {
      {"cull", Graphics_D3D9_StateCache_SetCullMode, "SetRenderState 22 2", true, false},
      {"depth bias", Graphics_D3D9_StateCache_SetDepthBias, "SetRenderState 195 2", true, false},
      {"fill", Graphics_D3D9_StateCache_SetFillMode, "SetRenderState 8 2", true, false},
      {"shade", Graphics_D3D9_StateCache_SetShadeMode, "SetRenderState 9 2", true, false},
      {"specular", Graphics_D3D9_StateCache_SetSpecularEnable, "SetRenderState 29 2", true, false},
      {"z enable", Graphics_D3D9_StateCache_SetZEnable, "SetRenderState 7 0", true, false},
      {"z func", Graphics_D3D9_StateCache_SetZFunc, "SetRenderState 23 2", true, false},
      {"z write", Graphics_D3D9_StateCache_SetZWriteEnable, "SetRenderState 14 2", true, false},
      {"lighting", Graphics_D3D9_StateCache_SetLighting, "SetRenderState 137 2", false, false},
      {"vertex diffuse", Graphics_D3D9_StateCache_SetUseVertexDiffuse, "SetRenderState 145 1", true, false},
      {"vertex specular", Graphics_D3D9_StateCache_SetUseVertexSpecular, "SetRenderState 146 2", true, false},
      {"fog enable", Graphics_D3D9_StateCache_SetFogEnable, "SetRenderState 28 2", true, true},
      {"fog mode", Graphics_D3D9_StateCache_SetFogVertexMode, "SetRenderState 140 2", true, true},
      {"fog colour", [](int v) { return Graphics_D3D9_StateCache_SetFogColor(static_cast<uint32_t>(v)); },
       "SetRenderState 34 2", true, true},
      {"draw mode", Graphics_D3D9_StateCache_SetDrawMode, "SetSamplerState 0 5 2", true, false},
      {"fvf-free vertex buffer", [](int v) {
         return Graphics_D3D9_StateCache_SetVertexBuffer(nullptr, v);
       }, "", false, false},
  };
  for (const CASE& c : cases) {
    SCOPED_TRACE(c.name);
    Start();
    // A change's trace must begin with the case's call, and where it flushes, the flush sits at
    // position 0, before that call.
    EXPECT_EQ(c.set(2), 0);
    if (*c.call) {
      ASSERT_FALSE(Calls().empty());
      EXPECT_EQ(Calls()[0], c.call);
    }
    EXPECT_EQ(Flushes, c.flushes ? std::vector<size_t>{0} : std::vector<size_t>{});
    const size_t calls = Calls().size();
    // Cleared so that the equal call can be seen to leave it alone.
    D.stateChanged = 0;
    Start();
    EXPECT_EQ(c.set(2), 0);
    EXPECT_TRUE(Calls().empty());
    EXPECT_TRUE(Flushes.empty());
    EXPECT_EQ(D.stateChanged, 0);
    // Forcing resends the same calls as a change; only the fog setters also flush under force.
    D.force = 1;
    EXPECT_EQ(c.set(2), 0);
    D.force = 0;
    // The vertex buffer case has no trace line to compare.
    if (*c.call) {
      EXPECT_EQ(Calls().size(), calls);
    }
    EXPECT_EQ(Flushes.size(), c.flushesForced ? 1u : 0u);
  }
}

// marks is 1 for setters that set stateChanged and 0 for those that leave it clear.
TEST_F(StateCache, SettersThatKeepStateChangedClearAndThoseThatSetIt) {
  const struct {
    const char* name;
    std::function<void()> set;
    int marks;
  } cases[] = {
      {"cull", [] { Graphics_D3D9_StateCache_SetCullMode(1); }, 1},
      {"fog enable", [] { Graphics_D3D9_StateCache_SetFogEnable(1); }, 1},
      {"fog colour", [] { Graphics_D3D9_StateCache_SetFogColor(0x123456); }, 0},
      {"fog density", [] { Graphics_D3D9_StateCache_SetFogDensity(0.5f); }, 0},
      {"fog range", [] { Graphics_D3D9_StateCache_SetFogStartEnd(1.0f, 5.0f); }, 0},
      {"fog mode", [] { Graphics_D3D9_StateCache_SetFogVertexMode(3); }, 0},
      {"ambient", [] { Graphics_D3D9_StateCache_SetAmbient(0xFF808080); }, 0},
      {"scissor", [] {
         const RECT r{1, 2, 3, 4};
         Graphics_D3D9_StateCache_SetScissorRect(&r);
       }, 0},
      {"viewport", [] { Graphics_D3D9_StateCache_SetViewportRect(0, 0, 100, 50); }, 0},
      {"fvf", [] { Graphics_D3D9_StateCache_SetFVF(0x44); }, 1},
      {"pixel shader of the draw path", [] {
         // With the second argument 1, the draw path's own shader, the mark stays clear; the user
         // form with 0 sets it.
         Graphics_D3D9_StateCache_SetPixelShader(reinterpret_cast<IDirect3DPixelShader9*>(8), 1);
       }, 0},
      {"user pixel shader", [] { Graphics_D3D9_StateCache_SetPixelShader(nullptr, 0); }, 1},
      {"sampler filter", [] { Graphics_D3D9_StateCache_SetSamplerFilter(3, 16, 2); }, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    D.stateChanged = 0;
    c.set();
    EXPECT_EQ(D.stateChanged, c.marks);
  }
}

TEST_F(StateCache, WithoutADeviceEverySetterAnswersAtOnce) {
  // With the back end forgotten, these setters return without touching a device, some with 0 and
  // some with -1, and the shadow keeps its cleared values.
  D3D9ForgetBackEnd();
  EXPECT_EQ(Graphics_D3D9_StateCache_SetCullMode(1), 0);
  EXPECT_EQ(Graphics_D3D9_StateCache_SetDepthBias(1), -1);
  EXPECT_EQ(Graphics_D3D9_StateCache_SetZEnable(0), -1);
  EXPECT_EQ(Graphics_D3D9_StateCache_SetDrawMode(1), -1);
  EXPECT_EQ(Graphics_D3D9_StateCache_SetLighting(0), 0);
  EXPECT_EQ(Graphics_D3D9_StateCache_SetViewportRect(0, 0, 4, 4), -1);
  EXPECT_EQ(Graphics_D3D9_StateCache_Reset(), -1);
  // The transform setter has no device test of its own: it must still not reach for a device.
  FMATRIX4 m{};
  EXPECT_EQ(Graphics_D3D9_StateCache_SetTexCoordTransform(1, &m, -1), 0);
  EXPECT_EQ(S.cullMode, 0);
  EXPECT_EQ(S.depthBias, 0);
  EXPECT_EQ(S.textureTransformOn[0], 0);
  // Shaders and buffers compare before they look for a device.
  EXPECT_EQ(Graphics_D3D9_StateCache_SetVertexShader(nullptr, 0), 0);
  // A non-null shader differs from the shadow's null and then finds no device: it returns -1 and
  // the shadow stays null.
  EXPECT_EQ(Graphics_D3D9_StateCache_SetVertexShader(reinterpret_cast<IDirect3DVertexShader9*>(8), 0), -1);
  EXPECT_EQ(Graphics_D3D9_StateCache_SetIndexBuffer(nullptr), 0);
  // The FVF has no equality test, so it always reaches the device check.
  EXPECT_EQ(Graphics_D3D9_StateCache_SetFVF(0x44), -1);
  EXPECT_EQ(S.vertexShader, nullptr);
}

// ---- Draw modes and samplers ----

TEST_F(StateCache, DrawModesSendTheirFiltersAndMode3NeverIsStored) {
  // Mode 2 sends magnification linear, minification anisotropic and mip linear to all 16 samplers.
  ASSERT_EQ(Graphics_D3D9_StateCache_SetDrawMode(2), 0);
  for (int s = 0; s < 16; ++s) {
    EXPECT_EQ(d3d9fake::Record().samplerStates.at({s, D3DSAMP_MAGFILTER}), D3DTEXF_LINEAR);
    EXPECT_EQ(d3d9fake::Record().samplerStates.at({s, D3DSAMP_MINFILTER}), D3DTEXF_ANISOTROPIC);
    EXPECT_EQ(d3d9fake::Record().samplerStates.at({s, D3DSAMP_MIPFILTER}), D3DTEXF_LINEAR);
  }
  Start();
  // Mode 3 is refused with -1 after the batch is flushed; it sends nothing and keeps mode 2.
  EXPECT_EQ(Graphics_D3D9_StateCache_SetDrawMode(3), -1);
  EXPECT_EQ(Flushes.size(), 1u);
  EXPECT_TRUE(Calls().empty());
  EXPECT_EQ(S.drawMode, 2);
  // One sampler's own filter leaves the draw mode mixed, so that the next mode is sent again.
  Graphics_D3D9_StateCache_SetSamplerFilter(4, 17, D3DTEXF_POINT);
  EXPECT_EQ(S.drawMode, D3D9_DRAW_MODE_MIXED);
  Graphics_D3D9_StateCache_SetSamplerFilter(16, 17, D3DTEXF_POINT);  // no such sampler: nothing
  Graphics_D3D9_StateCache_SetSamplerFilter(5, 99, D3DTEXF_POINT);   // no such filter: mode 3, nothing sent
  EXPECT_EQ(Calls(), std::vector<std::string>({"SetSamplerState 4 6 1"}));
  Start();
  // Only sampler 4 differs from mode 2, so only its minification filter goes back to anisotropic,
  // 3.
  ASSERT_EQ(Graphics_D3D9_StateCache_SetDrawMode(2), 0);
  EXPECT_EQ(Calls(), std::vector<std::string>({"SetSamplerState 4 6 3"}));
}

TEST_F(StateCache, MaxAnisotropyIsClampedAndTheAllFormCoversTheStagesInUse) {
  D3D9Caps.maxAnisotropy = 8;
  // 99 is clamped to the device's maximum of 8. The all form, sampler -1, writes state 10 (max
  // anisotropy) to samplers 0-3 and stores 8 as the shared value.
  ASSERT_EQ(Graphics_D3D9_StateCache_SetMaxAnisotropy(99, -1), 0);
  EXPECT_EQ(S.maxAnisotropyAll, 8);
  EXPECT_EQ(Calls().size(), 4u);  // samplers 0-3: max(stages in use, 4)
  EXPECT_EQ(Calls()[3], "SetSamplerState 3 10 8");
  Start();
  // An equal all-form value sends nothing.
  EXPECT_EQ(Graphics_D3D9_StateCache_SetMaxAnisotropy(8, -1), 0);
  EXPECT_TRUE(Calls().empty());
  // -5 is raised to 1 for sampler 2 alone, which leaves the samplers mixed, so the shared value
  // becomes -1; no step here flushes.
  EXPECT_EQ(Graphics_D3D9_StateCache_SetMaxAnisotropy(-5, 2), 0);
  EXPECT_EQ(Calls(), std::vector<std::string>({"SetSamplerState 2 10 1"}));
  EXPECT_EQ(S.maxAnisotropyAll, -1);
  EXPECT_TRUE(Flushes.empty());
}

TEST_F(StateCache, AddressModesForOneOrAllSamplers) {
  // Sampler 16 is out of range and refused.
  EXPECT_EQ(Graphics_D3D9_StateCache_SetSamplerAddress(D3DTADDRESS_WRAP, 16), -1);
  // 16 samplers × U, V and W give 48 calls, with one flush before them.
  ASSERT_EQ(Graphics_D3D9_StateCache_SetSamplerAddress(D3DTADDRESS_WRAP, -1), 0);
  EXPECT_EQ(Calls().size(), 48u);
  EXPECT_EQ(Flushes.size(), 1u);
  Start();
  // Equal values, for all samplers or for one, send nothing.
  EXPECT_EQ(Graphics_D3D9_StateCache_SetSamplerAddress(D3DTADDRESS_WRAP, -1), 0);
  EXPECT_EQ(Graphics_D3D9_StateCache_SetSamplerAddressU(D3DTADDRESS_WRAP, 7), 0);
  EXPECT_TRUE(Calls().empty());
  // One differing sampler makes the all form send to every sampler.
  ASSERT_EQ(Graphics_D3D9_StateCache_SetSamplerAddressV(D3DTADDRESS_MIRROR, 7), 0);
  // State 2 is the V address, and value 2 is mirror.
  EXPECT_EQ(Calls(), std::vector<std::string>({"SetSamplerState 7 2 2"}));
  Start();
  ASSERT_EQ(Graphics_D3D9_StateCache_SetSamplerAddressV(D3DTADDRESS_WRAP, -1), 0);
  EXPECT_EQ(Calls().size(), 16u);
  Start();
  // Sets one sampler's U, V and W (states 1, 2, 3) to clamp, 3, in three calls.
  EXPECT_EQ(Graphics_D3D9_StateCache_SetSamplerAddressUVW(3, 3, 3, 1), 0);
  EXPECT_EQ(Calls(), std::vector<std::string>({"SetSamplerState 1 1 3", "SetSamplerState 1 2 3",
                                               "SetSamplerState 1 3 3"}));
}

// The first argument turns the transform on or off, and the third picks the stage, with -1 meaning
// stages 0-3.
TEST_F(StateCache, TextureTransformsForOneStageOrTheFirstFour) {
  FMATRIX4 m{};
  InitIdentityMatrix(&m);
  ASSERT_EQ(Graphics_D3D9_StateCache_SetTexCoordTransform(0, &m, 2), 0);  // off and off: nothing
  EXPECT_TRUE(Calls().empty());
  // Turning stage 2 on sends the transform flags (state 24, count 3) and then the matrix as
  // transform 18, D3DTS_TEXTURE0 + 2.
  ASSERT_EQ(Graphics_D3D9_StateCache_SetTexCoordTransform(1, &m, 2), 0);
  EXPECT_EQ(Calls(), std::vector<std::string>({"SetTextureStageState 2 24 3", "SetTransform 18"}));
  Start();
  ASSERT_EQ(Graphics_D3D9_StateCache_SetTexCoordTransform(1, &m, 2), 0);  // on again: the matrix only
  EXPECT_EQ(Calls(), std::vector<std::string>({"SetTransform 18"}));
  Start();
  // The all form writes the flags of all four stages, even though only stage 2 was on.
  ASSERT_EQ(Graphics_D3D9_StateCache_SetTexCoordTransform(0, &m, -1), 0);
  EXPECT_EQ(Calls().size(), 4u);
  EXPECT_EQ(Calls()[3], "SetTextureStageState 3 24 0");
  Start();
  ASSERT_EQ(Graphics_D3D9_StateCache_SetTexCoordTransform(1, &m, 9), 0);  // beyond the device's 8 stages
  EXPECT_TRUE(Calls().empty());
}

// ---- Viewport, scissor, targets ----

TEST_F(StateCache, ViewportAndScissorEndAnOpenScene) {
  // In both passes an open scene is ended before the new rectangle goes to the device, and
  // sceneOpen is cleared.
  for (int which = 0; which < 2; ++which) {
    SCOPED_TRACE(which == 0 ? "viewport" : "scissor");
    D3D9Module.sceneOpen = 1;
    Start();
    if (which == 0) {
      ASSERT_EQ(Graphics_D3D9_StateCache_SetViewportRect(0, 0, 320, 200 + which), 0);
    } else {
      const RECT r{0, 0, 10, 10};
      ASSERT_EQ(Graphics_D3D9_StateCache_SetScissorRect(&r), 0);
    }
    ASSERT_EQ(Calls().size(), 2u);
    EXPECT_EQ(Calls()[0], "EndScene");
    EXPECT_EQ(D3D9Module.sceneOpen, 0);
  }
  // An equal viewport leaves the scene open.
  D3D9Module.sceneOpen = 1;
  Start();
  EXPECT_EQ(Graphics_D3D9_StateCache_SetViewportRect(0, 0, 320, 200), 0);
  EXPECT_TRUE(Calls().empty());
  EXPECT_EQ(D3D9Module.sceneOpen, 1);
}

TEST_F(StateCache, ARefusedViewportIsLoggedAndNotStored) {
  // The first viewport, 100 × 100, is accepted and stored.
  ASSERT_EQ(Graphics_D3D9_StateCache_SetViewportRect(0, 0, 100, 100), 0);
  d3d9fake::FailCall("SetViewport", 1, D3DERR_INVALIDCALL);
  Start();
  d3d9fake::FailCall("SetViewport", 1, D3DERR_INVALIDCALL);
  EXPECT_EQ(Graphics_D3D9_StateCache_SetViewportRect(0, 0, 50, 50), 0);  // the log write's result
  // The refused 50 × 50 is not stored, and the log shows 8876086c, the code of D3DERR_INVALIDCALL.
  EXPECT_EQ(S.viewport.Width, 100u);
  EXPECT_TRUE(LogHas("ビューポートのセットに失敗しました ErrorCode 8876086c"));
}

TEST_F(StateCache, RenderTarget0SetsTheViewportToItsSize) {
  // Render target index 8 is out of range and refused.
  EXPECT_EQ(Graphics_D3D9_StateCache_SetRenderTarget(D3D9Module.backBuffer, 8), -1);
  ASSERT_EQ(Graphics_D3D9_StateCache_SetRenderTarget(D3D9Module.backBuffer, 0), 0);
  // Setting target 0 also sets the viewport to the back buffer's 640 × 480.
  EXPECT_EQ(Calls(), std::vector<std::string>({"SetRenderTarget 0 1", "SetViewport 0 0 640 480"}));
  D.stateChanged = 0;
  Start();
  // The same target again sends nothing and leaves stateChanged clear.
  ASSERT_EQ(Graphics_D3D9_StateCache_SetRenderTarget(D3D9Module.backBuffer, 0), 0);
  EXPECT_TRUE(Calls().empty());
  EXPECT_EQ(D.stateChanged, 0);
}

// ---- Lights, material, matrices, fog ----

D3DLIGHT9 Light(D3DLIGHTTYPE type, float ambient) {
  // Colours, position and cone are fixed so that tests can find them in the registers; only the
  // type and the ambient vary.
  D3DLIGHT9 l{};
  l.Type = type;
  l.Diffuse = {0.1f, 0.2f, 0.3f, 1.0f};
  l.Specular = {0.4f, 0.5f, 0.6f, 1.0f};
  l.Ambient = {ambient, ambient, ambient, 1.0f};
  l.Position = {1.0f, 2.0f, 3.0f};
  l.Direction = {0.0f, 0.0f, 1.0f};
  l.Range = 10.0f;
  l.Falloff = 1.0f;
  l.Attenuation0 = 1.0f;
  l.Theta = 0.5f;
  l.Phi = 1.0f;
  return l;
}

TEST_F(StateCache, TheHighestEnabledLightFallsOnlyWhenTheHighestGoesOff) {
  // highestLight follows the topmost enabled index. Turning off a lower light keeps 5; turning off
  // 5 falls to 0, the next one still enabled.
  Graphics_D3D9_StateCache_EnableLight(0, 1);
  Graphics_D3D9_StateCache_EnableLight(2, 1);
  Graphics_D3D9_StateCache_EnableLight(5, 1);
  EXPECT_EQ(S.highestLight, 5);
  Graphics_D3D9_StateCache_EnableLight(2, 0);
  EXPECT_EQ(S.highestLight, 5);
  Graphics_D3D9_StateCache_EnableLight(5, 0);
  EXPECT_EQ(S.highestLight, 0);
  Graphics_D3D9_StateCache_EnableLight(0, 0);
  EXPECT_EQ(S.highestLight, 0);
  // Every enable and disable reaches the device, six calls in all.
  EXPECT_EQ(d3d9fake::Record().counts.at("LightEnable"), 6);
  // 4 + 3 × 2 is the first of light 2's three bool registers, 0 once it is off.
  EXPECT_EQ(d3d9fake::Record().vertexConstantsB[4 + 3 * 2], 0);
}

TEST_F(StateCache, LightsBeyondTheConstantBlocksGoToTheDeviceOnly) {
  // Light 5's pixel block runs from c67 = 32 + 7 × 5 to c73, seven registers per light. No vertex
  // register is written, because the vertex blocks stop before light 4.
  Graphics_D3D9_StateCache_SetLight(5, new D3DLIGHT9(Light(D3DLIGHT_SPOT, 0.5f)));
  for (int r = 67; r <= 73; ++r) EXPECT_NE(PixelC(r), std::vector<float>({0, 0, 0, 0})) << "pixel c" << r;
  EXPECT_EQ(PixelC(67), std::vector<float>({1, 2, 3, 1}));  // the identity view keeps the position
  for (int r = 0; r < 256; ++r) EXPECT_EQ(VertexC(r), std::vector<float>({0, 0, 0, 0})) << "vertex c" << r;
  Start();
  const D3DLIGHT9 six = Light(D3DLIGHT_POINT, 0.5f);
  // Light 6 has no constant block: only SetLight reaches the device, and the shadow still stores
  // the light.
  EXPECT_EQ(Graphics_D3D9_StateCache_SetLight(6, &six), 0);
  EXPECT_EQ(Calls(), std::vector<std::string>({"SetLight 6"}));
  EXPECT_EQ(S.lights[6].Type, D3DLIGHT_POINT);
}

TEST_F(StateCache, ASpotWithEqualConesGetsTheLargeScale) {
  D3DLIGHT9 spot = Light(D3DLIGHT_SPOT, 0.5f);
  // Equal cones make cos(Theta / 2) − cos(Phi / 2) zero, so the scale is written as 100000 instead
  // of the result of a division.
  spot.Theta = spot.Phi = 0.8f;
  Graphics_D3D9_StateCache_SetLight(1, &spot);
  // Light 1's last vertex register is c(14 + 7 × 1 + 6) = c27, and its second component holds
  // cos(Theta / 2).
  const std::vector<float> last = VertexC(14 + 7 + 6);
  EXPECT_EQ(last[2], 100000.0f);
  EXPECT_FLOAT_EQ(last[1], std::cos(0.4f));
  EXPECT_EQ(PixelC(32 + 7 + 6)[2], 100000.0f);
  EXPECT_EQ(d3d9fake::Record().vertexConstantsB[4 + 3 + 1], 1);  // point or spot
  EXPECT_EQ(d3d9fake::Record().vertexConstantsB[4 + 3 + 2], 1);  // spot
  spot.Phi = 1.2f;
  Graphics_D3D9_StateCache_SetLight(1, &spot);
  // With Phi 1.2 the scale is 1 / (cos 0.4 − cos 0.6) ≈ 1 / (0.921 − 0.825) ≈ 10.4.
  EXPECT_FLOAT_EQ(VertexC(27)[2], 1.0f / (std::cos(0.4f) - std::cos(0.6f)));
}

TEST_F(StateCache, AmbientProductsFillTheirRegisters) {
  D3DMATERIAL9 material{};
  material.Ambient = {0.5f, 0.5f, 0.5f, 1.0f};
  material.Emissive = {0.25f, 0.0f, 0.0f, 0.0f};
  ASSERT_EQ(Graphics_D3D9_StateCache_SetMaterial(&material), 0);
  for (int i : {0, 4}) {
    const D3DLIGHT9 light = Light(D3DLIGHT_DIRECTIONAL, 0.5f);
    Graphics_D3D9_StateCache_SetLight(i, &light);
    Graphics_D3D9_StateCache_EnableLight(i, 1);
  }
  // 0x80FF0000 gives alpha 128/255, red 1, and green and blue 0.
  ASSERT_EQ(Graphics_D3D9_StateCache_SetAmbient(0x80FF0000), 0);  // a 0.5, r 1
  // Per light, material ambient 0.5 × light ambient 0.5 = 0.25, with alpha 1.
  const std::vector<float> product = {0.25f, 0.25f, 0.25f, 1.0f};
  EXPECT_EQ(VertexC(18), product);
  EXPECT_EQ(PixelC(11), product);
  EXPECT_EQ(PixelC(36), product);
  EXPECT_EQ(PixelC(36 + 28), product);              // light 4: pixel block only
  EXPECT_EQ(VertexC(18 + 28), std::vector<float>({0, 0, 0, 0}));
  const float a = 128.0f / 255.0f;
  // Global ambient × material ambient + emissive: red 1 × 0.5 + 0.25 = 0.75, green and blue 0,
  // alpha 128/255 × 1.
  const std::vector<float> global = {1.0f * 0.5f + 0.25f, 0.0f, 0.0f, a * 1.0f};
  EXPECT_EQ(VertexC(1), global);
  EXPECT_EQ(PixelC(1), global);
  // The material stands in c11-c13 and pixel c2-c4; an equal material sends nothing.
  EXPECT_EQ(VertexC(11), std::vector<float>({0, 0, 0, 0}));
  Start();
  EXPECT_EQ(Graphics_D3D9_StateCache_SetMaterial(&material), 0);
  EXPECT_TRUE(Calls().empty());
}

TEST_F(StateCache, MatricesAreTransposedIntoTheirRegisters) {
  FMATRIX4 m{};
  for (int r = 0; r < 4; ++r) {
    // Element (r, c) is 10r + c, so a transposed register row reads (row, 10 + row, 20 + row, 30 +
    // row).
    for (int c = 0; c < 4; ++c) m.m[r][c] = static_cast<float>(10 * r + c);
  }
  ASSERT_EQ(Graphics_D3D9_StateCache_SetViewMatrix(&m), 0);
  ASSERT_EQ(Graphics_D3D9_StateCache_SetWorldMatrix(&m), 0);
  for (int row = 0; row < 4; ++row) {
    const std::vector<float> column = {static_cast<float>(row), static_cast<float>(10 + row),
                                       static_cast<float>(20 + row), static_cast<float>(30 + row)};
    // The view matrix sits in c6-c9 and the world matrix in c94-c97.
    EXPECT_EQ(VertexC(6 + row), column);
    EXPECT_EQ(VertexC(94 + row), column);
  }
  // The device's view transform (D3DTS_VIEW, 2) is sent first, and no flush happened.
  EXPECT_EQ(Calls()[0], "SetTransform 2");
  EXPECT_TRUE(Flushes.empty());
}

TEST_F(StateCache, FogWithStartEqualToEndWritesFiniteConstants) {
  // With start equal to end the divisor end − start is 0, so -1e6 is written as the scale to keep
  // the registers finite; the fourth component holds e.
  ASSERT_EQ(Graphics_D3D9_StateCache_SetFogStartEnd(30.0f, 30.0f), 0);
  const std::vector<float> fog = VertexC(10);
  EXPECT_TRUE(std::isfinite(fog[0]) && std::isfinite(fog[1]));
  EXPECT_FLOAT_EQ(fog[1], -1e6f);
  EXPECT_EQ(fog[3], 2.7182817f);
  // The range flushes before it compares, also when nothing changes.
  Start();
  ASSERT_EQ(Graphics_D3D9_StateCache_SetFogStartEnd(30.0f, 30.0f), 0);
  EXPECT_TRUE(Calls().empty());
  EXPECT_EQ(Flushes.size(), 1u);
  // With start 10 and end 110: end / (end − start) = 110 / 100 = 1.1, and −1 / (end − start) =
  // −0.01.
  ASSERT_EQ(Graphics_D3D9_StateCache_SetFogStartEnd(10.0f, 110.0f), 0);
  EXPECT_FLOAT_EQ(VertexC(10)[0], 1.1f);
  EXPECT_FLOAT_EQ(VertexC(10)[1], -0.01f);
}

TEST_F(StateCache, FogModeBoolsFollowTheModeWhileTheLibrarysShadersAreInUse) {
  Graphics_D3D9_StateCache_SetFogEnable(1);
  Graphics_D3D9_StateCache_SetFogVertexMode(D3DFOG_EXP2);
  const BOOL* b = d3d9fake::Record().vertexConstantsB;
  // Fog on with EXP2 sets the third and fourth of b0-b3.
  EXPECT_EQ(std::vector<BOOL>(b, b + 4), std::vector<BOOL>({0, 0, 1, 1}));
  // With the library's shaders off, a new mode leaves the bools as they were.
  GraphicsShadersAvailable = 0;
  Graphics_D3D9_StateCache_SetFogVertexMode(D3DFOG_LINEAR);
  EXPECT_EQ(std::vector<BOOL>(b, b + 4), std::vector<BOOL>({0, 0, 1, 1}));
}

// ---- Shaders and vertex input ----

TEST_F(StateCache, ShaderResetsKeepTheDrawPathsShaderWhenAsked) {
  auto* shader = reinterpret_cast<IDirect3DVertexShader9*>(16);
  // The second argument 1 marks the shader as the draw path's own.
  ASSERT_EQ(Graphics_D3D9_StateCache_SetVertexShader(shader, 1), 0);
  Start();
  // A reset with 1 keeps the draw path's shader and sends nothing; with 0 it unbinds it.
  EXPECT_EQ(Graphics_D3D9_StateCache_ResetVertexShader(1), 0);
  EXPECT_TRUE(Calls().empty());
  EXPECT_EQ(Graphics_D3D9_StateCache_ResetVertexShader(0), 0);
  EXPECT_EQ(Calls(), std::vector<std::string>({"SetVertexShader 0"}));
  EXPECT_EQ(S.vertexShader, nullptr);
  Start();
  EXPECT_EQ(Graphics_D3D9_StateCache_ResetVertexShader(0), 0);  // nothing bound
  EXPECT_EQ(Graphics_D3D9_StateCache_ResetPixelShader(0), 0);
  EXPECT_TRUE(Calls().empty());
  // An invalid handle leaves the binding.
  EXPECT_EQ(Graphics_D3D9_StateCache_SetPixelShaderHandle(12345), -1);
}

TEST_F(StateCache, TheFvfDropsABoundDeclaration) {
  auto* declaration = reinterpret_cast<IDirect3DVertexDeclaration9*>(32);
  ASSERT_EQ(Graphics_D3D9_StateCache_SetVertexDeclaration(declaration), 0);
  Start();
  // The bound declaration is unbound first, and then FVF 0x144, 324, is sent.
  ASSERT_EQ(Graphics_D3D9_StateCache_SetFVF(0x144), 0);
  EXPECT_EQ(Calls(), std::vector<std::string>({"SetVertexDeclaration 0", "SetFVF 324"}));
  EXPECT_EQ(S.fvf, 0x144u);
  Start();
  ASSERT_EQ(Graphics_D3D9_StateCache_SetFVF(0x144), 0);  // no equality test on the code
  EXPECT_EQ(Calls(), std::vector<std::string>({"SetFVF 324"}));
  // Declaration selector 2 is refused with -1, and none of these calls flushes.
  EXPECT_EQ(Graphics_D3D9_StateCache_SelectVertexDeclaration(2, 0, 0), -1);
  EXPECT_TRUE(Flushes.empty());
}

// ---- Reset and re-send ----

TEST_F(StateCache, TheResetSendsItsStateInOrder) {
  S.drawMode = 2;
  DrawSettings.addressModeU[5] = D3DTADDRESS_WRAP;
  ASSERT_EQ(Graphics_D3D9_StateCache_Reset(), 0);
  CheckTraceFixture("state_cache_reset.txt");
  // Every 0 of the front end's address modes became clamp; sampler 5 kept its wrap.
  EXPECT_EQ(DrawSettings.addressModeV[0], D3DTADDRESS_CLAMP);
  EXPECT_EQ(S.addressU[5], D3DTADDRESS_WRAP);
  // The reset's draw preparation takes the front end's draw mode.
  EXPECT_EQ(S.drawMode, DrawSettings.drawMode);
  EXPECT_EQ(S.viewport.Width, 640u);
  EXPECT_EQ(S.renderTargets[0], D3D9Module.backBuffer);
  EXPECT_EQ(D.alphaTestFunc, -1);
  EXPECT_EQ(D.ruleBorder, -1);
  EXPECT_EQ(D.force, 0);
  EXPECT_EQ(D3D9Module.sceneOpen, 1);
  // The batch's vertices keep z 0, rhw 1 and the blend format's white specular; one point of zeros waits in
  // the untextured array, the kind the blend step chose without a texture.
  float rhw = 0;
  // Slot array 0 holds 20-byte vertices with rhw at byte 12; slot array 2 holds 40-byte vertices
  // with the specular colour at byte 20.
  std::memcpy(&rhw, Graphics_D3D9_Batch_SlotArray(0) + 3224 * 20 + 12, 4);
  EXPECT_EQ(rhw, 1.0f);
  uint32_t specular = 0;
  std::memcpy(&specular, Graphics_D3D9_Batch_SlotArray(2) + 1637 * 40 + 20, 4);
  EXPECT_EQ(specular, 0xFFFFFFFFu);
  // The single point leaves the write position one 20-byte vertex into slot array 0.
  EXPECT_EQ(D3D9Batch.vertexCount, 1);
  EXPECT_EQ(D3D9Batch.primitiveType, D3DPT_POINTLIST);
  EXPECT_EQ(D3D9Batch.writePosition, Graphics_D3D9_Batch_SlotArray(0) + 20);
}

TEST_F(StateCache, DrawMode2SamplesAlikeFromTheResetAndFromTheSetter) {
  // The filters a reset sends in mode 2 must match those the setter sends, so both paths must send
  // the same full filter set.
  S.drawMode = 2;
  DrawSettings.drawMode = 2;
  ASSERT_EQ(Graphics_D3D9_StateCache_Reset(), 0);
  const auto afterReset = d3d9fake::Record().samplerStates;
  Start();
  // A mixed mode and zeroed filters make every sampler differ, so the setter sends all of them.
  S.drawMode = D3D9_DRAW_MODE_MIXED;
  for (int s = 0; s < 16; ++s) S.magFilter[s] = S.minFilter[s] = S.mipFilter[s] = 0;
  ASSERT_EQ(Graphics_D3D9_StateCache_SetDrawMode(2), 0);
  for (int s = 0; s < 16; ++s) {
    for (DWORD type : {D3DSAMP_MAGFILTER, D3DSAMP_MINFILTER, D3DSAMP_MIPFILTER}) {
      EXPECT_EQ(afterReset.at({s, type}), d3d9fake::Record().samplerStates.at({s, type})) << s << " " << type;
    }
  }
}

// The reset's draw preparation sends the front end's draw mode; mode 3 is refused and a real change flushes.
TEST_F(StateCache, AfterAResetTheFrontEndsDrawModeIsSent) {
  DrawSettings.drawMode = 1;
  ASSERT_EQ(Graphics_D3D9_StateCache_Reset(), 0);
  EXPECT_EQ(S.drawMode, 1);
  EXPECT_EQ(d3d9fake::Record().samplerStates.at({0, D3DSAMP_MAGFILTER}), static_cast<DWORD>(D3DTEXF_LINEAR));
  Start();
  EXPECT_EQ(Graphics_D3D9_StateCache_SetDrawMode(3), -1);
  EXPECT_TRUE(Calls().empty());
  // Clears the flush made by the refused mode 3, so that only the real change to mode 0 is
  // counted.
  Flushes.clear();
  ASSERT_EQ(Graphics_D3D9_StateCache_SetDrawMode(0), 0);
  EXPECT_EQ(Flushes.size(), 1u);
  EXPECT_EQ(S.drawMode, 0);
}

TEST_F(StateCache, AfterTheResetTheDeviceHoldsEveryStageValueOfTheShadow) {
  ASSERT_EQ(Graphics_D3D9_StateCache_Reset(), 0);
  // A stage state the library never sent holds Direct3D 9's own default.
  const auto device = [](DWORD stage, D3DTEXTURESTAGESTATETYPE type) -> DWORD {
    const auto& m = d3d9fake::Record().stageStates;
    if (auto it = m.find({stage, type}); it != m.end()) return it->second;
    switch (type) {
      case D3DTSS_COLOROP:
        return stage == 0 ? D3DTOP_MODULATE : D3DTOP_DISABLE;
      case D3DTSS_ALPHAOP:
        return stage == 0 ? D3DTOP_SELECTARG1 : D3DTOP_DISABLE;
      case D3DTSS_COLORARG1:
      case D3DTSS_ALPHAARG1:
        return D3DTA_TEXTURE;
      default:
        return D3DTA_CURRENT;
    }
  };
  const auto checkStages = [&] {
    for (DWORD stage = 0; stage < 4; ++stage) {
      SCOPED_TRACE(stage);
      const D3D9_TEXTURE_STAGE_STATE& s = S.stages[stage];
      EXPECT_EQ(device(stage, D3DTSS_ALPHAARG1), s.alphaArg1);
      EXPECT_EQ(device(stage, D3DTSS_ALPHAARG2), s.alphaArg2);
      EXPECT_EQ(device(stage, D3DTSS_ALPHAOP), s.alphaOp);
      EXPECT_EQ(device(stage, D3DTSS_COLORARG1), s.colourArg1);
      EXPECT_EQ(device(stage, D3DTSS_COLORARG2), s.colourArg2);
      EXPECT_EQ(device(stage, D3DTSS_COLOROP), s.colourOp);
    }
  };
  checkStages();
  // The reset ended its program on stage 1, which a rule ramp over an opaque image then needs as the rule alpha
  // times four times the diffuse alpha: the device must hold that program's diffuse second argument.
  IDirect3DTexture9* texture = nullptr;
  IDirect3DTexture9* rule = nullptr;
  ASSERT_EQ(D3D9Api_Device_CreateTexture(8, 8, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture, nullptr), D3D_OK);
  ASSERT_EQ(D3D9Api_Device_CreateTexture(8, 8, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &rule, nullptr), D3D_OK);
  D.texture = texture;
  D.blendTexture = rule;
  D.blendTextureType = 1;
  D.ruleBorder = 128;
  D.ruleRange = 64;
  D.blendStateDirty = 1;
  // Draws the rule blend from the texture and the rule, which programs stage 1; the shadow must
  // still match the device afterwards.
  ASSERT_EQ(Graphics_D3D9_StateCache_ApplyBlendAndShaders(nullptr, 0, 1, 0), 0);
  EXPECT_EQ(device(1, D3DTSS_ALPHAOP), static_cast<DWORD>(D3DTOP_MODULATE4X));
  EXPECT_EQ(device(1, D3DTSS_ALPHAARG1), static_cast<DWORD>(D3DTA_CURRENT));
  EXPECT_EQ(device(1, D3DTSS_ALPHAARG2), static_cast<DWORD>(D3DTA_DIFFUSE));
  checkStages();
  // Textures are unbound from the device and the shadow before release, so neither keeps the
  // released pointers.
  D.texture = D.blendTexture = nullptr;
  for (DWORD stage = 0; stage < D3D9_TEXTURE_STAGES; ++stage) D3D9Api_Device_SetTexture(stage, nullptr);
  for (auto& stage : S.stages) stage.texture = nullptr;
  texture->Release();
  rule->Release();
}

TEST_F(StateCache, ReapplyAllSendsTheWholeShadowInOrder) {
  // Changes made after the reset must show up in the resent trace checked against the golden file.
  ASSERT_EQ(Graphics_D3D9_StateCache_Reset(), 0);
  Graphics_D3D9_StateCache_SetCullMode(2);
  Graphics_D3D9_StateCache_SetFogEnable(1);
  Graphics_D3D9_StateCache_SetDrawMode(1);
  const RECT scissor{0, 0, 64, 32};
  Graphics_D3D9_StateCache_SetScissorRect(&scissor);
  Start();
  Graphics_D3D9_StateCache_ReapplyAll();
  CheckTraceFixture("state_cache_reapply_all.txt");
  // The resend clears force at its end and marks stateChanged.
  EXPECT_EQ(D.force, 0);
  EXPECT_EQ(D.stateChanged, 1);
}

}  // namespace
