// The loading frame: the loader order, files and memory, the finishing steps and the separate alpha image.
#include "image_file_writers.h"
#include "image_test_support.h"
#include "library/core/tracked_memory.h"
#include "library/file/file_path.h"
#include "library/image/base_image_pixel.h"
#include "library/image/dds_file.h"
#include "library/image/image_load.h"
#include "library/image/image_loaders.h"
#include "platform/include/win_gdi.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>

namespace {

namespace fs = std::filesystem;
using image_test::OwnedImage;

// A 3x2 24-bit BMP whose pixel (x, y) is blue x*10+y, green 100+x, red 200+y.
std::vector<uint8_t> SmallBmp() {
  // Rows are given top first, with bytes in file order: blue, green, red. BmpBytes pads each
  // 9-byte row to 12 and writes the rows bottom-up, because the height is positive.
  image_files::BmpFile f;
  f.width = 3;
  f.height = 2;
  for (int y = 0; y < 2; ++y) {
    std::vector<uint8_t> row;
    for (int x = 0; x < 3; ++x) row.insert(row.end(), {uint8_t(x * 10 + y), uint8_t(100 + x), uint8_t(200 + y)});
    f.rows.push_back(row);
  }
  return image_files::BmpBytes(f);
}

// The loader takes the file name as a UTF-16 string.
std::u16string Wide(const fs::path& p) { return p.u16string(); }

class ImageLoadTest : public ::testing::Test {
 protected:
  // Each test gets its own temporary folder with a random suffix. Load options and user loaders
  // are global, so they are reset before and after every test so that no setting carries over.
  void SetUp() override {
    std::random_device rd;
    folder_ = fs::temp_directory_path() / ("zarv_image_load_" + std::to_string(rd()));
    fs::create_directories(folder_);
    SetImageLoadOptions(0, 0, 0, 0);
    ClearUserImageLoaders();
  }
  void TearDown() override {
    SetImageLoadOptions(0, 0, 0, 0);
    ClearUserImageLoaders();
    fs::remove_all(folder_);
  }
  fs::path Write(const std::string& name, const std::vector<uint8_t>& bytes) {
    const fs::path p = folder_ / name;
    // The unnamed stream closes at the end of this statement, so the bytes are on disk before the
    // path is returned.
    std::ofstream(p, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    return p;
  }
  // A null path with the memory flag set loads from the bytes. mirror and noTransparent pass
  // straight through, and no DIB output is asked for.
  int LoadMemory(const std::vector<uint8_t>& bytes, BASEIMAGE* out, int mirror = 0, int noTransparent = 0) {
    return LoadBaseImageOrDIBDefault(nullptr, bytes.data(), int32_t(bytes.size()), 1, 0, mirror, noTransparent, out,
                                     nullptr, nullptr);
  }
  fs::path folder_;
};

TEST_F(ImageLoadTest, TheTableListsTheLoadersInOrder) {
  const IMAGE_LOADER expected[] = {LoadBmpImage,         LoadJpegImage, LoadPngImageFast, LoadPngImageLib, LoadTgaImage,
                                   DecodeDdsToBaseImage, LoadTiffImage, LoadBgraImage,    LoadDbimImage,   nullptr};
  // All kImageLoaderTableSize entries must match this exact order, which ends with a null entry.
  for (int i = 0; i < kImageLoaderTableSize; ++i) EXPECT_EQ(IMAGE_LOADER_TABLE[i], expected[i]) << i;
  EXPECT_EQ(PLATFORM_IMAGE_LOADER_TABLE[1], nullptr);
}

TEST_F(ImageLoadTest, FileAndMemoryGiveTheSameImage) {
  const std::vector<uint8_t> bytes = SmallBmp();
  const fs::path path = Write("pic.bmp", bytes);
  OwnedImage fromFile, fromMemory;
  // The file load passes a path and a memory flag of 0; the memory load below uses the same bytes.
  ASSERT_EQ(LoadBaseImageOrDIBDefault(Wide(path).c_str(), nullptr, 0, 0, 0, 0, 0, fromFile.get(), nullptr, nullptr), 0);
  ASSERT_EQ(LoadMemory(bytes, fromMemory.get()), 0);
  ASSERT_EQ(fromFile->pitch, fromMemory->pitch);
  // Both rows of the 3x2 image are compared byte for byte, using the pitch the two images share.
  EXPECT_EQ(0, std::memcmp(fromFile->pixels, fromMemory->pixels, size_t(fromFile->pitch) * 2));
  int r, g, b, a;
  ASSERT_EQ(GetBaseImagePixel(fromFile.get(), 2, 1, &r, &g, &b, &a), 0);
  // Pixel (2, 1) was written as blue 2 * 10 + 1 = 21, green 100 + 2 and red 200 + 1.
  EXPECT_EQ(b, 21);
  EXPECT_EQ(g, 102);
  EXPECT_EQ(r, 201);
}

TEST_F(ImageLoadTest, DataNoLoaderTakesFailsAndLeavesTheOutputAlone) {
  const std::vector<uint8_t> junk = {'n', 'o', 't', ' ', 'a', 'n', ' ', 'i', 'm', 'a', 'g', 'e'};
  BASEIMAGE out;
  // Filling the output with 0xAB would reveal any write; only the first byte is checked.
  std::memset(&out, 0xAB, sizeof(out));
  EXPECT_EQ(LoadMemory(junk, &out), -1);
  EXPECT_EQ(reinterpret_cast<const uint8_t*>(&out)[0], 0xAB);
  // A null buffer with a nonzero size, a missing file and an empty file must all fail, just as
  // bytes that no loader accepts do.
  EXPECT_EQ(LoadBaseImageOrDIBDefault(nullptr, nullptr, 10, 1, 0, 0, 0, &out, nullptr, nullptr), -1);
  EXPECT_EQ(LoadBaseImageOrDIBDefault(Wide(folder_ / "missing.bmp").c_str(), nullptr, 0, 0, 0, 0, 0, &out, nullptr,
                                      nullptr),
            -1);
  const fs::path empty = Write("empty.bmp", {});
  EXPECT_EQ(LoadBaseImageOrDIBDefault(Wide(empty).c_str(), nullptr, 0, 0, 0, 0, 0, &out, nullptr, nullptr), -1);
}

TEST_F(ImageLoadTest, EachFormatFindsItsLoader) {
  image_files::TgaFile tga;
  tga.width = 2;
  tga.height = 1;
  tga.data = {1, 2, 3, 4, 5, 6};
  image_files::PngFile png;
  png.width = 1;
  png.height = 1;
  png.rows = {{9, 8, 7}};
  image_test::DdsHeader dds;
  std::vector<uint8_t> ddsBytes = dds.Bytes();
  // The default DdsHeader is followed by 64 filler bytes; the case expects width 4.
  ddsBytes.resize(ddsBytes.size() + 64, 0x33);
  const struct {
    const char* name;
    std::vector<uint8_t> bytes;
    int width;
  } cases[] = {
      {"bmp", SmallBmp(), 3},
      {"tga", image_files::TgaBytes(tga), 2},
      {"png", image_files::PngBytes(png), 1},
      {"dds", ddsBytes, 4},
      {"bgra", image_files::BgraBytes(0x08080808, 1, 1, {1, 2, 3, 4}), 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    OwnedImage im;
    // A load that succeeds with the right width shows that some loader took each format.
    ASSERT_EQ(LoadMemory(c.bytes, im.get()), 0);
    EXPECT_EQ(im->width, c.width);
  }
}

// Claims every stream and marks the image with width 4242, so a test can tell that it ran instead
// of a built-in loader.
int AcceptEverything(STREAM_DATA*, BASEIMAGE* image) {
  image->width = 4242;
  return 0;
}

TEST_F(ImageLoadTest, RegisteredLoadersComeFirstAndParamsKeepTheirCopy) {
  LOAD_IMAGE_PARAMS before;
  // before is set up while no user loader exists; its result of width 3 shows that the later
  // registration does not change it.
  InitLoadImageParams(&before, 0);
  ASSERT_EQ(AddUserImageLoader(AcceptEverything), 0);
  LOAD_IMAGE_PARAMS after;
  InitLoadImageParams(&after, 1);
  const std::vector<uint8_t> bytes = SmallBmp();
  OwnedImage a, b;
  ASSERT_EQ(LoadBaseImageOrDIB(&before, nullptr, bytes.data(), int32_t(bytes.size()), 1, 0, 0, 0, a.get(), nullptr,
                               nullptr),
            0);
  EXPECT_EQ(a->width, 3);
  // after was set up once AcceptEverything was registered, and it tries the user loader before the
  // BMP loader.
  ASSERT_EQ(LoadBaseImageOrDIB(&after, nullptr, bytes.data(), int32_t(bytes.size()), 1, 0, 0, 0, b.get(), nullptr,
                               nullptr),
            0);
  EXPECT_EQ(b->width, 4242);
}

TEST_F(ImageLoadTest, FormatOnlySkipsEveryFinishingStep) {
  LOAD_IMAGE_PARAMS params;
  InitLoadImageParams(&params, 1);
  const std::vector<uint8_t> bytes = SmallBmp();
  OwnedImage im;
  void* info = nullptr;
  void* bits = nullptr;
  // With these flags the loader reports the size but allocates neither pixels nor a DIB.
  ASSERT_EQ(LoadBaseImageOrDIB(&params, nullptr, bytes.data(), int32_t(bytes.size()), 1, 1, 1, 0, im.get(), &info,
                               &bits),
            0);
  EXPECT_EQ(im->pixels, nullptr);
  EXPECT_EQ(im->width, 3);
  EXPECT_EQ(info, nullptr);
}

TEST_F(ImageLoadTest, OnlyMirrorFlagOneMirrors) {
  const std::vector<uint8_t> bytes = SmallBmp();
  // Only mirror value 1 flips the image left to right: pixel (0, 0) then comes from x = 2, green
  // 102. Value 2 behaves like 0.
  for (int flag : {0, 1, 2}) {
    SCOPED_TRACE(flag);
    OwnedImage im;
    ASSERT_EQ(LoadMemory(bytes, im.get(), flag), 0);
    int r, g, b, a;
    GetBaseImagePixel(im.get(), 0, 0, &r, &g, &b, &a);
    EXPECT_EQ(g, flag == 1 ? 102 : 100);
  }
}

TEST_F(ImageLoadTest, TransparentColourAppliesOnlyToImagesWithoutAlpha) {
  SetImageLoadOptions(1, 0, 1, 0x00C8650A);  // red 200, green 101, blue 10: pixel (1, 0)
  const std::vector<uint8_t> bytes = SmallBmp();
  OwnedImage keyed;
  ASSERT_EQ(LoadMemory(bytes, keyed.get()), 0);
  EXPECT_EQ(keyed->format.alphaMask, 0xff000000u);
  // The keyed pixel becomes code 0, colour included; the other pixels get alpha 255 and the image
  // gets an alpha mask.
  EXPECT_EQ(GetBaseImagePixelCode(keyed.get(), 1, 0), 0u);
  EXPECT_EQ(GetBaseImagePixelCode(keyed.get(), 0, 0) >> 24, 0xffu);
  // The caller can keep the colour from applying: the image is then left without alpha.
  OwnedImage kept;
  ASSERT_EQ(LoadMemory(bytes, kept.get(), 0, 1), 0);
  EXPECT_EQ(kept->format.alphaWidth, 0);
  // An image with alpha is premultiplied instead.
  OwnedImage premultiplied;
  // The BGRA pixel has alpha 128, so its first byte is expected to be 200 * 128 / 255 = 100 and
  // its alpha to stay 128.
  ASSERT_EQ(LoadMemory(image_files::BgraBytes(0x08080808, 1, 1, {200, 100, 50, 128}), premultiplied.get()), 0);
  const auto* p = static_cast<const uint8_t*>(premultiplied->pixels);
  EXPECT_EQ(p[0], 200 * 128 / 255);
  EXPECT_EQ(p[3], 128);
}

TEST_F(ImageLoadTest, BitmapOutputIsATopDown24BitDib) {
  const std::vector<uint8_t> bytes = SmallBmp();
  BASEIMAGE out{};
  void* info = nullptr;
  void* bits = nullptr;
  // With the DIB flag set, info receives a BITMAPINFOHEADER, bits receives the pixel rows, and the
  // BASEIMAGE gets no pixels.
  ASSERT_EQ(LoadBaseImageOrDIBDefault(nullptr, bytes.data(), int32_t(bytes.size()), 1, 1, 0, 0, &out, &info, &bits), 0);
  ASSERT_NE(info, nullptr);
  ASSERT_NE(bits, nullptr);
  const auto* header = static_cast<const BITMAPINFOHEADER*>(info);
  EXPECT_EQ(header->biWidth, 3);
  // A negative height marks rows stored top-down.
  EXPECT_EQ(header->biHeight, -2);
  EXPECT_EQ(header->biBitCount, 24);
  // Rows of 12 bytes; pixel (1, 1) is blue 11, green 101, red 201.
  const uint8_t* p = static_cast<const uint8_t*>(bits) + 12 + 3;
  EXPECT_EQ(std::vector<uint8_t>(p, p + 3), (std::vector<uint8_t>{11, 101, 201}));
  EXPECT_EQ(out.pixels, nullptr);
  // The caller owns both buffers and frees them with TrackedFree.
  TrackedFree(info);
  TrackedFree(bits);
}

// LoadBaseImageWithAlpha returns 0 when both images load, 1 when only the main image loads, and -1
// when the main image fails.
TEST_F(ImageLoadTest, AlphaImageBesideTheFileOrInMemory) {
  const std::vector<uint8_t> bytes = SmallBmp();
  const std::vector<uint8_t> alpha = image_files::BgraBytes(0x08080808, 1, 1, {1, 2, 3, 4});
  // The alpha file is found under the name with _a before the last extension, so pic.png.bmp pairs
  // with pic.png_a.bmp.
  const fs::path path = Write("pic.png.bmp", bytes);
  LOAD_IMAGE_PARAMS params;
  InitLoadImageParams(&params, 0);
  {
    OwnedImage im, a;
    // With no alpha output the call returns 1, even though the main image loads.
    EXPECT_EQ(LoadBaseImageWithAlpha(&params, Wide(path).c_str(), nullptr, 0, 0, nullptr, 0, 0, im.get(), nullptr, 0, 0),
              1);
    EXPECT_NE(im->pixels, nullptr);
  }
  {
    OwnedImage im, a;
    EXPECT_EQ(LoadBaseImageWithAlpha(&params, Wide(path).c_str(), nullptr, 0, 0, nullptr, 0, 0, im.get(), a.get(), 0, 0),
              1)
        << "no alpha file yet";
    EXPECT_NE(im->pixels, nullptr);
  }
  // From here on, the alpha file sits beside the main file.
  Write("pic.png_a.bmp", alpha);
  {
    OwnedImage im, a;
    EXPECT_EQ(LoadBaseImageWithAlpha(&params, Wide(path).c_str(), nullptr, 0, 0, nullptr, 0, 0, im.get(), a.get(), 0, 0),
              0);
    EXPECT_EQ(a->width, 1);
  }
  {
    OwnedImage im, a;
    // In memory, the alpha bytes carry their own flag. Value 1 loads them, and value 2 counts as
    // unknown, which leaves only the main image loaded.
    EXPECT_EQ(LoadBaseImageWithAlpha(&params, nullptr, bytes.data(), int32_t(bytes.size()), 1, alpha.data(),
                                     int32_t(alpha.size()), 1, im.get(), a.get(), 0, 0),
              0);
    EXPECT_EQ(a->width, 1);
    OwnedImage im2, a2;
    EXPECT_EQ(LoadBaseImageWithAlpha(&params, nullptr, bytes.data(), int32_t(bytes.size()), 1, alpha.data(),
                                     int32_t(alpha.size()), 2, im2.get(), a2.get(), 0, 0),
              1)
        << "an unknown kind";
  }
  OwnedImage none;
  // With no main image data at all the call returns -1.
  EXPECT_EQ(LoadBaseImageWithAlpha(&params, nullptr, nullptr, 0, 1, nullptr, 0, 0, none.get(), nullptr, 0, 0), -1);
}

}  // namespace
