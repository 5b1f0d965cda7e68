// The Direct3D 9 platform functions on the recording fake: the draw area and the projection, the draw target and
// the extra render targets, the alpha-target flag, the blend graph, the shadow-map constants, and the
// dispatchers' forwards into the state cache.
#include "d3d9_world.h"

#include "library/core/handle.h"
#include "library/graphics/camera.h"
#include "library/graphics/d3d9/d3d9_api.h"
#include "library/graphics/d3d9/d3d9_batch.h"
#include "library/graphics/d3d9/d3d9_device_loss.h"
#include "library/graphics/d3d9/d3d9_platform.h"
#include "library/graphics/d3d9/d3d9_scene.h"
#include "library/graphics/d3d9/d3d9_shader_constants.h"
#include "library/graphics/d3d9/d3d9_shaders.h"
#include "library/graphics/d3d9/d3d9_state_cache.h"
#include "library/graphics/d3d9/d3d9_textures.h"
#include "library/graphics/draw_settings.h"
#include "library/graphics/graph_handle.h"
#include "library/graphics/graphics_api.h"
#include "library/graphics/graphics_restore.h"
#include "library/graphics/shader_handle.h"
#include "platform/d3d9/fake/fake_device9.h"

#include <array>
#include <cstring>
#include <functional>
#include <string>
#include <utility>

