// The Direct3D 9 model renderer's maths, blend table and system-memory vertex copies.
#include "library/core/tracked_memory.h"
#include "library/model/model_d3d9_renderer.h"
#include "platform/include/win_d3d9.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// Each case scales the colour so its largest channel becomes 1 and the ratios between channels
// stay the same. For example, (0.2, 0.4, 0.1) divided by its maximum of 0.4 gives (0.5, 1, 0.25).
// The black and grey inputs both come out white, so an all-zero input needs no division.
TEST(ModelD3D9Maths, FullBrightnessKeepsHueAndSaturation) {
  struct Case {
    float in[3];
    float out[3];
  } cases[] = {
      {{0.2f, 0.4f, 0.1f}, {0.5f, 1.0f, 0.25f}},
      {{0.0f, 0.0f, 0.0f}, {1.0f, 1.0f, 1.0f}},
      {{0.3f, 0.3f, 0.3f}, {1.0f, 1.0f, 1.0f}},
      {{0.9f, 0.0f, 0.45f}, {1.0f, 0.0f, 0.5f}},
  };
  for (const Case& c : cases) {
    float r, g, b;
    RgbToMaxBrightnessRgbF(c.in[0], c.in[1], c.in[2], &r, &g, &b);
    EXPECT_FLOAT_EQ(r, c.out[0]);
    EXPECT_FLOAT_EQ(g, c.out[1]);
    EXPECT_FLOAT_EQ(b, c.out[2]);
  }
}

// out is b times a, with an implied bottom row of (0, 0, 0, 1). Translating x by 1 and then
// doubling moves the origin to x = 2, while doubling first leaves the translation at 1.
TEST(ModelD3D9Maths, AffineProductAppliesAFirstThenB) {
  const double translate[3][4] = {{1, 0, 0, 1}, {0, 1, 0, 0}, {0, 0, 1, 0}};
  const double scale[3][4] = {{2, 0, 0, 0}, {0, 2, 0, 0}, {0, 0, 2, 0}};
  double out[3][4];
  MultiplyAffineMatrixD(out, translate, scale);
  EXPECT_DOUBLE_EQ(out[0][3], 2.0);
  EXPECT_DOUBLE_EQ(out[1][3], 0.0);
  EXPECT_DOUBLE_EQ(out[0][0], 2.0);
  // The other order translates after scaling, and a general pair matches the product written out.
  MultiplyAffineMatrixD(out, scale, translate);
  EXPECT_DOUBLE_EQ(out[0][3], 1.0);
  const double a[3][4] = {{1, 2, 3, 4}, {5, 6, 7, 8}, {9, 10, 11, 12}};
  const double b[3][4] = {{0, 1, 0, 2}, {1, 0, 0, 3}, {0, 0, -1, 5}};
  MultiplyAffineMatrixD(out, a, b);
  // Row 0 of b picks row 1 of a, so out[0][0] = a[1][0] = 5 and out[0][3] = a[1][3] + b[0][3] = 8
  // + 2.
  EXPECT_DOUBLE_EQ(out[0][0], 5.0);
  EXPECT_DOUBLE_EQ(out[0][3], 8.0 + 2.0);
  // Row 2 of b is minus row 2 of a, plus its own offset of 5.
  EXPECT_DOUBLE_EQ(out[2][2], -11.0);
  EXPECT_DOUBLE_EQ(out[2][3], -12.0 + 5.0);
}

