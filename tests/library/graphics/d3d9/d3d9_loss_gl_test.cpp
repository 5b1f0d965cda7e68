// A lost device on the OpenGL shim (Mesa's llvmpipe): the window's deactivation and activation find the loss and
// make everything anew; graphs keep their handles and, through the program's restore callback, their pixels, and
// the draw target, the clip rectangle and the 3-D matrices are the ones set before.
#include "d3d9_world.h"

#include "library/graphics/camera.h"
#include "library/graphics/d3d9/d3d9_api.h"
#include "library/graphics/d3d9/d3d9_device_loss.h"
#include "library/graphics/d3d9/d3d9_shader_constants.h"
#include "library/graphics/d3d9/d3d9_state_cache.h"
#include "library/graphics/d3d9/d3d9_textures.h"
#include "library/graphics/draw_settings.h"
#include "library/graphics/graph_handle.h"
#include "library/graphics/graph_load.h"
#include "library/graphics/graphics_api.h"
#include "library/graphics/graphics_restore.h"
#include "library/graphics/image_filter.h"
#include "library/image/base_image.h"
#include "library/system/library_init.h"
#include "library/window/window_procedure.h"
#include "platform/d3d9/fake/fake_device9.h"
#include "platform/include/platform_modules.h"
#include "platform/include/win_user.h"

#include <cstring>
#include <vector>

