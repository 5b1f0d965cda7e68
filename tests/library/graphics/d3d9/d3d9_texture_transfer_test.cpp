// Images into Direct3D 9 textures on the recording fake: the spare column and row, the compressed paths, the
// level copies and the way through the system-memory caches.
#include "d3d9_world.h"

#include "library/graphics/d3d9/d3d9_api.h"
#include "library/graphics/d3d9/d3d9_formats.h"
#include "library/graphics/d3d9/d3d9_sysmem_cache.h"
#include "library/graphics/d3d9/d3d9_texture_transfer.h"
#include "library/graphics/d3d9/d3d9_textures.h"
#include "library/graphics/graph_handle.h"
#include "library/graphics/graph_transfer.h"
#include "library/graphics/graphics_api.h"
#include "library/image/base_image.h"
#include "library/image/color_code.h"
#include "library/system/library_init.h"
#include "platform/d3d9/fake/fake_device9.h"

#include <cstring>
#include <string>
#include <vector>

namespace {

// A colour slot of the format table given over to the test's texture format.
constexpr int kSlot = 0;

class D3D9TextureTransfer : public D3D9World {
 protected:
  void SetUp() override {
    D3D9World::SetUp();
    ASSERT_EQ(SetAllowDirect3D11(0), 0);
    ASSERT_EQ(StartWindowedLibrary(title_), 0);
    ASSERT_EQ(GraphicsApiKind, GRAPHICS_API_D3D9);
    savedSlot_ = D3D9FormatChoices.colour[kSlot];
  }
  void TearDown() override {
    D3D9FormatChoices.colour[kSlot] = savedSlot_;
    for (IUnknown* o : objects_) o->Release();
    for (BASEIMAGE& image : images_) ReleaseBaseImage(&image);
    Graphics_D3D9_SysMemCache_ReleaseAll();
    LibraryEnd();
    D3D9World::TearDown();
  }
  GRAPH_ORIG_DATA Orig(D3DFORMAT format, int mips = 1) {
    D3D9FormatChoices.colour[kSlot] = format;
    GRAPH_ORIG_DATA orig{};
    orig.colorFormat = kSlot;
    orig.format.texture = 1;
    orig.format.mipCount = static_cast<uint8_t>(mips);
    orig.mipCount = mips;
    orig.movieHandle = -1;
    return orig;
  }
  IDirect3DTexture9* Texture(UINT size, D3DFORMAT format, D3DPOOL pool, UINT levels = 1) {
    IDirect3DTexture9* t = nullptr;
    EXPECT_EQ(D3D9Api_Device_CreateTexture(size, size, levels, 0, format, pool, &t, nullptr), D3D_OK);
    objects_.push_back(t);
    return t;
  }
  // An ARGB8 image whose pixel (x, y) is 0xFF000000 | (5x mod 256) << 8 | y: neighbouring columns differ even in
  // six bits of green.
  BASEIMAGE& Image(int width, int height) {
    images_.emplace_back();
    BASEIMAGE& image = images_.back();
    EXPECT_EQ(AllocARGB8BaseImage(width, height, &image), 0);
    for (int y = 0; y < height; ++y) {
      auto* row = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(image.pixels) + y * image.pitch);
      for (int x = 0; x < width; ++x) {
        row[x] = 0xFF000000u | static_cast<uint32_t>(x * 5 & 0xFF) << 8 | static_cast<uint32_t>(y);
      }
    }
    return image;
  }
  size_t Count(const std::string& method) const {
    const auto& counts = d3d9fake::Record().counts;
    const auto found = counts.find(method);
    return found == counts.end() ? 0 : static_cast<size_t>(found->second);
  }
  std::vector<std::string> TraceFrom(size_t from) const {
    const auto& trace = d3d9fake::Record().trace;
    return std::vector<std::string>(trace.begin() + static_cast<ptrdiff_t>(from), trace.end());
  }

  D3DFORMAT savedSlot_ = D3DFMT_UNKNOWN;
  std::vector<IUnknown*> objects_;
  std::vector<BASEIMAGE> images_;
};

