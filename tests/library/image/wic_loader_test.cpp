// The platform loader: GIF, icon, cursor and TIFF files handed whole to the imaging factory, which this platform
// backs with giflib, gdk-pixbuf and libtiff.
#include "codec_file_writers.h"
#include "gif_file_reader.h"
#include "image_test_support.h"
#include "library/file/file_system.h"
#include "library/image/base_image_pixel.h"
#include "library/image/image_load.h"
#include "library/image/image_loaders.h"
#include "platform/include/win_wic.h"

#include <gtest/gtest.h>
#include <tiffio.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace {

using codec_files::GifFile;
using codec_files::TiffFile;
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

std::vector<uint8_t> ReadFixture(const std::string& name) {
  std::ifstream in(std::filesystem::path(ZARV_FIXTURES_DIR) / name, std::ios::binary);
  return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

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

// Frame 0 is the first image alone, at its own size: where it sits on the logical screen plays no part.
TEST_F(WicLoaderTest, GifComesBackAsArgb8ThroughTheConverter) {
  for (int formatOnly : {0, 1}) {
    ByteStream s(codec_files::GifBytes(SmallGif()));
    OwnedImage im;
    ASSERT_EQ(LoadWicImage(s.get(), im.get(), formatOnly), 0);
    EXPECT_EQ(im->width, 2);
    EXPECT_EQ(im->height, 2);
    EXPECT_EQ(im->pitch, 8);
    EXPECT_EQ(im->format.alphaMask, 0xff000000u);
    ASSERT_NE(im->pixels, nullptr);  // the whole image even when only the format was asked for
    EXPECT_EQ(PixelBytes(im.get(), 0, 0), (std::vector<uint8_t>{0, 0, 255, 255}));
    EXPECT_EQ(PixelBytes(im.get(), 1, 0), (std::vector<uint8_t>{0, 255, 0, 255}));
    EXPECT_EQ(PixelBytes(im.get(), 0, 1), (std::vector<uint8_t>{255, 0, 0, 255}));
    EXPECT_EQ(PixelBytes(im.get(), 1, 1)[3], 0);  // the transparent index
  }
}

// Every pixel of the loaded image against the GIF's own colour table (the image's, else the file's): blue, green,
// red of the index's entry, alpha 0 for the transparent index and 255 for every other.
void ExpectGifColours(const BASEIMAGE* image, const GifFile& f) {
  ASSERT_EQ(image->width, f.width);
  ASSERT_EQ(image->height, f.height);
  ASSERT_EQ(image->pitch, f.width * 4);
  const std::vector<uint8_t>& table = f.localPalette.empty() ? f.palette : f.localPalette;
  int wrong = 0;
  for (int y = 0; y < f.height; ++y) {
    for (int x = 0; x < f.width; ++x) {
      const int index = f.indices[size_t(y) * size_t(f.width) + size_t(x)];
      const std::vector<uint8_t> got = PixelBytes(image, x, y);
      const bool transparent = index == f.transparentIndex;
      const uint8_t* rgb = table.data() + size_t(index) * 3;
      const bool right = transparent ? got[3] == 0 : got == std::vector<uint8_t>{rgb[2], rgb[1], rgb[0], 255};
      if (!right && wrong++ < 3) {
        ADD_FAILURE() << "pixel " << x << "," << y << " of index " << index << ": " << int(got[0]) << " "
                      << int(got[1]) << " " << int(got[2]) << " " << int(got[3]);
      }
    }
  }
  EXPECT_EQ(wrong, 0);
}

// A full table of 256 colours that differ from one another.
std::vector<uint8_t> GifTable(int seed) {
  std::vector<uint8_t> t;
  for (int i = 0; i < 256; ++i) t.insert(t.end(), {uint8_t(i), uint8_t(255 - i), uint8_t(i * 7 + seed)});
  return t;
}

// A file whose first image lies at (left, top) of a screen of its own size; colours and indices are the caller's.
GifFile GifPlaced(int screenWidth, int screenHeight, int left, int top, int width, int height) {
  GifFile f;
  f.screenWidth = screenWidth;
  f.screenHeight = screenHeight;
  f.left = left;
  f.top = top;
  f.width = width;
  f.height = height;
  return f;
}

// Indices that use every entry of a table of `colours` entries.
std::vector<uint8_t> GifIndices(int width, int height, int colours) {
  std::vector<uint8_t> out;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) out.push_back(uint8_t((x * 7 + y * 13 + x * y) % colours));
  }
  return out;
}

