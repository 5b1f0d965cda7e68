// YUV frames into XRGB32 images and Y and U/V buffers, against values computed by hand from the fixed-point
// rule: channel = (Y * 32768 + term) >> 15, clamped, with the terms 58064 U - 7432192 (blue),
// 4437504 - 11272 U - 23396 V (green) and 45940 V - 5880320 (red).
#include "library/image/yuv_convert.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

namespace {

// A destination of width x height XRGB32 pixels, pre-filled with 0xEE so that untouched pixels show.
struct Frame {
  std::vector<uint8_t> bytes;
  BASEIMAGE image{};
  Frame(int width, int height) : bytes(size_t(width) * 4 * size_t(height), 0xEE) {
    SetPixelFormatXRGB8(&image.format);
    image.width = width;
    image.height = height;
    image.pitch = width * 4;
    image.pixels = bytes.data();
  }
  std::array<int, 4> At(int x, int y) const {
    const uint8_t* p = bytes.data() + size_t(y) * size_t(image.pitch) + size_t(x) * 4;
    return {p[0], p[1], p[2], p[3]};  // blue, green, red, 255
  }
};

using Bgra = std::array<int, 4>;

TEST(YuvConvert, ColoursComputedByHand) {
  struct Case {
    uint8_t y, u, v;
    Bgra expected;
  };
  const Case cases[] = {
      {0, 128, 128, {0, 0, 0, 255}},
      {255, 128, 128, {255, 255, 255, 255}},
      // Red: 128 + (255 * 45940 - 5880320) / 32768 = 306, clamped; green (4194304 - 2971292) >> 15 = 37.
      {128, 128, 255, {128, 37, 255, 255}},
      // A negative sum gives 0: the red term of V 0 is -5880320; green 2994688 >> 15 = 91.
      {0, 128, 0, {0, 91, 0, 255}},
      // Blue clamps at 255; green (3276800 + 4437504 - 2874360 - 2994688) >> 15 = 56; red stays the luma.
      {100, 255, 128, {255, 56, 100, 255}},
  };
  for (const Case& c : cases) {
    const uint8_t source[4] = {c.y, c.u, c.y, c.v};  // YUY2: two pixels sharing U and V
    Frame f(2, 1);
    EXPECT_EQ(ConvertYUY2ToXRGB32(source, 2, 1, &f.image), 0);
    EXPECT_EQ(f.At(0, 0), c.expected) << int(c.y) << " " << int(c.u) << " " << int(c.v);
    EXPECT_EQ(f.At(1, 0), c.expected);
  }
}

// With Y 128 and U 128, V 100 gives red 88 and green 147, V 160 red 172 and green 105: each layout must hand
// the right chroma pair to the right pixels (a U/V mix-up would move blue off 128).
constexpr Bgra kLow{128, 147, 88, 255};
constexpr Bgra kHigh{128, 105, 172, 255};

TEST(YuvConvert, EachLayoutServesItsPixelsWithTheirChroma) {
  struct Case {
    const char* name;
    int (*convert)(const uint8_t*, int, int, BASEIMAGE*);
    int width, height;
    std::vector<uint8_t> source;
    std::vector<std::vector<Bgra>> expected;  // rows
  };
  const std::vector<uint8_t> luma8(8, 128);
  auto concat = [](std::vector<uint8_t> a, const std::vector<uint8_t>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
  };
  const Case cases[] = {
      {"NV12", ConvertNV12ToXRGB32, 4, 2, concat(luma8, {128, 100, 128, 160}),
       {{kLow, kLow, kHigh, kHigh}, {kLow, kLow, kHigh, kHigh}}},
      {"YV12", ConvertYV12ToXRGB32, 4, 2, concat(luma8, {100, 160, 128, 128}),
       {{kLow, kLow, kHigh, kHigh}, {kLow, kLow, kHigh, kHigh}}},
      {"NV11", ConvertNV11ToXRGB32, 8, 1, concat(luma8, {128, 100, 128, 160}),
       {{kLow, kLow, kLow, kLow, kHigh, kHigh, kHigh, kHigh}}},
      {"YUY2", ConvertYUY2ToXRGB32, 4, 1, {128, 128, 128, 100, 128, 128, 128, 160}, {{kLow, kLow, kHigh, kHigh}}},
      {"UYVY", ConvertUYVYToXRGB32, 4, 1, {128, 128, 100, 128, 128, 128, 160, 128}, {{kLow, kLow, kHigh, kHigh}}},
      {"YVYU", ConvertYVYUToXRGB32, 4, 1, {128, 100, 128, 128, 128, 160, 128, 128}, {{kLow, kLow, kHigh, kHigh}}},
  };
  for (const Case& c : cases) {
    Frame f(c.width, c.height);
    EXPECT_EQ(c.convert(c.source.data(), c.width, c.height, &f.image), 0);
    for (int y = 0; y < c.height; ++y) {
      for (int x = 0; x < c.width; ++x) EXPECT_EQ(f.At(x, y), c.expected[size_t(y)][size_t(x)]) << c.name << " " << x;
    }
  }
}

TEST(YuvConvert, PixelsNoWholeChromaGroupCoversAreLeft) {
  constexpr Bgra kUntouched{0xEE, 0xEE, 0xEE, 0xEE};
  {
    // Width 5 in a packed layout: two groups, the fifth pixel is left.
    std::vector<uint8_t> source(10, 128);
    Frame f(5, 1);
    ConvertUYVYToXRGB32(source.data(), 5, 1, &f.image);
    EXPECT_EQ(f.At(3, 0), (Bgra{128, 128, 128, 255}));
    EXPECT_EQ(f.At(4, 0), kUntouched);
  }
  {
    // NV11 of width 6: one group of four.
    std::vector<uint8_t> source(6 + 3, 128);
    Frame f(6, 1);
    ConvertNV11ToXRGB32(source.data(), 6, 1, &f.image);
    EXPECT_EQ(f.At(3, 0), (Bgra{128, 128, 128, 255}));
    EXPECT_EQ(f.At(4, 0), kUntouched);
  }
  {
    // NV12 of 3 x 3: the last column and row are left.
    std::vector<uint8_t> source(9 + 3, 128);
    Frame f(3, 3);
    ConvertNV12ToXRGB32(source.data(), 3, 3, &f.image);
    EXPECT_EQ(f.At(1, 1), (Bgra{128, 128, 128, 255}));
    EXPECT_EQ(f.At(2, 0), kUntouched);
    EXPECT_EQ(f.At(0, 2), kUntouched);
  }
}

TEST(YuvConvert, BuffersTakeTheSamplesAsTheyAre) {
  struct Case {
    const char* name;
    int (*split)(const uint8_t*, int, int, uint8_t*, uint8_t*);
    int width, height;
    std::vector<uint8_t> source, y, uv;
  };
  const Case cases[] = {
      {"YUY2", ConvertYUY2ToYUVBuffers, 2, 1, {1, 2, 3, 4}, {1, 3}, {2, 4}},
      {"UYVY", ConvertUYVYToYUVBuffers, 2, 1, {1, 2, 3, 4}, {2, 4}, {1, 3}},
      {"YVYU", ConvertYVYUToYUVBuffers, 2, 1, {1, 2, 3, 4}, {1, 3}, {4, 2}},
      {"YV12", ConvertYV12ToYUVBuffers, 4, 2, {1, 2, 3, 4, 5, 6, 7, 8, 50, 60, 70, 80}, {1, 2, 3, 4, 5, 6, 7, 8},
       {70, 50, 80, 60}},
      {"NV12", ConvertNV12ToYUVBuffers, 4, 2, {1, 2, 3, 4, 5, 6, 7, 8, 70, 50, 80, 60}, {1, 2, 3, 4, 5, 6, 7, 8},
       {70, 50, 80, 60}},
      {"NV11", ConvertNV11ToYUVBuffers, 4, 2, {1, 2, 3, 4, 5, 6, 7, 8, 70, 50, 80, 60}, {1, 2, 3, 4, 5, 6, 7, 8},
       {70, 50, 80, 60}},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> y(c.y.size(), 0xEE), uv(c.uv.size(), 0xEE);
    EXPECT_EQ(c.split(c.source.data(), c.width, c.height, y.data(), uv.data()), 0);
    EXPECT_EQ(y, c.y) << c.name;
    EXPECT_EQ(uv, c.uv) << c.name;
  }
}

}  // namespace
