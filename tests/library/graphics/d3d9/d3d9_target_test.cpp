// The Direct3D 9 draw-target operations and the handle objects on the recording fake: which way a lock reads the
// screen, what a clear sends, the shadow-map and buffer objects and their way through a lost device.
#include "d3d9_world.h"

#include "library/graphics/d3d9/d3d9_api.h"
#include "library/graphics/d3d9/d3d9_device_loss.h"
#include "library/graphics/d3d9/d3d9_formats.h"
#include "library/graphics/d3d9/d3d9_handle_objects.h"
#include "library/graphics/d3d9/d3d9_scene.h"
#include "library/graphics/d3d9/d3d9_sysmem_cache.h"
#include "library/graphics/d3d9/d3d9_target.h"
#include "library/graphics/d3d9/d3d9_texture_transfer.h"
#include "library/graphics/d3d9/d3d9_textures.h"
#include "library/graphics/derived_graph.h"
#include "library/graphics/draw_settings.h"
#include "library/graphics/graph_handle.h"
#include "library/graphics/graphics_api.h"
#include "library/graphics/shader_handle.h"
#include "library/image/base_image.h"
#include "library/image/pixel_format.h"
#include "library/system/library_init.h"
#include "platform/d3d9/fake/fake_device9.h"

#include <cstring>
#include <string>
#include <vector>