namespace {

constexpr int kSize = 16;

// The graphs and colours the restore callback refills, as a program's own callback would.
struct FILLED_GRAPH {
  int handle;
  int r, g, b, a;
};
std::vector<FILLED_GRAPH> FilledGraphs;
int RestoreRuns = 0;

void RefillGraphs() {
  ++RestoreRuns;
  for (const FILLED_GRAPH& f : FilledGraphs) Graphics_Api_FillGraph(GetGraphHandleData(f.handle), f.r, f.g, f.b, f.a);
}

class D3D9LossOnGL : public D3D9World {
 protected:
  void SetUp() override {
    D3D9World::SetUp();
    d3d9fake::Uninstall();
    PlatformUseDirect3D9Shim(true);
    ASSERT_EQ(SetAllowDirect3D11(0), 0);
    ASSERT_EQ(StartWindowedLibrary(title_), 0);
    ASSERT_EQ(GraphicsApiKind, GRAPHICS_API_D3D9);
    FilledGraphs.clear();
    RestoreRuns = 0;
    SetGraphicsRestoreCallback(RefillGraphs);
  }
  void TearDown() override {
    FilledGraphs.clear();
    LibraryEnd();
    D3D9World::TearDown();
  }
  // A render-target graph filled with the colour, which the restore callback fills again.
  int FilledGraph(int r, int g, int b, int a) {
    const int handle = MakeDrawableGraph(kSize, kSize, 1);
    EXPECT_GE(handle, 0);
    FilledGraphs.push_back(FILLED_GRAPH{handle, r, g, b, a});
    EXPECT_EQ(Graphics_Api_FillGraph(GetGraphHandleData(handle), r, g, b, a), 0);
    return handle;
  }
  static IDirect3DSurface9* Surface(int handle) {
    GRAPH_HANDLE_DATA* g = GetGraphHandleData(handle);
    if (g == nullptr || g->image == nullptr || g->image->tiles[0].deviceArea == nullptr) return nullptr;
    return Graphics_D3D9_TextureRecord(&g->image->tiles[0])->surfaces[0];
  }
  // The graph's texels as 0xAARRGGBB, read back through the device.
  static std::vector<uint32_t> Pixels(int handle) {
    std::vector<uint32_t> out;
    IDirect3DSurface9* surface = Surface(handle);
    if (surface == nullptr) return out;
    // A plain texture's surface is read through a render-target copy, as render targets alone give their data.
    IDirect3DSurface9* copy = nullptr;
    EXPECT_EQ(D3D9Api_Device_CreateRenderTarget(kSize, kSize, D3DFMT_A8R8G8B8, D3DMULTISAMPLE_NONE, 0, 0, &copy,
                                                nullptr),
              D3D_OK);
    if (copy == nullptr) return out;
    EXPECT_EQ(D3D9Api_Device_StretchRect(surface, nullptr, copy, nullptr, D3DTEXF_NONE), D3D_OK);
    IDirect3DSurface9* memory = nullptr;
    EXPECT_EQ(D3D9Api_Device_CreateOffscreenPlainSurface(kSize, kSize, D3DFMT_A8R8G8B8, D3DPOOL_SYSTEMMEM, &memory,
                                                         nullptr),
              D3D_OK);
    if (memory == nullptr) {
      copy->Release();
      return out;
    }
    EXPECT_EQ(D3D9Api_Device_GetRenderTargetData(copy, memory), D3D_OK);
    D3DLOCKED_RECT locked{};
    if (D3D9Api_Surface_LockRect(memory, &locked, nullptr, D3DLOCK_READONLY) == D3D_OK) {
      for (int y = 0; y < kSize; ++y) {
        const auto* row = reinterpret_cast<const uint32_t*>(static_cast<const uint8_t*>(locked.pBits) + y * locked.Pitch);
        out.insert(out.end(), row, row + kSize);
      }
      D3D9Api_Surface_UnlockRect(memory);
    }
    memory->Release();
    copy->Release();
    return out;
  }
  static std::vector<uint32_t> Uniform(uint32_t colour) { return std::vector<uint32_t>(kSize * kSize, colour); }
  // What the window does when the user switches away from the program and back.
  static void SwitchAwayAndBack() {
    ProcessActivation(WA_INACTIVE, 0, 0, 0);
    ProcessActivation(WA_ACTIVE, 0, 0, 0);
  }
  static DMATRIX4 Matrix(double seed) {
    DMATRIX4 m{};
    for (int r = 0; r < 4; ++r) {
      for (int c = 0; c < 4; ++c) m.m[r][c] = seed + r * 4 + c;
    }
    return m;
  }
  static bool Same(const DMATRIX4& a, const DMATRIX4& b) { return std::memcmp(&a, &b, sizeof a) == 0; }
};

TEST_F(D3D9LossOnGL, ALostDeviceIsMadeAgainWithGraphsDrawTargetClipAndMatricesKept) {
  const int red = FilledGraph(200, 10, 20, 255);
  const int blue = FilledGraph(5, 15, 250, 128);
  ASSERT_EQ(Pixels(red), Uniform(0xFFC80A14));
  ASSERT_EQ(Pixels(blue), Uniform(0x80050FFA));
  const int target = MakeDrawableGraph(kSize, kSize, 1);
  ASSERT_GE(target, 0);
  ASSERT_EQ(SelectDrawTarget(target), 0);
  ASSERT_EQ(SetDrawClipRect(2, 3, 12, 13), 0);
  const DMATRIX4 world = Matrix(-50), view = Matrix(1), projection = Matrix(100), postProjection = Matrix(1000);
  StoreWorldMatrixD(&world);
  StoreViewMatrixD(&view);
  SetCameraProjectionMatrixD(&projection);
  StorePostProjectionMatrixD(&postProjection);

  PlatformLoseDirect3D9Devices();
  EXPECT_EQ(D3D9Api_IsDeviceLost(), 1);
  SwitchAwayAndBack();

  ASSERT_EQ(D3D9Api_IsDeviceCreated(), 1);
  EXPECT_EQ(D3D9Api_IsDeviceLost(), 0) << "a new device, not the lost one";
  EXPECT_TRUE(LogHas("Direct3DDevice9 の解放 2"));
  EXPECT_EQ(RestoreRuns, 1);
  // The same handles, new textures, the pixels as before.
  for (int handle : {red, blue, target}) EXPECT_EQ(IsValidGraphHandle(handle), 1) << handle;
  EXPECT_NE(Surface(red), nullptr);
  EXPECT_EQ(Pixels(red), Uniform(0xFFC80A14));
  EXPECT_EQ(Pixels(blue), Uniform(0x80050FFA));
  // The draw target: the front end's and the device's render target 0, which a clear now reaches.
  EXPECT_EQ(GetDrawTargetHandle(), target);
  EXPECT_EQ(D3D9DeviceState.renderTargets[0], Surface(target));
  D3D9Api_Device_Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF336699, 1.0f, 0);
  EXPECT_EQ(Pixels(target)[6 * kSize + 6], 0xFF336699u);
  // The clip rectangle, as the viewport and the scissor of the new device.
  RECT clip{};
  QueryDrawClipRect(&clip);
  EXPECT_EQ(clip.left, 2);
  EXPECT_EQ(clip.top, 3);
  EXPECT_EQ(clip.right, 12);
  EXPECT_EQ(clip.bottom, 13);
  EXPECT_EQ(D3D9DeviceState.viewport.X, 2u);
  EXPECT_EQ(D3D9DeviceState.viewport.Y, 3u);
  EXPECT_EQ(D3D9DeviceState.viewport.Width, 10u);
  EXPECT_EQ(D3D9DeviceState.scissor.right, 12);
  // The 3-D matrices, and the view where the library's shaders read it.
  EXPECT_TRUE(Same(Camera.world, world));
  EXPECT_TRUE(Same(Camera.view, view));
  EXPECT_TRUE(Same(Camera.projection, projection));
  EXPECT_TRUE(Same(Camera.postProjection, postProjection));
  const float* c6 = reinterpret_cast<const float*>(
                        D3D9ShaderConstants.sets[D3D9_CONSTANT_VERTEX_FLOAT][D3D9_CONSTANT_SET_LIBRARY].data) +
                    4 * D3D9_VC_VIEW;
  EXPECT_FLOAT_EQ(c6[1], static_cast<float>(view.m[1][0])) << "transposed: c6 holds the first column";
}

