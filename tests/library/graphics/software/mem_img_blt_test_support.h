// Shared by the blit tests: software images that free themselves, the renderer state saved and restored around
// each test, and the reference blits built on the reference pixel rules.
#pragma once

#include "library/image/mem_img.h"
#include "library/image/mem_img_state.h"
#include "library/image/pixel_io.h"
#include "mem_img_blt_reference.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <optional>
#include <vector>

namespace blt_test {

enum class Kind { Plain, Alpha, Palette };

// A software image released at scope end; the run table is allocated so that it can be built.
struct TestImage {
  MEMIMG image{};
  TestImage(int width, int height, int formatIndex, Kind kind = Kind::Plain, uint32_t key = 0) {
    std::memset(&image, 0, sizeof(image));
    EXPECT_EQ(0, SetupMemImg(&image, width, height, -1, key, formatIndex, kind == Kind::Palette ? 1 : 0,
                             kind == Kind::Alpha ? 1 : 0, 1, nullptr));
    std::memset(image.body->pixels, 0, size_t(image.body->pitch) * size_t(height));
  }
  TestImage(const TestImage&) = delete;
  TestImage& operator=(const TestImage&) = delete;
  ~TestImage() { ReleaseMemImg(&image); }
  MEMIMG* get() { return &image; }
  int Bytes() const { return image.body->format->bytesPerPixel; }
  uint8_t* At(int x, int y) { return image.pixels + int64_t(y) * image.body->pitch + int64_t(x) * Bytes(); }
  uint32_t Get(int x, int y) { return ReadPixelValue(At(x, y), Bytes()); }
  void Set(int x, int y, uint32_t v) { WritePixelValue(At(x, y), Bytes(), v); }
  uint32_t Palette(int i) const {
    const auto* p = static_cast<const uint8_t*>(image.body->paletteEntries);
    return image.body->formatIndex == 0 ? ReadLe16(p + 2 * i) : ReadLe32(p + 4 * i);
  }
  void SetPalette(int i, uint32_t v) {
    auto* p = static_cast<uint8_t*>(image.body->paletteEntries);
    if (image.body->formatIndex == 0) WriteLe16(p + 2 * i, uint16_t(v));
    else WriteLe32(p + 4 * i, v);
  }
  std::vector<uint32_t> All() {
    std::vector<uint32_t> out;
    for (int y = 0; y < image.height; ++y) {
      for (int x = 0; x < image.width; ++x) out.push_back(Get(x, y));
    }
    return out;
  }
};

// Saves the renderer state and the blend table, builds the tables, and restores everything at the end.
class BltWorld : public ::testing::Test {
 protected:
  void SetUp() override {
    InitializeMemImgTables();
    savedArea_ = MemImgDrawArea;
    savedMode_ = MemImgBlendMode;
    savedParam_ = MemImgBlendParam;
    savedBright_ = MemImgDrawBright;
    std::memcpy(savedTable_, MemImgBlendGraphTable, sizeof(savedTable_));
    for (int i = 0; i < 256; ++i) MemImgBlendGraphTable[i] = uint8_t(i);
    SetState(0, 255, 0xFFFFFF, RECT{0, 0, 1 << 20, 1 << 20});
  }
  void TearDown() override {
    MemImgDrawArea = savedArea_;
    MemImgBlendMode = savedMode_;
    MemImgBlendParam = savedParam_;
    MemImgDrawBright = savedBright_;
    std::memcpy(MemImgBlendGraphTable, savedTable_, sizeof(savedTable_));
  }
  static void SetState(int mode, int param, uint32_t bright, RECT area) {
    SetMemImgBlendMode(mode, param);
    SetMemImgDrawState(bright);
    SetMemImgDrawArea(&area);
  }