// A 100 x 100 image in a 128 x 128 texture: the texel column and row just past the image repeat its last column
// and row, and the corner the last pixel, for every pixel size.
TEST_F(D3D9TextureTransfer, TheSpareColumnAndRowRepeatTheEdgeForEveryPixelSize) {
  for (D3DFORMAT format : {D3DFMT_A8R8G8B8, D3DFMT_R5G6B5, D3DFMT_A16B16G16R16F, D3DFMT_A32B32G32R32F}) {
    SCOPED_TRACE(static_cast<int>(format));
    GRAPH_ORIG_DATA orig = Orig(format);
    IDirect3DTexture9* texture = Texture(128, format, D3DPOOL_MANAGED);
    const BASEIMAGE& image = Image(100, 100);
    const PIXELFORMAT* pf = Graphics_D3D9_Format_GetPixelFormat(format);
    ASSERT_NE(pf, nullptr);
    const RECT source{0, 0, 100, 100}, dest{0, 0, 100, 100};
    const size_t from = d3d9fake::Record().trace.size();
    ASSERT_EQ(Graphics_D3D9_Texture_TransferImage(&orig, &source, &dest, 0, texture, 128, 128, 100, 100, &image,
                                                  nullptr, pf, 0, 0, nullptr),
              0);
    const auto trace = TraceFrom(from);
    ASSERT_FALSE(trace.empty());
    EXPECT_EQ(trace[0].rfind("Texture.LockRect 0 0 0 101 101 0", 0), 0u) << trace[0];
    D3DLOCKED_RECT locked{};
    ASSERT_EQ(texture->LockRect(0, &locked, nullptr, 0), D3D_OK);
    const auto* bits = static_cast<const uint8_t*>(locked.pBits);
    const size_t bpp = pf->bytesPerPixel;
    const auto pixel = [&](int x, int y) { return bits + y * locked.Pitch + x * bpp; };
    for (int y : {0, 37, 99}) {
      EXPECT_EQ(std::memcmp(pixel(100, y), pixel(99, y), bpp), 0) << "row " << y;
      EXPECT_NE(std::memcmp(pixel(98, y), pixel(99, y), bpp), 0) << "the columns differ";
    }
    for (int x : {0, 50, 99}) EXPECT_EQ(std::memcmp(pixel(x, 100), pixel(x, 99), bpp), 0) << "column " << x;
    EXPECT_EQ(std::memcmp(pixel(100, 100), pixel(99, 99), bpp), 0) << "the corner";
    texture->UnlockRect(0);
  }
}

// An image that fills the texture has no spare texels to write.
TEST_F(D3D9TextureTransfer, ATextureTheImageFillsIsLockedAtItsOwnSize) {
  GRAPH_ORIG_DATA orig = Orig(D3DFMT_A8R8G8B8);
  IDirect3DTexture9* texture = Texture(64, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED);
  const BASEIMAGE& image = Image(64, 64);
  const RECT source{0, 0, 64, 64}, dest{0, 0, 64, 64};
  const size_t from = d3d9fake::Record().trace.size();
  ASSERT_EQ(Graphics_D3D9_Texture_TransferImage(&orig, &source, &dest, 0, texture, 64, 64, 64, 64, &image, nullptr,
                                                Graphics_D3D9_Format_GetPixelFormat(D3DFMT_A8R8G8B8), 0, 0, nullptr),
            0);
  EXPECT_EQ(TraceFrom(from)[0].rfind("Texture.LockRect 0 0 0 64 64 0", 0), 0u);
}

