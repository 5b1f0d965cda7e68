// The loaders over libjpeg, libpng and libtiff, fed with files those libraries wrote.
#include "codec_file_writers.h"
#include "image_test_support.h"
#include "library/image/image_loaders.h"

#include <gtest/gtest.h>
#include <tiffio.h>

#include <cstdlib>

namespace {

using codec_files::JpegFile;
using codec_files::PngFile;
using codec_files::TiffFile;
using image_test::ByteStream;
using image_test::OwnedImage;

// Rows step by pitch and columns by bytesPerPixel, e.g. pitch 48 at 3 bytes per pixel puts (9, 5)
// at byte 5 * 48 + 27 = 267.
const uint8_t* Pixel(BASEIMAGE* image, int x, int y) {
  return static_cast<const uint8_t*>(image->pixels) + size_t(y) * size_t(image->pitch) +
         size_t(x) * image->format.bytesPerPixel;
}

std::vector<uint8_t> Bytes(const uint8_t* p, int n) { return std::vector<uint8_t>(p, p + n); }

// ---- JPEG ----

JpegFile SolidJpeg(int width, int height, int components, std::vector<uint8_t> sample) {
  // Repeats `sample` for every pixel, so its size must equal `components` for the rows to line up.
  JpegFile f;
  f.width = width;
  f.height = height;
  f.components = components;
  for (int i = 0; i < width * height; ++i) f.samples.insert(f.samples.end(), sample.begin(), sample.end());
  return f;
}

TEST(JpegLoader, RefusesWhatIsNoJpegBeforeOrInsideLibjpeg) {
  // Empty input, a wrong first byte, a lone 0xFF, and a start marker followed at once by an end
  // marker with no frame; each must fail and leave no pixels.
  const std::vector<std::vector<uint8_t>> cases = {{}, {0x00, 0xD8, 0xFF}, {0xFF}, {0xFF, 0xD8, 0xFF, 0xD9}};
  for (const auto& bytes : cases) {
    ByteStream s(bytes);
    OwnedImage im;
    EXPECT_EQ(LoadJpegImage(s.get(), im.get(), 0), -1) << bytes.size();
    EXPECT_EQ(im->pixels, nullptr);
  }
}

TEST(JpegLoader, ColourGreyAndCmykComeOutInTheLibrarysFormats) {
  struct Case {
    int components;
    std::vector<uint8_t> sample;
    int bytesPerPixel;
    std::vector<uint8_t> expected;  // the first pixel's bytes
  };
  const Case cases[] = {
      {3, {200, 100, 50}, 3, {50, 100, 200}},  // blue, green, red
      {1, {77}, 1, {77}},
      // Black 255 keeps cyan 255 as red 255; magenta and yellow 0 give green and blue 0.
      {4, {255, 0, 0, 255}, 3, {0, 0, 255}},
  };
  for (const Case& c : cases) {
    ByteStream s(codec_files::JpegBytes(SolidJpeg(16, 8, c.components, c.sample)));
    OwnedImage im;
    ASSERT_EQ(LoadJpegImage(s.get(), im.get(), 0), 0) << c.components;
    EXPECT_EQ(im->width, 16);
    EXPECT_EQ(im->height, 8);
    EXPECT_EQ(im->format.bytesPerPixel, c.bytesPerPixel);
    EXPECT_EQ(im->pitch, 16 * c.bytesPerPixel);
    // The image is solid, so any inner pixel serves; a tolerance of 2 absorbs lossy rounding.
    const uint8_t* p = Pixel(im.get(), 9, 5);
    for (int i = 0; i < c.bytesPerPixel; ++i) EXPECT_NEAR(p[i], c.expected[size_t(i)], 2) << c.components << " " << i;
  }
}

// Format-only loading gives the size with pitch 0 and no pixel buffer.
TEST(JpegLoader, FormatOnlyGivesTheSizeAndNoPixels) {
  ByteStream s(codec_files::JpegBytes(SolidJpeg(5, 3, 3, {1, 2, 3})));
  OwnedImage im;
  ASSERT_EQ(LoadJpegImage(s.get(), im.get(), 1), 0);
  EXPECT_EQ(im->width, 5);
  EXPECT_EQ(im->height, 3);
  EXPECT_EQ(im->pitch, 0);
  EXPECT_EQ(im->pixels, nullptr);
}

TEST(JpegLoader, AFileThatStopsInTheScanStillLoads) {
  JpegFile f = SolidJpeg(64, 64, 3, {0, 0, 0});
  // The i * 7 pattern keeps the scan data large, so cutting to two thirds lands inside the
  // compressed data and not in the headers.
  for (size_t i = 0; i < f.samples.size(); ++i) f.samples[i] = uint8_t(i * 7);
  std::vector<uint8_t> bytes = codec_files::JpegBytes(f);
  bytes.resize(bytes.size() * 2 / 3);
  ByteStream s(bytes);
  OwnedImage im;
  ASSERT_EQ(LoadJpegImage(s.get(), im.get(), 0), 0);
  EXPECT_EQ(im->width, 64);
  EXPECT_EQ(im->height, 64);
  EXPECT_NE(im->pixels, nullptr);
}

TEST(JpegLoader, ExifBlockIsMeasuredAndCopied) {
  JpegFile f = SolidJpeg(8, 8, 3, {1, 2, 3});
  f.exif = {'E', 'x', 'i', 'f', 0, 0, 'M', 'M', 0, 42};
  const std::vector<uint8_t> withExif = codec_files::JpegBytes(f);
  {
    ByteStream s(withExif);
    BASEIMAGE im{};
    // With no buffer, the call reports the APP1 block's length, 10 bytes, matching `f.exif`.
    EXPECT_EQ(LoadJpegImageCore(s.get(), &im, 0, 1, nullptr, 0), 10);
  }
  {
    ByteStream s(withExif);
    BASEIMAGE im{};
    uint8_t small[4];
    // A 4-byte buffer is too small for the 10-byte block, so the call fails.
    EXPECT_EQ(LoadJpegImageCore(s.get(), &im, 0, 1, small, sizeof(small)), -1);
  }
  {
    ByteStream s(withExif);
    BASEIMAGE im{};
    uint8_t buffer[16] = {};
    ASSERT_EQ(LoadJpegImageCore(s.get(), &im, 0, 1, buffer, sizeof(buffer)), 10);
    EXPECT_EQ(Bytes(buffer, 10), f.exif);
  }
  {
    ByteStream s(codec_files::JpegBytes(SolidJpeg(8, 8, 3, {1, 2, 3})));
    BASEIMAGE im{};
    // A file without an APP1 block gives -1.
    EXPECT_EQ(LoadJpegImageCore(s.get(), &im, 0, 1, nullptr, 0), -1);
  }
}

// ---- PNG through libpng ----

std::vector<uint8_t> Be16Row(std::initializer_list<uint16_t> samples) {
  std::vector<uint8_t> row;
  // PNG stores 16-bit samples high byte first, e.g. 0x1234 becomes 0x12, 0x34.
  for (uint16_t v : samples) row.insert(row.end(), {uint8_t(v >> 8), uint8_t(v)});
  return row;
}

TEST(PngLibLoader, Interlaced16BitTruecolourKeepsTheHighBytes) {
  PngFile f;
  f.width = 2;
  f.height = 2;
  f.bitDepth = 16;
  f.interlaced = true;
  f.rows = {Be16Row({0x1234, 0x5678, 0x9abc, 0xffff, 0x0000, 0x8001}), Be16Row({1, 2, 3, 0x0100, 0x0200, 0x0300})};
  const std::vector<uint8_t> bytes = codec_files::PngBytes(f);
  {
    ByteStream s(bytes);
    OwnedImage im;
    // The fast loader refuses this file, which the libpng-based loader then reads.
    EXPECT_EQ(LoadPngImageFast(s.get(), im.get(), 0), -1);
  }
  ByteStream s(bytes);
  OwnedImage im;
  ASSERT_EQ(LoadPngImageLib(s.get(), im.get(), 0), 0);
  EXPECT_EQ(im->format.colorBits, 24);
  EXPECT_EQ(im->pitch, 6);
  // Blue, green, red order with high bytes only: pixel 0 (0x1234, 0x5678, 0x9abc) gives 9a 56 12,
  // and pixel 1 (0xffff, 0, 0x8001) gives 80 00 ff; pitch 6 covers 2 pixels of 3 bytes.
  EXPECT_EQ(Bytes(Pixel(im.get(), 0, 0), 6), (std::vector<uint8_t>{0x9a, 0x56, 0x12, 0x80, 0x00, 0xff}));
  EXPECT_EQ(Bytes(Pixel(im.get(), 0, 1), 6), (std::vector<uint8_t>{0, 0, 0, 3, 2, 1}));
}

TEST(PngLibLoader, InterlacedPaletteTakesTheTransparencyAlphas) {
  PngFile f;
  f.width = 3;
  f.height = 3;
  f.colorType = 3;
  f.interlaced = true;
  // 12 bytes make 4 entries, but only the first two carry alphas, so entries 2 and 3 stay opaque.
  f.palette = {255, 0, 0, 0, 255, 0, 0, 0, 255, 9, 9, 9};
  f.paletteAlpha = {10, 20};
  f.rows = {{0, 1, 2}, {3, 0, 1}, {2, 3, 0}};
  for (int formatOnly : {0, 1}) {
    ByteStream s(codec_files::PngBytes(f));
    OwnedImage im;
    // Format-only loading must also fill the palette with its alphas.
    ASSERT_EQ(LoadPngImageLib(s.get(), im.get(), formatOnly), 0);
    EXPECT_EQ(im->format.colorBits, 8);
    EXPECT_EQ(im->format.alphaMask, 0xff000000u);
    const PALETTE_ENTRY* p = im->format.palette;
    EXPECT_EQ(p[0].red, 255);
    EXPECT_EQ(p[2].blue, 255);
    EXPECT_EQ(p[0].alpha, 10);
    EXPECT_EQ(p[1].alpha, 20);
    EXPECT_EQ(p[2].alpha, 255);
    EXPECT_EQ(p[3].alpha, 255);
    EXPECT_EQ(p[4].alpha, 0);  // past the palette's length
    if (formatOnly == 1) {
      EXPECT_EQ(im->pixels, nullptr);
    } else {
      EXPECT_EQ(Bytes(Pixel(im.get(), 0, 1), 3), (std::vector<uint8_t>{3, 0, 1}));
    }
  }
}

TEST(PngLibLoader, LowDepthGreyIsScaledToFullBytes) {
  PngFile f;
  f.width = 9;
  f.height = 2;
  f.bitDepth = 1;
  f.colorType = 0;
  f.interlaced = true;
  f.rows = {{0xA5, 0x80}, {0x00, 0x00}};  // 1010 0101 1
  ByteStream s(codec_files::PngBytes(f));
  OwnedImage im;
  ASSERT_EQ(LoadPngImageLib(s.get(), im.get(), 0), 0);
  EXPECT_EQ(im->format.colorBits, 8);
  EXPECT_EQ(im->format.palette[200].red, 200);  // the grey ramp
  // One byte per pixel, each bit expanded to 0 or 255 through the grey ramp palette.
  EXPECT_EQ(Bytes(Pixel(im.get(), 0, 0), 9), (std::vector<uint8_t>{255, 0, 255, 0, 0, 255, 0, 255, 255}));
}

// The colour key of a 16-bit image is compared on the whole sample: a pixel whose high bytes equal a small key
// stays opaque, the pixel equal to the key becomes transparent.
TEST(PngLibLoader, SixteenBitKeyIsComparedOnTheWholeValue) {
  struct Case {
    const char* name;
    int colorType;
    std::vector<uint8_t> row;
  };
  const Case cases[] = {
      {"truecolour", 2, Be16Row({1, 2, 3, 0x0100, 0x0200, 0x0300, 0x0102, 0x0304, 0x0506})},
      {"grey", 0, Be16Row({1, 0x0100, 0x0102})},
  };
  for (const Case& c : cases) {
    PngFile f;
    f.width = 3;
    f.height = 1;
    f.bitDepth = 16;
    f.colorType = c.colorType;
    f.interlaced = true;
    f.colourKey = true;
    f.keyRed = 1, f.keyGreen = 2, f.keyBlue = 3, f.keyGrey = 1;
    f.rows = {c.row};
    ByteStream s(codec_files::PngBytes(f));
    OwnedImage im;
    ASSERT_EQ(LoadPngImageLib(s.get(), im.get(), 0), 0) << c.name;
    EXPECT_EQ(im->format.alphaMask, 0xff000000u) << c.name;
    // 3 pixels of 4 bytes (blue, green, red, alpha) give 12.
    EXPECT_EQ(im->pitch, 12) << c.name;
    EXPECT_EQ(Pixel(im.get(), 0, 0)[3], 0) << c.name;
    EXPECT_EQ(Pixel(im.get(), 1, 0)[3], 255) << c.name;
    EXPECT_EQ(Pixel(im.get(), 2, 0)[3], 255) << c.name;
    // Pixel 1's red is 0x0100, whose high byte is 1.
    EXPECT_EQ(Pixel(im.get(), 1, 0)[2], 1) << c.name;  // red (or grey): the high byte
  }
}

TEST(PngLibLoader, EightBitKeyAndGreyAlpha) {
  PngFile keyed;
  keyed.width = 2;
  keyed.colorType = 0;
  keyed.bitDepth = 2;
  keyed.interlaced = true;
  keyed.colourKey = true;
  keyed.keyGrey = 2;
  keyed.rows = {{0x90}};  // samples 2, 1
  {
    ByteStream s(codec_files::PngBytes(keyed));
    OwnedImage im;
    ASSERT_EQ(LoadPngImageLib(s.get(), im.get(), 0), 0);
    // 2-bit grey scales by 85, so 2 becomes 170 and 1 becomes 85; the first pixel matches key 2
    // and gets alpha 0.
    EXPECT_EQ(Bytes(Pixel(im.get(), 0, 0), 8), (std::vector<uint8_t>{170, 170, 170, 0, 85, 85, 85, 255}));
  }
  PngFile greyAlpha;
  greyAlpha.width = 1;
  greyAlpha.colorType = 4;
  greyAlpha.interlaced = true;
  greyAlpha.rows = {{90, 30}};
  ByteStream s(codec_files::PngBytes(greyAlpha));
  OwnedImage im;
  ASSERT_EQ(LoadPngImageLib(s.get(), im.get(), 0), 0);
  // Grey is copied into blue, green and red, and the alpha is kept as it is.
  EXPECT_EQ(Bytes(Pixel(im.get(), 0, 0), 4), (std::vector<uint8_t>{90, 90, 90, 30}));
}

TEST(PngLibLoader, TruncatedOrForeignDataFails) {
  PngFile f;
  f.width = 32;
  f.height = 32;
  f.interlaced = true;
  for (int y = 0; y < 32; ++y) {
    std::vector<uint8_t> row;
    // 96 bytes per row are 32 RGB pixels; noisy values resist compression, so halving the file
    // cuts into the image data.
    for (int x = 0; x < 96; ++x) row.push_back(uint8_t(x * y + std::rand()));
    f.rows.push_back(row);
  }
  std::vector<uint8_t> bytes = codec_files::PngBytes(f);
  bytes.resize(bytes.size() / 2);
  // The cut file, a partial PNG signature and a GIF header must all fail without pixels.
  for (const auto& input : {bytes, std::vector<uint8_t>{0x89, 'P', 'N', 'G'}, std::vector<uint8_t>{'G', 'I', 'F'}}) {
    ByteStream s(input);
    OwnedImage im;
    EXPECT_EQ(LoadPngImageLib(s.get(), im.get(), 0), -1);
    EXPECT_EQ(im->pixels, nullptr);
  }
}

// ---- TIFF ----

// Red, green and blue: a file with an alpha sample is left to the imaging component's loader.
TiffFile Gradient(int width, int height, int compression, int rowsPerStrip) {
  TiffFile f;
  f.samples = 3;
  f.width = width;
  f.height = height;
  f.compression = compression;
  f.rowsPerStrip = rowsPerStrip;
  for (int y = 0; y < height; ++y) {
    // Values vary with both x and y, so a misplaced row or column shows; the 255 alpha byte is not
    // written, because samples is 3.
    for (int x = 0; x < width; ++x) f.rgba.insert(f.rgba.end(), {uint8_t(x * 40), uint8_t(y * 6), uint8_t(x + y), 255});
  }
  return f;
}

TEST(TiffLoader, EveryCompressionReadsBackStripByStrip) {
  struct Case {
    const char* name;
    int compression;
  };
  const Case cases[] = {{"none", COMPRESSION_NONE},
                        {"LZW", COMPRESSION_LZW},
                        {"PackBits", COMPRESSION_PACKBITS},
                        {"Deflate", COMPRESSION_ADOBE_DEFLATE}};
  for (const Case& c : cases) {
    // Rows per strip 16 and height 40: strips of 16, 16 and 8 rows, each turned over into place.
    const TiffFile f = Gradient(5, 40, c.compression, 16);
    ByteStream s(codec_files::TiffBytes(f));
    OwnedImage im;
    ASSERT_EQ(LoadTiffImage(s.get(), im.get(), 0), 0) << c.name;
    EXPECT_EQ(im->format.alphaMask, 0xff000000u);
    // The loader still returns 4 bytes per pixel with an opaque alpha: 5 pixels give pitch 20.
    EXPECT_EQ(im->pitch, 20);
    // The first and last rows of each strip of 16, 16 and 8 rows, at both edge columns.
    for (int y : {0, 15, 16, 31, 32, 39}) {
      for (int x : {0, 4}) {
        const uint8_t* in = f.rgba.data() + (size_t(y) * 5 + size_t(x)) * 4;
        EXPECT_EQ(Bytes(Pixel(im.get(), x, y), 4), (std::vector<uint8_t>{in[2], in[1], in[0], in[3]}))
            << c.name << " " << x << "," << y;
      }
    }
  }
}

TEST(TiffLoader, FormatOnlyAndRefusals) {
  const std::vector<uint8_t> bytes = codec_files::TiffBytes(Gradient(3, 2, COMPRESSION_NONE, 0));
  {
    ByteStream s(bytes);
    OwnedImage im;
    ASSERT_EQ(LoadTiffImage(s.get(), im.get(), 1), 0);
    EXPECT_EQ(im->width, 3);
    EXPECT_EQ(im->height, 2);
    // Format-only loading still reports the pitch, 3 pixels * 4 bytes, but allocates no pixels.
    EXPECT_EQ(im->pitch, 12);
    EXPECT_EQ(im->pixels, nullptr);
  }
  std::vector<uint8_t> im_ = bytes;
  im_[1] = 'M';
  // The little-endian file starts "II"; "IM" is no valid byte order. Also refused are an 8-byte
  // header alone and a single byte.
  im_[0] = 'I';
  std::vector<uint8_t> cut(bytes.begin(), bytes.begin() + 8);
  for (const auto& input : {im_, cut, std::vector<uint8_t>{'I'}}) {
    ByteStream s(input);
    OwnedImage im;
    EXPECT_EQ(LoadTiffImage(s.get(), im.get(), 0), -1);
    EXPECT_EQ(im->pixels, nullptr);
  }
}

}  // namespace