 private:
  RECT savedArea_{};
  int32_t savedMode_ = 0, savedParam_ = 0;
  uint32_t savedBright_ = 0;
  uint8_t savedTable_[256];
};

// The mode a blit runs after the parameter short cuts, or -1 when it draws nothing.
inline int EffectiveMode(int mode, int param) {
  if (mode == 1 && param == 255) return 0;
  if ((mode == 1 || mode == 2 || mode == 3) && param == 0) return -1;
  if ((mode >= 0 && mode <= 4) || mode == 10 || mode == 11) return mode;
  return -1;
}

// Which source pixel a destination pixel shows, if any.
using SourceMapping = std::function<std::optional<std::pair<int, int>>(int x, int y)>;

// The expected destination after one blit, pixel by pixel from the reference rules. stretchRule: an alpha source
// with transparency off is weighed by its alpha also in the plain copy case.
inline std::vector<uint32_t> ReferenceBlit(TestImage& dest, TestImage& source, TestImage* blend, int transFlag,
                                           const SourceMapping& map, bool stretchRule) {
  std::vector<uint32_t> out = dest.All();
  const MEMIMG_DATA* body = source.image.body;
  const int mode = EffectiveMode(MemImgBlendMode, MemImgBlendParam);
  if (mode < 0) return out;
  const bool trans = body->hasKeyColor != 0 && transFlag != 0;
  const bool bright = blt_reference::BrightOn(MemImgDrawBright);
  const RECT& area = MemImgDrawArea;
  for (int y = 0; y < dest.image.height; ++y) {
    for (int x = 0; x < dest.image.width; ++x) {
      if (x < area.left || x >= area.right || y < area.top || y >= area.bottom) continue;
      const auto at = map(x, y);
      if (!at) continue;
      const auto [u, v] = *at;
      const uint32_t raw = source.Get(u, v);
      blt_reference::PixelDraw p{mode, MemImgBlendParam, MemImgDrawBright, blend != nullptr, 0, false, 0};
      if (blend != nullptr) p.weight = MemImgBlendGraphTable[blend->Get(u, v)];
      uint32_t color = raw;
      if (body->hasPalette) {
        if (trans && raw == body->keyColor) continue;
        color = source.Palette(int(raw));
      } else if (body->hasAlpha) {
        p.alpha = int(body->formatIndex == 0 ? raw >> 16 & 255 : raw >> 24);
        if (body->formatIndex == 0) color = raw & 0xFFFF;
        if (trans) {
          if (p.alpha == 0) continue;
          p.useAlpha = p.alpha != 255;
        } else {
          p.useAlpha = !(mode == 0 && !bright && blend == nullptr && !stretchRule);
        }
      } else if (trans && raw == body->keyColor) {
        continue;
      }
      uint32_t& d = out[size_t(y) * dest.image.width + x];
      d = body->formatIndex == 0 ? blt_reference::Pixel16(p, color, d) : blt_reference::Pixel32(p, color, d);
    }
  }
  return out;
}

inline SourceMapping PlainMapping(int x0, int y0, int width, int height) {
  return [=](int x, int y) -> std::optional<std::pair<int, int>> {
    if (x < x0 || y < y0 || x >= x0 + width || y >= y0 + height) return std::nullopt;
    return std::make_pair(x - x0, y - y0);
  };
}

// Column i of the sorted rectangle shows floor(i * 65536 / Rx), counted from the far end when mirrored.
inline SourceMapping StretchMapping(RECT r, int sourceWidth, int sourceHeight) {
  return [=](int x, int y) -> std::optional<std::pair<int, int>> {
    const int64_t left = std::min(r.left, r.right), right = std::max(r.left, r.right);
    const int64_t top = std::min(r.top, r.bottom), bottom = std::max(r.top, r.bottom);
    if (x < left || x >= right || y < top || y >= bottom) return std::nullopt;
    const int64_t rx = ((right - left) << 16) / sourceWidth, ry = ((bottom - top) << 16) / sourceHeight;
    int64_t u = ((x - left) << 16) / rx, v = ((y - top) << 16) / ry;
    if (r.left > r.right) u = sourceWidth - 1 - u;
    if (r.top > r.bottom) v = sourceHeight - 1 - v;
    return std::make_pair(int(u), int(v));
  };
}

}  // namespace blt_test