// Through memory: a cache surface of the texture's size, locked with discard, then UpdateSurface of the widened
// rectangle into level 0 at the rectangle's corner; the entry goes back to the cache.
TEST_F(D3D9TextureTransfer, ThroughMemoryGoesByACacheSurfaceAndUpdateSurface) {
  GRAPH_ORIG_DATA orig = Orig(D3DFMT_A8R8G8B8);
  IDirect3DTexture9* texture = Texture(128, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT);
  const BASEIMAGE& image = Image(100, 100);
  const RECT source{0, 0, 100, 100}, dest{0, 0, 100, 100};
  const size_t from = d3d9fake::Record().trace.size();
  ASSERT_EQ(Graphics_D3D9_Texture_TransferImage(&orig, &source, &dest, 1, texture, 128, 128, 100, 100, &image, nullptr,
                                                Graphics_D3D9_Format_GetPixelFormat(D3DFMT_A8R8G8B8), 0, 0, nullptr),
            0);
  std::string text;
  for (const auto& line : TraceFrom(from)) text += line + "\n";
  const size_t make = text.find("CreateOffscreenPlainSurface 128 128 21 2");
  const size_t lock = text.find("Surface.LockRect 0 0 101 101 8192");
  const size_t level = text.find("Texture.GetSurfaceLevel 0");
  const size_t update = text.find("UpdateSurface 0 0 101 101 0 0");
  ASSERT_NE(make, std::string::npos) << text;
  ASSERT_NE(lock, std::string::npos) << text;
  ASSERT_NE(level, std::string::npos) << text;
  ASSERT_NE(update, std::string::npos) << text;
  EXPECT_LT(make, lock);
  EXPECT_LT(lock, level);
  EXPECT_LT(level, update);
  EXPECT_EQ(Count("Texture.LockRect"), 0u);
  // Counted by key: the library's own start may hold a cache surface of another size at this moment.
  int entries = 0;
  for (const D3D9_SYSMEM_SURFACE_ENTRY& e : D3D9SysMemCaches.surfaces) {
    if (!e.valid || e.width != 128 || e.height != 128 || e.format != D3DFMT_A8R8G8B8) continue;
    ++entries;
    EXPECT_EQ(e.inUse, 0) << "the entry is given back";
  }
  EXPECT_EQ(entries, 1);
}

// A compressed texture takes converted pixels from nothing: the call fails and nothing is locked (it used to
// report success with the texture unchanged).
TEST_F(D3D9TextureTransfer, ADxtTextureRefusesAnUncompressedImage) {
  GRAPH_ORIG_DATA orig = Orig(D3DFMT_DXT5);
  IDirect3DTexture9* texture = Texture(64, D3DFMT_DXT5, D3DPOOL_MANAGED);
  const BASEIMAGE& image = Image(64, 64);
  const RECT source{0, 0, 64, 64}, dest{0, 0, 64, 64};
  const size_t locks = Count("Texture.LockRect");
  EXPECT_EQ(Graphics_D3D9_Texture_TransferImage(&orig, &source, &dest, 0, texture, 64, 64, 64, 64, &image, nullptr,
                                                nullptr, 0, 0, nullptr),
            -1);
  GRAPH_ORIG_DATA mipOrig = Orig(D3DFMT_DXT5, 3);
  IDirect3DTexture9* mipTexture = Texture(64, D3DFMT_DXT5, D3DPOOL_MANAGED, 3);
  EXPECT_EQ(Graphics_D3D9_Texture_TransferMipImage(&mipOrig, &source, &dest, 0, mipTexture, 64, 64, &image, nullptr,
                                                   nullptr, 0, 0, nullptr),
            -1);
  EXPECT_EQ(Count("Texture.LockRect"), locks);
  EXPECT_TRUE(LogHas("DXTフォーマットのテクスチャに標準形式のイメージを転送することはできません"));
}

// A DXT5 image of the texture's format covering it is copied block row by block row, unchanged.
TEST_F(D3D9TextureTransfer, ADxtImageOfTheTexturesFormatIsCopiedAsItIs) {
  GRAPH_ORIG_DATA orig = Orig(D3DFMT_DXT5);
  IDirect3DTexture9* texture = Texture(8, D3DFMT_DXT5, D3DPOOL_MANAGED);
  BASEIMAGE image{};
  image.format.kind = PIXEL_KIND_DXT5;
  image.format.colorBits = 8;
  image.format.bytesPerPixel = 4;
  image.width = image.height = 8;
  std::vector<uint8_t> blocks(64);
  for (size_t i = 0; i < blocks.size(); ++i) blocks[i] = static_cast<uint8_t>(i * 3 + 1);
  image.pixels = blocks.data();
  const RECT source{0, 0, 8, 8}, dest{0, 0, 8, 8};
  ASSERT_EQ(Graphics_D3D9_Texture_TransferImage(&orig, &source, &dest, 0, texture, 8, 8, 8, 8, &image, nullptr,
                                                nullptr, 0, 0, nullptr),
            0);
  D3DLOCKED_RECT locked{};
  ASSERT_EQ(texture->LockRect(0, &locked, nullptr, 0), D3D_OK);
  // The fake's pitch is the texel row; the block rows sit at its multiples.
  const auto* bits = static_cast<const uint8_t*>(locked.pBits);
  EXPECT_EQ(std::memcmp(bits, blocks.data(), 32), 0);
  EXPECT_EQ(std::memcmp(bits + locked.Pitch, blocks.data() + 32, 32), 0);
  texture->UnlockRect(0);
}

