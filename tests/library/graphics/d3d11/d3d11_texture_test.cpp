// Graph textures on the recording fake: the views of a cube render target, the private depth buffer's rule, the
// generated mip levels' boxes, the refused partial block-compressed transfer and the fill of a plain graph.
#include "d3d11_world.h"

#include "library/graphics/d3d11/d3d11_api.h"
#include "library/graphics/d3d11/d3d11_formats.h"
#include "library/graphics/d3d11/d3d11_texture.h"
#include "library/graphics/graph_handle.h"
#include "library/graphics/graphics_api.h"
#include "library/image/base_image.h"
#include "library/system/library_init.h"
#include "platform/d3d11/fake/fake_device.h"

#include <cstring>

namespace {

class D3D11Texture : public D3D11World {
 protected:
  void SetUp() override {
    D3D11World::SetUp();
    ASSERT_EQ(StartWindowedLibrary(title_), 0);
    ASSERT_EQ(GraphicsApiKind, GRAPHICS_API_D3D11);
    // The format table must have an entry for the drawable format, because Image builds every
    // texture with it.
    ASSERT_NE(D3D11FormatTable.format[D3D11_FORMAT_SCREEN_DRAWABLE], 0);
  }
  // A one-tile image of the screen's drawable format, its device area in the fixture.
  GRAPH_ORIG_DATA Image(int width, int height, int drawable, int cube, int mips) {
    // Each call resets area_ and tile_, and the returned image points at tile_, which points at
    // area_; an image is therefore valid only while the fixture lives, and the next Image call
    // overwrites the previous one's device area.
    area_ = D3D11_GRAPH_TEXTURE{};
    tile_ = GRAPH_TEXTURE_TILE{&area_, 0, 0, width, height, width, height};
    GRAPH_ORIG_DATA image{};
    image.colorFormat = D3D11_FORMAT_SCREEN_DRAWABLE;
    image.format.texture = 1;
    image.format.drawable = static_cast<uint8_t>(drawable);
    image.format.cubeMap = static_cast<uint8_t>(cube);
    image.width = width;
    image.height = height;
    image.mipCount = mips;
    image.tileCount = 1;
    image.tiles = &tile_;
    return image;
  }
  D3D11_GRAPH_TEXTURE area_{};
  GRAPH_TEXTURE_TILE tile_{};
};

TEST_F(D3D11Texture, ACubeTargetWithTwoMipsHasTwelveViewsIndexedFaceTimesTwoPlusMip) {
  GRAPH_ORIG_DATA image = Image(16, 16, 1, 1, 2);
  ASSERT_EQ(Graphics_D3D11_Texture_Create(&image, 0), 0);
  ASSERT_NE(area_.RenderTargetViews, nullptr);
  for (int face = 0; face < 6; ++face) {
    for (int mip = 0; mip < 2; ++mip) {
      // Views are laid out face-major; for example, face 3 at mip 1 is index 7.
      ID3D11RenderTargetView* view = area_.RenderTargetViews[face * 2 + mip];
      ASSERT_NE(view, nullptr);
      D3D11_RENDER_TARGET_VIEW_DESC d{};
      D3D11Api_View_GetDesc(view, &d);
      EXPECT_EQ(d.ViewDimension, D3D11_RTV_DIMENSION_TEXTURE2DARRAY);
      EXPECT_EQ(d.Texture2DArray.FirstArraySlice, static_cast<UINT>(face));
      EXPECT_EQ(d.Texture2DArray.ArraySize, 1u);
      EXPECT_EQ(d.Texture2DArray.MipSlice, static_cast<UINT>(mip));
    }
  }
  // The fake records every texture description it is asked to create, so back() is the cube just
  // made.
  const D3D11_TEXTURE2D_DESC& made = d3d11fake::Record().textures2D.back();
  EXPECT_EQ(made.ArraySize, 6u);
  EXPECT_EQ(made.MipLevels, 2u);
  EXPECT_EQ(made.MiscFlags, static_cast<UINT>(D3D11_RESOURCE_MISC_TEXTURECUBE));
  // The view count is taken before release so that the drop of 12 (6 faces times 2 mips) can be
  // measured.
  const int views = D3D11ObjectCounts[D3D11_OBJECT_RENDER_TARGET_VIEW];
  EXPECT_EQ(Graphics_D3D11_Texture_Release(&image), 0);
  EXPECT_EQ(D3D11ObjectCounts[D3D11_OBJECT_RENDER_TARGET_VIEW], views - 12);
  EXPECT_EQ(area_.RenderTargetViews, nullptr);
  EXPECT_EQ(area_.Texture, nullptr);
}

TEST_F(D3D11Texture, APrivateDepthBufferIsMadeWhenSampleCountsDifferOrTheGraphAsks) {
  struct CASE {
    int screen, graph, own, wanted;
  };
  // A depth buffer is wanted exactly when the screen and graph sample counts differ, or when the
  // graph asks for one with own set to 1.
  const CASE cases[] = {{1, 1, 0, 0}, {1, 4, 0, 1}, {4, 1, 0, 1}, {4, 4, 0, 0}, {1, 1, 1, 1}, {4, 4, 1, 1}};
  for (const CASE& c : cases) {
    EXPECT_EQ(Graphics_D3D11_DepthBufferWanted(c.screen, c.graph, c.own), c.wanted)
        << c.screen << " " << c.graph << " " << c.own;
  }
  // On the device: a single-sampled target on a single-sampled screen gets one only when it asks.
  for (int own : {0, 1}) {
    GRAPH_ORIG_DATA image = Image(8, 8, 1, 0, 1);
    image.hasDepthBuffer = own;
    ASSERT_EQ(Graphics_D3D11_Texture_Create(&image, 0), 0);
    EXPECT_EQ(area_.DepthTexture != nullptr, own == 1);
    EXPECT_EQ(area_.DepthStencilViews != nullptr, own == 1);
    Graphics_D3D11_Texture_Release(&image);
    // Release clears the depth texture pointer whether or not one was made.
    EXPECT_EQ(area_.DepthTexture, nullptr);
  }
}

TEST_F(D3D11Texture, MipLevelsOfA100By60ImageComeFromA128By64BufferIntoShiftedBoxes) {
  // The side is rounded up to a power of two: 100 becomes 128, 60 becomes 64, and 64 stays as it
  // is.
  EXPECT_EQ(Graphics_D3D11_MipBufferSide(100), 128);
  EXPECT_EQ(Graphics_D3D11_MipBufferSide(60), 64);
  EXPECT_EQ(Graphics_D3D11_MipBufferSide(64), 64);
  GRAPH_ORIG_DATA image = Image(128, 64, 0, 0, 4);
  ASSERT_EQ(Graphics_D3D11_Texture_Create(&image, 0), 0);
  BASEIMAGE source{};
  ASSERT_EQ(AllocARGB8BaseImage(100, 60, &source), 0);
  const RECT rect{0, 0, 100, 60};
  const PIXELFORMAT* format = Graphics_D3D11_FormatPixelFormat(DXGI_FORMAT_R8G8B8A8_UNORM);
  // Resetting the record leaves only the blit's own updates in it.
  d3d11fake::Reset();
  ASSERT_EQ(Graphics_D3D11_Texture_BltImageMip(&image, &rect, &rect, area_.Texture, 128, 64, &source, nullptr, format,
                                               0, 0, 0),
            0);
  const std::vector<d3d11fake::FAKE_UPDATE>& updates = d3d11fake::Record().updates;
  ASSERT_EQ(updates.size(), 4u);
  // Each level halves the right and bottom edges and truncates: 100, 50, 25, 12 across and 60, 30,
  // 15, 7 down.
  const D3D11_BOX expected[4] = {{0, 0, 0, 100, 60, 1}, {0, 0, 0, 50, 30, 1}, {0, 0, 0, 25, 15, 1}, {0, 0, 0, 12, 7, 1}};
  for (UINT level = 0; level < 4; ++level) {
    SCOPED_TRACE(level);
    EXPECT_EQ(updates[level].subresource, level);
    // Every level uses a row pitch of 512 bytes, which is 128 texels of 4 bytes, the buffer's
    // width rather than the level's.
    EXPECT_EQ(updates[level].rowPitch, 128u * 4u);
    EXPECT_EQ(updates[level].box.right, expected[level].right);
    EXPECT_EQ(updates[level].box.bottom, expected[level].bottom);
  }
  // A rectangle that shrinks below a texel still writes one.
  const D3D11_BOX tiny = Graphics_D3D11_MipLevelBox(RECT{4, 4, 6, 5}, 3);
  EXPECT_EQ(tiny.left, 0u);
  EXPECT_EQ(tiny.right, 1u);
  EXPECT_EQ(tiny.bottom, 1u);
  ReleaseBaseImage(&source);
  Graphics_D3D11_Texture_Release(&image);
}

TEST_F(D3D11Texture, AnImageSmallerThanItsTextureGetsAnExtraColumnAndRowThroughTheGrowOnlyStaging) {
  GRAPH_ORIG_DATA image = Image(16, 16, 0, 0, 1);
  // Only 10 x 6 of the 16 x 16 texture holds image data.
  tile_.usedWidth = 10;
  tile_.usedHeight = 6;
  ASSERT_EQ(Graphics_D3D11_Texture_Create(&image, 0), 0);
  BASEIMAGE source{};
  ASSERT_EQ(AllocARGB8BaseImage(10, 6, &source), 0);
  for (int y = 0; y < 6; ++y) {
    for (int x = 0; x < 10; ++x) {
      // Each pixel is opaque, and its low byte y * 16 + x differs from every other pixel's.
      const uint32_t v = 0xFF000000u | static_cast<uint32_t>(y * 16 + x);
      std::memcpy(static_cast<uint8_t*>(source.pixels) + y * source.pitch + x * 4, &v, 4);
    }
  }
  const PIXELFORMAT* format = Graphics_D3D11_FormatPixelFormat(DXGI_FORMAT_R8G8B8A8_UNORM);
  struct CASE {
    RECT texture;
    UINT right, bottom, pitch;
  };
  // Reaching the used width (or height) adds the column (or row) after it; a rectangle inside does not.
  const CASE cases[] = {{{0, 0, 10, 6}, 11, 7, 44}, {{2, 1, 6, 4}, 6, 4, 40}};
  // Freeing the transfer memory first means the size check after the loop shows only this loop's
  // growth.
  Graphics_D3D11_Texture_FreeTransferMemory();
  for (const CASE& c : cases) {
    const RECT from{0, 0, c.texture.right - c.texture.left, c.texture.bottom - c.texture.top};
    d3d11fake::Reset();
    ASSERT_EQ(Graphics_D3D11_BltBmpOrBaseImageToGraph3_NoMipMapBlt(&image, &from, &c.texture, area_.Texture, 16, 16,
                                                                    10, 6, &source, nullptr, format, 0, 0, 0),
              0);
    ASSERT_EQ(d3d11fake::Record().updates.size(), 1u);
    const d3d11fake::FAKE_UPDATE& u = d3d11fake::Record().updates[0];
    EXPECT_EQ(u.box.right, c.right);
    EXPECT_EQ(u.box.bottom, c.bottom);
    EXPECT_EQ(u.rowPitch, c.pitch);
    if (c.right == 11) {
      // The repeated column and row hold the last ones' pixels.
      const auto* staging = static_cast<const uint8_t*>(D3D11Textures.commonBuffer);
      // In each row, the extra column at byte 40 equals column 9 at byte 36.
      for (int y = 0; y < 6; ++y) EXPECT_EQ(std::memcmp(staging + y * 44 + 40, staging + y * 44 + 36, 4), 0) << y;
      EXPECT_EQ(std::memcmp(staging + 6 * 44, staging + 5 * 44, 44), 0);
      // Rows 4 and 5 differ, which shows that the row comparison above is not equal merely by
      // chance.
      EXPECT_NE(std::memcmp(staging + 4 * 44, staging + 5 * 44, 40), 0);
    }
  }
  EXPECT_EQ(D3D11Textures.commonBufferSize, 44u * 7u);  // grown once, by the first, larger transfer
  ReleaseBaseImage(&source);

  // A request for 100 bytes leaves the 308-byte buffer (44 times 7) unchanged, while a request for
  // 400 bytes grows it to exactly 400.
  EXPECT_EQ(Graphics_D3D11_Texture_SetupCommonBuffer(100), 0);
  EXPECT_EQ(D3D11Textures.commonBufferSize, 308u);
  EXPECT_EQ(Graphics_D3D11_Texture_SetupCommonBuffer(400), 0);
  EXPECT_EQ(D3D11Textures.commonBufferSize, 400u);
  Graphics_D3D11_Texture_Release(&image);
}

TEST_F(D3D11Texture, APartialBlockCompressedTransferIsRefusedAndAPlainGraphIsNotFilled) {
  GRAPH_ORIG_DATA image = Image(16, 16, 0, 0, 1);
  ASSERT_EQ(Graphics_D3D11_Texture_Create(&image, 0), 0);
  // A 16 x 16 image at 4 bits per pixel takes 128 bytes of blocks.
  uint8_t blocks[16 * 16 / 2] = {};
  BASEIMAGE source{};
  source.format.kind = 1;  // DXT1
  source.format.colorBits = 4;
  source.width = source.height = 16;
  source.pixels = blocks;
  const RECT part{0, 0, 8, 8};
  d3d11fake::Reset();
  // The call still returns 0; the refusal shows only in the log and in the absence of any update.
  EXPECT_EQ(Graphics_D3D11_BltBmpOrBaseImageToGraph3_NoMipMapBlt(&image, &part, &part, area_.Texture, 16, 16, 16, 16,
                                                                  &source, nullptr, nullptr, 0, 0, 0),
            0);
  EXPECT_TRUE(LogHas("DXTフォーマットのテクスチャに標準形式のイメージを転送することはできません"));
  EXPECT_TRUE(d3d11fake::Record().updates.empty());
  // The whole texture takes the blocks as they are: rows of 4 x 4 blocks of 8 bytes.
  const RECT whole{0, 0, 16, 16};
  EXPECT_EQ(Graphics_D3D11_BltBmpOrBaseImageToGraph3_NoMipMapBlt(&image, &whole, &whole, area_.Texture, 16, 16, 16,
                                                                  16, &source, nullptr, nullptr, 0, 0, 0),
            0);
  ASSERT_EQ(d3d11fake::Record().updates.size(), 1u);
  // A 16-texel row holds 4 blocks of 8 bytes, which gives 32 bytes.
  EXPECT_EQ(d3d11fake::Record().updates[0].rowPitch, 32u);
  Graphics_D3D11_Texture_Release(&image);

  // This graph is made with 0 as its last argument, unlike the drawable graphs above.
  const int plain = MakeEmptyGraph(8, 8, 0);
  ASSERT_GT(plain, 0);
  d3d11fake::Reset();
  // The plain graph's fill returns 2 and records no render target clear.
  EXPECT_EQ(Graphics_D3D11_Texture_Fill(GetGraphHandleData(plain), 10, 20, 30, 40), 2);
  EXPECT_EQ(d3d11fake::Record().counts.count("ClearRenderTargetView"), 0u);
}

}  // namespace