namespace {

class D3D9Target : public D3D9World {
 protected:
  void SetUp() override {
    D3D9World::SetUp();
    ASSERT_EQ(SetAllowDirect3D11(0), 0);
    ASSERT_EQ(StartWindowedLibrary(title_), 0);
    ASSERT_EQ(GraphicsApiKind, GRAPHICS_API_D3D9);
  }
  void TearDown() override {
    D3D9Caps.useBackBufferLock = savedLockChoice_;
    Graphics_D3D9_SysMemCache_ReleaseAll();
    LibraryEnd();
    D3D9World::TearDown();
  }
  std::string TraceFrom(size_t from) const {
    std::string text;
    const auto& trace = d3d9fake::Record().trace;
    for (size_t i = from; i < trace.size(); ++i) text += trace[i] + "\n";
    return text;
  }
  size_t Mark() const { return d3d9fake::Record().trace.size(); }
  int Count(const std::string& method) const {
    const auto& counts = d3d9fake::Record().counts;
    const auto found = counts.find(method);
    return found == counts.end() ? 0 : found->second;
  }
  int savedLockChoice_ = D3D9Caps.useBackBufferLock;
};

// The lock test's choice decides how the screen is read: the back buffer locked in place, or the rectangle copied
// through a render target into a cached system-memory surface that the unlock gives back.
TEST_F(D3D9Target, AScreenLockTakesTheWayTheLockTestChose) {
  const RECT rect{10, 20, 42, 36};
  BASEIMAGE image{};
  D3D9Caps.useBackBufferLock = 1;
  size_t from = Mark();
  ASSERT_EQ(Graphics_D3D9_Target_Lock(&rect, &image, nullptr, 0, 0, 1, 0), 0);
  std::string text = TraceFrom(from);
  EXPECT_NE(text.find("Surface.LockRect 10 20 42 36 16"), std::string::npos) << text;  // D3DLOCK_READONLY
  EXPECT_EQ(text.find("CreateRenderTarget"), std::string::npos) << text;
  EXPECT_EQ(image.width, 32);
  EXPECT_EQ(image.height, 16);
  // The screen's picture is in the sub back buffer when there is one.
  EXPECT_EQ(D3D9TargetLock.lockedSurface,
            D3D9Scene.subBackBuffer != nullptr ? D3D9Scene.subBackBuffer : D3D9Module.backBuffer);
  EXPECT_EQ(Graphics_D3D9_Target_Unlock(), 0);
  EXPECT_EQ(D3D9TargetLock.lockedSurface, nullptr);

  D3D9Caps.useBackBufferLock = 0;
  from = Mark();
  ASSERT_EQ(Graphics_D3D9_Target_Lock(&rect, &image, nullptr, 0, 0, 1, 0), 0);
  text = TraceFrom(from);
  const size_t target = text.find("CreateRenderTarget 32 16");
  const size_t stretch = text.find("StretchRect 10 20 42 36 null 0");
  const size_t copy = text.find("GetRenderTargetData");
  ASSERT_NE(target, std::string::npos) << text;
  ASSERT_NE(stretch, std::string::npos) << text;
  ASSERT_NE(copy, std::string::npos) << text;
  EXPECT_LT(target, stretch);
  EXPECT_LT(stretch, copy);
  const int index = D3D9TargetLock.cacheIndex;
  ASSERT_GE(index, 0);
  EXPECT_EQ(D3D9SysMemCaches.surfaces[index].inUse, 1);
  EXPECT_EQ(Graphics_D3D9_Target_Unlock(), 0);
  EXPECT_EQ(D3D9SysMemCaches.surfaces[index].inUse, 0);
  EXPECT_EQ(D3D9TargetLock.cacheIndex, -1);

  // No render target for the copy: the log line and -1.
  d3d9fake::FailCall("CreateRenderTarget", Count("CreateRenderTarget") + 1, D3DERR_OUTOFVIDEOMEMORY);
  EXPECT_EQ(Graphics_D3D9_Target_Lock(&rect, &image, nullptr, 0, 0, 1, 0), -1);
  EXPECT_TRUE(LogHas("バックバッファロック用描画可能サーフェスの作成に失敗しました"));
}

// A clear covers the draw target with the background colour (alpha included) over a viewport of the whole
// target, clears the Z buffer too, and puts the viewport back on the clip rectangle.
TEST_F(D3D9Target, AClearSendsTheBackgroundColourAndTheDepth) {
  BackgroundColorRGBA[0] = 0x12;
  BackgroundColorRGBA[1] = 0x34;
  BackgroundColorRGBA[2] = 0x56;
  BackgroundColorRGBA[3] = 0x78;
  const RECT rect{1, 2, 30, 40};
  const size_t from = Mark();
  EXPECT_EQ(Graphics_D3D9_Target_Clear(&rect), 0);
  const std::string text = TraceFrom(from);
  const size_t colour = text.find("Clear 1 1 " + std::to_string(0x78123456u));
  const size_t depth = text.find("Clear 1 2 0");
  ASSERT_NE(colour, std::string::npos) << text;
  ASSERT_NE(depth, std::string::npos) << text;
  EXPECT_LT(colour, depth);
  BackgroundColorRGBA[0] = BackgroundColorRGBA[1] = BackgroundColorRGBA[2] = BackgroundColorRGBA[3] = 0;
}

// A shadow map's three objects live in its handle's device area; a lost device releases them and the
// re-creation makes them again, as it does a vertex buffer refilled from its kept data.
TEST_F(D3D9Target, ShadowMapsAndBuffersComeBackAfterALostDevice) {
  const int map = HandleNew(SHADOWMAP_HANDLE_TYPE, 0);
  ASSERT_GT(map, 0);
  SHADOWMAP_HANDLE_DATA* record = GetShadowMapHandleData(map);
  ASSERT_NE(record, nullptr);
  record->width = record->height = 64;
  ASSERT_EQ(Graphics_D3D9_ShadowMap_Create(record, nullptr), 0);
  D3D9_SHADOWMAP_AREA* area = Graphics_D3D9_ShadowMapArea(record);
  ASSERT_NE(area->Texture(), nullptr);
  ASSERT_NE(area->Surface(), nullptr);
  ASSERT_NE(area->DepthSurface(), nullptr);
  EXPECT_EQ(Graphics_D3D9_ShadowMapTexture(record), area->Texture());

  const int vertices = HandleNew(VERTEX_BUFFER_HANDLE_TYPE, 0);
  ASSERT_GT(vertices, 0);
  auto* buffer = reinterpret_cast<BUFFER_HANDLE_DATA*>(HandleGetRecordNoLock(vertices));
  std::vector<uint8_t> kept(4 * 24, 7);
  buffer->elementSize = 24;
  buffer->elementCount = 4;
  buffer->systemCopy = kept.data();
  ASSERT_EQ(Graphics_D3D9_Buffer_Create(buffer, 1, 1, nullptr), 0);
  ASSERT_NE(Graphics_D3D9_BufferArea(buffer)->buffer, nullptr);
  const std::vector<uint8_t> two(48, 3);
  const size_t from = Mark();
  EXPECT_EQ(Graphics_D3D9_Buffer_WriteVertexData(buffer, 1, two.data(), 2), 0);
  EXPECT_NE(TraceFrom(from).find("VertexBuffer.Lock 24 48 0"), std::string::npos) << TraceFrom(from);

  d3d9fake::SetCooperativeLevel(D3DERR_DEVICELOST);
  EXPECT_EQ(Graphics_Api_CheckDeviceLost(), 0);
  ASSERT_EQ(D3D9Api_IsDeviceCreated(), 1);
  record = GetShadowMapHandleData(map);
  area = Graphics_D3D9_ShadowMapArea(record);
  EXPECT_NE(area->Texture(), nullptr) << "made again by the re-creation";
  EXPECT_NE(area->DepthSurface(), nullptr);
  EXPECT_NE(Graphics_D3D9_BufferArea(buffer)->buffer, nullptr);

  EXPECT_EQ(Graphics_D3D9_ShadowMap_Release(record), 0);
  EXPECT_EQ(area->objects[0], nullptr);
  EXPECT_EQ(area->objects[2], nullptr);
  buffer->systemCopy = nullptr;
  HandleDelete(vertices);
  HandleDelete(map);
}

// A vertex buffer whose lock fails says so and fails; one without a device buffer is left alone.
TEST_F(D3D9Target, AFailedBufferLockIsLoggedAndFails) {
  const int handle = HandleNew(INDEX_BUFFER_HANDLE_TYPE, 0);
  ASSERT_GT(handle, 0);
  auto* buffer = reinterpret_cast<BUFFER_HANDLE_DATA*>(HandleGetRecordNoLock(handle));
  buffer->elementSize = 4;
  buffer->elementCount = 8;
  const uint32_t data[2] = {1, 2};
  EXPECT_EQ(Graphics_D3D9_Buffer_WriteIndexData(buffer, 0, data, 2), 0) << "no device buffer yet";
  ASSERT_EQ(Graphics_D3D9_Buffer_Create(buffer, 0, 1, nullptr), 0);
  d3d9fake::FailCall("IndexBuffer.Lock", Count("IndexBuffer.Lock") + 1, D3DERR_INVALIDCALL);
  EXPECT_EQ(Graphics_D3D9_Buffer_WriteIndexData(buffer, 0, data, 2), -1);
  EXPECT_TRUE(LogHas("インデックスバッファのロックに失敗しました"));
  HandleDelete(handle);
}

// Which images must be decoded before they reach a graph.
TEST_F(D3D9Target, CompressedImagesAreDecodedUnlessTheTextureSharesTheirFormat) {
  GRAPH_ORIG_DATA orig{};
  orig.format.texture = 1;
  orig.colorFormat = 0;
  const D3DFORMAT saved = D3D9FormatChoices.colour[0];
  D3D9FormatChoices.colour[0] = D3DFMT_DXT5;
  struct CASE {
    int texture;
    int kind;
    int alphaKind;
    int decode;
    int alphaDecode;
  };
  for (const CASE& c : {CASE{1, PIXEL_KIND_DXT5, -1, 0, 0}, CASE{1, PIXEL_KIND_DXT1, PIXEL_KIND_DXT5, 1, 0},
                        CASE{1, PIXEL_KIND_PLAIN, PIXEL_KIND_DXT3, 0, 1}, CASE{1, PIXEL_KIND_BC7, -1, 1, 0},
                        CASE{0, PIXEL_KIND_DXT5, PIXEL_KIND_BC7_SRGB, 1, 1}, CASE{0, PIXEL_KIND_PLAIN, -3, 0, 0}}) {
    orig.format.texture = static_cast<uint8_t>(c.texture);
    int decode = -1, alphaDecode = -1;
    Graphics_D3D9_Texture_CheckCompressedFormat(&orig, c.kind, &decode, c.alphaKind, &alphaDecode);
    EXPECT_EQ(decode, c.decode) << c.texture << " " << c.kind;
    EXPECT_EQ(alphaDecode, c.alphaDecode) << c.texture << " " << c.alphaKind;
  }
  D3D9FormatChoices.colour[0] = saved;
}

// A cache entry whose object cannot be made even after the free entries went ends the upload with -1 at once
// (it used to be taken for a busy cache and waited on for ever).
TEST_F(D3D9Target, AnUploadWhoseCacheEntryCannotBeMadeFails) {
  const int graph = MakeEmptyGraph(32, 32, 0);
  ASSERT_GT(graph, 0);
  BASEIMAGE image{};
  ASSERT_EQ(AllocARGB8BaseImage(32, 32, &image), 0);
  std::memset(image.pixels, 0x40, static_cast<size_t>(image.pitch) * 32);
  Graphics_D3D9_SysMemCache_ReleaseAll();
  const int made = Count("CreateTexture");
  d3d9fake::FailCall("CreateTexture", made + 1, D3DERR_OUTOFVIDEOMEMORY);
  d3d9fake::FailCall("CreateTexture", made + 2, D3DERR_OUTOFVIDEOMEMORY);
  const RECT whole{0, 0, 32, 32};
  EXPECT_EQ(Graphics_D3D9_Texture_BltImage(&whole, 0, 0, graph, &image, nullptr, 0, 0, 1, nullptr), -1);
  EXPECT_EQ(Count("CreateTexture"), made + 2);
  ReleaseBaseImage(&image);
}

}  // namespace