// The first image at its own size and with its own colours, wherever it lies on the logical screen and whatever
// its table: a full table of 256 colours with no transparent one leaves no index for a screen around the image,
// and such a file must load all the same.
TEST_F(WicLoaderTest, GifFrameZeroIsTheFirstImageAtItsOwnSize) {
  struct Case {
    const char* name;
    int screenWidth, screenHeight, left, top, width, height;
    int colours;              // entries of the global table; 0 for none
    int localColours;         // entries of the image's own table; 0 for none
    int transparentIndex;     // -1 for none
    bool interlaced;
  };
  const Case cases[] = {
      {"256 colours, image at an offset", 40, 30, 10, 7, 16, 16, 256, 0, -1, false},
      {"256 colours, image smaller than the screen", 40, 30, 0, 0, 16, 16, 256, 0, -1, false},
      {"256 colours, image one column narrower", 17, 16, 0, 0, 16, 16, 256, 0, -1, false},
      {"256 colours, image one row shorter at the bottom", 16, 17, 0, 1, 16, 16, 256, 0, -1, false},
      {"256 colours, image partly off the screen", 40, 30, 30, 25, 16, 16, 256, 0, -1, false},
      {"256 colours, image wholly off the screen", 40, 30, 100, 200, 16, 16, 256, 0, -1, false},
      {"256 colours, screen smaller than the image", 4, 3, 0, 0, 16, 16, 256, 0, -1, false},
      {"screen of 0 x 0", 0, 0, 0, 0, 5, 3, 256, 0, -1, false},
      {"256 colours covering the screen", 16, 16, 0, 0, 16, 16, 256, 0, -1, false},
      {"local table overriding the global one", 20, 20, 3, 4, 9, 7, 4, 256, -1, false},
      {"local table and no global one", 20, 20, 3, 4, 9, 7, 0, 16, -1, false},
      {"transparent index at an offset", 40, 30, 10, 7, 16, 16, 256, 0, 200, false},
      {"transparent index 0", 8, 8, 0, 0, 8, 8, 256, 0, 0, false},
      {"interlaced at an offset", 40, 30, 5, 2, 13, 11, 256, 0, -1, true},
      {"interlaced with a local table", 30, 30, 1, 1, 6, 9, 2, 256, 5, true},
      {"two colours", 10, 10, 2, 3, 7, 5, 2, 0, -1, false},
      {"two colours, one transparent", 10, 10, 0, 0, 7, 5, 2, 0, 1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    GifFile f = GifPlaced(c.screenWidth, c.screenHeight, c.left, c.top, c.width, c.height);
    const std::vector<uint8_t> global = GifTable(3), local = GifTable(90);
    f.palette.assign(global.begin(), global.begin() + c.colours * 3);
    f.localPalette.assign(local.begin(), local.begin() + c.localColours * 3);
    f.transparentIndex = c.transparentIndex;
    f.interlaced = c.interlaced;
    f.indices = GifIndices(c.width, c.height, c.localColours != 0 ? c.localColours : c.colours);
    const std::vector<uint8_t> bytes = codec_files::GifBytes(f);
    ByteStream s(bytes);
    OwnedImage im;
    ASSERT_EQ(LoadWicImage(s.get(), im.get(), 0), 0);
    ExpectGifColours(im.get(), f);
    // The loading frame, which tries every built-in loader first, ends with the same picture.
    OwnedImage framed;
    ASSERT_EQ(LoadBaseImageOrDIBDefault(nullptr, bytes.data(), int32_t(bytes.size()), 1, 0, 0, 0, framed.get(),
                                        nullptr, nullptr),
              0);
    ExpectGifColours(framed.get(), f);
  }
}

// An interlaced image's rows come back in picture order, and only the first image of an animation is read: a
// damaged second image does not refuse the file.
TEST_F(WicLoaderTest, GifInterlacedAndAnimated) {
  GifFile f;
  f.screenWidth = f.width = 3;
  f.screenHeight = f.height = 11;  // rows in all four passes
  f.palette = {0, 0, 0, 255, 255, 255};
  for (int y = 0; y < f.height; ++y) f.indices.insert(f.indices.end(), {uint8_t(y & 1), uint8_t(y % 3 == 0), 0});
  for (bool interlaced : {false, true}) {
    SCOPED_TRACE(interlaced ? "interlaced" : "in order");
    f.interlaced = interlaced;
    std::vector<uint8_t> bytes = codec_files::GifBytes(f);
    // A second image descriptor whose data is cut short, in place of the trailer.
    ASSERT_EQ(bytes.back(), 0x3B);
    bytes.pop_back();
    bytes.insert(bytes.end(), {0x2C, 0, 0, 0, 0, 3, 0, 11, 0, 0, 2, 0x10, 0x44});
    ByteStream s(bytes);
    OwnedImage im;
    ASSERT_EQ(LoadWicImage(s.get(), im.get(), 0), 0);
    ExpectGifColours(im.get(), f);
  }
}

// The logical screen sizes no buffer, so no screen is too large: a 65535 x 65535 screen around one pixel is a
// picture of one pixel (the allocation tests check the buffers that tiny files claiming huge pictures get).
TEST_F(WicLoaderTest, GifScreenMuchLargerThanItsImage) {
  struct Case {
    const char* name;
    int screenWidth, screenHeight, left, top, width, height;
  };
  const Case cases[] = {
      {"2048 x 2048 around one pixel", 2048, 2048, 0, 0, 1, 1},
      {"2049 x 2048 around one pixel", 2049, 2048, 0, 0, 1, 1},
      {"65535 x 65535 around one pixel in its corner", 65535, 65535, 65534, 65534, 1, 1},
      {"65535 x 65535 around 300 x 200 pixels", 65535, 65535, 30000, 100, 300, 200},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    GifFile f = GifPlaced(c.screenWidth, c.screenHeight, c.left, c.top, c.width, c.height);
    f.palette = {10, 20, 30, 40, 50, 60};
    f.indices = GifIndices(c.width, c.height, 2);
    ByteStream s(codec_files::GifBytes(f));
    OwnedImage im;
    ASSERT_EQ(LoadWicImage(s.get(), im.get(), 0), 0);
    ExpectGifColours(im.get(), f);
  }
}

// Files that do not hold a whole first image are refused: the image's data cut short, no image at all, or an
// image of no pixels.
TEST_F(WicLoaderTest, GifWithoutAWholeFirstImageIsRefused) {
  GifFile f;
  f.screenWidth = 40;
  f.screenHeight = 30;
  f.left = 10;
  f.top = 7;
  f.width = 16;
  f.height = 16;
  f.palette = GifTable(3);
  f.indices = GifIndices(16, 16, 256);
  const std::vector<uint8_t> whole = codec_files::GifBytes(f);
  const size_t image = 13 + 256 * 3;  // the image descriptor follows the header and the global table
  ASSERT_EQ(whole[image], 0x2C);
  auto cut = [&](size_t size) { return std::vector<uint8_t>(whole.begin(), whole.begin() + std::ptrdiff_t(size)); };
  auto zeroWidth = whole;
  zeroWidth[image + 5] = zeroWidth[image + 6] = 0;
  auto noImage = cut(image);
  noImage.push_back(0x3B);
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
  };
  const Case cases[] = {
      {"data cut in the middle", cut(image + 10 + (whole.size() - image - 10) / 2)},
      {"data cut before the last row", cut(whole.size() - 8)},
      {"file ending after the descriptor", cut(image + 10)},
      {"file ending before the image", cut(image)},
      {"trailer and no image", noImage},
      {"image of width 0", zeroWidth},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ByteStream s(c.bytes);
    OwnedImage im;
    EXPECT_EQ(LoadWicImage(s.get(), im.get(), 0), -1);
    EXPECT_EQ(im->pixels, nullptr);
  }
}