// Modes 3 and 14 are known only for a material, and mode 5 is unknown even then. Mode 0 turns
// blending off. The oneSource flag changes mode 1's source factor to ONE.
TEST(ModelD3D9Blend, FactorsOfEachBlendMode) {
  struct Case {
    int mode;
    bool material, oneSource, known;
    MDL_D3D9_BLEND blend;
  } cases[] = {
      {0, true, false, true, {0, D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA, D3DBLENDOP_ADD}},
      {1, true, false, true, {1, D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA, D3DBLENDOP_ADD}},
      {1, true, true, true, {1, D3DBLEND_ONE, D3DBLEND_INVSRCALPHA, D3DBLENDOP_ADD}},
      {2, false, true, true, {1, D3DBLEND_SRCALPHA, D3DBLEND_ONE, D3DBLENDOP_ADD}},
      {3, true, false, true, {1, D3DBLEND_SRCALPHA, D3DBLEND_ONE, D3DBLENDOP_REVSUBTRACT}},
      {3, false, false, false, {}},
      {4, false, false, true, {1, D3DBLEND_ZERO, D3DBLEND_SRCCOLOR, D3DBLENDOP_ADD}},
      {11, true, true, true, {1, D3DBLEND_ZERO, D3DBLEND_SRCCOLOR, D3DBLENDOP_ADD}},
      {10, true, true, true, {1, D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA, D3DBLENDOP_ADD}},
      {14, true, false, true, {1, D3DBLEND_ONE, D3DBLEND_ZERO, D3DBLENDOP_ADD}},
      {14, false, false, false, {}},
      {5, true, false, false, {}},
  };
  for (const Case& c : cases) {
    MDL_D3D9_BLEND out;
    // The return value says whether the mode is known; for an unknown mode the output is left
    // unchecked.
    ASSERT_EQ(MDL_D3D9_BlendFactors(c.mode, c.material, c.oneSource, &out), c.known) << c.mode;
    if (!c.known) continue;
    EXPECT_EQ(out.enable, c.blend.enable) << c.mode;
    // When blending is off, the factors are not compared.
    if (!c.blend.enable) continue;
    EXPECT_EQ(out.source, c.blend.source) << c.mode;
    EXPECT_EQ(out.destination, c.blend.destination) << c.mode;
    EXPECT_EQ(out.operation, c.blend.operation) << c.mode;
  }
}

// A rigid list whose table maps each of its three vertices to the same-numbered mesh vertex, with
// two texture-coordinate sets.
TEST(ModelD3D9Copies, SystemMemoryAndOutlineVerticesOfARigidList) {
  MDL_MESH_BASE mesh{};
  MDL_FRAME_BASE frame{};
  // Normals are spaced 9 floats apart, and element 1 of each entry is y.
  float normals[9 * 3] = {};
  for (int v = 0; v < 3; ++v) normals[9 * v + 1] = 1.0f;  // normals along +y
  frame.normals = normals;
  // Each mesh vertex is a header followed by two (u, v) pairs, and vertexSize tells the copier
  // that stride.
  struct VERTEX {
    MDL_MESH_VERTEX head;
    float uv[2][2];
  } vertices[3] = {};
  for (int v = 0; v < 3; ++v) {
    vertices[v].head.normalIndex = v;
    vertices[v].head.diffuse[0] = static_cast<uint8_t>(v + 1);
    vertices[v].uv[1][0] = 0.5f * v;
  }
  mesh.frame = &frame;
  mesh.texCoordSetCount = 2;
  mesh.vertexCount = 3;
  mesh.vertexSize = sizeof(VERTEX);
  mesh.vertices = vertices;
  MDL_POSITION_RIGID positions[3] = {};
  for (int v = 0; v < 3; ++v) positions[v].position[0] = static_cast<float>(v);
  int table[3] = {0, 1, 2};
  MDL_TRIANGLE_LIST_BASE list{};
  list.mesh = &mesh;
  list.vertexCount = 3;
  list.vertexTable = table;
  list.sourcePositions = positions;

  ASSERT_TRUE(MDL_D3D9_SetupSystemMemoryVertices(&list));
  void* first = list.systemCopies[0];
  // A second setup reuses the existing copy instead of allocating another one.
  ASSERT_TRUE(MDL_D3D9_SetupSystemMemoryVertices(&list));  // once per list
  EXPECT_EQ(list.systemCopies[0], first);
  const auto* bytes = static_cast<const uint8_t*>(first);
  // 96 bytes per vertex with two coordinate sets. The single-vertex helper below uses 64 bytes
  // with none, so each set adds 16.
  const int stride = (2 + 4) * 16;
  // Vertex 2 is checked: position x at offset 0 is 2.
  EXPECT_FLOAT_EQ(reinterpret_cast<const float*>(bytes + stride * 2)[0], 2.0f);
  // The float at offset 16 is normal y.
  EXPECT_FLOAT_EQ(reinterpret_cast<const float*>(bytes + stride * 2 + 12)[1], 1.0f);
  // The first diffuse byte at offset 24 holds vertex 2's diffuse[0], which is 3.
  EXPECT_EQ(bytes[stride * 2 + 24], 3);
  // Vertex 2's u is 0.5 × 2 = 1.
  EXPECT_FLOAT_EQ(reinterpret_cast<const float*>(bytes + stride * 2 + 48)[0], 1.0f);  // set 1 u
  EXPECT_FLOAT_EQ(reinterpret_cast<const float*>(bytes + stride * 2 + 48)[3], 1.0f);

  // Each outline vertex is pushed along its normal by the width: vertex 2 at (2, 0, 0) with normal
  // +y moves to (2, 0.5, 0).
  ASSERT_TRUE(MDL_D3D9_SetupOutlineVertices(&list, 0.5f));
  const float* outline = MDL_D3D9_OutlineVertices(&list);
  ASSERT_NE(outline, nullptr);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(outline) % 16, 0u);
  // 16 bytes per vertex: the position, then the colour.
  EXPECT_FLOAT_EQ(outline[4 * 2], 2.0f);
  EXPECT_FLOAT_EQ(outline[4 * 2 + 1], 0.5f);
  // The test owns both copies and frees them itself.
  TrackedFree(list.systemCopies[0]);
  TrackedFree(list.systemCopies[1]);
}

}  // namespace

