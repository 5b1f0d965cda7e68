// TIFF files in the layouts other programs write, written sample by sample through libtiff, decoded by the platform
// loader: every pixel is checked against the samples written, turned into straight (not premultiplied) colour by
// the TIFF rules for each kind of picture.
#include "codec_file_writers.h"
#include "image_test_support.h"
#include "library/image/base_image_pixel.h"
#include "library/image/image_load.h"
#include "library/image/image_loaders.h"
#include "platform/include/win_wic.h"

#include <gtest/gtest.h>
#include <tiffio.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>

namespace {

using codec_files::TiffFile;
using image_test::ByteStream;
using image_test::OwnedImage;

class WicTiffLayouts : public ::testing::Test {
 protected:
  void SetUp() override { CreateWicFactory(); }
  void TearDown() override { ReleaseWicFactory(); }
};

// The 16 x 16 tiles cover 32 x 32, so the right column of tiles holds only 4 used columns and the
// lower row only 2 used rows, which tests the decoder's cropping of partial tiles.
constexpr int kTiffWidth = 20, kTiffHeight = 18;  // tiles of 16: the right and lower ones cut

// Only RGB (3) and CMYK-style separated (4) have more than one colour sample; grey and palette
// pictures have one, and any samples past these count are extra ones such as alpha.
int ColourSamplesOf(int photometric) {
  return photometric == PHOTOMETRIC_RGB ? 3 : photometric == PHOTOMETRIC_SEPARATED ? 4 : 1;
}

// Sample s of pixel (x, y) in `bits` bits, spread over the whole range; the two bytes of a 16-bit sample differ.
uint32_t Spread(int bits, int x, int y, int s) {
  // v8 * 257 repeats one byte in both halves, and the XOR with a value under 97 changes only the
  // low byte, so swapped bytes show. Example: Spread(16, 2, 3, 1) gives v8 = (106 + 87 + 71 + 6) %
  // 256 = 14, then 3598 ^ 24 = 3606 (bytes 0x0E, 0x16). Fewer bits keep the top bits of v8, e.g.
  // 14 >> 4 = 0 for 4 bits.
  const uint32_t v8 = uint32_t(x * 53 + y * 29 + s * 71 + x * y) % 256;
  if (bits == 16) return (v8 * 257) ^ uint32_t((x * 7 + y * 3 + s) % 97);
  return v8 >> (8 - bits);
}

// A tile of 0 means the picture is stored in strips. Predictor 2 is TIFF horizontal differencing,
// and bigEndian chooses the file's byte order.
struct Layout {
  const char* name;
  int photometric;
  int samples, bits;
  int extraSample;  // EXTRASAMPLE_* of the sample after the colour ones
  bool planes;
  int tile, rowsPerStrip;
  int compression, predictor;
  bool bigEndian;
};

// Red, green and blue of each palette index.
std::vector<uint8_t> PaletteColours(int bits) {
  std::vector<uint8_t> map;
  // There are 2^bits entries of three bytes each, so an index i reads its colour at i * 3. The
  // uint8_t casts wrap i * 13 and i * 7 once i reaches 20 and 37.
  for (int i = 0; i < (1 << bits); ++i) map.insert(map.end(), {uint8_t(i * 13), uint8_t(255 - i), uint8_t(i * 7)});
  return map;
}

TEST_F(WicTiffLayouts, EveryLayoutGivesTheStoredColoursWithStraightAlpha) {
  // Layouts marked none have no sample beyond the colour ones, so hasAlpha below is false for them
  // whatever this value is.
  constexpr int none = -1;
  const Layout layouts[] = {
      {"bilevel strips", PHOTOMETRIC_MINISBLACK, 1, 1, none, false, 0, 5, COMPRESSION_NONE, 1, false},
      {"bilevel white-is-zero fax", PHOTOMETRIC_MINISWHITE, 1, 1, none, false, 0, 0, COMPRESSION_CCITTFAX4, 1, false},
      {"bilevel tiles", PHOTOMETRIC_MINISBLACK, 1, 1, none, false, 16, 0, COMPRESSION_PACKBITS, 1, true},
      {"grey 2-bit LZW", PHOTOMETRIC_MINISBLACK, 1, 2, none, false, 0, 7, COMPRESSION_LZW, 1, false},
      {"grey 4-bit tiles deflate", PHOTOMETRIC_MINISBLACK, 1, 4, none, false, 16, 0, COMPRESSION_ADOBE_DEFLATE, 1,
       false},
      {"grey white-is-zero PackBits", PHOTOMETRIC_MINISWHITE, 1, 8, none, false, 0, 4, COMPRESSION_PACKBITS, 1, true},
      {"grey 16-bit tiles LZW predictor", PHOTOMETRIC_MINISBLACK, 1, 16, none, false, 16, 0, COMPRESSION_LZW, 2, true},
      {"palette 4-bit", PHOTOMETRIC_PALETTE, 1, 4, none, false, 0, 0, COMPRESSION_NONE, 1, false},
      {"palette tiles LZW", PHOTOMETRIC_PALETTE, 1, 8, none, false, 16, 0, COMPRESSION_LZW, 1, true},
      {"palette with alpha", PHOTOMETRIC_PALETTE, 2, 8, EXTRASAMPLE_UNASSALPHA, false, 0, 8, COMPRESSION_NONE, 1,
       false},
      {"palette with alpha tiles in planes", PHOTOMETRIC_PALETTE, 2, 8, EXTRASAMPLE_UNASSALPHA, true, 16, 0,
       COMPRESSION_ADOBE_DEFLATE, 1, false},
      {"RGB LZW predictor", PHOTOMETRIC_RGB, 3, 8, none, false, 0, 5, COMPRESSION_LZW, 2, false},
      {"RGB 16-bit tiles big-endian", PHOTOMETRIC_RGB, 3, 16, none, false, 16, 0, COMPRESSION_NONE, 1, true},
      {"RGBA strips", PHOTOMETRIC_RGB, 4, 8, EXTRASAMPLE_UNASSALPHA, false, 0, 0, COMPRESSION_NONE, 1, false},
      {"RGBA tiles deflate predictor big-endian", PHOTOMETRIC_RGB, 4, 8, EXTRASAMPLE_UNASSALPHA, false, 16, 0,
       COMPRESSION_ADOBE_DEFLATE, 2, true},
      {"RGBA tiles in planes PackBits", PHOTOMETRIC_RGB, 4, 8, EXTRASAMPLE_UNASSALPHA, true, 16, 0,
       COMPRESSION_PACKBITS, 1, false},
      {"RGBA strips in planes", PHOTOMETRIC_RGB, 4, 8, EXTRASAMPLE_UNASSALPHA, true, 0, 6, COMPRESSION_LZW, 1, true},
      {"RGBA associated LZW", PHOTOMETRIC_RGB, 4, 8, EXTRASAMPLE_ASSOCALPHA, false, 0, 5, COMPRESSION_LZW, 1, false},
      {"RGBA associated tiles", PHOTOMETRIC_RGB, 4, 8, EXTRASAMPLE_ASSOCALPHA, false, 16, 0, COMPRESSION_NONE, 1,
       true},
      {"RGBA 16-bit big-endian", PHOTOMETRIC_RGB, 4, 16, EXTRASAMPLE_UNASSALPHA, false, 0, 0, COMPRESSION_NONE, 1,
       true},
      {"RGBA 16-bit associated tiles deflate", PHOTOMETRIC_RGB, 4, 16, EXTRASAMPLE_ASSOCALPHA, false, 16, 0,
       COMPRESSION_ADOBE_DEFLATE, 2, false},
      {"RGBA 16-bit in planes", PHOTOMETRIC_RGB, 4, 16, EXTRASAMPLE_UNASSALPHA, true, 0, 0, COMPRESSION_NONE, 1, false},
      {"grey with alpha tiles", PHOTOMETRIC_MINISBLACK, 2, 8, EXTRASAMPLE_UNASSALPHA, false, 16, 0, COMPRESSION_NONE, 1,
       false},
      {"grey with alpha strips in planes", PHOTOMETRIC_MINISBLACK, 2, 8, EXTRASAMPLE_UNASSALPHA, true, 0, 5,
       COMPRESSION_LZW, 1, false},
      {"grey with alpha tiles in planes", PHOTOMETRIC_MINISBLACK, 2, 8, EXTRASAMPLE_UNASSALPHA, true, 16, 0,
       COMPRESSION_NONE, 1, true},
      {"grey with alpha 16-bit tiles", PHOTOMETRIC_MINISBLACK, 2, 16, EXTRASAMPLE_UNASSALPHA, false, 16, 0,
       COMPRESSION_LZW, 2, true},
      {"grey with associated alpha", PHOTOMETRIC_MINISBLACK, 2, 8, EXTRASAMPLE_ASSOCALPHA, false, 0, 0,
       COMPRESSION_PACKBITS, 1, false},
      {"CMYK", PHOTOMETRIC_SEPARATED, 4, 8, none, false, 0, 0, COMPRESSION_NONE, 1, false},
      {"CMYK tiles LZW", PHOTOMETRIC_SEPARATED, 4, 8, none, false, 16, 0, COMPRESSION_LZW, 1, true},
      {"CMYK 16-bit", PHOTOMETRIC_SEPARATED, 4, 16, none, false, 0, 9, COMPRESSION_ADOBE_DEFLATE, 1, false},
      {"CMYK with alpha in planes", PHOTOMETRIC_SEPARATED, 5, 8, EXTRASAMPLE_UNASSALPHA, true, 0, 0, COMPRESSION_NONE,
       1, false},
      // A fourth sample of no stated meaning (a saved selection) is no transparency.
      {"RGB and an unspecified sample", PHOTOMETRIC_RGB, 4, 8, EXTRASAMPLE_UNSPECIFIED, false, 0, 0, COMPRESSION_NONE,
       1, false},
  };
  for (const Layout& l : layouts) {
    SCOPED_TRACE(l.name);
    const int colourSamples = ColourSamplesOf(l.photometric);
    // A sample marked unspecified is ignored, so for "RGB and an unspecified sample" the expected
    // alpha stays at 255.
    const bool hasAlpha = l.samples > colourSamples && l.extraSample != EXTRASAMPLE_UNSPECIFIED;
    const bool associated = l.extraSample == EXTRASAMPLE_ASSOCALPHA;
    // This is the largest stored value: 1 for bilevel, 255 for 8 bits and 65535 for 16 bits.
    const uint32_t top = (1u << l.bits) - 1;
    TiffFile f;
    f.width = kTiffWidth;
    f.height = kTiffHeight;
    f.samples = l.samples;
    f.bitsPerSample = l.bits;
    f.photometric = l.photometric;
    f.extraSample = l.extraSample;
    f.separatePlanes = l.planes;
    f.tileSize = l.tile;
    f.rowsPerStrip = l.rowsPerStrip;
    f.compression = l.compression;
    f.predictor = l.predictor;
    f.bigEndian = l.bigEndian;
    if (l.photometric == PHOTOMETRIC_PALETTE) f.colourMap = PaletteColours(l.bits);
    for (int y = 0; y < kTiffHeight; ++y) {
      for (int x = 0; x < kTiffWidth; ++x) {
        std::vector<uint32_t> v;
        // f.stored holds the samples pixel by pixel and row by row, also for the layouts in
        // planes, and expected() reads them in that order.
        for (int s = 0; s < l.samples; ++s) v.push_back(Spread(l.bits, x, y, s));
        // A faint pixel: full red at alpha 21 of 255, stored as (21, 0, 0, 21) when associated.
        if (x == 1 && y == 1 && hasAlpha && l.bits >= 8) {
          std::fill(v.begin(), v.end(), 0);
          v[0] = top;
          v[size_t(colourSamples)] = 21 * top / 255;
        }
        // Colour multiplied by alpha is never above it.
        for (int s = 0; associated && s < colourSamples; ++s) v[size_t(s)] = v[size_t(s)] * v[size_t(colourSamples)] / top;
        // The values are at most 65535, so narrowing to 16 bits loses nothing.
        for (uint32_t s : v) f.stored.push_back(uint16_t(s));
      }
    }
    // The colour the TIFF rules give each pixel, as fractions of full.
    auto expected = [&](int x, int y) {
      const uint16_t* v = f.stored.data() + (size_t(y) * kTiffWidth + size_t(x)) * size_t(l.samples);
      auto unit = [&](int s) { return double(v[s]) / top; };
      // With no alpha sample the pixel is opaque.
      double rgb[3], alpha = hasAlpha ? unit(colourSamples) : 1.0;
      switch (l.photometric) {
        case PHOTOMETRIC_MINISBLACK: rgb[0] = rgb[1] = rgb[2] = unit(0); break;
        case PHOTOMETRIC_MINISWHITE: rgb[0] = rgb[1] = rgb[2] = 1.0 - unit(0); break;
        case PHOTOMETRIC_PALETTE:
          // The palette index is the first sample, and the map holds 8-bit colours, so the divisor
          // is 255 and not top.
          for (int c = 0; c < 3; ++c) rgb[c] = f.colourMap[size_t(v[0]) * 3 + size_t(c)] / 255.0;
          break;
        case PHOTOMETRIC_SEPARATED:
          // Cyan, magenta and yellow each take away from one colour, and black darkens all three.
          // Example: C = 0.2 with K = 0.5 gives red 0.8 * 0.5 = 0.4.
          for (int c = 0; c < 3; ++c) rgb[c] = (1.0 - unit(c)) * (1.0 - unit(3));
          break;
        default:
          for (int c = 0; c < 3; ++c) rgb[c] = unit(c);
      }
      if (associated) {
        // Dividing by alpha gives back straight colour; alpha 0 gives black, and the clamp caps
        // rounding above full. The faint pixel (21, 0, 0, 21) comes back as full red.
        for (double& c : rgb) c = alpha == 0 ? 0.0 : std::min(1.0, c / alpha);
      }
      // Blue, green, red, alpha in 8 bits.
      return std::vector<int>{int(std::lround(rgb[2] * 255)), int(std::lround(rgb[1] * 255)),
                              int(std::lround(rgb[0] * 255)), int(std::lround(alpha * 255))};
    };
    // The imaging component's decoder alone, and the library's whole loading road (whose own TIFF loader comes
    // first and leaves it what it would not read as stored).
    const std::vector<uint8_t> bytes = codec_files::TiffBytes(f);
    // The same bytes go through both loading paths, and a failure on one path does not stop the
    // other.
    for (const bool wholeRoad : {false, true}) {
      SCOPED_TRACE(wholeRoad ? "whole loading road" : "imaging component");
      OwnedImage im;
      if (wholeRoad) {
        if (LoadBaseImageOrDIBDefault(nullptr, bytes.data(), int32_t(bytes.size()), 1, 0, 0, 1, im.get(), nullptr,
                                      nullptr) != 0) {
          ADD_FAILURE() << "refused";
          continue;
        }
      } else {
        ByteStream s(bytes);
        if (LoadWicImage(s.get(), im.get(), 0) != 0) {
          ADD_FAILURE() << "refused";
          continue;
        }
      }
      // Each row must be exactly 4 bytes per pixel with no padding (80 bytes). On any other size
      // the pixel walk below is skipped, so it never reads outside the buffer.
      if (im->width != kTiffWidth || im->height != kTiffHeight || im->pitch != kTiffWidth * 4) {
        ADD_FAILURE() << im->width << " x " << im->height << ", pitch " << im->pitch;
        continue;
      }
      // With alpha in the top byte of a little-endian 32-bit pixel, alpha is byte 3, as read in
      // the loop.
      EXPECT_EQ(im->format.alphaMask, 0xff000000u);
      int wrong = 0;
      for (int y = 0; y < kTiffHeight; ++y) {
        for (int x = 0; x < kTiffWidth; ++x) {
          const uint8_t* p = static_cast<const uint8_t*>(im->pixels) + size_t(y) * size_t(im->pitch) + size_t(x) * 4;
          const std::vector<int> want = expected(x, y);
          bool close = true;
          // Each channel may differ by at most 2, which allows for rounding differences in
          // conversion and unpremultiplying.
          for (int c = 0; c < 4; ++c) close = close && std::abs(int(p[c]) - want[size_t(c)]) <= 2;
          // Only the first three mismatches are reported, but wrong counts all of them.
          if (!close && wrong++ < 3) {
            ADD_FAILURE() << "pixel " << x << "," << y << " (blue, green, red, alpha): " << int(p[0]) << " "
                          << int(p[1]) << " " << int(p[2]) << " " << int(p[3]) << ", not " << want[0] << " " << want[1]
                          << " " << want[2] << " " << want[3];
          }
        }
      }
      EXPECT_EQ(wrong, 0);
    }
  }
}

// JPEG inside TIFF, as RGB and as YCbCr (chroma halved both ways), in strips and in tiles cut at the edges: a
// picture flat over each 16 x 16 block comes back within the rounding of the colour conversion. Within a strip the
// decoder's chroma upsampling blends the colours of neighbouring blocks along their shared edges, which are not
// checked there.
TEST_F(WicTiffLayouts, JpegCompressedRgbAndYCbCr) {
  // With 16-pixel blocks, the third column of blocks is 8 wide and the third row 4 tall, so the
  // blocks are cut at the edges.
  constexpr int kWidth = 40, kHeight = 36;
  const uint8_t colours[][3] = {{200, 30, 40}, {20, 180, 90}, {250, 250, 250}, {10, 20, 30}, {128, 64, 192}};
  struct Case {
    const char* name;
    int photometric, tile, rowsPerStrip;
  };
  const Case cases[] = {
      {"RGB strips", PHOTOMETRIC_RGB, 0, 16},
      {"RGB tiles", PHOTOMETRIC_RGB, 16, 0},
      {"YCbCr strips", PHOTOMETRIC_YCBCR, 0, 16},
      {"YCbCr tiles", PHOTOMETRIC_YCBCR, 16, 0},
  };
  // Block (bx, by) takes colour (bx + 3 * by) % 5, so each block differs from the blocks beside,
  // above and below it. Example: pixel (35, 20) is block (2, 1), (2 + 3) % 5 = 0, the first
  // colour.
  auto colourAt = [&](int x, int y) { return colours[size_t((x / 16 + (y / 16) * 3) % 5)]; };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TiffFile f;
    f.width = kWidth;
    f.height = kHeight;
    f.samples = 3;
    f.photometric = c.photometric;
    f.compression = COMPRESSION_JPEG;
    f.tileSize = c.tile;
    f.rowsPerStrip = c.rowsPerStrip;
    for (int y = 0; y < kHeight; ++y) {
      for (int x = 0; x < kWidth; ++x) {
        const uint8_t* rgb = colourAt(x, y);
        // Every pixel is opaque, so the loaded alpha must be exactly 255.
        f.rgba.insert(f.rgba.end(), {rgb[0], rgb[1], rgb[2], 255});
      }
    }
    ByteStream s(codec_files::TiffBytes(f));
    OwnedImage im;
    // An ASSERT ends the whole test at the first case that fails to load or has the wrong size.
    ASSERT_EQ(LoadWicImage(s.get(), im.get(), 0), 0);
    ASSERT_EQ(im->width, kWidth);
    ASSERT_EQ(im->height, kHeight);
    int wrong = 0;
    for (int y = 0; y < kHeight; ++y) {
      for (int x = 0; x < kWidth; ++x) {
        const uint8_t* p = static_cast<const uint8_t*>(im->pixels) + size_t(y) * size_t(im->pitch) + size_t(x) * 4;
        // Only strips in YCbCr skip the outer row and column of each block. That includes the
        // picture's own left and top edges, since x or y is 0 there.
        const bool blended = c.photometric == PHOTOMETRIC_YCBCR && c.tile == 0 &&
                             (x % 16 == 0 || x % 16 == 15 || y % 16 == 0 || y % 16 == 15);
        if (blended) continue;
        const uint8_t* rgb = colourAt(x, y);
        // Loaded pixels are blue, green, red, so byte 0 is compared with the red-green-blue
        // colour's third entry.
        const bool close = std::abs(p[0] - rgb[2]) <= 2 && std::abs(p[1] - rgb[1]) <= 2 &&
                           std::abs(p[2] - rgb[0]) <= 2 && p[3] == 255;
        if (!close && wrong++ < 3) {
          // The message puts the loaded bytes back in red, green, blue order so they line up with
          // the expected colour.
          ADD_FAILURE() << "pixel " << x << "," << y << ": " << int(p[2]) << " " << int(p[1]) << " " << int(p[0])
                        << ", not " << int(rgb[0]) << " " << int(rgb[1]) << " " << int(rgb[2]);
        }
      }
    }
    EXPECT_EQ(wrong, 0);
  }
}

}  // namespace