namespace {

// The depth surface of a graph target: the shared Z buffer when it covers the graph, else none; the screen always
// has the shared one.
TEST_F(D3D9Target, AGraphTargetBindsTheSharedZBufferOnlyWhenItCoversTheGraph) {
  const auto lastDepthBinding = [&](size_t from) {
    const auto& trace = d3d9fake::Record().trace;
    std::string last;
    for (size_t i = from; i < trace.size(); ++i) {
      if (trace[i].rfind("SetDepthStencilSurface", 0) == 0) last = trace[i];
    }
    return last;
  };
  struct CASE {
    int width, height;
    const char* binding;
  };
  // The screen is 640 x 480, so the shared Z buffer is 1024 x 512; the graphs have no depth surface of their own.
  struct NoOwnDepth {
    int saved = GraphCreateSettings.notDrawableDepthBuffer;
    NoOwnDepth() { GraphCreateSettings.notDrawableDepthBuffer = 1; }
    ~NoOwnDepth() { GraphCreateSettings.notDrawableDepthBuffer = saved; }
  } noOwnDepth;
  for (const CASE& c : {CASE{64, 64, "SetDepthStencilSurface 1"}, CASE{1024, 1024, "SetDepthStencilSurface 0"}}) {
    const int graph = MakeDrawableGraph(c.width, c.height, 1);
    ASSERT_GT(graph, 0);
    ASSERT_EQ(GetGraphHandleData(graph)->image->hasDepthBuffer, 0);
    ASSERT_EQ(SelectDrawTarget(graph), 0);
    const size_t from = Mark();
    EXPECT_EQ(Graphics_D3D9_Target_ApplyDepthBuffer(), 0);
    EXPECT_EQ(lastDepthBinding(from).rfind(c.binding, 0), 0u) << c.width << ": " << lastDepthBinding(from);
  }
  ASSERT_EQ(SelectDrawTarget(-2), 0);
  const size_t from = Mark();
  EXPECT_EQ(Graphics_D3D9_Target_ApplyDepthBuffer(), 0);
  EXPECT_EQ(lastDepthBinding(from).rfind("SetDepthStencilSurface 1", 0), 0u);
}

}  // namespace