// Files other programs wrote: a full table of 256 colours, no transparent colour, and a 16 x 16 first image that
// does not cover its logical screen (at (10, 7) on 40 x 30, and on a screen one column wider). Each is checked
// against the file's own bytes: giflib's whole-file reader for the indices, the global table read straight from
// the file for the colours.
TEST_F(WicLoaderTest, GifFilesOfOtherProgramsWithFullTables) {
  for (const char* name : {"256-colours-image-at-offset.gif", "256-colours-screen-one-column-wider.gif"}) {
    SCOPED_TRACE(name);
    const std::vector<uint8_t> bytes = ReadFixture(std::string("gif/") + name);
    ASSERT_GT(bytes.size(), size_t(13 + 768));
    ASSERT_EQ(bytes[10] & 0x87, 0x87) << "a global table of 256 colours";
    GifFile f;
    f.palette.assign(bytes.begin() + 13, bytes.begin() + 13 + 768);
    ASSERT_TRUE(codec_files::ReadGifFirstImage(bytes, &f));
    ASSERT_EQ(f.width, 16);
    ASSERT_EQ(f.height, 16);
    ASSERT_NE(f.screenWidth * f.screenHeight, 256) << "the image does not cover the screen";
    ByteStream s(bytes);
    OwnedImage im;
    ASSERT_EQ(LoadWicImage(s.get(), im.get(), 0), 0);
    ExpectGifColours(im.get(), f);
    OwnedImage fromFile;
    const std::u16string path = (std::filesystem::path(ZARV_FIXTURES_DIR) / "gif" / name).u16string();
    ASSERT_EQ(LoadBaseImageOrDIBDefault(path.c_str(), nullptr, 0, 0, 0, 0, 0, fromFile.get(), nullptr, nullptr), 0);
    ExpectGifColours(fromFile.get(), f);
  }
}

