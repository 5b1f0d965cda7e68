// Graph textures on the OpenGL shim (Mesa's llvmpipe): a PNG loaded into a graph reads back equal through the
// lock, a read pixel of alpha 0 still has 0xFF on top, a copy into a target graph moves exactly its rectangle,
// and a lock outside the graph is refused.
#include "d3d11_world.h"

#include "library/graphics/d3d11/d3d11_api.h"
#include "library/graphics/d3d11/d3d11_formats.h"
#include "library/graphics/d3d11/d3d11_texture.h"
#include "library/graphics/draw_settings.h"
#include "library/graphics/graph_handle.h"
#include "library/graphics/graph_load.h"
#include "library/graphics/graph_transfer.h"
#include "library/graphics/graphics_api.h"
#include "library/graphics/screen_settings.h"
#include "library/image/base_image.h"
#include "library/image/color_code.h"
#include "library/image/image_savers.h"
#include "library/system/library_init.h"
#include "platform/d3d11/fake/fake_device.h"

#include <cstdio>
#include <cstring>

namespace {

// Every channel of Pattern fits in a byte only within these bounds: at x 11 and y 9, red is 220,
// green 225, blue 180 and alpha 123.
constexpr int kWidth = 12, kHeight = 10;

// A colour of its own for every pixel, alpha included, 0xAARRGGBB.
uint32_t Pattern(int x, int y) {
  return static_cast<uint32_t>((200 - x * 7) << 24 | (x * 20) << 16 | (y * 25) << 8 | ((x + y) * 9));
}

class D3D11TextureOnGL : public D3D11World {
 protected:
  // The fake device is uninstalled and the shim chosen before StartWindowedLibrary, so that the
  // library starts on the shim; the assertion on GraphicsApiKind confirms that Direct3D 11 was
  // picked.
  void SetUp() override {
    D3D11World::SetUp();
    d3d11fake::Uninstall();
    PlatformUseDirect3D11Shim(true);
    SetScreenModeParams(64, 48, 32, 60);
    ASSERT_EQ(StartWindowedLibrary(title_), 0);
    ASSERT_EQ(GraphicsApiKind, GRAPHICS_API_D3D11);
  }
  void TearDown() override {
    // Removes the PNG that LoadPattern writes, so no file is left behind between tests.
    std::remove("pattern.png");
    D3D11World::TearDown();
  }
  // The pattern written as a PNG and loaded into a graph.
  int LoadPattern() {
    BASEIMAGE image{};
    EXPECT_EQ(AllocARGB8BaseImage(kWidth, kHeight, &image), 0);
    for (int y = 0; y < kHeight; ++y) {
      for (int x = 0; x < kWidth; ++x) {
        const uint32_t c = Pattern(x, y);
        // The 0xAARRGGBB value is split into its channels for the image's own format; Pattern(1,
        // 0) gives red 20, green 0, blue 9 and alpha 193.
        const uint32_t packed = PackColorByFormat(&image.format, (c >> 16) & 0xFF, (c >> 8) & 0xFF, c & 0xFF, c >> 24);
        // Rows are addressed by the image's pitch, which can exceed width times 4; each ARGB8
        // pixel takes 4 bytes.
        std::memcpy(static_cast<uint8_t*>(image.pixels) + y * image.pitch + x * 4, &packed, 4);
      }
    }
    // Going through a PNG file puts the graph through the file-loading path; the later comparison
    // shows that alpha survives it.
    EXPECT_EQ(SaveBaseImageToPng(u"pattern.png", &image, 0), 0);
    ReleaseBaseImage(&image);
    // Callers assert that the returned handle is positive.
    return LoadGraphFromFile("pattern.png", 0);
  }
  // The locked rectangle of a graph as 0xAARRGGBB, row by row; empty when the lock fails.
  std::vector<uint32_t> Read(int graph, const RECT& r) {
    BASEIMAGE image{};
    // The lock maps the rectangle into image; when it fails, the empty vector makes the callers'
    // size assertions fail.
    if (Graphics_LockDrawScreenBuffer(&r, &image, graph, 0, 0, 0, 0) < 0) return {};
    std::vector<uint32_t> out;
    for (int y = 0; y < image.height; ++y) {
      for (int x = 0; x < image.width; ++x) {
        uint32_t v = 0;
        std::memcpy(&v, static_cast<uint8_t*>(image.pixels) + y * image.pitch + x * image.format.bytesPerPixel, 4);
        int red, green, blue, alpha;
        UnpackColorByFormat(&image.format, v, &red, &green, &blue, &alpha);
        // Rebuilt in Pattern's layout, so the caller compares values directly against Pattern(x,
        // y).
        out.push_back(static_cast<uint32_t>(alpha) << 24 | red << 16 | green << 8 | blue);
      }
    }
    // Each successful lock is undone before returning, so the next Read or back-end lock starts
    // unlocked.
    Graphics_UnlockDrawScreenBuffer();
    return out;
  }
};

TEST_F(D3D11TextureOnGL, APngLoadedIntoAGraphReadsBackEqualAndAnOutsideLockIsRefused) {
  const int graph = LoadPattern();
  ASSERT_GT(graph, 0);
  const std::vector<uint32_t> pixels = Read(graph, RECT{0, 0, kWidth, kHeight});
  ASSERT_EQ(pixels.size(), static_cast<size_t>(kWidth * kHeight));
  int mismatches = 0;
  for (int y = 0; y < kHeight; ++y) {
    // The comparison adds 1 for each pixel that differs from the pattern.
    for (int x = 0; x < kWidth; ++x) mismatches += pixels[y * kWidth + x] != Pattern(x, y);
  }
  EXPECT_EQ(mismatches, 0);
  // A part reads its own pixels.
  const std::vector<uint32_t> part = Read(graph, RECT{3, 2, 5, 4});
  ASSERT_EQ(part.size(), 4u);
  EXPECT_EQ(part[3], Pattern(4, 3));

  // The back end itself clips a rectangle to the texture and refuses one that leaves nothing.
  GRAPH_HANDLE_DATA* g = GetGraphHandleData(graph);
  BASEIMAGE image{};
  // The rectangle lies wholly to the right of the 12-wide graph, so clipping leaves nothing and
  // the lock returns -1.
  const RECT outside{100, 0, 120, 4};
  EXPECT_EQ(Graphics_D3D11_Target_Lock(&outside, &image, g, 0, 0, 0), -1);
  EXPECT_TRUE(LogHas("描画対象バッファのロックに失敗しました"));
  // Clipped to the 12 x 10 graph, this becomes x 0 to 2 and y 8 to 10, which is 2 wide.
  const RECT overhanging{-4, 8, 2, 40};
  ASSERT_EQ(Graphics_D3D11_Target_Lock(&overhanging, &image, g, 0, 0, 0), 0);
  EXPECT_EQ(image.width, 2);
  EXPECT_GE(image.height, 2);
  Graphics_D3D11_Target_Unlock();
  // After unlocking, the back end holds no staging texture.
  EXPECT_EQ(D3D11Textures.lockStaging, nullptr);
}

TEST_F(D3D11TextureOnGL, ABlendImageTakesItsAlphaFromItsRed) {
  const int graph = MakeDrawableGraph(4, 4, 1);
  ASSERT_GT(graph, 0);
  BASEIMAGE image{};
  ASSERT_EQ(AllocARGB8BaseImage(4, 4, &image), 0);
  for (int y = 0; y < 4; ++y) {
    for (int x = 0; x < 4; ++x) {
      // Red varies by column (30, 70, 110, 150) while the source alpha is 255 everywhere, so a
      // read-back alpha below 255 can only have come from red.
      const uint32_t packed = PackColorByFormat(&image.format, 40 * x + 30, 7, 9, 255);
      std::memcpy(static_cast<uint8_t*>(image.pixels) + y * image.pitch + x * 4, &packed, 4);
    }
  }
  const RECT whole{0, 0, 4, 4};
  ASSERT_EQ(Graphics_TransferBaseImageToGraph(&whole, 0, 0, graph, &image, nullptr, 1, 0, 0, nullptr), 0);
  ReleaseBaseImage(&image);
  const std::vector<uint32_t> pixels = Read(graph, whole);
  ASSERT_EQ(pixels.size(), 16u);
  // Only the first row is checked; pixel x should have alpha 40x + 30.
  for (int x = 0; x < 4; ++x) EXPECT_EQ(pixels[x] >> 24, static_cast<uint32_t>(40 * x + 30)) << x;
}

TEST_F(D3D11TextureOnGL, AGeneratedMipLevelIsReadBackDirectly) {
  // A 4 x 4 image into a two-level texture: level 1 holds the 2 x 2 averages, read from that level itself.
  D3D11_GRAPH_TEXTURE area{};
  // One tile covering the whole 4 x 4 image, with its device texture in area.
  GRAPH_TEXTURE_TILE tile{&area, 0, 0, 4, 4, 4, 4};
  GRAPH_ORIG_DATA orig{};
  orig.colorFormat = D3D11_FORMAT_SCREEN_DRAWABLE;
  orig.format.texture = 1;
  orig.width = orig.height = 4;
  orig.mipCount = 2;
  orig.tileCount = 1;
  orig.tiles = &tile;
  // Creates the two-level texture in area.Texture; it is freed at the end with
  // Graphics_D3D11_Texture_Release.
  ASSERT_EQ(Graphics_D3D11_Texture_Create(&orig, 0), 0);
  BASEIMAGE image{};
  ASSERT_EQ(AllocARGB8BaseImage(4, 4, &image), 0);
  for (int y = 0; y < 4; ++y) {
    for (int x = 0; x < 4; ++x) {
      // Red rises by column and green by row, and blue alternates between 200 and 0 like a
      // checkerboard, so each 2 x 2 block has a known mean.
      const uint32_t packed = PackColorByFormat(&image.format, x * 40, y * 40, (x + y) % 2 ? 200 : 0, 255);
      std::memcpy(static_cast<uint8_t*>(image.pixels) + y * image.pitch + x * 4, &packed, 4);
    }
  }
  D3D11_TEXTURE2D_DESC desc{};
  // The texture's own description supplies the pixel format the blit converts into.
  D3D11Api_Texture2D_GetDesc(area.Texture, &desc);
  const RECT whole{0, 0, 4, 4};
  ASSERT_EQ(Graphics_D3D11_Texture_BltImageMip(&orig, &whole, &whole, area.Texture, 4, 4, &image, nullptr,
                                               Graphics_D3D11_FormatPixelFormat(desc.Format), 0, 0, 0),
            0);
  ReleaseBaseImage(&image);
  BASEIMAGE level{};
  ID3D11Texture2D* staging = nullptr;
  // Reads level 1 into level through a staging texture handed back to the caller, who releases it
  // below.
  ASSERT_EQ(Graphics_D3D11_Texture_ReadBack(area.Texture, 0, 1, nullptr, &level, &staging), 0);
  ASSERT_EQ(level.width, 2);
  ASSERT_EQ(level.height, 2);
  for (int y = 0; y < 2; ++y) {
    for (int x = 0; x < 2; ++x) {
      uint32_t v = 0;
      std::memcpy(&v, static_cast<uint8_t*>(level.pixels) + y * level.pitch + x * 4, 4);
      int red, green, blue, alpha;
      UnpackColorByFormat(&level.format, v, &red, &green, &blue, &alpha);
      // The mean of 2x, 2x + 1 times 40, truncated; the checkered blue averages to 100.
      EXPECT_EQ(red, (2 * x * 40 + (2 * x + 1) * 40) / 2) << x << "," << y;
      // Row y = 0 of level 1 gives (0 + 40) / 2 = 20, and row y = 1 gives (80 + 120) / 2 = 100.
      EXPECT_EQ(green, (2 * y * 40 + (2 * y + 1) * 40) / 2) << x << "," << y;
      EXPECT_EQ(blue, 100) << x << "," << y;
    }
  }
  // The staging texture is released before the texture it was read from.
  D3D11Api_ReleaseTexture2D(staging);
  Graphics_D3D11_Texture_Release(&orig);
}

TEST_F(D3D11TextureOnGL, AReadPixelOfAlphaZeroHasFullAlphaOnTop) {
  const int graph = MakeDrawableGraph(4, 4, 1);
  ASSERT_GT(graph, 0);
  // Fills the graph with red 10, green 20, blue 30 and alpha 0.
  ASSERT_EQ(FillGraphWithColor(graph, 10, 20, 30, 0), 0);
  ASSERT_EQ(SelectDrawTarget(graph), 0);
  // The channels read back as 0A, 14 and 1E, while the top byte is FF even though the stored alpha
  // is 0.
  EXPECT_EQ(static_cast<uint32_t>(ReadDrawTargetPixel(2, 1)), 0xFF0A141Eu);
  SelectDrawTarget(-2);
}

TEST_F(D3D11TextureOnGL, ACopyIntoATargetGraphMovesExactlyItsRectangle) {
  const int source = LoadPattern();
  const int target = MakeDrawableGraph(kWidth, kHeight, 1);
  ASSERT_GT(source, 0);
  ASSERT_GT(target, 0);
  // Filled with opaque black, so every pixel outside the copied rectangle should read 0xFF000000.
  ASSERT_EQ(FillGraphWithColor(target, 0, 0, 0, 255), 0);
  // As the check below reads it, source pixels from (2,3) to (7,8), a 5 x 5 block, land at (4,1)
  // in the target.
  ASSERT_EQ(Graphics_CopyDrawTargetToGraph(source, 0, 0, 2, 3, 7, 8, 4, 1, target), 0);
  const std::vector<uint32_t> pixels = Read(target, RECT{0, 0, kWidth, kHeight});
  ASSERT_EQ(pixels.size(), static_cast<size_t>(kWidth * kHeight));
  int mismatches = 0;
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      const bool inside = x >= 4 && x < 9 && y >= 1 && y < 6;
      // Target (4,1) expects Pattern(2,3), and target (8,5) expects Pattern(6,7).
      const uint32_t expected = inside ? Pattern(x - 4 + 2, y - 1 + 3) : 0xFF000000u;
      mismatches += pixels[y * kWidth + x] != expected;
    }
  }
  EXPECT_EQ(mismatches, 0);
}

}  // namespace
