// Shared by the tests of the software shapes and the rotated draw: images that free themselves, the renderer's
// draw state reset around each test, and reference arithmetic written from the blend rules' own wording (floor
// divisions and the per-channel results of the packed operations), never from the code under test.
#pragma once

#include "library/image/mem_img.h"
#include "library/image/mem_img_state.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <map>
#include <set>
#include <utility>

namespace draw_test {

// A MEMIMG with its own zeroed pixels, released at scope end.
class Img {
 public:
  Img(int width, int height, int formatIndex, int alphaFlag = 0, int paletteFlag = 0) {
    EXPECT_EQ(SetupMemImg(&image_, width, height, -1, 0, formatIndex, paletteFlag, alphaFlag, 0, nullptr), 0);
    std::memset(image_.body->pixels, 0, size_t(image_.body->pitch) * size_t(height));
  }
  Img(const Img&) = delete;
  Img& operator=(const Img&) = delete;
  ~Img() { ReleaseMemImg(&image_); }

  MEMIMG* get() { return &image_; }
  MEMIMG_DATA* body() { return image_.body; }
  int Bytes() const { return image_.body->format->bytesPerPixel; }
  uint8_t* At(int x, int y) { return image_.pixels + ptrdiff_t(y) * image_.body->pitch + x * Bytes(); }
  uint32_t Get(int x, int y) {
    uint32_t v = 0;
    std::memcpy(&v, At(x, y), size_t(Bytes()));
    return v;
  }
  void Set(int x, int y, uint32_t v) { std::memcpy(At(x, y), &v, size_t(Bytes())); }
  void Fill(uint32_t v) {
    for (int y = 0; y < image_.height; ++y) {
      for (int x = 0; x < image_.width; ++x) Set(x, y, v);
    }
  }
  // Pixels that differ from v, as (x, y) -> value.
  std::map<std::pair<int, int>, uint32_t> Changed(uint32_t v) {
    std::map<std::pair<int, int>, uint32_t> out;
    for (int y = 0; y < image_.height; ++y) {
      for (int x = 0; x < image_.width; ++x) {
        if (Get(x, y) != v) out[{x, y}] = Get(x, y);
      }
    }
    return out;
  }

 private:
  MEMIMG image_{};
};

// Resets the renderer's state before and after each test: draw area, mode 0, parameter 255, white brightness.
class DrawStateTest : public ::testing::Test {
 protected:
  void SetUp() override {
    InitializeMemImgTables();
    Reset();
  }
  void TearDown() override { Reset(); }
  static void Reset() {
    RECT area{0, 0, 0, 0};
    SetMemImgDrawArea(&area);
    SetMemImgBlendMode(0, 255);
    SetMemImgDrawState(0xFFFFFF);
  }
  static void Area(int l, int t, int r, int b) {
    RECT area{l, t, r, b};
    SetMemImgDrawArea(&area);
  }
};

using PixelSet = std::set<std::pair<int, int>>;

// floor(a / b) for b > 0, also for negative a.
inline int64_t FloorDiv(int64_t a, int64_t b) { return a >= 0 ? a / b : -((-a + b - 1) / b); }
// Mul(x, y) = floor(x * y / 255).
inline int Mul255(int x, int y) { return int(x * y / 255); }
// Diff(p, x) = p * x / 255 rounded toward zero.
inline int Diff255(int p, int x) { return int(int64_t(p) * x / 255); }
// d + floor((t - d) * W / 2^k).
inline int MixRef(int d, int t, int64_t W, int k) { return int(d + FloorDiv((t - d) * W, int64_t(1) << k)); }

// The packed add and subtract on 32-bit pixels, per channel as the rule describes them.
inline uint32_t PackedAdd32Ref(uint32_t D, uint32_t V) {
  int d[3], v[3], out[3];
  for (int c = 0; c < 3; ++c) d[c] = (D >> (8 * c)) & 255, v[c] = (V >> (8 * c)) & 255;
  bool carry = d[0] + v[0] > 255;
  out[0] = carry ? 255 : d[0] + v[0];
  for (int c = 1; c < 3; ++c) {
    const int sum = (d[c] >> 1) + (v[c] >> 1);
    const int low = (d[c] & 1) | (v[c] & 1) | (carry ? 1 : 0);
    carry = sum > 127;
    out[c] = carry ? 255 : 2 * sum + low;
  }
  return uint32_t(out[0]) | uint32_t(out[1]) << 8 | uint32_t(out[2]) << 16 | (carry ? 1u << 24 : 0u);
}

inline uint32_t PackedSub32Ref(uint32_t D, uint32_t V) {
  int d[3], v[3], out[3];
  for (int c = 0; c < 3; ++c) d[c] = (D >> (8 * c)) & 255, v[c] = (V >> (8 * c)) & 255;
  bool borrow = d[0] < v[0];
  out[0] = borrow ? 0 : d[0] - v[0];
  for (int c = 1; c < 3; ++c) {
    const bool below = (d[c] >> 1) < (v[c] >> 1);
    out[c] = below ? 0 : 2 * ((d[c] >> 1) - (v[c] >> 1)) + (borrow ? 0 : 1);
    borrow = below;
  }
  return uint32_t(out[0]) | uint32_t(out[1]) << 8 | uint32_t(out[2]) << 16;
}

// R5G6B5: blue, green, red.
inline void Split16(uint32_t w, int ch[3]) {
  ch[0] = int(w & 31);
  ch[1] = int((w >> 5) & 63);
  ch[2] = int((w >> 11) & 31);
}
inline uint32_t Pack16(const int ch[3]) { return uint32_t(ch[2]) << 11 | uint32_t(ch[1]) << 5 | uint32_t(ch[0]); }

inline uint32_t PackedAdd16Ref(uint32_t D, uint32_t V) {
  int d[3], v[3], out[3];
  Split16(D, d);
  Split16(V, v);
  const bool blueCarry = d[0] + v[0] > 31;
  out[0] = blueCarry ? 31 : d[0] + v[0];
  const int g = (d[1] >> 1) + (v[1] >> 1);
  const bool greenCarry = g > 31;
  out[1] = (greenCarry ? 62 : 2 * g) | (d[1] & 1) | (v[1] & 1) | (blueCarry ? 1 : 0);
  const int r = (d[2] >> 1) + (v[2] >> 1);
  out[2] = r > 15 ? 31 : 2 * r + ((d[2] & 1) | (v[2] & 1) | (greenCarry ? 1 : 0));
  return Pack16(out);
}

inline uint32_t PackedSub16Ref(uint32_t D, uint32_t V) {
  int d[3], v[3], out[3];
  Split16(D, d);
  Split16(V, v);
  out[0] = d[0] < v[0] ? 0 : d[0] - v[0];
  const bool greenBelow = (d[1] >> 1) < (v[1] >> 1);
  out[1] = greenBelow ? 0 : 2 * ((d[1] >> 1) - (v[1] >> 1));
  out[2] = (d[2] >> 1) < (v[2] >> 1) ? 0 : 2 * ((d[2] >> 1) - (v[2] >> 1)) + (greenBelow ? 0 : 1);
  return Pack16(out);
}

}  // namespace draw_test