TEST_F(WicLoaderTest, TheLoadingFrameReachesItLast) {
  const std::vector<uint8_t> gif = codec_files::GifBytes(SmallGif());
  OwnedImage im;
  ASSERT_EQ(LoadBaseImageOrDIBDefault(nullptr, gif.data(), int32_t(gif.size()), 1, 0, 0, 0, im.get(), nullptr,
                                      nullptr),
            0);
  EXPECT_EQ(im->width, 2);
  // Data no decoder knows is refused.
  const uint8_t junk[] = {'G', 'I', 'F', '8', '9', 'a', 0, 0};
  OwnedImage none;
  EXPECT_EQ(LoadBaseImageOrDIBDefault(nullptr, junk, sizeof(junk), 1, 0, 0, 0, none.get(), nullptr, nullptr), -1);
}

void Put16(std::vector<uint8_t>* out, uint32_t v) { out->insert(out->end(), {uint8_t(v), uint8_t(v >> 8)}); }
void Put32(std::vector<uint8_t>* out, uint32_t v) {
  Put16(out, v & 0xFFFF);
  Put16(out, v >> 16);
}

// A 32-bit icon bitmap (BITMAPINFOHEADER of twice the height, bottom-up BGRA rows, then the AND mask) of a
// size x size picture whose pixel (x, y) is Colour(x, y, seed).
std::vector<uint8_t> Colour(int x, int y, int seed) {
  return {uint8_t(10 * x + seed), uint8_t(20 * y + seed), uint8_t(30 + seed), uint8_t(x == y ? 255 : 128)};
}
std::vector<uint8_t> IconBitmap(int size, int seed) {
  std::vector<uint8_t> b;
  Put32(&b, 40);
  Put32(&b, uint32_t(size));
  Put32(&b, uint32_t(size * 2));
  Put16(&b, 1);
  Put16(&b, 32);
  for (int i = 0; i < 6; ++i) Put32(&b, 0);
  for (int y = size - 1; y >= 0; --y) {
    for (int x = 0; x < size; ++x) {
      const std::vector<uint8_t> c = Colour(x, y, seed);
      b.insert(b.end(), c.begin(), c.end());
    }
  }
  b.resize(b.size() + size_t((size + 31) / 32 * 4 * size), 0);
  return b;
}

// An icon (type 1) or cursor (type 2) directory of these images, each given with its size.
std::vector<uint8_t> IconFile(int type, const std::vector<std::pair<int, std::vector<uint8_t>>>& images) {
  std::vector<uint8_t> f;
  Put16(&f, 0);
  Put16(&f, uint32_t(type));
  Put16(&f, uint32_t(images.size()));
  uint32_t offset = uint32_t(6 + 16 * images.size());
  for (const auto& [size, data] : images) {
    f.insert(f.end(), {uint8_t(size), uint8_t(size), 0, 0});
    Put16(&f, type == 1 ? 1 : 3);    // planes, or the hot spot's x
    Put16(&f, type == 1 ? 32 : 4);   // bits, or the hot spot's y
    Put32(&f, uint32_t(data.size()));
    Put32(&f, offset);
    offset += uint32_t(data.size());
  }
  for (const auto& image : images) f.insert(f.end(), image.second.begin(), image.second.end());
  return f;
}

