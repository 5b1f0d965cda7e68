// The platform loader: GIF files handed whole to the imaging factory, which this platform backs with giflib.
#include "codec_file_writers.h"
#include "image_test_support.h"
#include "library/file/file_system.h"
#include "library/image/image_load.h"
#include "library/image/image_loaders.h"
#include "platform/include/win_wic.h"

#include <gtest/gtest.h>

namespace {

using codec_files::GifFile;
using image_test::ByteStream;
using image_test::OwnedImage;

class WicLoaderTest : public ::testing::Test {
 protected:
  void SetUp() override { CreateWicFactory(); }
  void TearDown() override {
    ReleaseWicFactory();
    PlatformHideComClass(CLSID_WICImagingFactory, false);
  }
};

// A 3 x 2 screen holding a 2 x 2 image at x 1; index 3 is transparent.
GifFile SmallGif() {
  GifFile f;
  f.screenWidth = 3;
  f.screenHeight = 2;
  f.left = 1;
  f.width = 2;
  f.height = 2;
  f.palette = {255, 0, 0, 0, 255, 0, 0, 0, 255, 9, 9, 9};
  f.transparentIndex = 3;
  f.indices = {0, 1, 2, 3};
  return f;
}

std::vector<uint8_t> PixelBytes(const BASEIMAGE* image, int x, int y) {
  const uint8_t* p = static_cast<const uint8_t*>(image->pixels) + size_t(y) * size_t(image->pitch) + size_t(x) * 4;
  return std::vector<uint8_t>(p, p + 4);
}

TEST_F(WicLoaderTest, GifComesBackAsArgb8ThroughTheConverter) {
  for (int formatOnly : {0, 1}) {
    ByteStream s(codec_files::GifBytes(SmallGif()));
    OwnedImage im;
    ASSERT_EQ(LoadWicImage(s.get(), im.get(), formatOnly), 0);
    EXPECT_EQ(im->width, 3);
    EXPECT_EQ(im->height, 2);
    EXPECT_EQ(im->pitch, 12);
    EXPECT_EQ(im->format.alphaMask, 0xff000000u);
    ASSERT_NE(im->pixels, nullptr);  // the whole image even when only the format was asked for
    EXPECT_EQ(PixelBytes(im.get(), 0, 0)[3], 0);  // outside the image
    EXPECT_EQ(PixelBytes(im.get(), 1, 0), (std::vector<uint8_t>{0, 0, 255, 255}));
    EXPECT_EQ(PixelBytes(im.get(), 2, 0), (std::vector<uint8_t>{0, 255, 0, 255}));
    EXPECT_EQ(PixelBytes(im.get(), 1, 1), (std::vector<uint8_t>{255, 0, 0, 255}));
    EXPECT_EQ(PixelBytes(im.get(), 2, 1)[3], 0);  // the transparent index
  }
}

TEST_F(WicLoaderTest, TheLoadingFrameReachesItLast) {
  const std::vector<uint8_t> gif = codec_files::GifBytes(SmallGif());
  OwnedImage im;
  ASSERT_EQ(LoadBaseImageOrDIBDefault(nullptr, gif.data(), int32_t(gif.size()), 1, 0, 0, 0, im.get(), nullptr,
                                      nullptr),
            0);
  EXPECT_EQ(im->width, 3);
  // Data no decoder knows is refused.
  const uint8_t junk[] = {'G', 'I', 'F', '8', '9', 'a', 0, 0};
  OwnedImage none;
  EXPECT_EQ(LoadBaseImageOrDIBDefault(nullptr, junk, sizeof(junk), 1, 0, 0, 0, none.get(), nullptr, nullptr), -1);
}

size_t ForwardRead(void* buffer, size_t size, size_t count, void* stream) {
  return MemStream_Read(buffer, size, count, stream);
}

TEST_F(WicLoaderTest, OnlyMemoryStreamsAreHandedOn) {
  ByteStream s(codec_files::GifBytes(SmallGif()));
  STREAM_DATA other = *s.get();
  other.functions.Read = ForwardRead;
  OwnedImage im;
  EXPECT_EQ(LoadWicImage(&other, im.get(), 0), -1);
  EXPECT_EQ(im->pixels, nullptr);
}

TEST_F(WicLoaderTest, WithoutAFactoryEverythingIsRefused) {
  ReleaseWicFactory();
  PlatformHideComClass(CLSID_WICImagingFactory, true);
  CreateWicFactory();
  EXPECT_EQ(GetWicFactory(), nullptr);
  ByteStream s(codec_files::GifBytes(SmallGif()));
  OwnedImage im;
  EXPECT_EQ(LoadWicImage(s.get(), im.get(), 0), -1);
}

}  // namespace