namespace {

// Fixture that starts the library windowed on the recording fake with Direct3D 11 disallowed. Its
// helpers read the fake's trace from a mark, read the library's constant set as floats, and reach
// a graph's texture record so tests can compare bound surfaces with it.
class D3D9Platform : public D3D9World {
 protected:
  // Order matters: Direct3D 11 is turned off before start-up so that start-up picks Direct3D 9,
  // which the last assertion checks; a failed assertion here fails the test before its body runs.
  void SetUp() override {
    D3D9World::SetUp();
    ASSERT_EQ(SetAllowDirect3D11(0), 0);
    ASSERT_EQ(StartWindowedLibrary(title_), 0);
    ASSERT_EQ(GraphicsApiKind, GRAPHICS_API_D3D9);
  }
  // Calls of the method since the mark.
  int CallsSince(size_t mark, const std::string& method) const {
    // The trace is taken by reference, so it sees every line appended up to now, not a copy from
    // the mark.
    const auto& trace = d3d9fake::Record().trace;
    int n = 0;
    // A line counts when it begins with the method name and a space, so "SetTransform" matches
    // "SetTransform 3 ..." but not a longer name that merely starts with it.
    for (size_t i = mark; i < trace.size(); ++i) n += trace[i].rfind(method + " ", 0) == 0 ? 1 : 0;
    return n;
  }
  // The last trace line of the method since the mark, or "".
  std::string LastCall(size_t mark, const std::string& method) const {
    const auto& trace = d3d9fake::Record().trace;
    // Walks back from the end to the mark, so the latest match wins; with i > mark the index i - 1
    // never goes below the mark, and a mark equal to the trace size searches nothing and returns
    // "".
    for (size_t i = trace.size(); i > mark; --i) {
      if (trace[i - 1].rfind(method + " ", 0) == 0) return trace[i - 1];
    }
    return "";
  }
  // The trace length now; passing it to CallsSince or LastCall later limits them to the lines
  // added after this point.
  static size_t Mark() { return d3d9fake::Record().trace.size(); }
  // Where the trace stood when the restore callback ran.
  static inline size_t RestoreMark = 0;
  // Static, like RestoreMark, so the capture-less lambda given as the restore callback can write
  // it; it holds what the state cache had in render-target slot 3 when the callback ran.
  static inline IDirect3DSurface9* RestoreSlot3 = nullptr;
  // A register of the library set as it holds it.
  static const float* Register(int kind, int index) {
    // Sets are indexed by constant kind, then by set; the data is read as floats, four to a
    // register, so register 2 starts at float 8.
    const auto& set = D3D9ShaderConstants.sets[kind][D3D9_CONSTANT_SET_LIBRARY];
    return reinterpret_cast<const float*>(set.data) + 4 * index;
  }
  static GRAPH_HANDLE_DATA* Graph(int handle) { return GetGraphHandleData(handle); }
  // The record of the image's first tile; tests compare its texture, surfaces and multisample
  // surface with what the state cache has bound.
  static const D3D9_TEXTURE_RECORD* Record(int handle) {
    return Graphics_D3D9_TextureRecord(&Graph(handle)->image->tiles[0]);
  }
};

// A draw area of zero width (left and right both 30) or zero height (top and bottom both 40) makes
// SetDrawArea return -1 before any device call, leaving the viewport and scissor byte for byte as
// the valid area set them.
TEST_F(D3D9Platform, AnEmptyDrawAreaIsRefusedAndLeavesViewportScissorAndProjectionAlone) {
  ASSERT_EQ(SetDrawClipRect(10, 20, 110, 70), 0);
  // From the area 10, 20 to 110, 70: width 110 - 10 = 100 and height 70 - 20 = 50, with the
  // scissor's bottom kept at 70.
  const D3DVIEWPORT9 viewport = D3D9DeviceState.viewport;
  const RECT scissor = D3D9DeviceState.scissor;
  EXPECT_EQ(viewport.X, 10u);
  EXPECT_EQ(viewport.Width, 100u);
  EXPECT_EQ(viewport.Height, 50u);
  EXPECT_EQ(scissor.bottom, 70);
  for (const RECT empty : {RECT{30, 20, 30, 70}, RECT{10, 40, 110, 40}}) {
    DrawSettings.drawArea = empty;
    const size_t mark = Mark();
    EXPECT_EQ(Graphics_D3D9_StateCache_SetDrawArea(), -1);
    // An unchanged trace length means no device call at all; the message shows a stray
    // SetTransform if one crept in.
    EXPECT_EQ(Mark(), mark) << "no device call: " << LastCall(mark, "SetTransform");
    EXPECT_EQ(std::memcmp(&D3D9DeviceState.viewport, &viewport, sizeof viewport), 0);
    EXPECT_EQ(std::memcmp(&D3D9DeviceState.scissor, &scissor, sizeof scissor), 0);
  }
}

TEST_F(D3D9Platform, TheDrawAreaSetsViewportScissorAndTheProjectionOfItsFormula) {
  // 2-D mode: the 2-D screen matrix times the inverse viewport matrix (pixels of the draw area back to clip space).
  ASSERT_EQ(SetDrawClipRect(8, 4, 72, 36), 0);
  // Forces 2-D mode and clears the viewport flag so the test can see SetDrawArea install the
  // viewport matrix again.
  DrawSettings.transform2DInstalled = 1;
  Camera.viewportInstalled = 0;
  const size_t mark = Mark();
  ASSERT_EQ(Graphics_D3D9_StateCache_SetDrawArea(), 0);
  EXPECT_EQ(Camera.viewportInstalled, 1);
  EXPECT_EQ(CallsSince(mark, "SetTransform"), 1);
  EXPECT_EQ(LastCall(mark, "SetTransform").rfind("SetTransform 3 ", 0), 0u) << "D3DTS_PROJECTION";
  // Builds the expected matrix as the given left matrix times the inverse viewport matrix, then
  // checks it against vertex registers c2 to c5.
  auto expectProjection = [](const FMATRIX4& left) {
    FMATRIX4 want;
    MatrixProduct4F(&want, &left, &Camera.viewportInverseF);
    for (int r = 0; r < 4; ++r) {
      // Transposed: register c2 + r holds column r.
      const float* c = Register(D3D9_CONSTANT_VERTEX_FLOAT, 2 + r);
      // Element k of register c2 + r is row k, column r of the expected matrix.
      for (int k = 0; k < 4; ++k) EXPECT_FLOAT_EQ(c[k], want.m[k][r]) << r << "," << k;
    }
  };
  FMATRIX4 screen;
  MatrixDToF(&screen, &Camera.screen2D);
  expectProjection(screen);
  // 3-D mode: projection times post-projection times the inverse viewport matrix.
  DrawSettings.transform2DInstalled = 0;
  // A non-default x scale, so that the expected product really depends on the post-projection
  // matrix.
  Camera.postProjectionF.m[0][0] = 2.0f;
  EXPECT_EQ(Graphics_D3D9_StateCache_SetProjection(), 0);
  FMATRIX4 both;
  MatrixProduct4F(&both, &Camera.projectionF, &Camera.postProjectionF);
  expectProjection(both);
  // The update sends only when asked.
  const size_t again = Mark();
  EXPECT_EQ(Graphics_D3D9_StateCache_UpdateProjection(0, 0), 0);
  EXPECT_EQ(CallsSince(again, "SetTransform"), 0);
  EXPECT_EQ(Graphics_D3D9_StateCache_UpdateProjection(1, 0), 0);
  EXPECT_EQ(CallsSince(again, "SetTransform"), 1);
}

// The shadow map's post-projection and viewport are both its own pixels, so they cancel: the vertex shader's
// projection registers hold the light's orthographic projection fitted to the area box, which takes the box's
// corners to the clip-space corners.
TEST_F(D3D9Platform, DrawingIntoAShadowMapSendsTheLightsProjectionOfItsAreaBox) {
  // A 32 x 16 draw target is selected first; the 64 x 64 shadow map is then begun from it.
  ASSERT_EQ(SelectDrawTarget(MakeDrawableGraph(32, 16, 0)), 0);
  const int map = HandleNew(SHADOWMAP_HANDLE_TYPE, 0, -1);
  ASSERT_GT(map, 0);
  SHADOWMAP_HANDLE_DATA* s = GetShadowMapHandleData(map);
  s->width = s->height = 64;
  // The box spans x -2 to 2, y -1 to 3 and z 1 to 5.
  const float low[3] = {-2.0f, -1.0f, 1.0f}, high[3] = {2.0f, 3.0f, 5.0f};
  for (int a = 0; a < 3; ++a) s->areaMin[a] = low[a], s->areaMax[a] = high[a];
  // Along +z the light's view is the identity, so the projection is the box's own fit.
  const FVECTOR3 along{0.0f, 0.0f, 1.0f};
  ASSERT_EQ(SetShadowMapLightDirection(map, &along), 0);
  ASSERT_EQ(Graphics_BeginShadowMapDrawing(map), 0);
  FMATRIX4 want{};
  // x and y map to a width of 2 and z to a range of 1, so the scales are 2 / 4 = 0.5, 2 / 4 = 0.5
  // and 1 / 4 = 0.25.
  for (int a = 0; a < 3; ++a) want.m[a][a] = (a == 2 ? 1.0f : 2.0f) / (high[a] - low[a]);
  // Offsets centre x and y and move the near z to 0: x gives -(2 - 2) * 0.5 * 0.5 = 0, y gives -(3
  // - 1) * 0.5 * 0.5 = -0.5, and z gives -1 * 0.25 = -0.25.
  want.m[3][0] = -(high[0] + low[0]) * 0.5f * want.m[0][0];
  want.m[3][1] = -(high[1] + low[1]) * 0.5f * want.m[1][1];
  want.m[3][2] = -low[2] * want.m[2][2];
  want.m[3][3] = 1.0f;
  for (int r = 0; r < 4; ++r) {
    const float* c = Register(D3D9_CONSTANT_VERTEX_FLOAT, 2 + r);
    for (int k = 0; k < 4; ++k) EXPECT_NEAR(c[k], want.m[k][r], 1e-5f) << "c" << 2 + r << "." << k;
  }
  // The far top corner of the box lands on clip (1, 1, 1), the near bottom one on (-1, -1, 0).
  for (const auto& [point, clip] : {std::pair{high, std::array{1.0f, 1.0f, 1.0f}},
                                    std::pair{low, std::array{-1.0f, -1.0f, 0.0f}}}) {
    for (int k = 0; k < 3; ++k) {
      const float* c = Register(D3D9_CONSTANT_VERTEX_FLOAT, 2 + k);
      // The dot product of register c2 + k with the point (x, y, z, 1) is clip component k; for
      // the high corner this gives 2 * 0.5 = 1, 3 * 0.5 - 0.5 = 1 and 5 * 0.25 - 0.25 = 1.
      EXPECT_NEAR(c[0] * point[0] + c[1] * point[1] + c[2] * point[2] + c[3], clip[k], 1e-5f) << k;
    }
  }
  ASSERT_EQ(Graphics_EndShadowMapDrawing(), 0);
  HandleDelete(map);
}

TEST_F(D3D9Platform, ExtraRenderTargetsBindRenderTargetGraphsRefuseOthersAndUnbindForInvalidHandles) {
  ASSERT_EQ(GraphicsShadersAvailable, 1);
  const int target = MakeDrawableGraph(32, 32, 1);
  const int plain = MakeEmptyGraph(32, 32, 0);
  ASSERT_GE(target, 0);
  ASSERT_GE(plain, 0);
  // Slot 1 with surface index 0 binds the graph's first surface.
  ASSERT_EQ(Graphics_D3D9_Target_SetRenderTargetIndex(1, target, 0), 0);
  EXPECT_EQ(D3D9DeviceState.renderTargets[1], Record(target)->surfaces[0]);
  // A graph made by MakeEmptyGraph is not a render target, so the call returns -1 and slot 1 keeps
  // its binding.
  EXPECT_EQ(Graphics_D3D9_Target_SetRenderTargetIndex(1, plain, 0), -1);
  EXPECT_EQ(D3D9DeviceState.renderTargets[1], Record(target)->surfaces[0]) << "a refusal keeps the binding";

  // The settings claim that slot 1 holds handle 12345 with surface 3; passing that handle unbinds
  // the slot on the device and zeroes both settings.
  DrawSettings.renderTargetGraph[1] = 12345;
  DrawSettings.renderTargetSurface[1] = 3;
  const size_t mark = Mark();
  EXPECT_EQ(Graphics_D3D9_Target_SetRenderTargetIndex(1, 12345, 3), 0);
  EXPECT_EQ(LastCall(mark, "SetRenderTarget"), "SetRenderTarget 1 0 -> 0x00000000");
  EXPECT_EQ(D3D9DeviceState.renderTargets[1], nullptr);
  EXPECT_EQ(DrawSettings.renderTargetGraph[1], 0);
  EXPECT_EQ(DrawSettings.renderTargetSurface[1], 0);

  // Without the library's shaders there are no extra targets.
  GraphicsShadersAvailable = 0;
  EXPECT_EQ(Graphics_D3D9_Target_SetRenderTargetIndex(1, target, 0), -1);
  GraphicsShadersAvailable = 1;
}

TEST_F(D3D9Platform, AMultisampledTargetIsResolvedIntoItsTextureWhenItIsLeft) {
  // Multisampling is set only around this one creation and set back to 0, so later graphs are made
  // without it.
  GraphCreateSettings.drawableMultiSampleCount = 4;
  const int target = MakeDrawableGraph(32, 32, 0);
  GraphCreateSettings.drawableMultiSampleCount = 0;
  ASSERT_GE(target, 0);
  ASSERT_NE(Record(target)->multisampleSurface, nullptr);
  ASSERT_EQ(SelectDrawTarget(target), 0);
  // While the graph is selected, draws go into its multisample surface, not into its texture's
  // surface.
  EXPECT_EQ(D3D9DeviceState.renderTargets[0], Record(target)->multisampleSurface);
  size_t mark = Mark();
  // Selecting the back screen (-2) leaves the target, and exactly one StretchRect copies its
  // multisample surface into the texture.
  ASSERT_EQ(SelectDrawTarget(-2), 0);
  EXPECT_EQ(CallsSince(mark, "StretchRect"), 1);
  // The back screen is the sub back buffer when the scene has one, else the module's back buffer.
  EXPECT_EQ(D3D9DeviceState.renderTargets[0],
            D3D9Scene.subBackBuffer != nullptr ? D3D9Scene.subBackBuffer : D3D9Module.backBuffer);

  // As an extra target, the next binding of the slot resolves it.
  ASSERT_EQ(Graphics_D3D9_Target_SetRenderTargetIndex(2, target, 0), 0);
  EXPECT_EQ(D3D9DeviceState.renderTargets[2], Record(target)->multisampleSurface);
  mark = Mark();
  // Handle -1 unbinds slot 2, and leaving the multisampled target resolves it with one
  // StretchRect.
  ASSERT_EQ(Graphics_D3D9_Target_SetRenderTargetIndex(2, -1, 0), 0);
  EXPECT_EQ(CallsSince(mark, "StretchRect"), 1);
}

// After a re-creation the state cache held the surfaces of the device before, so that a new surface at a
// reused address was never bound, and a multisampled extra target was resolved over the texture its program had
// just refilled. Neither happens now.
TEST_F(D3D9Platform, AReCreationForgetsTheTargetsOfTheDeviceBefore) {
  // Slot 1 needs at least two render targets.
  ASSERT_GE(GraphicsDeviceCaps.renderTargetCount, 2);
  GraphCreateSettings.drawableMultiSampleCount = 4;
  const int target = MakeDrawableGraph(32, 32, 0);
  GraphCreateSettings.drawableMultiSampleCount = 0;
  ASSERT_GE(target, 0);
  ASSERT_EQ(SetRenderTargetGraph(1, target, 0, 0), 0);
  EXPECT_EQ(D3D9DeviceState.renderTargets[1], Record(target)->multisampleSurface);
  auto* released = reinterpret_cast<IDirect3DSurface9*>(&D3D9DeviceState);  // any address of the old device
  // Slot 3 of the cache is made to hold a non-null surface that the device never bound; the
  // callback records what slot 3 holds when restoring begins.
  D3D9DeviceState.renderTargets[3] = released;
  // The lambda captures nothing, which is why it writes the fixture's static members.
  SetGraphicsRestoreCallback([] {
    RestoreMark = Mark();
    RestoreSlot3 = D3D9DeviceState.renderTargets[3];
  });
  ASSERT_EQ(Graphics_D3D9_Device_Recreate(0, -1, -1, -1, -1), 0);
  // RestoreMark stays 0 unless the callback ran, and the trace is not empty by then.
  ASSERT_GT(RestoreMark, 0u);
  EXPECT_EQ(CallsSince(RestoreMark, "StretchRect"), 0) << "nothing resolved over what the program restored";
  EXPECT_EQ(RestoreSlot3, nullptr) << "the new device has nothing in slot 3";
  EXPECT_EQ(D3D9DeviceState.renderTargets[1], Record(target)->multisampleSurface) << "bound again";
}

TEST_F(D3D9Platform, ANewDrawTargetBindsItsSurfaceAndTheDrawSettingsForgetTheirTexture) {
  const int target = MakeDrawableGraph(16, 16, 0);
  ASSERT_GE(target, 0);
  // The draw settings are made to hold the target's own texture with both dirty flags clear, so
  // selecting the target must visibly drop the texture and raise both flags.
  D3D9DrawSettings.texture = static_cast<IDirect3DTexture9*>(Record(target)->texture);
  D3D9DrawSettings.blendStateDirty = 0;
  D3D9DrawSettings.texturesDirty = 0;
  ASSERT_EQ(SelectDrawTarget(target), 0);
  EXPECT_EQ(D3D9DeviceState.renderTargets[0], Record(target)->surfaces[0]);
  EXPECT_EQ(D3D9DrawSettings.texture, nullptr);
  EXPECT_EQ(D3D9DrawSettings.texturesDirty, 1);
  EXPECT_EQ(D3D9DrawSettings.blendStateDirty, 1);
  EXPECT_EQ(D3D9DeviceState.viewport.Width, 16u) << "the draw area follows the target";
  ASSERT_EQ(SelectDrawTarget(-2), 0);
  EXPECT_EQ(D3D9DeviceState.renderTargets[0],
            D3D9Scene.subBackBuffer != nullptr ? D3D9Scene.subBackBuffer : D3D9Module.backBuffer);
}

TEST_F(D3D9Platform, TheAlphaTargetFlagNeedsASingleAlphaRenderTargetGraph) {
  const int alphaTarget = MakeDrawableGraph(16, 16, 1);
  const int opaqueTarget = MakeDrawableGraph(16, 16, 0);
  ASSERT_GE(alphaTarget, 0);
  ASSERT_GE(opaqueTarget, 0);
  // One row: the graph for slot 0, the graph for slot 1 (0 for none), and the flag the update
  // should reach.
  struct CASE {
    const char* name;
    int target;
    int slot1;
    int flag;
  };
  const CASE cases[] = {
      {"alpha render target", alphaTarget, 0, 1},
      {"a second target in slot 1", alphaTarget, opaqueTarget, 0},
      {"render target without alpha", opaqueTarget, 0, 0},
      {"back screen", -2, 0, 0},
      {"front screen", -4, 0, 0},
      {"deleted graph", 0x7FFFFFF, 0, 0},
  };
  for (const CASE& c : cases) {
    SCOPED_TRACE(c.name);
    DrawSettings.renderTargetGraph[0] = c.target;
    DrawSettings.renderTargetGraph[1] = c.slot1;
    // The flag starts at the opposite of the expected value (1 - 1 = 0, 1 - 0 = 1), so the first
    // update always changes it.
    DrawSettings.targetAlpha = 1 - c.flag;
    D3D9DrawSettings.blendStateDirty = 0;
    DrawSettingsChanged = 0;
    EXPECT_EQ(Graphics_D3D9_Target_UpdateAlphaTargetFlag(), 0);
    EXPECT_EQ(DrawSettings.targetAlpha, c.flag);
    EXPECT_EQ(D3D9DrawSettings.blendStateDirty, 1) << "a change rebuilds the blend state";
    EXPECT_EQ(DrawSettingsChanged, 1);
    // A second update with nothing changed must leave the blend state clean.
    D3D9DrawSettings.blendStateDirty = 0;
    EXPECT_EQ(Graphics_D3D9_Target_UpdateAlphaTargetFlag(), 0);
    EXPECT_EQ(D3D9DrawSettings.blendStateDirty, 0) << "no change, nothing to rebuild";
  }
  // Puts slot 0 back on the back screen and empties slot 1 for the tests after this one.
  DrawSettings.renderTargetGraph[0] = -2;
  DrawSettings.renderTargetGraph[1] = 0;
}

TEST_F(D3D9Platform, TheBlendGraphBindsItsFirstTextureAndNoneClearsIt) {
  const int blend = MakeEmptyGraph(64, 32, 0);
  ASSERT_GE(blend, 0);
  D3D9_DRAW_SETTINGS& d = D3D9DrawSettings;
  // With blend type 1 the two ints are read as the rule's border and range; with type 0 the single
  // int is the cross-fade alpha.
  const int rule[2] = {128, 16};
  ASSERT_EQ(Graphics_D3D9_StateCache_SetBlendGraph(Graph(blend), 1, rule), 0);
  EXPECT_EQ(d.blendTexture, static_cast<IDirect3DTexture9*>(Record(blend)->texture));
  // The width is kept as is, the height as its reciprocal: 1 / 32.
  EXPECT_FLOAT_EQ(d.blendTextureWidth, 64.0f);
  EXPECT_FLOAT_EQ(d.blendTextureInvHeight, 1.0f / 32.0f);
  EXPECT_EQ(d.blendTextureType, 1);
  EXPECT_EQ(d.ruleBorder, 128);
  EXPECT_EQ(d.ruleRange, 16);
  const int crossFade[1] = {77};
  ASSERT_EQ(Graphics_D3D9_StateCache_SetBlendGraph(Graph(blend), 0, crossFade), 0);
  EXPECT_EQ(d.blendTextureType, 0);
  EXPECT_EQ(d.crossFadeAlpha, 77);

  // Flags are cleared and a blend graph is recorded, so that clearing with null must reset the
  // graph to -1, drop the texture and raise both flags.
  d.blendStateDirty = d.texturesDirty = 0;
  DrawSettings.blendGraph = blend;
  ASSERT_EQ(Graphics_D3D9_StateCache_SetBlendGraph(nullptr, 0, nullptr), 0);
  EXPECT_EQ(DrawSettings.blendGraph, -1);
  EXPECT_EQ(d.blendTexture, nullptr);
  EXPECT_EQ(d.texturesDirty, 1);
  EXPECT_EQ(d.blendStateDirty, 1);
  d.texturesDirty = 0;
  // A second clear finds no texture bound and leaves the textures clean.
  ASSERT_EQ(Graphics_D3D9_StateCache_SetBlendGraph(nullptr, 0, nullptr), 0);
  EXPECT_EQ(d.texturesDirty, 0) << "nothing bound, nothing to do";
}

TEST_F(D3D9Platform, ShadowMapParametersFillTheirSlotsOfC18ToC21) {
  auto params = [] {
    std::vector<float> v;
    // Sixteen floats, four from each of pixel registers c18 to c21 in order.
    for (int r = 18; r < 22; ++r) v.insert(v.end(), Register(D3D9_CONSTANT_PIXEL_FLOAT, r), Register(D3D9_CONSTANT_PIXEL_FLOAT, r) + 4);
    return v;
  };
  // No map in use gives the expected fallback values.
  for (int& slot : DrawSettings.shadowMapsInUse) slot = 0;
  ASSERT_EQ(Graphics_D3D9_ShadowMap_SendParams(), 0);
  EXPECT_EQ(params(), (std::vector<float>{1, 0, 1, 1, 1, 1, 0, 1, 1, 1, 1, 0, 1, 1, 1, 0}));

  const int handle = HandleNew(SHADOWMAP_HANDLE_TYPE, 0, -1);
  ASSERT_GT(handle, 0);
  SHADOWMAP_HANDLE_DATA* map = GetShadowMapHandleData(handle);
  ASSERT_NE(map, nullptr);
  map->bias[0] = 0.25f;
  map->bias[2] = 0.5f;
  DrawSettings.shadowMapsInUse[1] = handle;
  ASSERT_EQ(Graphics_D3D9_ShadowMap_SendParams(), 0);
  // With map 1 in use, only floats 5 and 6 (c19.y and c19.z) change, from 1 and 0 to the map's
  // bias[0] of 0.25 and bias[2] of 0.5.
  EXPECT_EQ(params(), (std::vector<float>{1, 0, 1, 1, 1, 0.25f, 0.5f, 1, 1, 1, 1, 0, 1, 1, 1, 0}));
  DrawSettings.shadowMapsInUse[1] = 0;
  HandleDelete(handle);
}

TEST_F(D3D9Platform, TheDispatchersReachTheStateCache) {
  // One row: a call through the API dispatcher and a check of the state cache after it. The rows
  // run in table order on one device, so each sees the state left by those before it.
  struct CASE {
    const char* name;
    std::function<void()> call;
    std::function<bool()> holds;
  };
  // The translation (3, 4, 5) sits in row 3; transposed into registers, element 3 of the first
  // view register is m[3][0] = 3.
  const FMATRIX4 view{{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {3, 4, 5, 1}}};
  size_t mark = 0;
  LIGHT_PARAM light{};
  // The test expects library light type 3 to arrive as D3DLIGHT_DIRECTIONAL, with diffuse red,
  // direction y and phi copied across.
  light.type = 3;
  light.diffuse[0] = 0.5f;
  light.direction[1] = -1.0f;
  light.phi = 0.75f;
  const CASE cases[] = {
      {"fog colour", [] { Graphics_Api_SetFogColor(0x00123456); },
       [] { return D3D9DeviceState.fogColour == 0x00123456u; }},
      {"fog range", [] { Graphics_Api_SetFogRange(10.0f, 90.0f); },
       [] { return D3D9DeviceState.fogStart == 10.0f && D3D9DeviceState.fogEnd == 90.0f; }},
      {"fog mode", [] { Graphics_Api_SetFogMode(D3DFOG_EXP2); },
       [] { return D3D9DeviceState.fogVertexMode == D3DFOG_EXP2; }},
      {"fog switch", [] { Graphics_Api_SetFogEnable(1); }, [] { return D3D9DeviceState.fogEnable == 1; }},
      {"texture address", [] { Graphics_Api_SetTextureAddressMode(D3DTADDRESS_MIRROR, D3DTADDRESS_WRAP, 2); },
       [] { return D3D9DeviceState.addressU[2] == D3DTADDRESS_MIRROR && D3D9DeviceState.addressV[2] == D3DTADDRESS_WRAP; }},
      {"draw mode", [] { Graphics_Api_SetDrawFilterMode(1); }, [] { return D3D9DeviceState.drawMode == 1; }},
      {"anisotropy", [] { Graphics_Api_SetMaxAnisotropy(4); },
       [] { return D3D9DeviceState.maxAnisotropyAll == 4 && D3D9DeviceState.maxAnisotropy[0] == 4; }},
      {"view matrix", [&] { Graphics_Api_ApplyViewMatrix(&view); },
       [] { return Register(D3D9_CONSTANT_VERTEX_FLOAT, D3D9_VC_VIEW)[3] == 3.0f; }},
      {"light", [&] { Graphics_Api_SetLightParam(1, &light); },
       [] {
         const D3DLIGHT9& l = D3D9DeviceState.lights[1];
         return l.Type == D3DLIGHT_DIRECTIONAL && l.Diffuse.r == 0.5f && l.Direction.y == -1.0f && l.Phi == 0.75f;
       }},
      {"light switch", [] { Graphics_Api_SetLightEnable(1, 1); }, [] { return D3D9DeviceState.lightEnabled[1] == 1; }},
      {"additive colour", [] { SetDrawAdditiveColor(255, 0, 51); },
       [] {
         const float* c = Register(D3D9_CONSTANT_PIXEL_FLOAT, 22);
         // Channels are scaled by 1 / 255: 255 becomes 1 and 51 becomes 0.2, landing in the
         // register's second and fourth floats.
         return c[0] == 0.0f && c[1] == 1.0f && c[2] == 0.0f && c[3] == 0.2f;
       }},
      // The shader state refreshed: the next draw applies its blend state and shaders anew.
      {"shader state",
       [] {
         D3D9DrawSettings.blendStateDirty = D3D9DrawSettings.stateChanged = 0;
         Graphics_Api_RefreshShaderUseIndex();
       },
       [] { return D3D9DrawSettings.blendStateDirty == 1 && D3D9DrawSettings.stateChanged == 1; }},
      // The draw-state re-send: cached states sent again though unchanged, the blend mode among them, and the
      // preparation run with flag word 0 under a force flag that is down again afterwards.
      {"draw-state re-send",
       [&] {
         mark = Mark();
         // A non-zero flag word, so the check can see the re-send reset it to 0.
         D3D9Batch.preparedFlags = 0x20;
         EXPECT_EQ(Graphics_Api_ReapplyDeviceState(), 0);
       },
       [&] {
         // Any SetRenderState for alpha blending since the mark shows the cached blend mode was
         // sent again.
         return LastCall(mark, "SetRenderState " + std::to_string(D3DRS_ALPHABLENDENABLE)) != "" &&
                D3D9Batch.preparedFlags == 0 && D3D9DrawSettings.force == 0;
       }},
      // A present is followed by that re-send: its own targets, shaders and stages do not outlast it.
      {"present",
       [&] {
         mark = Mark();
         ASSERT_EQ(Graphics_Api_PresentFrame(), 0);
       },
       [&] {
         const auto& trace = d3d9fake::Record().trace;
         size_t present = trace.size();
         for (size_t i = mark; i < trace.size(); ++i) {
           // Finds the last present line of either kind; if there is none, present stays at the
           // trace size and the check fails.
           if (trace[i].rfind("Present ", 0) == 0 || trace[i].rfind("SwapChain.Present ", 0) == 0) present = i;
         }
         // At least one SetRenderState after the present shows the re-send followed it.
         return present < trace.size() && CallsSince(present, "SetRenderState") > 0;
       }},
  };
  for (const CASE& c : cases) {
    c.call();
    EXPECT_TRUE(c.holds()) << c.name;
  }
}

}  // namespace