// Frame 0 is the directory's first image, whatever larger ones follow; bitmap and PNG entries, icons and cursors.
TEST_F(WicLoaderTest, IconsAndCursorsGiveTheirFirstImage) {
  codec_files::PngFile png;
  png.width = png.height = 3;
  png.colorType = 6;
  for (int y = 0; y < 3; ++y) {
    std::vector<uint8_t> row;
    for (int x = 0; x < 3; ++x) {
      const std::vector<uint8_t> c = Colour(x, y, 5);
      row.insert(row.end(), {c[2], c[1], c[0], c[3]});  // PNG keeps red first
    }
    png.rows.push_back(row);
  }
  struct Case {
    const char* name;
    std::vector<uint8_t> file;
    int size, seed;
  };
  const Case cases[] = {
      {"icon", IconFile(1, {{2, IconBitmap(2, 1)}, {4, IconBitmap(4, 2)}}), 2, 1},
      {"cursor", IconFile(2, {{4, IconBitmap(4, 3)}}), 4, 3},
      {"PNG icon", IconFile(1, {{3, codec_files::PngBytes(png)}, {2, IconBitmap(2, 1)}}), 3, 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ByteStream s(c.file);
    OwnedImage im;
    ASSERT_EQ(LoadWicImage(s.get(), im.get(), 0), 0);
    EXPECT_EQ(im->width, c.size);
    EXPECT_EQ(im->height, c.size);
    EXPECT_EQ(im->format.alphaMask, 0xff000000u);
    for (int y = 0; y < c.size; ++y) {
      for (int x = 0; x < c.size; ++x) EXPECT_EQ(PixelBytes(im.get(), x, y), Colour(x, y, c.seed)) << x << " " << y;
    }
  }
  // A directory whose first entry lies past the file is refused.
  std::vector<uint8_t> cut = IconFile(1, {{2, IconBitmap(2, 1)}});
  cut.resize(cut.size() - 4);
  ByteStream s(cut);
  OwnedImage im;
  EXPECT_EQ(LoadWicImage(s.get(), im.get(), 0), -1);
}

// Tiled, separate-plane and 16-bit TIFF files, which the built-in strip loader leaves (tiled ones) or takes, all
// decode here; through the loading frame a tiled file reaches this loader.
TEST_F(WicLoaderTest, TiffInEveryLayout) {
  TiffFile base;
  base.width = 20;
  base.height = 18;  // not whole tiles
  for (int y = 0; y < base.height; ++y) {
    for (int x = 0; x < base.width; ++x) base.rgba.insert(base.rgba.end(), {uint8_t(x * 12), uint8_t(y * 13), 77, 255});
  }
  struct Case {
    const char* name;
    int tile;
    bool planes;
    int bits;
    int compression;
  };
  const Case cases[] = {
      {"tiled", 16, false, 8, 1}, {"tiled planes", 16, true, 8, 5}, {"tiled 16-bit", 16, false, 16, 8},
      {"strip planes", 0, true, 8, 1}, {"strip 16-bit", 0, false, 16, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TiffFile f = base;
    f.tileSize = c.tile;
    f.separatePlanes = c.planes;
    f.bitsPerSample = c.bits;
    f.compression = c.compression;
    const std::vector<uint8_t> bytes = codec_files::TiffBytes(f);
    ByteStream s(bytes);
    OwnedImage im;
    ASSERT_EQ(LoadWicImage(s.get(), im.get(), 0), 0);
    ASSERT_EQ(im->width, base.width);
    ASSERT_EQ(im->height, base.height);
    for (int y = 0; y < base.height; y += 5) {
      for (int x = 0; x < base.width; x += 3) {
        EXPECT_EQ(PixelBytes(im.get(), x, y), (std::vector<uint8_t>{77, uint8_t(y * 13), uint8_t(x * 12), 255}))
            << x << " " << y;
      }
    }
    if (c.tile != 0) {
      ByteStream strips(bytes);
      OwnedImage none;
      EXPECT_EQ(LoadTiffImage(strips.get(), none.get(), 0), -1) << "the built-in loader reads strips only";
      OwnedImage framed;
      ASSERT_EQ(LoadBaseImageOrDIBDefault(nullptr, bytes.data(), int32_t(bytes.size()), 1, 0, 0, 0, framed.get(),
                                          nullptr, nullptr),
                0);
      EXPECT_EQ(framed->width, base.width);
    }
  }
}

// Strips and tiles of every sample layout as libtiff writes them (uncompressed tiles without alpha among them):
// each decodes here pixel for pixel, and the loading frame, with whichever loader takes the file first, gives
// the same pixels.
TEST_F(WicLoaderTest, TiffStripsAndTilesOfEverySampleLayout) {
  constexpr int kWidth = 20, kHeight = 18;  // tiles of 16: two by two, the right and lower ones cut
  TiffFile base;
  base.width = kWidth;
  base.height = kHeight;
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      base.rgba.insert(base.rgba.end(), {uint8_t(x * 12), uint8_t(y * 13), uint8_t((x + y) * 5 + 7), 255});
    }
  }
  std::vector<uint8_t> colourMap;
  for (int i = 0; i < 256; ++i) colourMap.insert(colourMap.end(), {uint8_t(i), uint8_t(255 - i), uint8_t(i * 7)});
  enum class Shows { Rgb, Grey, Palette };
  struct Case {
    const char* name;
    int samples, bits;
    bool planes;
    int tile, compression;
    Shows shows;
  };
  const Case cases[] = {
      {"RGB strips", 3, 8, false, 0, COMPRESSION_NONE, Shows::Rgb},
      {"RGB tiles", 3, 8, false, 16, COMPRESSION_NONE, Shows::Rgb},
      {"RGB planes tiles", 3, 8, true, 16, COMPRESSION_NONE, Shows::Rgb},
      {"RGBA strips", 4, 8, false, 0, COMPRESSION_NONE, Shows::Rgb},
      {"RGBA tiles", 4, 8, false, 16, COMPRESSION_NONE, Shows::Rgb},
      {"RGB 16-bit strips", 3, 16, false, 0, COMPRESSION_NONE, Shows::Rgb},
      {"RGB 16-bit tiles", 3, 16, false, 16, COMPRESSION_NONE, Shows::Rgb},
      {"RGB 16-bit planes tiles", 3, 16, true, 16, COMPRESSION_NONE, Shows::Rgb},
      {"RGB 16-bit deflate tiles", 3, 16, false, 16, COMPRESSION_ADOBE_DEFLATE, Shows::Rgb},
      {"grey strips", 1, 8, false, 0, COMPRESSION_NONE, Shows::Grey},
      {"grey tiles", 1, 8, false, 16, COMPRESSION_NONE, Shows::Grey},
      {"grey 16-bit tiles", 1, 16, false, 16, COMPRESSION_NONE, Shows::Grey},
      {"palette strips", 1, 8, false, 0, COMPRESSION_NONE, Shows::Palette},
      {"palette tiles", 1, 8, false, 16, COMPRESSION_NONE, Shows::Palette},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TiffFile f = base;
    f.samples = c.samples;
    f.bitsPerSample = c.bits;
    f.separatePlanes = c.planes;
    f.tileSize = c.tile;
    f.compression = c.compression;
    if (c.shows == Shows::Palette) f.colourMap = colourMap;
    const std::vector<uint8_t> bytes = codec_files::TiffBytes(f);
    auto expected = [&](int x, int y) {
      const uint8_t* p = base.rgba.data() + (size_t(y) * kWidth + size_t(x)) * 4;
      if (c.shows == Shows::Grey) return std::vector<int>{p[0], p[0], p[0], 255};
      if (c.shows == Shows::Palette) {
        const uint8_t* e = colourMap.data() + size_t(p[0]) * 3;
        return std::vector<int>{e[0], e[1], e[2], 255};
      }
      return std::vector<int>{p[0], p[1], p[2], 255};
    };
    auto check = [&](BASEIMAGE* image) {
      ASSERT_EQ(image->width, kWidth);
      ASSERT_EQ(image->height, kHeight);
      int wrong = 0;
      for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
          std::vector<int> got(4);
          GetBaseImagePixel(image, x, y, &got[0], &got[1], &got[2], &got[3]);
          if (got != expected(x, y) && wrong++ < 3) {
            ADD_FAILURE() << "pixel " << x << "," << y << ": " << got[0] << " " << got[1] << " " << got[2] << " " << got[3]
                          << ", not " << expected(x, y)[0];
          }
        }
      }
      EXPECT_EQ(wrong, 0);
    };
    {
      SCOPED_TRACE("platform loader");
      ByteStream s(bytes);
      OwnedImage im;
      ASSERT_EQ(LoadWicImage(s.get(), im.get(), 0), 0);
      check(im.get());
    }
    {
      SCOPED_TRACE("loading frame");
      OwnedImage framed;
      ASSERT_EQ(LoadBaseImageOrDIBDefault(nullptr, bytes.data(), int32_t(bytes.size()), 1, 0, 0, 0, framed.get(),
                                          nullptr, nullptr),
                0);
      check(framed.get());
    }
  }
}

