// The picture conversion against the formulas: the integer tables for half-size chroma, single-precision floats
// with chroma scaled by the layers' sizes for 4:2:2 and 4:4:4; and the picture cut at its offsets.
#include "library/image/image_module.h"
#include "movie_test_support.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// Truncates toward zero and then clamps, so 255.9 gives 255 and -3.2 gives -3, then 0.
uint8_t FloatChannel(float value) {
  const int v = static_cast<int>(value);
  return static_cast<uint8_t>(std::clamp(v, 0, 255));
}

// A picture whose chroma changes along both axes, so that a chroma sample taken at the wrong place shows.
THEORA_WRITER_OPTIONS Gradient(int chroma) {
  // Luma rises along both axes, U changes only with x and V only with y, so a wrong chroma column
  // shows in U and a wrong row in V; at (31,31) the samples are 226, 203 and 45, all within a
  // byte.
  THEORA_WRITER_OPTIONS o{};
  o.chroma = chroma;
  o.frameCount = 1;
  o.sample = [](int, int plane, int x, int y) {
    if (plane == 0) return static_cast<uint8_t>(40 + x * 4 + y * 2);
    if (plane == 1) return static_cast<uint8_t>(48 + x * 5);
    return static_cast<uint8_t>(200 - y * 5);
  };
  return o;
}

TEST(TheoraMovieConvert, OtherChromaLayoutsMatchTheFloatFormulaAtTheirOwnChromaScale) {
  for (int chroma : {2, 3}) {
    SCOPED_TRACE(chroma);
    const std::vector<uint8_t> file = WriteTheoraMovie(Gradient(chroma));
    const REFERENCE_FRAME ref = DecodeReferenceFrame(file);
    ASSERT_EQ(ref.width, 32);
    OpenMovie movie(file);
    ASSERT_NE(movie.get(), nullptr);
    const BASEIMAGE& image = movie->image;
    int worst = 0;
    for (int y = 0; y < ref.height; ++y) {
      for (int x = 0; x < ref.width; ++x) {
        // With hShift 1 and vShift 0, pixel (7,5) reads chroma (3,5); with both shifts 0 it reads
        // (7,5).
        const int cx = x >> ref.hShift, cy = y >> ref.vShift;
        // The expected bytes are ordered blue, green, red, matching p[0..2]; for Y 16 and U = V =
        // 128, l, u and v are all 0, so every channel is 0.
        const float l = (static_cast<float>(ref.y[y * ref.width + x]) - 16.0f) * 1.164f;
        const float u = static_cast<float>(ref.u[cy * ref.uvWidth + cx]) - 128.0f;
        const float v = static_cast<float>(ref.v[cy * ref.uvWidth + cx]) - 128.0f;
        const uint8_t expected[3] = {FloatChannel(l + 2.018f * u), FloatChannel(l - 0.391f * u - 0.813f * v),
                                     FloatChannel(l + 1.596f * v)};
        const uint8_t* p = static_cast<const uint8_t*>(image.pixels) + y * image.pitch + x * 4;
        for (int c = 0; c < 3; ++c) worst = std::max(worst, std::abs(p[c] - expected[c]));
        EXPECT_EQ(p[3], 255);
      }
    }
    // Allows 2 levels between the converter's result and this truncating float formula.
    EXPECT_LE(worst, 2);
  }
}

TEST(TheoraMovieConvert, HalfSizeChromaFollowsTheSharedTablesExactly) {
  const std::vector<uint8_t> file = WriteTheoraMovie(Gradient(0));
  const REFERENCE_FRAME ref = DecodeReferenceFrame(file);
  OpenMovie movie(file);
  ASSERT_NE(movie.get(), nullptr);
  // Fills the shared tables before they are read below.
  BuildBaseImageTables();
  const YUV_TO_RGB_TABLES& t = YuvToRgbTables;
  int mismatches = 0;
  for (int y = 0; y < ref.height; ++y) {
    for (int x = 0; x < ref.width; ++x) {
      const int l = t.y[ref.y[y * ref.width + x]];
      // Half-size chroma on both axes: pixel (5,3) reads chroma (2,1).
      const int u = ref.u[(y / 2) * ref.uvWidth + x / 2], v = ref.v[(y / 2) * ref.uvWidth + x / 2];
      // The table sums carry 14 fraction bits; the shift brings them back to whole levels, and
      // ClampByte turns out-of-range results into 0..255.
      const uint8_t expected[3] = {ClampByte[(l + t.uToBlue[u]) >> 14],
                                   ClampByte[(l + t.uToGreen[u] + t.vToGreen[v]) >> 14],
                                   ClampByte[(l + t.vToRed[v]) >> 14]};
      const uint8_t* p = static_cast<const uint8_t*>(movie->image.pixels) + y * movie->image.pitch + x * 4;
      for (int c = 0; c < 3; ++c) mismatches += p[c] != expected[c];
    }
  }
  // Exact match is required here, unlike the float test's tolerance of 2.
  EXPECT_EQ(mismatches, 0);
}

TEST(TheoraMovieConvert, APictureInsideALargerCodedFrameShowsNoPadding) {
  THEORA_WRITER_OPTIONS o{};
  o.pictureWidth = 100;
  o.pictureHeight = 60;
  o.pictureX = 6;
  o.pictureY = 2;
  OpenMovie movie(WriteTheoraMovie(o));
  ASSERT_NE(movie.get(), nullptr);
  EXPECT_EQ(movie->image.width, 100);
  EXPECT_EQ(movie->image.height, 60);
  // White padding would be far from every frame's grey; block edges next to it may ring a little.
  EXPECT_LE(DistanceFromFrame(movie->image, 0), 8);
  // A seek and conversion check that a later frame is cut at the same offsets.
  TheoraMovie_SeekTimeFrame(movie.get(), 6);
  ASSERT_EQ(TheoraMovie_ConvertFrame(movie.get(), 1, 0, 0, nullptr), 1);
  EXPECT_LE(DistanceFromFrame(movie->image, 6), 8);
  SectionLockEnter(&movie->lock, __FILE__, __LINE__);
  // Stock planes have the picture's size, not the coded frame's, with chroma halved: 100x60 gives
  // 50x30.
  for (int i = 0; i < movie->stockSize; ++i) {
    if (!movie->stock[i].valid) continue;
    EXPECT_EQ(movie->stock[i].yWidth, 100);
    EXPECT_EQ(movie->stock[i].yHeight, 60);
    EXPECT_EQ(movie->stock[i].uvWidth, 50);
    EXPECT_EQ(movie->stock[i].uvHeight, 30);
  }
  SectionLockLeave(&movie->lock);
}

}  // namespace