// Without a callback of the program's, the built-in reloader fills a graph made from an image in memory again.
TEST_F(D3D9LossOnGL, TheBuiltInReloaderRefillsAGraphMadeFromAnImage) {
  SetGraphicsRestoreCallback(nullptr);
  BASEIMAGE image{};
  ASSERT_EQ(AllocARGB8BaseImage(kSize, kSize, &image), 0);
  std::vector<uint32_t> want;
  for (int y = 0; y < kSize; ++y) {
    auto* row = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(image.pixels) + y * image.pitch);
    for (int x = 0; x < kSize; ++x) {
      row[x] = 0xFF000000u | static_cast<uint32_t>(x * 16) << 16 | static_cast<uint32_t>(y * 16) << 8 | 0x40u;
      want.push_back(row[x]);
    }
  }
  const int graph = MakeGraphFromImageDataDefault(&image);
  ReleaseBaseImage(&image);
  ASSERT_GE(graph, 0);
  ASSERT_EQ(Pixels(graph), want);

  PlatformLoseDirect3D9Devices();
  SwitchAwayAndBack();
  ASSERT_EQ(D3D9Api_IsDeviceLost(), 0);
  EXPECT_EQ(IsValidGraphHandle(graph), 1);
  EXPECT_EQ(Pixels(graph), want);
}

// The levels filter reads its table from a device graph of its own, which a loss would give back empty: after the
// loss the filter gives what it gave before.
TEST_F(D3D9LossOnGL, TheLevelsFilterGivesTheSameAfterALoss) {
  const int graph = FilledGraph(0x80, 0x40, 0xC0, 0xFF);
  ASSERT_EQ(FilterGraphLevels(graph, 32, 200, 100, 40, 220), 0);
  const std::vector<uint32_t> before = Pixels(graph);
  ASSERT_FALSE(before.empty());
  ASSERT_NE(before, Uniform(0xFF8040C0u));  // the filter changed the colour

  PlatformLoseDirect3D9Devices();
  SwitchAwayAndBack();
  ASSERT_EQ(D3D9Api_IsDeviceLost(), 0);
  ASSERT_EQ(RestoreRuns, 1);
  ASSERT_EQ(Pixels(graph), Uniform(0xFF8040C0u));  // the callback filled it again
  ASSERT_EQ(FilterGraphLevels(graph, 32, 200, 100, 40, 220), 0);
  EXPECT_EQ(Pixels(graph), before);
}

TEST_F(D3D9LossOnGL, AModeChangeKeepsGraphsAtTheirSizesWithTheirPixels) {
  const int graph = FilledGraph(90, 180, 45, 255);
  ASSERT_EQ(Graphics_D3D9_Device_Recreate(1, 320, 240, 32, 60), 0);
  ASSERT_EQ(D3D9Api_IsDeviceCreated(), 1);
  ASSERT_NE(D3D9Module.backBuffer, nullptr);
  D3DSURFACE_DESC desc{};
  ASSERT_NE(Surface(graph), nullptr);
  ASSERT_EQ(DirectXApi_GetDesc(Surface(graph), &desc), D3D_OK);
  EXPECT_EQ(desc.Width, static_cast<UINT>(kSize));
  EXPECT_EQ(desc.Height, static_cast<UINT>(kSize));
  EXPECT_EQ(Pixels(graph), Uniform(0xFF5AB42D));
  ASSERT_EQ(DirectXApi_GetDesc(D3D9Module.backBuffer, &desc), D3D_OK);
  EXPECT_EQ(desc.Width, 320u);
  EXPECT_EQ(desc.Height, 240u);
}

// The start-up inside a re-creation failing used to be reported as success; it is -1 with a log line, the back end
// stays released, and the next re-creation brings everything back.
TEST_F(D3D9LossOnGL, AReCreationWhoseStartUpFailsReturnsMinusOneAndTheNextOneRecovers) {
  const int green = FilledGraph(0, 255, 0, 255);
  ASSERT_EQ(Pixels(green), Uniform(0xFF00FF00));
  // "d3d9.dll" cannot be loaded while the shim is out.
  PlatformUseDirect3D9Shim(false);
  EXPECT_EQ(Graphics_D3D9_Device_Recreate(0, -1, -1, -1, -1), -1);
  EXPECT_TRUE(LogHas("Direct3D9 の再作成に失敗しました"));
  EXPECT_EQ(D3D9Api_IsDeviceCreated(), 0);
  EXPECT_EQ(IsValidGraphHandle(green), 1);
  EXPECT_EQ(Surface(green), nullptr) << "released, nothing made";

  PlatformUseDirect3D9Shim(true);
  EXPECT_EQ(Graphics_D3D9_Device_Recreate(0, -1, -1, -1, -1), 0);
  ASSERT_EQ(D3D9Api_IsDeviceCreated(), 1);
  EXPECT_EQ(Pixels(green), Uniform(0xFF00FF00));
}

}  // namespace
