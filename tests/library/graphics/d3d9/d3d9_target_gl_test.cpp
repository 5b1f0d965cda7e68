// Pixels through the Direct3D 9 back end on the OpenGL shim (Mesa's llvmpipe): an image uploaded into a graph and
// read back from it, and a float render target read as bytes.
#include "d3d9_world.h"

#include "library/graphics/d3d9/d3d9_api.h"
#include "library/graphics/d3d9/d3d9_formats.h"
#include "library/graphics/d3d9/d3d9_sysmem_cache.h"
#include "library/graphics/d3d9/d3d9_target.h"
#include "library/graphics/d3d9/d3d9_texture_transfer.h"
#include "library/graphics/d3d9/d3d9_textures.h"
#include "library/graphics/draw_settings.h"
#include "library/graphics/graph_handle.h"
#include "library/graphics/graphics_api.h"
#include "library/image/base_image.h"
#include "library/image/color_code.h"
#include "library/system/library_init.h"
#include "platform/d3d9/fake/fake_device9.h"
#include "platform/include/platform_modules.h"

#include <cstring>
#include <vector>

namespace {

// Uninstall removes the recording fake before the shim is chosen, so the library starts on the
// OpenGL shim instead.
class D3D9TargetOnGL : public D3D9World {
 protected:
  void SetUp() override {
    D3D9World::SetUp();
    d3d9fake::Uninstall();
    PlatformUseDirect3D9Shim(true);
    ASSERT_EQ(SetAllowDirect3D11(0), 0);
    ASSERT_EQ(StartWindowedLibrary(title_), 0);
    ASSERT_EQ(GraphicsApiKind, GRAPHICS_API_D3D9);
  }
  void TearDown() override {
    // The draw target goes back to the screen (-2) before the cache is emptied and the library
    // ends.
    SelectDrawTarget(-2);
    Graphics_D3D9_SysMemCache_ReleaseAll();
    LibraryEnd();
    D3D9World::TearDown();
  }
  // Builds a render-target graph with alpha; a float one asks for 4 channels of channelBits bits
  // each.
  static int Drawable(int width, int height, int floatType, int channelBits) {
    GRAPH_CREATE_PARAM p;
    Graphics_InitGraphCreateParam(&p);
    p.drawable = 1;
    p.drawableAlphaChannel = 1;
    if (floatType) {
      p.drawableFloat = 1;
      p.drawableChannelCount = 4;
      p.channelBits = channelBits;
    }
    return MakeEmptyGraphWithParam(&p, width, height, 0, 0, 0, 0, nullptr);
  }
};

// A float target holding red 2.0 reads red 255 (values past 1.0 are full), green 0.5 reads 127 and blue 0.
TEST_F(D3D9TargetOnGL, AFloatTargetReadsItsChannelsAsBytesCappedAtOne) {
  const int graph = Drawable(4, 4, 1, 16);
  ASSERT_GT(graph, 0);
  GRAPH_HANDLE_DATA* g = GetGraphHandleData(graph);
  ASSERT_NE(g, nullptr);
  // Other formats would make the half-float pixel layout below wrong, so the test is skipped then.
  if (Graphics_D3D9_TextureFormat(g->image) != D3DFMT_A16B16G16R16F) GTEST_SKIP() << "no half-float target here";
  IDirect3DSurface9* memory = nullptr;
  ASSERT_EQ(D3D9Api_Device_CreateOffscreenPlainSurface(4, 4, D3DFMT_A16B16G16R16F, D3DPOOL_SYSTEMMEM, &memory, nullptr),
            D3D_OK);
  D3DLOCKED_RECT locked{};
  ASSERT_EQ(memory->LockRect(&locked, nullptr, 0), D3D_OK);
  for (int y = 0; y < 4; ++y) {
    // Rows are Pitch bytes apart, and each pixel holds four halves in R, G, B, A order.
    auto* row = reinterpret_cast<uint16_t*>(static_cast<uint8_t*>(locked.pBits) + y * locked.Pitch);
    for (int x = 0; x < 4; ++x) {
      row[x * 4 + 0] = FloatToHalf(2.0f);
      row[x * 4 + 1] = FloatToHalf(0.5f);
      row[x * 4 + 2] = FloatToHalf(-1.0f);
      row[x * 4 + 3] = FloatToHalf(1.0f);
    }
  }
  memory->UnlockRect();
  // The pixels reach the graph's top surface by UpdateSurface from system memory.
  ASSERT_EQ(D3D9Api_Device_UpdateSurface(memory, nullptr, Graphics_D3D9_TextureRecord(&g->image->tiles[0])->surfaces[0],
                                         nullptr),
            D3D_OK);
  memory->Release();
  ASSERT_EQ(SelectDrawTarget(graph), 0);
  // The result is in A8R8G8B8 order: alpha 1.0 gives FF, red 2.0 is capped at FF, green 0.5 gives
  // 7F and blue -1.0 gives 00.
  EXPECT_EQ(static_cast<uint32_t>(Graphics_Api_ReadPixel(1, 2)), 0xFFFF7F00u);
}

// An image uploaded into a render-target graph reads back pixel for pixel through the lock, and the lock's
// system-memory copy goes back to the cache on the unlock.
TEST_F(D3D9TargetOnGL, AnUploadedImageReadsBackThroughTheLock) {
  const int graph = Drawable(8, 8, 0, 0);
  ASSERT_GT(graph, 0);
  GRAPH_HANDLE_DATA* g = GetGraphHandleData(graph);
  ASSERT_NE(g, nullptr);
  ASSERT_EQ(Graphics_D3D9_TextureFormat(g->image), D3DFMT_A8R8G8B8);
  BASEIMAGE image{};
  ASSERT_EQ(AllocARGB8BaseImage(8, 8, &image), 0);
  for (int y = 0; y < 8; ++y) {
    auto* row = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(image.pixels) + y * image.pitch);
    for (int x = 0; x < 8; ++x) {
      // Red is x * 30 and blue is y * 30, at most 210, so each fits a byte; pixel (3, 5) is
      // 0xFF5A0096.
      row[x] = 0xFF000000u | static_cast<uint32_t>(x * 30) << 16 | static_cast<uint32_t>(y * 30);
    }
  }
  const RECT whole{0, 0, 8, 8};
  ASSERT_EQ(Graphics_D3D9_Texture_BltImage(&whole, 0, 0, graph, &image, nullptr, 0, 0, 1, nullptr), 0);
  ReleaseBaseImage(&image);
  ASSERT_EQ(SelectDrawTarget(graph), 0);
  for (const auto& [x, y] : std::vector<std::pair<int, int>>{{0, 0}, {7, 0}, {3, 5}, {7, 7}}) {
    EXPECT_EQ(static_cast<uint32_t>(Graphics_Api_ReadPixel(x, y)),
              0xFF000000u | static_cast<uint32_t>(x * 30) << 16 | static_cast<uint32_t>(y * 30))
        << x << "," << y;
  }
  // ReadPixel's lock has ended by now, so no cache index or memory surface is left held.
  EXPECT_EQ(D3D9TargetLock.cacheIndex, -1);
  EXPECT_EQ(D3D9TargetLock.memorySurface, nullptr);
}

}  // namespace