// An uncompressed RGB TIFF written field by field as other tools write them: every tile or strip is stored with
// `extra` bytes of filler after its pixels, which its byte count includes. The blocks come last in the file, so
// that `cutLast` ends the file right after the last block's pixels, its byte count running past the end.
struct PaddedTiff {
  bool bigEndian = false;
  int bits = 8;         // 8 or 16
  int tile = 0;         // square tiles of this size, else strips
  int rowsPerStrip = 0;
  bool planes = false;  // one plane per sample
  uint32_t extra = 0;
  bool cutLast = false;
  int orientation = 1;  // 1: top row first, left to right; 2 mirrored, 3 turned half round, 4 upside down
};
constexpr int kPaddedWidth = 20, kPaddedHeight = 18;

// Sample s (0 red, 1 green, 2 blue) of pixel (x, y), of 16 bits when bits is 16, else 8. The two bytes of a 16-bit
// sample differ, so that a byte-order slip shows.
uint32_t PaddedSample(int bits, int x, int y, int s) {
  const uint32_t v = s == 0 ? uint32_t(x * 12) : s == 1 ? uint32_t(y * 13) : uint32_t((x + y) * 5 + 7);
  return bits == 16 ? (v * 251 + uint32_t(x * 37 + y * 11 + s)) & 0xFFFF : v;
}