namespace {

// A rectangle of the screen into a render-target graph is one StretchRect to the same size at the point; into a
// plain graph it is read back and uploaded.
TEST_F(D3D9Target, CopyRectStretchesIntoTargetsAndUploadsIntoPlainGraphs) {
  const int target = MakeDrawableGraph(64, 64, 1);
  const int plain = MakeEmptyGraph(64, 64, 0);
  ASSERT_GT(target, 0);
  ASSERT_GT(plain, 0);
  const RECT source{8, 4, 24, 12};
  size_t from = Mark();
  EXPECT_EQ(Graphics_D3D9_Texture_CopyRect(GetGraphHandleData(target), nullptr, 0, 0, &source, 5, 6), 0);
  std::string text = TraceFrom(from);
  EXPECT_NE(text.find("StretchRect 8 4 24 12 5 6 21 14 0"), std::string::npos) << text;

  D3D9Caps.useBackBufferLock = 0;
  from = Mark();
  EXPECT_EQ(Graphics_D3D9_Texture_CopyRect(GetGraphHandleData(plain), nullptr, 0, 0, &source, 5, 6), 0);
  text = TraceFrom(from);
  const size_t read = text.find("GetRenderTargetData");
  const size_t upload = text.find("UpdateSurface 5 6 21 14 5 6");
  ASSERT_NE(read, std::string::npos) << text;
  ASSERT_NE(upload, std::string::npos) << text;
  EXPECT_LT(read, upload);
}

}  // namespace