namespace {

// A rigid list of two vertices with normals along +y and -z, its system-memory copy made.
struct LIT_LIST {
  MDL_MESH_BASE mesh{};
  MDL_FRAME_BASE frame{};
  // The entry at index 1 starts at element 9 and reads (0, 0, -1).
  float normals[18] = {0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, -1, 0, 0, 0, 0, 0, 0};
  MDL_MESH_VERTEX vertices[2] = {};
  MDL_POSITION_RIGID positions[2] = {};
  int table[2] = {0, 1};
  MDL_TRIANGLE_LIST_BASE list{};
  LIT_LIST() {
    frame.normals = normals;
    vertices[1].normalIndex = 1;
    mesh.frame = &frame;
    mesh.vertexCount = 2;
    mesh.vertexSize = sizeof(MDL_MESH_VERTEX);
    mesh.vertices = vertices;
    positions[1].position[0] = 3.0f;
    list.mesh = &mesh;
    list.vertexCount = 2;
    list.vertexTable = table;
    list.sourcePositions = positions;
    // The copy's result goes unchecked; the lighting test relies on it being made.
    MDL_D3D9_SetupSystemMemoryVertices(&list);
  }
  // Only the system-memory copy is allocated here, so only it is freed.
  ~LIT_LIST() { TrackedFree(list.systemCopies[0]); }
  const uint8_t* Diffuse(int v) const {
    // With no coordinate sets a vertex takes 64 bytes, and its diffuse colour sits at offset 24.
    return static_cast<const uint8_t*>(list.systemCopies[0]) + 64 * v + 24;
  }
};

// Converts a channel to the stored byte by clamping and rounding: 0.5 becomes 127.5, which rounds
// to 128.
int Byte(float v) { return static_cast<int>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f)); }