std::vector<uint8_t> PaddedTiffBytes(const PaddedTiff& t) {
  const int bytes = t.bits / 8;
  const int samplesPerBlock = t.planes ? 1 : 3;
  const int blockWidth = t.tile != 0 ? t.tile : kPaddedWidth;
  const int blockHeight = t.tile != 0 ? t.tile : t.rowsPerStrip;
  const int across = (kPaddedWidth + blockWidth - 1) / blockWidth;
  const int down = (kPaddedHeight + blockHeight - 1) / blockHeight;
  auto put = [&](std::vector<uint8_t>* out, uint32_t v, int n) {
    for (int i = 0; i < n; ++i) out->push_back(uint8_t(v >> (8 * (t.bigEndian ? n - 1 - i : i))));
  };
  // The blocks, plane by plane, row of blocks by row of blocks: the pixels a block covers (a tile at the edge is
  // whole, its part past the picture zero; a strip at the bottom has only the rows left), then the filler.
  std::vector<std::vector<uint8_t>> blocks;
  for (int plane = 0; plane < (t.planes ? 3 : 1); ++plane) {
    for (int by = 0; by < down; ++by) {
      for (int bx = 0; bx < across; ++bx) {
        std::vector<uint8_t> b;
        const int rows = t.tile != 0 ? blockHeight : std::min(blockHeight, kPaddedHeight - by * blockHeight);
        for (int row = 0; row < rows; ++row) {
          for (int col = 0; col < blockWidth; ++col) {
            const int x = bx * blockWidth + col, y = by * blockHeight + row;
            for (int s = 0; s < samplesPerBlock; ++s) {
              const bool inside = x < kPaddedWidth && y < kPaddedHeight;
              put(&b, inside ? PaddedSample(t.bits, x, y, t.planes ? plane : s) : 0, bytes);
            }
          }
        }
        blocks.push_back(std::move(b));
      }
    }
  }
  const uint32_t n = uint32_t(blocks.size());
  // The directory: tag, type (3 short, 4 long), values.
  struct Entry {
    uint16_t tag, type;
    std::vector<uint32_t> values;
  };
  std::vector<uint32_t> counts;
  for (const auto& b : blocks) counts.push_back(uint32_t(b.size()) + t.extra);
  std::vector<Entry> entries = {{256, 4, {kPaddedWidth}},
                                {257, 4, {kPaddedHeight}},
                                {258, 3, {uint32_t(t.bits), uint32_t(t.bits), uint32_t(t.bits)}},
                                {259, 3, {1}},
                                {262, 3, {2}}};
  if (t.tile == 0) entries.push_back({273, 4, std::vector<uint32_t>(n)});
  if (t.orientation != 1) entries.push_back({274, 3, {uint32_t(t.orientation)}});
  entries.push_back({277, 3, {3}});
  if (t.tile == 0) entries.push_back({278, 4, {uint32_t(t.rowsPerStrip)}});
  if (t.tile == 0) entries.push_back({279, 4, counts});
  entries.push_back({284, 3, {t.planes ? 2u : 1u}});
  if (t.tile != 0) {
    entries.push_back({322, 4, {uint32_t(t.tile)}});
    entries.push_back({323, 4, {uint32_t(t.tile)}});
    entries.push_back({324, 4, std::vector<uint32_t>(n)});
    entries.push_back({325, 4, counts});
  }
  // Layout: header, directory, the values too long for their entry, the blocks.
  const uint32_t directoryEnd = 8 + 2 + 12 * uint32_t(entries.size()) + 4;
  uint32_t at = directoryEnd;
  std::vector<uint32_t> valuesAt;
  for (const Entry& e : entries) {
    const uint32_t size = uint32_t(e.values.size()) * (e.type == 3 ? 2 : 4);
    valuesAt.push_back(size > 4 ? at : 0);
    if (size > 4) at += size;
  }
  std::vector<uint32_t> offsets;
  for (const auto& b : blocks) {
    offsets.push_back(at);
    at += uint32_t(b.size()) + t.extra;
  }
  for (Entry& e : entries) {
    if (e.tag == 273 || e.tag == 324) e.values = offsets;
  }
  std::vector<uint8_t> f = {uint8_t(t.bigEndian ? 'M' : 'I'), uint8_t(t.bigEndian ? 'M' : 'I')};
  put(&f, 42, 2);
  put(&f, 8, 4);
  put(&f, uint32_t(entries.size()), 2);
  for (size_t i = 0; i < entries.size(); ++i) {
    const Entry& e = entries[i];
    put(&f, e.tag, 2);
    put(&f, e.type, 2);
    put(&f, uint32_t(e.values.size()), 4);
    if (valuesAt[i] != 0) {
      put(&f, valuesAt[i], 4);
      continue;
    }
    // Short enough to stand in the entry itself, from its first byte on.
    std::vector<uint8_t> field;
    for (uint32_t v : e.values) put(&field, v, e.type == 3 ? 2 : 4);
    field.resize(4, 0);
    f.insert(f.end(), field.begin(), field.end());
  }
  put(&f, 0, 4);  // no next directory
  for (size_t i = 0; i < entries.size(); ++i) {
    if (valuesAt[i] == 0) continue;
    for (uint32_t v : entries[i].values) put(&f, v, entries[i].type == 3 ? 2 : 4);
  }
  for (size_t i = 0; i < blocks.size(); ++i) {
    f.insert(f.end(), blocks[i].begin(), blocks[i].end());
    if (!(t.cutLast && i + 1 == blocks.size())) f.insert(f.end(), t.extra, uint8_t(0xEE));
  }
  return f;
}

