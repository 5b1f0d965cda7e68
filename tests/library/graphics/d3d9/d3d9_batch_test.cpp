// The Direct3D 9 vertex batch, the draw preparation and the image drawers' vertices on the recording fake: how
// many quads a slot holds, the primitive counts, the rule blend that discards, the setters' flushes, and where the
// drawers put their corners and texture coordinates.
#include "d3d9_world.h"

#include "library/core/system_base.h"
#include "library/graphics/d3d9/d3d9_api.h"
#include "library/graphics/d3d9/d3d9_batch.h"
#include "library/graphics/d3d9/d3d9_blend.h"
#include "library/graphics/d3d9/d3d9_formats.h"
#include "library/graphics/d3d9/d3d9_image_draw.h"
#include "library/graphics/d3d9/d3d9_scene.h"
#include "library/graphics/d3d9/d3d9_shader_constants.h"
#include "library/graphics/d3d9/d3d9_state_cache.h"
#include "library/graphics/d3d9/d3d9_textures.h"
#include "library/graphics/draw_settings.h"
#include "library/graphics/graph_handle.h"
#include "library/graphics/graphics_api.h"
#include "platform/d3d9/fake/fake_device9.h"

#include <cstring>
#include <string>
#include <vector>

namespace {

// Short aliases for the global device state and draw settings; the tests read them and TearDown
// resets them by assignment.
D3D9_DEVICE_STATE& S = D3D9DeviceState;
D3D9_DRAW_SETTINGS& D = D3D9DrawSettings;

// Sets up a bare device on the fake, with shader constants initialised, a 640 x 480 draw area, a
// reset state cache, an empty batch and two 16 x 16 managed textures.
class BatchOnFake : public D3D9World {
 protected:
  void SetUp() override {
    D3D9World::SetUp();
    // An ending program empties the batch without drawing; an earlier library run may have left the flag up.
    ClearProgramEndingFlag();
    MakeBareDevice();
    GraphicsApiKind = GRAPHICS_API_D3D9;
    Graphics_D3D9_Device_ReadCaps();
    Graphics_D3D9_ShaderConst_Initialize(&D3D9ShaderConstants);
    Graphics_D3D9_ShaderConst_ApplySets(&D3D9ShaderConstants, 1);
    ResetDrawSettings();
    DrawSettings.drawArea = RECT{0, 0, 640, 480};
    const float area[4] = {0.0f, 0.0f, 640.0f, 480.0f};
    std::memcpy(DrawSettings.drawAreaF, area, sizeof area);
    ASSERT_EQ(Graphics_D3D9_StateCache_Reset(), 0);
    ASSERT_EQ(Graphics_D3D9_Batch_Flush(0), 0);  // the reset's point
    for (IDirect3DTexture9** t : {&texture_, &other_}) {
      ASSERT_EQ(D3D9Api_Device_CreateTexture(16, 16, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, t, nullptr), D3D_OK);
    }
    // Reset last, so the record's counts and trace hold only the test's own calls and not the
    // set-up's texture creation.
    d3d9fake::Reset();
  }
  void TearDown() override {
    // The draw settings drop their texture pointers before the textures are released, so they
    // never hold released ones.
    D.texture = D.blendTexture = nullptr;
    for (IDirect3DTexture9* t : {texture_, other_}) {
      if (t) t->Release();
    }
    // Value-initialising the globals keeps one test's batch, state and flags out of the next.
    S = D3D9_DEVICE_STATE{};
    D = D3D9_DRAW_SETTINGS{};
    D3D9Batch = D3D9_BATCH{};
    D3D9TargetAlphaFlag = 0;
    Graphics_D3D9_ShaderConst_Initialize(&D3D9ShaderConstants);
    D3D9World::TearDown();
  }
  // Returns 0 when the record has no DrawPrimitiveUP entry, since names that were never called
  // have no key.
  static int Draws() {
    const auto& counts = d3d9fake::Record().counts;
    const auto it = counts.find("DrawPrimitiveUP");
    return it == counts.end() ? 0 : it->second;
  }
  static std::vector<std::string> DrawLines() {
    std::vector<std::string> out;
    for (const std::string& line : d3d9fake::Record().trace) {
      // Keeps the trace lines that start with "Draw" and cuts each one at " ->". A line without "
      // ->" gets npos from find, and substr keeps the whole line.
      if (line.rfind("Draw", 0) == 0) out.push_back(line.substr(0, line.find(" ->")));
    }
    return out;
  }
  // Vertex i of the current slot's array: float field at byte offset.
  static float F(int i, int offset) {
    const int slot = Graphics_D3D9_Batch_CurrentSlot();
    float v = 0;
    // Reads 4 bytes at i * stride + offset in the current slot's array. As the tests use them,
    // offset 0 is x, 4 is y, 8 is z, and 20 and 24 are u and v.
    std::memcpy(&v, Graphics_D3D9_Batch_SlotArray(slot) + i * D3D9_BATCH_SLOTS[slot].stride + offset, 4);
    return v;
  }
  // A one-tile graph of w x h on a 16 x 16 texture.
  GRAPH_HANDLE_DATA* Graph(int w, int h) {
    record_ = D3D9_TEXTURE_RECORD{};
    record_.texture = texture_;
    tile_ = GRAPH_TEXTURE_TILE{&record_, 0, 0, w, h, 16, 16};
    image_ = GRAPH_ORIG_DATA{};
    image_.width = w, image_.height = h, image_.tileCount = 1, image_.tiles = &tile_;
    graph_ = GRAPH_HANDLE_DATA{};
    graph_.image = &image_;
    graph_.width = w, graph_.height = h;
    graph_.widthF = static_cast<float>(w), graph_.heightF = static_cast<float>(h);
    graph_.drawInfoCount = 1;
    GRAPH_TILE_DRAW_INFO& d = graph_.drawInfo[0];
    for (int k = 0; k < 4; ++k) {
      // Bit 0 of k picks the right edge and bit 1 the bottom, so k = 0..3 is top-left, top-right,
      // bottom-left, bottom-right. u and v are x / 16 and y / 16, so a width of 10 gives u = 0.625
      // on the right.
      const float x = (k & 1) ? static_cast<float>(w) : 0.0f, y = (k & 2) ? static_cast<float>(h) : 0.0f;
      d.vertex[k] = GRAPH_TILE_VERTEX{x, y, x / 16.0f, y / 16.0f};
    }
    d.tile = &tile_;
    return &graph_;
  }
  IDirect3DTexture9* texture_ = nullptr;
  IDirect3DTexture9* other_ = nullptr;
  D3D9_TEXTURE_RECORD record_{};
  GRAPH_TEXTURE_TILE tile_{};
  GRAPH_ORIG_DATA image_{};
  GRAPH_HANDLE_DATA graph_{};
};

// ---- The batch ----

// A batch holds at most capacity - 1 vertices: the quad that would reach the capacity draws the others first.
TEST_F(BatchOnFake, EachSlotHoldsItsQuadsAndTheNextOneDrawsFirst) {
  struct SLOT_CASE {
    int textureKind, quads, stride;
  } cases[] = {{0, 537, 20}, {1, 389, 28}, {2, 272, 40}};
  for (const SLOT_CASE& c : cases) {
    // Flushing on both sides of the kind change empties whatever was left under the old slot and
    // starts the new slot's array empty.
    ASSERT_EQ(Graphics_D3D9_Batch_Flush(0), 0);
    D3D9Batch.textureKind = c.textureKind;
    ASSERT_EQ(Graphics_D3D9_Batch_Flush(0), 0);
    d3d9fake::Reset();
    for (int q = 0; q < c.quads; ++q) ASSERT_NE(Graphics_D3D9_Batch_Reserve(0, D3DPT_TRIANGLELIST, 6), nullptr);
    EXPECT_EQ(Draws(), 0) << c.textureKind;
    EXPECT_EQ(D3D9Batch.vertexCount, 6 * c.quads);
    ASSERT_NE(Graphics_D3D9_Batch_Reserve(0, D3DPT_TRIANGLELIST, 6), nullptr);
    // The reserve that does not fit draws the stored quads as one triangle list (type 4) of two
    // primitives per quad, for example 1074 for slot 0's 537. It then holds only the new quad's 6
    // vertices.
    EXPECT_EQ(DrawLines(), std::vector<std::string>({"DrawPrimitiveUP 4 " + std::to_string(2 * c.quads) + " " +
                                                     std::to_string(c.stride)}));
    EXPECT_EQ(D3D9Batch.vertexCount, 6);
    // The draw binds the vertex format of the slot's vertex input.
    EXPECT_EQ(S.fvf, D3D9_VERTEX_INPUT_FVF[D3D9_BATCH_SLOTS[c.textureKind].vertexInput]);
  }
  // This runs on slot 2, the last case; 1638 vertices are more than slot 2 can hold even when
  // empty, so the reserve returns null.
  EXPECT_EQ(Graphics_D3D9_Batch_Reserve(0, D3DPT_TRIANGLELIST, 1638), nullptr) << "never fits";
}

TEST_F(BatchOnFake, PrimitiveCountsFollowTheType) {
  struct COUNT_CASE {
    int type, vertices, primitives;
  } cases[] = {{D3DPT_POINTLIST, 5, 5},    {D3DPT_LINELIST, 7, 3},     {D3DPT_LINESTRIP, 5, 4},
               {D3DPT_TRIANGLELIST, 7, 2}, {D3DPT_TRIANGLESTRIP, 5, 3}, {D3DPT_TRIANGLEFAN, 6, 4},
               {D3DPT_TRIANGLESTRIP, 2, 0}, {D3DPT_TRIANGLEFAN, 2, 0},  {0, 4, 0}};
  for (const COUNT_CASE& c : cases) {
    EXPECT_EQ(Graphics_D3D9_Batch_PrimitiveCount(c.type, c.vertices), c.primitives) << c.type << " " << c.vertices;
  }
  // An odd line list and a two-vertex strip as the batch draws them (untextured after the reset).
  ASSERT_NE(Graphics_D3D9_Batch_Reserve(0, D3DPT_LINELIST, 3), nullptr);
  // Changing type draws the pending line list first: 3 vertices make 1 line (type 2). The strip's
  // 2 vertices draw at the flush with 0 primitives, both at slot 0's stride of 20.
  ASSERT_NE(Graphics_D3D9_Batch_Reserve(0, D3DPT_TRIANGLESTRIP, 2), nullptr);
  ASSERT_EQ(Graphics_D3D9_Batch_Flush(0), 0);
  EXPECT_EQ(DrawLines(), std::vector<std::string>({"DrawPrimitiveUP 2 1 20", "DrawPrimitiveUP 5 0 20"}));
  // An empty flush draws nothing and starts the array again.
  ASSERT_EQ(Graphics_D3D9_Batch_Flush(0), 0);
  EXPECT_EQ(Draws(), 2);
  // The empty flush leaves the draw count at 2 and moves the write position back to the start of
  // the array.
  EXPECT_EQ(D3D9Batch.writePosition, Graphics_D3D9_Batch_SlotArray(0));
}

// A rule blend at border 255 draws nothing: neither at a flush nor when a full batch or another primitive type
// empties it.
TEST_F(BatchOnFake, ARuleAtBorder255DiscardsEveryEmptying) {
  ASSERT_EQ(Graphics_D3D9_Batch_SetTexture(texture_), 0);
  ASSERT_EQ(Graphics_D3D9_Batch_SetBlendTexture(other_, 16, 16), 0);
  const int params[2] = {255, 0};
  ASSERT_EQ(Graphics_D3D9_Batch_SetBlendTextureParam(1, params), 0);
  // Applying the blend with border 255 sets discard and selects slot 2, which draws a texture
  // together with a blend texture.
  Graphics_D3D9_StateCache_ApplyBlendAndShaders(nullptr, 0, 1, 1);
  ASSERT_EQ(D3D9Batch.discard, 1);
  ASSERT_EQ(D3D9Batch.textureKind, 2);
  d3d9fake::Reset();
  // 272 quads fill slot 2 (see the first test), so the 273rd triggers the full-batch emptying.
  for (int q = 0; q < 273; ++q) Graphics_D3D9_Batch_Reserve(0, D3DPT_TRIANGLELIST, 6);  // overflow
  Graphics_D3D9_Batch_Reserve(0, D3DPT_LINELIST, 2);                                  // another type
  ASSERT_EQ(Graphics_D3D9_Batch_Flush(0), 0);
  // None of the three emptyings (overflow, type change, flush) reached the device.
  EXPECT_EQ(Draws(), 0);
  EXPECT_EQ(D3D9Batch.vertexCount, 0);
}

TEST_F(BatchOnFake, TheSameTextureTwiceKeepsTheBatchAnotherDrawsIt) {
  ASSERT_EQ(Graphics_D3D9_Batch_SetTexture(texture_), 0);
  Graphics_D3D9_Batch_Reserve(0, D3DPT_TRIANGLELIST, 6);
  d3d9fake::Reset();
  // Cleared so the checks below see only what the following SetTexture calls set.
  D.stateChanged = D.texturesDirty = 0;
  ASSERT_EQ(Graphics_D3D9_Batch_SetTexture(texture_), 0);
  EXPECT_EQ(Draws(), 0);
  EXPECT_EQ(D.texturesDirty, 0);
  ASSERT_EQ(Graphics_D3D9_Batch_SetTexture(other_), 0);
  // A different texture draws the pending quad first and marks both textures and state dirty.
  EXPECT_EQ(Draws(), 1);
  EXPECT_EQ(D.texturesDirty, 1);
  EXPECT_EQ(D.stateChanged, 1);
  // Between none and a texture the blend state is rebuilt too; without a device nothing changes.
  D.blendStateDirty = 0;
  ASSERT_EQ(Graphics_D3D9_Batch_SetTexture(nullptr), 0);
  EXPECT_EQ(D.blendStateDirty, 1);
}

TEST_F(BatchOnFake, TheFirstDrawOfAScenePrepares) {
  // Applying 0x8001 records it as prepared. With DrawSettingsChanged cleared, the same flags are
  // not due again but different flags (0x8000) are.
  Graphics_D3D9_Batch_ApplyDrawSettings(0x8001);
  DrawSettingsChanged = 0;
  EXPECT_FALSE(Graphics_D3D9_Batch_PreparationDue(0x8001));
  EXPECT_TRUE(Graphics_D3D9_Batch_PreparationDue(0x8000));
  Graphics_D3D9_Device_EndSceneOnce();
  Graphics_D3D9_Device_BeginSceneOnce();
  // A new scene clears the prepared flags, so the first draw of the scene prepares again.
  EXPECT_EQ(D3D9Batch.preparedFlags, 0u);
  EXPECT_TRUE(Graphics_D3D9_Batch_PreparationDue(0x8001));
}

TEST_F(BatchOnFake, ADrawWithoutCullingFlagTurnsCullingOff) {
  DrawSettings.cullMode = 2;
  // Only with the culling flag does the cull mode 2 from the settings reach the state.
  Graphics_D3D9_Batch_ApplyDrawSettings(D3D9_DRAW_CULLING);
  EXPECT_EQ(S.cullMode, 2);
  Graphics_D3D9_Batch_Reserve(0, D3DPT_TRIANGLELIST, 3);
  d3d9fake::Reset();
  // Flags without culling set culling to none, but the pending triangle is drawn under the old
  // mode before the change.
  Graphics_D3D9_Batch_ApplyDrawSettings(D3D9_DRAW_TEXTURED);
  EXPECT_EQ(S.cullMode, 0);
  EXPECT_EQ(d3d9fake::Record().renderStates.at(D3DRS_CULLMODE), static_cast<DWORD>(D3DCULL_NONE));
  EXPECT_EQ(Draws(), 1) << "the pending triangle was drawn under the old culling";
}

TEST_F(BatchOnFake, TextureAlphaFlagsFollowModeFilterAndPosition) {
  // Per the case comments, a texture needs both 0x8000 (textured) and 0x0001 (transparent) set for
  // any alpha test or blend; test and blend then follow the position kind, the blend mode and the
  // draw mode.
  struct ALPHA_CASE {
    uint32_t flags;
    int mode, drawMode, test, blend;
  } cases[] = {
      {0x8001 | D3D9_DRAW_ALPHA_TEST, 0, 1, 0, 1},                               // bilinear, float position
      {0x8001 | D3D9_DRAW_ALPHA_TEST | D3D9_DRAW_INTEGER_POSITION, 0, 1, 1, 0},  // integer position: tested
      {0x8001 | D3D9_DRAW_ALPHA_TEST, 2, 0, 0, 1},                               // a blend mode blends
      {0x8001 | D3D9_DRAW_ALPHA_CHANNEL, 0, 0, 0, 1},
      {0x8001 | D3D9_DRAW_ALPHA_TEST, 8, 0, 1, 0},
      {0x8000 | D3D9_DRAW_ALPHA_TEST, 0, 0, 0, 0},  // not transparent
      {0x0001 | D3D9_DRAW_ALPHA_TEST, 0, 0, 0, 0},  // no texture
  };
  for (const ALPHA_CASE& c : cases) {
    const D3D9_TEXTURE_ALPHA_FLAGS f = Graphics_D3D9_TextureAlphaFlags(c.flags, c.mode, c.drawMode);
    EXPECT_EQ(f.test, c.test) << std::hex << c.flags << " " << c.mode;
    EXPECT_EQ(f.blend, c.blend) << std::hex << c.flags << " " << c.mode;
  }
}

TEST_F(BatchOnFake, TheColourWordCarriesBrightAndBlendAlpha) {
  DrawSettings.bright = 0x102030;
  DrawSettings.blendMode = 0, DrawSettings.blendParam = 100;
  Graphics_D3D9_Batch_UpdateDrawColor();
  // Bright fills the low 24 bits. Blend mode 0 gives alpha 0xFF; mode 1 puts blendParam 100 (0x64)
  // in the top byte.
  EXPECT_EQ(D3D9Batch.vertexColour, 0xFF102030u);
  DrawSettings.blendMode = 1;
  Graphics_D3D9_Batch_UpdateDrawColor();
  EXPECT_EQ(D3D9Batch.vertexColour, 0x64102030u);
}

// The filters' preparation: the bound texture goes, the user record's alpha test defaults to GREATER 0, constant
// sets 0 and 1 are enabled, and without a vertex type the blend vertex format is bound.
TEST_F(BatchOnFake, TheShaderPreparationUnbindsTheTextureAndBindsTheBlendFormat) {
  ASSERT_EQ(Graphics_D3D9_Batch_SetTexture(texture_), 0);
  Graphics_D3D9_Batch_Reserve(0, D3DPT_TRIANGLELIST, 3);
  d3d9fake::Reset();
  DrawSettings.alphaTestMode = -1;
  DrawSettings.blendMode = 1;
  Graphics_D3D9_Batch_ApplyDrawSettingsForShader(0, -1, 1, 1);
  EXPECT_EQ(Draws(), 1) << "the pending triangle first";
  EXPECT_EQ(D.texture, nullptr);
  EXPECT_EQ(D.blendStateDirty, 1);
  EXPECT_EQ(D3D9ShaderConstants.enabledMask, 3);
  // 0x2C4 is D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_SPECULAR | D3DFVF_TEX2, the blend vertex
  // format.
  EXPECT_EQ(S.fvf, 0x2C4u);
  const auto& states = d3d9fake::Record().renderStates;
  EXPECT_EQ(states.at(D3DRS_ALPHATESTENABLE), 1u);
  EXPECT_EQ(states.at(D3DRS_ALPHAFUNC), static_cast<DWORD>(D3DCMP_GREATER));
  EXPECT_EQ(states.at(D3DRS_ALPHABLENDENABLE), 1u);
  EXPECT_EQ(S.stages[1].texCoordIndex, 1);
  // With the last two arguments 0, the enabled sets become 0 and 3 (mask 9). The format becomes
  // 0x2D2, which is XYZ | NORMAL | DIFFUSE | SPECULAR | TEX2.
  Graphics_D3D9_Batch_ApplyDrawSettingsForShader(0, -1, 0, 0);
  EXPECT_EQ(D3D9ShaderConstants.enabledMask, 9);
  EXPECT_EQ(S.fvf, 0x2D2u);
}

// ---- The drawers' vertices ----

TEST_F(BatchOnFake, AGraphClippedOnTheLeftMovesItsVerticesAndTheirU) {
  GRAPH_HANDLE_DATA* g = Graph(10, 4);
  // The 10 x 4 graph at x = -4 starts at -4.5 after the half-pixel shift. Clipping at the area's
  // left edge 0 cuts 4.5 pixels, so the left u is 4.5 / 16. The right edge stays at -4 + 10 - 0.5
  // = 5.5 with u 10 / 16, and the top is 10 - 0.5 = 9.5.
  ASSERT_EQ(Graphics_D3D9_Image_Draw(-4, 10, -4.0f, 10.0f, g, nullptr, 0, 1), 0);
  ASSERT_EQ(D3D9Batch.vertexCount, 6);
  EXPECT_FLOAT_EQ(F(0, 0), 0.0f);
  EXPECT_FLOAT_EQ(F(0, 20), 4.5f / 16.0f);
  EXPECT_FLOAT_EQ(F(2, 0), 0.0f);
  EXPECT_FLOAT_EQ(F(1, 0), 5.5f);
  EXPECT_FLOAT_EQ(F(1, 20), 10.0f / 16.0f);
  EXPECT_FLOAT_EQ(F(0, 4), 9.5f);
  EXPECT_FLOAT_EQ(F(0, 8), DrawSettings.drawDepth);
  // Wholly outside: nothing.
  EXPECT_EQ(Graphics_D3D9_Image_Draw(-10, 10, -10.0f, 10.0f, g, nullptr, 0, 1), 0);
  EXPECT_EQ(D3D9Batch.vertexCount, 6);
}

TEST_F(BatchOnFake, RotatedAtAngle0PutsTheCentreByTheSizesParity) {
  struct ROTATED_CASE {
    int w, h;
    float left, top, right, bottom;
  } cases[] = {{3, 5, 98.5f, 97.5f, 101.5f, 102.5f}, {4, 4, 97.5f, 97.5f, 101.5f, 101.5f}};
  for (const ROTATED_CASE& c : cases) {
    Graphics_D3D9_Batch_Flush(0);
    ASSERT_EQ(Graphics_D3D9_Image_DrawRotated(100, 100, 100.0f, 100.0f, 1.0, 0.0, Graph(c.w, c.h), nullptr, 0, 0, 0,
                                              1),
              0);
    ASSERT_EQ(D3D9Batch.vertexCount, 6);
    EXPECT_FLOAT_EQ(F(0, 0), c.left) << c.w;
    EXPECT_FLOAT_EQ(F(0, 4), c.top) << c.w;
    EXPECT_FLOAT_EQ(F(3, 0), c.right) << c.w;
    EXPECT_FLOAT_EQ(F(3, 4), c.bottom) << c.w;
  }
  // With the first double argument 0 instead of 1, the draw is refused with -1.
  EXPECT_EQ(Graphics_D3D9_Image_DrawRotated(100, 100, 100.0f, 100.0f, 0.0, 0.0, Graph(4, 4), nullptr, 0, 0, 0, 1), -1);
}

TEST_F(BatchOnFake, AStretchFromRightToLeftMirrors) {
  ASSERT_EQ(Graphics_D3D9_Image_DrawStretched(100, 10, 50, 20, 100.0f, 10.0f, 50.0f, 20.0f, Graph(10, 10), nullptr, 0,
                                              1),
            0);
  // The left x of 100 becomes 99.5 and the right x of 50 becomes 49.5, while u still runs from 0
  // to 10 / 16, so the image is mirrored.
  EXPECT_FLOAT_EQ(F(0, 0), 99.5f);
  EXPECT_FLOAT_EQ(F(1, 0), 49.5f);
  EXPECT_FLOAT_EQ(F(0, 20), 0.0f);
  EXPECT_FLOAT_EQ(F(1, 20), 10.0f / 16.0f);
  // A zero width (both x at 5) adds no vertices and returns 0.
  EXPECT_EQ(Graphics_D3D9_Image_DrawStretched(5, 5, 5, 20, 5.0f, 5.0f, 5.0f, 20.0f, Graph(10, 10), nullptr, 0, 1), 0);
  EXPECT_EQ(D3D9Batch.vertexCount, 6);
}

TEST_F(BatchOnFake, ARectangleTakesTheInsetQuadATrapezoidTheGrid) {
  const GRAPH_TILE_DRAW_INFO* tile = &Graph(8, 8)->drawInfo[0];
  Graphics_D3D9_Image_DrawOnFourPoints(10, 10, 18, 10, 10, 18, 18, 18, tile, 0);
  ASSERT_EQ(D3D9Batch.vertexCount, 6);
  // u is inset by 0.0625 / 16 at each side, so it runs from 0.0625 / 16 to 8 / 16 - 0.0625 / 16.
  EXPECT_FLOAT_EQ(F(0, 20), 0.0625f / 16.0f);
  EXPECT_FLOAT_EQ(F(1, 20), 0.5f - 0.0625f / 16.0f);
  EXPECT_FLOAT_EQ(F(2, 24), 0.5f - 0.0625f / 16.0f);
  EXPECT_FLOAT_EQ(F(5, 0), 18.0f) << "vertex 5 is the top-right";
  d3d9fake::Reset();
  // The top edge of 12..16 is narrower than the bottom edge of 10..18, so the grid path runs. The
  // pending rectangle draws first as a list of 2 triangles at stride 28, then the 64-vertex grid
  // draws as an indexed strip.
  Graphics_D3D9_Image_DrawOnFourPoints(12, 10, 16, 10, 10, 18, 18, 18, tile, 0);
  // Seven pairs of rows of 16 indices, joined by repeated indices: 124 indices, 122 strip triangles.
  EXPECT_EQ(DrawLines(), std::vector<std::string>({"DrawPrimitiveUP 4 2 28", "DrawIndexedPrimitiveUP 5 0 64 122 101 28"}));
}

// One pair of rows of more than 499 columns cannot fit the 1000-index list: the grid is refused.
TEST_F(BatchOnFake, AGridTooWideForTheIndexListIsRefused) {
  std::vector<VERTEX2D> grid(500 * 2);
  // 500 columns in a pair of rows would need 1000 indices, so nothing is drawn. 499 columns draw
  // 998 vertices as a strip of 996 triangles with 16-bit indices (format 101).
  Graphics_D3D9_Image_DrawGrid(grid.data(), 500, 2);
  EXPECT_TRUE(DrawLines().empty());
  Graphics_D3D9_Image_DrawGrid(grid.data(), 499, 2);
  EXPECT_EQ(DrawLines(), std::vector<std::string>({"DrawIndexedPrimitiveUP 5 0 998 996 101 28"}));
}

}  // namespace