TEST(ModelD3D9Lighting, VertexColoursFollowTheFixedFunctionFormula) {
  LIT_LIST l;
  // A first field of 1 marks the base as toon, like the toon base in the draw-state tests.
  MDL_MATERIAL_BASE toonBase{1, -1};
  MDL_MATERIAL m{};
  const float diffuse[3] = {0.8f, 0.4f, 0.2f};
  std::memcpy(m.diffuse, diffuse, sizeof(diffuse));
  m.diffuseAlpha = 1.0f;
  m.ambient[0] = m.ambient[1] = m.ambient[2] = 0.5f;
  m.emissive[2] = 0.1f;
  m.power = 8.0f;
  // A directional light straight down and a point light above vertex 1 with linear attenuation.
  MDL_D3D9_VERTEX_LIGHT lights[2] = {};
  lights[0].type = 3;
  lights[0].direction[1] = -1.0f;
  lights[0].diffuse[0] = lights[0].diffuse[1] = lights[0].diffuse[2] = 0.5f;
  lights[1].type = 1;
  lights[1].position[0] = 3.0f;
  lights[1].position[2] = -2.0f;
  lights[1].range = 10.0f;
  lights[1].attenuation[1] = 0.5f;  // 1 / (0.5 x 2) = 1
  lights[1].diffuse[0] = lights[1].diffuse[1] = lights[1].diffuse[2] = 0.25f;
  const float globalAmbient[3] = {0.2f, 0.2f, 0.2f};
  // Two lights, no extra argument and no eye position.
  ASSERT_TRUE(MDL_D3D9_ComputeVertexLighting(&l.list, &m, lights, 2, globalAmbient, nullptr, nullptr));
  for (int c = 0; c < 3; ++c) {
    // Vertex 0 faces the directional light (n . l = 1) and sees the point light side-on from (3, 0, -2): n.l = 0.
    const float v0 = diffuse[c] * 0.5f + 0.5f * 0.2f + m.emissive[c];
    // Vertex 1 faces -z, the point light is straight in front (distance 2, n.l = 1); the directional one grazes.
    const float v1 = diffuse[c] * 0.25f + 0.5f * 0.2f + m.emissive[c];
    // Channels are stored blue first, so channel c is at byte 2 - c.
    EXPECT_EQ(l.Diffuse(0)[2 - c], Byte(v0)) << c;
    EXPECT_EQ(l.Diffuse(1)[2 - c], Byte(v1)) << c;
  }
  // A toon material takes its colour at full brightness.
  m.base = &toonBase;
  // With only the directional light, vertex 0 comes out as r = 0.5, g = 0.3 and b = 0.3. Scaling
  // by r gives 255, 153 and 153.
  ASSERT_TRUE(MDL_D3D9_ComputeVertexLighting(&l.list, &m, lights, 1, globalAmbient, nullptr, nullptr));
  EXPECT_EQ(l.Diffuse(0)[2], 255);
  const float r = 0.8f * 0.5f + 0.1f, g = 0.4f * 0.5f + 0.1f;
  EXPECT_EQ(l.Diffuse(0)[1], Byte(g / r));
  // Without a copy nothing is lit.
  MDL_TRIANGLE_LIST_BASE empty{};
  // A list with no system-memory copy is refused.
  EXPECT_FALSE(MDL_D3D9_ComputeVertexLighting(&empty, &m, lights, 1, globalAmbient, nullptr, nullptr));
}

}  // namespace

namespace {

// The highlight follows the halfway vector between the light and the viewer's direction: how far away the eye
// stands along a direction does not matter, only the direction (n . h)^power with h = normalise(l + v).
TEST(ModelD3D9Lighting, TheHighlightDependsOnTheViewDirectionOnly) {
  LIT_LIST l;
  MDL_MATERIAL m{};
  m.diffuseAlpha = 1.0f;
  m.specular[0] = m.specular[1] = m.specular[2] = 1.0f;
  m.power = 8.0f;
  MDL_D3D9_VERTEX_LIGHT light{};
  light.type = 3;
  light.direction[1] = -1.0f;
  light.specular[0] = light.specular[1] = light.specular[2] = 1.0f;
  // The material's diffuse and ambient are zero, so the stored specular bytes carry only the
  // highlight.
  const float noAmbient[3] = {};
  // Light straight above, viewer along (1, 1, 0): h = (s, 1 + s, 0) with s = sqrt(1/2), n = (0, 1, 0).
  const float s = std::sqrt(0.5f);
  // n · h is h's y component over its length. Raised to the material's power of 8, it is the
  // expected value for an eye along (1, 1, 0) from vertex 0 at the origin.
  const float halfway = std::pow((1.0f + s) / std::sqrt(s * s + (1.0f + s) * (1.0f + s)), 8.0f);
  struct Case {
    float eye[3];
    float highlight;
  } cases[] = {
      {{10.0f, 10.0f, 0.0f}, halfway},
      {{1.0f, 1.0f, 0.0f}, halfway},
      {{0.0f, 5.0f, 0.0f}, 1.0f},
  };
  for (const Case& c : cases) {
    // The last argument is the eye position; each call overwrites the copy's colours.
    ASSERT_TRUE(MDL_D3D9_ComputeVertexLighting(&l.list, &m, &light, 1, noAmbient, nullptr, c.eye));
    // The specular colour follows the diffuse colour, 4 bytes later at offset 28.
    const uint8_t* specular = l.Diffuse(0) + 4;
    for (int k = 0; k < 3; ++k) EXPECT_EQ(specular[k], Byte(c.highlight)) << c.eye[0] << " " << c.eye[1];
  }
}

}  // namespace