// Tiles and strips stored longer than their pixels (a 16 x 16 tile of 3 bytes a pixel whose byte count says 1024,
// not 768) load pixel for pixel, in either byte order; a last block whose byte count runs past the end of the file
// is refused. The file's orientation turns tiles as it turns strips.
TEST_F(WicLoaderTest, TiffBlocksStoredLongerThanTheirPixels) {
  struct Case {
    const char* name;
    PaddedTiff tiff;
    bool loads;
  };
  auto tiles = [](bool bigEndian, int bits, bool planes, uint32_t extra, bool cut) {
    PaddedTiff t;
    t.bigEndian = bigEndian;
    t.bits = bits;
    t.tile = 16;
    t.planes = planes;
    t.extra = extra;
    t.cutLast = cut;
    return t;
  };
  auto strips = [](bool bigEndian, int bits, int rows, uint32_t extra, bool cut) {
    PaddedTiff t;
    t.bigEndian = bigEndian;
    t.bits = bits;
    t.rowsPerStrip = rows;
    t.extra = extra;
    t.cutLast = cut;
    return t;
  };
  auto turned = [](PaddedTiff t, int orientation) {
    t.orientation = orientation;
    return t;
  };
  const Case cases[] = {
      {"tiles of 768 bytes counted 1024", tiles(false, 8, false, 256, false), true},
      {"tiles counted exactly", tiles(false, 8, false, 0, false), true},
      {"big-endian 16-bit tiles", tiles(true, 16, false, 100, false), true},
      {"tiles in planes", tiles(false, 8, true, 256, false), true},
      {"big-endian tiles in planes", tiles(true, 8, true, 3, false), true},
      {"strips", strips(false, 8, 8, 64, false), true},
      {"one big-endian 16-bit strip", strips(true, 16, kPaddedHeight, 10, false), true},
      {"mirrored tiles", turned(tiles(false, 8, false, 256, false), 2), true},
      {"tiles turned half round", turned(tiles(false, 8, false, 256, false), 3), true},
      {"upside-down tiles in planes", turned(tiles(false, 8, true, 0, false), 4), true},
      {"strips turned half round", turned(strips(false, 8, 8, 0, false), 3), true},
      {"last tile past the end", tiles(false, 8, false, 256, true), false},
      {"last tile of the last plane past the end", tiles(true, 16, true, 2, true), false},
      {"last strip past the end", strips(false, 8, 8, 64, true), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<uint8_t> bytes = PaddedTiffBytes(c.tiff);
    ByteStream s(bytes);
    OwnedImage im;
    if (!c.loads) {
      EXPECT_EQ(LoadWicImage(s.get(), im.get(), 0), -1);
      OwnedImage framed;
      EXPECT_EQ(LoadBaseImageOrDIBDefault(nullptr, bytes.data(), int32_t(bytes.size()), 1, 0, 0, 0, framed.get(),
                                          nullptr, nullptr),
                -1);
      continue;
    }
    if (LoadWicImage(s.get(), im.get(), 0) != 0) {
      ADD_FAILURE() << "refused";
      continue;
    }
    if (im->width != kPaddedWidth || im->height != kPaddedHeight) {
      ADD_FAILURE() << im->width << " x " << im->height;
      continue;
    }
    int wrong = 0;
    for (int y = 0; y < kPaddedHeight; ++y) {
      for (int x = 0; x < kPaddedWidth; ++x) {
        // Where the pixel shown at (x, y) was stored.
        const int o = c.tiff.orientation;
        const int fileX = o == 2 || o == 3 ? kPaddedWidth - 1 - x : x;
        const int fileY = o == 3 || o == 4 ? kPaddedHeight - 1 - y : y;
        std::vector<int> want(4, 255);
        for (int i = 0; i < 3; ++i) {
          const uint32_t v = PaddedSample(c.tiff.bits, fileX, fileY, i);
          want[size_t(i)] = int(c.tiff.bits == 16 ? (v + 128) / 257 : v);  // 16 bits to 8, rounded
        }
        std::vector<int> got(4);
        GetBaseImagePixel(im.get(), x, y, &got[0], &got[1], &got[2], &got[3]);
        if (got != want && wrong++ < 3) {
          ADD_FAILURE() << "pixel " << x << "," << y << ": " << got[0] << " " << got[1] << " " << got[2] << " "
                        << got[3] << ", not " << want[0] << " " << want[1] << " " << want[2];
        }
      }
    }
    EXPECT_EQ(wrong, 0);
  }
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