// The image's own levels go in unchanged only when format and sizes match the texture; a different format is
// converted and the levels made by halving (the copy used to take any image's bytes as they were).
TEST_F(D3D9TextureTransfer, MipLevelsAreCopiedOnlyWhenFormatAndSizesMatch) {
  GRAPH_ORIG_DATA orig = Orig(D3DFMT_A8R8G8B8, 2);
  // Two levels of 4 x 4 and 2 x 2 ARGB8 texels, the format of the texture.
  const PIXELFORMAT* argb = Graphics_D3D9_Format_GetPixelFormat(D3DFMT_A8R8G8B8);
  std::vector<uint32_t> pixels(16 + 4);
  for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = 0xFF000000u | static_cast<uint32_t>(i);
  BASEIMAGE image{};
  image.format = *argb;
  image.width = image.height = 4;
  image.pitch = 16;
  image.mipCount = 2;
  image.pixels = pixels.data();
  const RECT whole{0, 0, 4, 4};
  IDirect3DTexture9* same = Texture(4, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, 2);
  ASSERT_EQ(Graphics_D3D9_Texture_TransferMipImage(&orig, &whole, &whole, 0, same, 4, 4, &image, nullptr, argb, 0, 0,
                                                   nullptr),
            0);
  D3DLOCKED_RECT locked{};
  ASSERT_EQ(same->LockRect(1, &locked, nullptr, 0), D3D_OK);
  const auto* level1 = static_cast<const uint32_t*>(locked.pBits);
  EXPECT_EQ(level1[0], pixels[16]) << "level 1 is the image's own";
  EXPECT_EQ(reinterpret_cast<const uint32_t*>(static_cast<const uint8_t*>(locked.pBits) + locked.Pitch)[1],
            pixels[19]);
  same->UnlockRect(1);

  // The same levels into a 16-bit texture: converted, level 1 halved from level 0 rather than copied.
  GRAPH_ORIG_DATA other = Orig(D3DFMT_R5G6B5, 2);
  IDirect3DTexture9* narrow = Texture(4, D3DFMT_R5G6B5, D3DPOOL_MANAGED, 2);
  const PIXELFORMAT* rgb565 = Graphics_D3D9_Format_GetPixelFormat(D3DFMT_R5G6B5);
  ASSERT_EQ(Graphics_D3D9_Texture_TransferMipImage(&other, &whole, &whole, 0, narrow, 4, 4, &image, nullptr, rgb565, 0,
                                                   0, nullptr),
            0);
  ASSERT_EQ(narrow->LockRect(1, &locked, nullptr, 0), D3D_OK);
  const auto* texel = static_cast<const uint16_t*>(locked.pBits);
  int r = 0, g = 0, b = 0;
  UnpackColorByFormat(rgb565, texel[0], &r, &g, &b, nullptr);
  EXPECT_EQ(r, 0);
  EXPECT_EQ(g, 0);
  EXPECT_LE(b, 8) << "the average of texels 0, 1, 4 and 5, not the image's level-1 texel 16";
  narrow->UnlockRect(1);
}

}  // namespace

