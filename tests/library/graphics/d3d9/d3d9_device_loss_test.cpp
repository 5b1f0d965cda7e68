/*
 * Tests how the library handles a lost Direct3D 9 device, re-creates it, re-sends its state and
 * shuts it down, all on the fake device; two further tests cover pure texture helpers. Each device
 * test starts a windowed library through StartOnTheFake, steers the fake by setting its
 * cooperative level or failing chosen calls, and then checks the log lines in order, the fake's
 * call record and the module's flags. The reset-state test compares the fake's trace with a golden
 * file.
 */
#include "d3d9_world.h"

#include "library/graphics/d3d9/d3d9_api.h"
#include "library/graphics/d3d9/d3d9_device_loss.h"
#include "library/graphics/d3d9/d3d9_state_cache.h"
#include "library/graphics/d3d9/d3d9_platform.h"
#include "library/graphics/d3d9/d3d9_shader_constants.h"
#include "library/graphics/d3d9/d3d9_textures.h"
#include "library/graphics/graph_handle.h"
#include "library/core/handle.h"
#include "library/graphics/graphics_api.h"
#include "platform/d3d9/fake/fake_device9.h"

#include <cstring>
#include <fstream>
#include <sstream>

namespace {

class D3D9Loss : public D3D9World {
 protected:
  // Direct3D 11 is disallowed before the start so the start-up has to choose Direct3D 9.
  void StartOnTheFake() {
    ASSERT_EQ(SetAllowDirect3D11(0), 0);
    ASSERT_EQ(StartWindowedLibrary(title_), 0);
    ASSERT_EQ(GraphicsApiKind, GRAPHICS_API_D3D9);
  }
};

TEST_F(D3D9Loss, ALostDeviceIsReleasedToTheModuleAndStartedAgain) {
  StartOnTheFake();
  // The first device's Z buffer line marks where the start-up ended, so later searches look only
  // past it.
  const int startLine = FindLine("Ｚバッファを作成します");
  ASSERT_GE(startLine, 0);
  EXPECT_EQ(Graphics_Api_CheckDeviceLost(), 0);
  EXPECT_LT(FindLine("Direct3DDevice9 の解放 2"), 0) << "a device that is not lost stays";

  // With the fake reporting a lost device, the check releases the device and the module and starts
  // both again, yet still returns 0.
  d3d9fake::SetCooperativeLevel(D3DERR_DEVICELOST);
  EXPECT_EQ(Graphics_Api_CheckDeviceLost(), 0);
  const int released = FindLine("Direct3DDevice9 の解放 2", startLine);
  ASSERT_GE(released, 0);
  EXPECT_TRUE(InOrder({"Direct3DDevice9 の解放 2", "d3d9.dll の解放 1", "IDirect3D9Ex オブジェクトを取得します",
                       "Ｚバッファを作成します"}));
  // A second Z buffer line after the release shows that the device was made again.
  EXPECT_GT(FindLine("Ｚバッファを作成します", released), released);
  EXPECT_EQ(D3D9Api_IsDeviceCreated(), 1);
  EXPECT_EQ(D3D9DrawSettings.force, 0);
}

// The start-up inside a re-creation failing used to be reported as success, leaving the program drawing into
// nothing; it is -1 now, with a log line.
TEST_F(D3D9Loss, AReCreationWhoseStartUpFailsReturnsMinusOne) {
  StartOnTheFake();
  const auto& counts = d3d9fake::Record().counts;
  // Call numbers count from the process start, so failing calls done+1 through done+16 covers
  // every retry; if CreateDeviceEx has already run once, calls 2 to 17 fail.
  for (const char* method : {"CreateDeviceEx", "CreateDevice"}) {
    const int done = counts.count(method) ? counts.at(method) : 0;
    for (int n = 1; n <= 16; ++n) d3d9fake::FailCall(method, done + n, D3DERR_NOTAVAILABLE);
  }
  EXPECT_EQ(Graphics_D3D9_Device_Recreate(0, -1, -1, -1, -1), -1);
  EXPECT_TRUE(LogHas("Direct3D9 の再作成に失敗しました"));
  EXPECT_EQ(D3D9Api_IsDeviceCreated(), 0);
  // With no device left, resetting the state returns -1.
  EXPECT_EQ(Graphics_D3D9_Device_ResetState(), -1);
}

TEST_F(D3D9Loss, ResetStateSendsInTheCheckedInOrder) {
  StartOnTheFake();
  // Only the calls made after this point, the ones ResetState sends, are compared.
  const size_t from = d3d9fake::Record().trace.size();
  ASSERT_EQ(Graphics_D3D9_Device_ResetState(), 0);
  std::string text;
  const auto& trace = d3d9fake::Record().trace;
  for (size_t i = from; i < trace.size(); ++i) text += trace[i] + "\n";
  const std::string path = std::string(ZARV_SOURCE_DIR) + "/tests/fixtures/d3d9/reset_state_trace.txt";
  // When ZARV_UPDATE_GOLDEN is set, the golden is rewritten from this run before it is read back.
  if (getenv("ZARV_UPDATE_GOLDEN")) std::ofstream(path) << text;
  std::ifstream in(path);
  std::stringstream expected;
  expected << in.rdbuf();
  EXPECT_EQ(text, expected.str());
  // rfind with position 0 tests for a prefix: the first call sent must be this render state.
  EXPECT_EQ(trace[from].rfind("SetRenderState 26 0", 0), 0u) << trace[from];  // D3DRS_DITHERENABLE first
}

TEST_F(D3D9Loss, TerminateReleasesTheDeviceThenTheModule) {
  StartOnTheFake();
  const int before = FindLine("Ｚバッファを作成します");
  EXPECT_EQ(Graphics_D3D9_Device_Terminate(), 0);
  const int device = FindLine("Direct3DDevice9 の解放 2", before);
  ASSERT_GE(device, 0);
  EXPECT_GT(FindLine("d3d9.dll の解放 1", device), device);
  EXPECT_EQ(D3D9Api_IsDirect3DCreated(), 0);
  EXPECT_EQ(Graphics_D3D9_Device_Terminate(), 0) << "releasing twice is harmless";
}

TEST_F(D3D9Loss, PlainGraphHasATextureButNoTargetDepthAndRefusesAFill) {
  StartOnTheFake();
  const int graph = MakeEmptyGraph(16, 16, 0);
  ASSERT_GE(graph, 0);
  auto* g = reinterpret_cast<GRAPH_HANDLE_DATA*>(HandleGetRecordNoLock(graph));
  ASSERT_NE(g, nullptr);
  ASSERT_NE(g->image->tiles[0].deviceArea, nullptr);
  EXPECT_NE(Graphics_D3D9_TextureRecord(&g->image->tiles[0])->texture, nullptr);
  EXPECT_NE(Graphics_D3D9_TextureRecord(&g->image->tiles[0])->surfaces[0], nullptr);
  // A plain graph answers -1, and a null graph answers 0.
  EXPECT_EQ(Graphics_D3D9_Texture_HasTargetDepth(0, g), -1);
  EXPECT_EQ(Graphics_D3D9_Texture_HasTargetDepth(0, nullptr), 0);
  // Checking count first keeps at() from throwing when ColorFill has never been called.
  const int fills = d3d9fake::Record().counts.count("ColorFill") ? d3d9fake::Record().counts.at("ColorFill") : 0;
  // The fill returns 2 and issues no ColorFill call on the device.
  EXPECT_EQ(Graphics_D3D9_Texture_Fill(g, 1, 2, 3, 4), 2);
  EXPECT_EQ(d3d9fake::Record().counts.count("ColorFill") ? d3d9fake::Record().counts.at("ColorFill") : 0, fills);

  // A loss releases the texture and the re-creation makes it again in the same record.
  d3d9fake::SetCooperativeLevel(D3DERR_DEVICELOST);
  Graphics_Api_CheckDeviceLost();
  // The record is fetched again after the loss, and the texture is checked against it.
  g = reinterpret_cast<GRAPH_HANDLE_DATA*>(HandleGetRecordNoLock(graph));
  ASSERT_NE(g, nullptr) << "the handle stays valid";
  EXPECT_NE(Graphics_D3D9_TextureRecord(&g->image->tiles[0])->texture, nullptr);
}

TEST_F(D3D9Loss, ShadowMapMatricesWithoutShadowMapsAreTwelveRegistersOfMinusOneW) {
  StartOnTheFake();
  EXPECT_EQ(Graphics_D3D9_ShadowMap_SendMatrices(), 0);
  // The library set holds them (the device gets them once the library's shaders are in use).
  const auto& set = D3D9ShaderConstants.sets[D3D9_CONSTANT_VERTEX_FLOAT][D3D9_CONSTANT_SET_LIBRARY];
  // The copy holds 256 registers of four floats each; registers 44 to 55 are the twelve being
  // checked.
  float c[256][4];
  std::memcpy(c, set.data, sizeof c);
  for (int r = 44; r < 56; ++r) {
    EXPECT_EQ(D3D9ShaderConstants.used[D3D9_CONSTANT_VERTEX_FLOAT][D3D9_CONSTANT_SET_LIBRARY][r], 1) << r;
    EXPECT_EQ(c[r][0], 0.0f) << r;
    EXPECT_EQ(c[r][1], 0.0f) << r;
    EXPECT_EQ(c[r][2], 0.0f) << r;
    EXPECT_EQ(c[r][3], -1.0f) << r;
  }
}

// The spare column and row repeat the image's edge for every pixel size (they were left undefined for pixels
// other than 2 and 4 bytes); the corner takes the pixel diagonally inside.
TEST(D3D9Textures, SpareColumnAndRowRepeatTheEdgeForEveryPixelSize) {
  for (int bytes : {1, 2, 3, 4, 8, 16}) {
    SCOPED_TRACE(bytes);
    // A pitch of 128 pixels and 128 rows leaves spare space past the 100 by 100 image, filled with
    // 0xEE so any byte the helper did not write can be recognised.
    const int width = 100, height = 100, pitch = 128 * bytes;
    std::vector<uint8_t> texture(static_cast<size_t>(pitch) * 128, 0xEE);
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < width * bytes; ++x) texture[static_cast<size_t>(y) * pitch + x] = static_cast<uint8_t>(x * 7 + y);
    }
    // With the last two arguments 1, 1, only column 100 and row 100 may change.
    Graphics_D3D9_RepeatEdges(texture.data(), pitch, width, height, bytes, 1, 1);
    auto pixel = [&](int x, int y) {
      return std::vector<uint8_t>(texture.begin() + y * pitch + x * bytes, texture.begin() + y * pitch + (x + 1) * bytes);
    };
    for (int y : {0, 50, 99}) EXPECT_EQ(pixel(100, y), pixel(99, y));
    for (int x : {0, 50, 99}) EXPECT_EQ(pixel(x, 100), pixel(x, 99));
    // The corner copies the pixel diagonally inside it, (99, 99).
    EXPECT_EQ(pixel(100, 100), pixel(99, 99));
    EXPECT_EQ(pixel(101, 0), std::vector<uint8_t>(bytes, 0xEE)) << "nothing beyond the spare column";
    EXPECT_EQ(pixel(0, 101), std::vector<uint8_t>(bytes, 0xEE));
  }
}

TEST(D3D9Textures, FloatChannelsReadAsBytes) {
  const struct {
    float value;
    int byte;
  } cases[] = {{-1.0f, 0}, {0.0f, 0}, {0.5f, 127}, {0.999f, 254}, {1.0f, 255}, {2.0f, 255}};
  for (const auto& c : cases) EXPECT_EQ(Graphics_D3D9_FloatChannelToByte(c.value), c.byte) << c.value;
}

}  // namespace