namespace {

// On a device, the end of a shadow map's drawing binds the extra render target of before again (one changed while
// drawing included), binds the target of before in slot 0, and the shader use index leaves the shadow-map
// drawing shaders.
TEST_F(D3D9Platform, EndingAShadowMapsDrawingBindsTheTargetsOfBeforeAndLeavesItsShaders) {
  ASSERT_GE(GraphicsDeviceCaps.renderTargetCount, 2);
  const int target = MakeDrawableGraph(16, 16, 0);
  const int extra = MakeDrawableGraph(16, 16, 0);
  const int other = MakeDrawableGraph(16, 16, 0);
  ASSERT_GE(other, 0);
  ASSERT_EQ(SelectDrawTarget(target), 0);
  ASSERT_EQ(SetRenderTargetGraph(1, extra, 0, 0), 0);
  // The index before the shadow map, taken after a refresh so it reflects the current target and
  // extra target.
  Graphics_D3D9_Shader_RefreshUseIndex();
  const D3D9_SHADER_USE_INDEX before = D3D9ShaderUseIndex;
  const int map = HandleNew(SHADOWMAP_HANDLE_TYPE, 0, -1);
  ASSERT_GT(map, 0);
  // A 16 x 16 map, the same size as the targets.
  GetShadowMapHandleData(map)->width = GetShadowMapHandleData(map)->height = 16;

  ASSERT_EQ(Graphics_BeginShadowMapDrawing(map), 0);
  // Refreshed inside the drawing so that it reflects the shadow-map state.
  Graphics_D3D9_Shader_RefreshUseIndex();
  EXPECT_NE(D3D9ShaderUseIndex.v[1], before.v[1]) << "the shadow-map drawing shaders are chosen while drawing";
  // Changing slot 1 during the drawing binds the new graph at once; ending must still bring back
  // the extra target that was there before.
  ASSERT_EQ(SetRenderTargetGraph(1, other, 0, 0), 0);
  EXPECT_EQ(D3D9DeviceState.renderTargets[1], Record(other)->surfaces[0]);

  ASSERT_EQ(Graphics_EndShadowMapDrawing(), 0);
  EXPECT_EQ(DrawSettings.renderTargetGraph[0], target);
  EXPECT_EQ(D3D9DeviceState.renderTargets[0], Record(target)->surfaces[0]);
  EXPECT_EQ(DrawSettings.renderTargetGraph[1], extra);
  EXPECT_EQ(D3D9DeviceState.renderTargets[1], Record(extra)->surfaces[0]);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(D3D9ShaderUseIndex.v[i], before.v[i]) << "index " << i;
  // A second end with no drawing open returns -1.
  EXPECT_EQ(Graphics_EndShadowMapDrawing(), -1);
  // Empties slot 1 so that later tests start with no extra target.
  SetRenderTargetGraph(1, 0, 0, 0);
  HandleDelete(map);
}

}  // namespace