namespace {

// The whole image into a plain graph: its default-pool texture is filled through a system-memory texture of the
// cache and one UpdateTexture; into a render-target graph through a system-memory surface and UpdateSurface.
TEST_F(D3D9TextureTransfer, BltImageFillsPlainGraphsByUpdateTextureAndTargetsByUpdateSurface) {
  const int plain = MakeEmptyGraph(64, 64, 0);
  ASSERT_GT(plain, 0);
  const BASEIMAGE& image = Image(64, 64);
  const RECT source{0, 0, 64, 64};
  size_t from = d3d9fake::Record().trace.size();
  ASSERT_EQ(Graphics_D3D9_Texture_BltImage(&source, 0, 0, plain, &image, nullptr, 0, 0, 1, nullptr), 0);
  std::string text;
  for (const auto& line : TraceFrom(from)) text += line + "\n";
  EXPECT_NE(text.find("Texture.LockRect 0"), std::string::npos) << text;
  EXPECT_NE(text.find("UpdateTexture"), std::string::npos) << text;
  ASSERT_GE(D3D9SysMemCaches.textureCount, 1);
  EXPECT_EQ(D3D9SysMemCaches.textures[0].inUse, 0);

  const int target = MakeDrawableGraph(64, 64, 1);
  ASSERT_GT(target, 0);
  const RECT part{8, 8, 40, 24};
  from = d3d9fake::Record().trace.size();
  ASSERT_EQ(Graphics_D3D9_Texture_BltImage(&part, 4, 6, target, &image, nullptr, 0, 0, 1, nullptr), 0);
  text.clear();
  for (const auto& line : TraceFrom(from)) text += line + "\n";
  EXPECT_NE(text.find("CreateOffscreenPlainSurface 32 16"), std::string::npos) << text;
  EXPECT_NE(text.find("UpdateSurface 0 0 32 16 4 6"), std::string::npos) << text;

  // An empty rectangle does nothing; an invalid graph fails.
  const RECT empty{5, 5, 5, 9};
  EXPECT_EQ(Graphics_D3D9_Texture_BltImage(&empty, 0, 0, plain, &image, nullptr, 0, 0, 1, nullptr), 0);
  EXPECT_EQ(Graphics_D3D9_Texture_BltImage(&source, 0, 0, 12345, &image, nullptr, 0, 0, 1, nullptr), -1);
}

// When no system-memory surface can be made for a render target, one face into one texture goes through a
// one-level system-memory texture and UpdateTexture; without that way out the call fails with the log line.
TEST_F(D3D9TextureTransfer, ARenderTargetWithoutStagingSurfaceFallsBackToATexture) {
  const int target = MakeDrawableGraph(64, 64, 1);
  ASSERT_GT(target, 0);
  const BASEIMAGE& image = Image(64, 64);
  const RECT source{0, 0, 64, 64};
  d3d9fake::FailCall("CreateOffscreenPlainSurface", static_cast<int>(Count("CreateOffscreenPlainSurface")) + 1,
                     D3DERR_OUTOFVIDEOMEMORY);
  const size_t updates = Count("UpdateTexture");
  ASSERT_EQ(Graphics_D3D9_Texture_BltImage(&source, 0, 0, target, &image, nullptr, 0, 0, 1, nullptr), 0);
  EXPECT_EQ(Count("UpdateTexture"), updates + 1);
}

}  // namespace

namespace {

// The front end's transfer reaches the back end's upload: a 100 x 100 graph on a device that wants power-of-two
// textures sits in a 128 x 128 texture, and the upload writes the spare column and row with the image.
TEST_F(D3D9TextureTransfer, TheFrontEndsTransferWritesTheSpareColumnAndRow) {
  const int saved = GraphicsDeviceCaps.powerOfTwoOnly;
  GraphicsDeviceCaps.powerOfTwoOnly = 1;
  const int graph = MakeEmptyGraph(100, 100, 0);
  GraphicsDeviceCaps.powerOfTwoOnly = saved;
  ASSERT_GT(graph, 0);
  GRAPH_HANDLE_DATA* g = GetGraphHandleData(graph);
  ASSERT_NE(g, nullptr);
  ASSERT_EQ(g->image->tileCount, 1);
  ASSERT_EQ(g->image->tiles[0].textureWidth, 128);
  const BASEIMAGE& image = Image(100, 100);
  const size_t from = d3d9fake::Record().trace.size();
  ASSERT_EQ(Graphics_TransferImageToGraphPos(&image, nullptr, 0, 0, graph, 0, nullptr), 0);
  std::string text;
  for (const auto& line : TraceFrom(from)) text += line + "\n";
  // Not the whole texture, and not managed (the Ex device has no managed pool): through a cache surface.
  EXPECT_NE(text.find("Surface.LockRect 0 0 101 101"), std::string::npos) << text;
  EXPECT_NE(text.find("UpdateSurface 0 0 101 101 0 0"), std::string::npos) << text;
}

}  // namespace