namespace {

// A lock of a graph's mip level reads that level's surface, not the top level's.
TEST_F(D3D9Target, ALockOfAMipLevelReadsThatLevel) {
  GRAPH_CREATE_PARAM p;
  Graphics_InitGraphCreateParam(&p);
  p.drawable = 1;
  p.drawableAlphaChannel = 1;
  p.drawableMipCount = 3;
  const int graph = MakeEmptyGraphWithParam(&p, 64, 64, 0, 0, 0, 0, nullptr);
  ASSERT_GT(graph, 0);
  const RECT rect{0, 0, 8, 8};
  BASEIMAGE image{};
  const size_t from = Mark();
  ASSERT_EQ(Graphics_D3D9_Target_Lock(&rect, &image, GetGraphHandleData(graph), 0, 2, 1, 0), 0);
  const std::string text = TraceFrom(from);
  const size_t level = text.find("Texture.GetSurfaceLevel 2");
  const size_t stretch = text.find("StretchRect 0 0 8 8");
  ASSERT_NE(level, std::string::npos) << text;
  ASSERT_NE(stretch, std::string::npos) << text;
  EXPECT_LT(level, stretch);
  EXPECT_EQ(Graphics_D3D9_Target_Unlock(), 0);
}

}  // namespace

namespace {

// A graph made from part of a render target reads its own rectangle: the lock lands at its place in the texture,
// and so do copies from and to such graphs.
TEST_F(D3D9Target, ALockOfAPartGraphReadsAtItsPlaceInTheTexture) {
  const int target = MakeDrawableGraph(64, 64, 1);
  ASSERT_GT(target, 0);
  const int part = DeriveGraphFromRect(8, 16, 32, 32, target);
  ASSERT_GT(part, 0);
  const RECT rect{0, 0, 4, 4};
  BASEIMAGE image{};
  const size_t from = Mark();
  ASSERT_EQ(Graphics_D3D9_Target_Lock(&rect, &image, GetGraphHandleData(part), 0, 0, 1, 0), 0);
  EXPECT_NE(TraceFrom(from).find("StretchRect 8 16 12 20"), std::string::npos) << TraceFrom(from);
  EXPECT_EQ(image.width, 4);
  EXPECT_EQ(Graphics_D3D9_Target_Unlock(), 0);

  // And a copy between part graphs goes from and to their places.
  const int other = DeriveGraphFromRect(40, 4, 16, 16, target);
  ASSERT_GT(other, 0);
  const RECT source{1, 2, 5, 6};
  const size_t copyFrom = Mark();
  EXPECT_EQ(Graphics_D3D9_Texture_CopyRect(GetGraphHandleData(other), GetGraphHandleData(part), 0, 0, &source, 3, 3),
            0);
  EXPECT_NE(TraceFrom(copyFrom).find("StretchRect 9 18 13 22 43 7 47 11 0"), std::string::npos)
      << TraceFrom(copyFrom);
}

}  // namespace
