// Shared by the triangle rasteriser tests: software images that free themselves, pixel access, and a fixture
// that puts the renderer state back to a known start (tables built, copy mode, white bright, a large area).
#pragma once

#include "library/image/mem_img.h"
#include "library/image/mem_img_state.h"
#include "library/image/mem_img_triangle.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

namespace triangle_test {

// A MEMIMG released at scope end.
struct Image {
  MEMIMG image{};
  Image() = default;
  // formatIndex 0 (R5G6B5) or 1 (X8R8G8B8); palette or alpha as flags; every byte zeroed.
  Image(int width, int height, int formatIndex, int palette = 0, int alpha = 0, uint32_t key = 0) {
    EXPECT_EQ(SetupMemImg(&image, width, height, -1, key, formatIndex, palette, alpha, 0, nullptr), 0);
    std::memset(image.body->pixels, 0, size_t(image.body->pitch) * size_t(height));
  }
  Image(const Image&) = delete;
  Image& operator=(const Image&) = delete;
  ~Image() { ReleaseMemImg(&image); }
  MEMIMG* get() { return &image; }
  MEMIMG* operator->() { return &image; }
  int Bytes() const { return image.body->format->bytesPerPixel; }
  uint8_t* At(int x, int y) { return image.pixels + y * image.body->pitch + x * Bytes(); }
  uint32_t Get(int x, int y) {
    uint32_t v = 0;
    std::memcpy(&v, At(x, y), size_t(Bytes()));
    return v;
  }
  void Set(int x, int y, uint32_t v) { std::memcpy(At(x, y), &v, size_t(Bytes())); }
  void Fill(uint32_t v) {
    for (int y = 0; y < image.height; ++y)
      for (int x = 0; x < image.width; ++x) Set(x, y, v);
  }
  // Palette entry i in the image's own layout (2-byte R5G6B5 or 4-byte entries).
  void SetPaletteEntry(int i, uint32_t v) {
    const size_t size = image.body->formatIndex == 1 ? 4 : 2;
    std::memcpy(static_cast<uint8_t*>(image.body->paletteEntries) + size * size_t(i), &v, size);
  }
  size_t ByteCount() const { return size_t(image.body->pitch) * size_t(image.height); }
};

class TriangleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    InitializeMemImgTables();
    SetMemImgBlendMode(0, 255);
    SetMemImgDrawState(0xFFFFFF);
    SetMemImgBlendParam(0, 255);
    const RECT area{0, 0, 4096, 4096};
    SetMemImgDrawArea(&area);
  }
  void TearDown() override { SetUp(); }
};

inline void SetArea(int left, int top, int right, int bottom) {
  const RECT area{left, top, right, bottom};
  SetMemImgDrawArea(&area);
}

}  // namespace triangle_test
