// The rasteriser against the slow reference on random triangles: every blend mode (and some without kernels) ×
// source kind × destination format × blend image × bright × transparency, with degenerate, clipped, off-image
// and out-of-limit triangles among them. Whole destinations are compared byte for byte, on the scalar kernels
// and on each vector route the processor has.
#include "library/image/mem_img_route.h"
#include "triangle_reference.h"
#include "triangle_test_support.h"

#include <array>
#include <cstring>
#include <ostream>
#include <random>
#include <string>
#include <vector>

namespace {

using triangle_test::Image;

struct RouteCase {
  const char* name;
  int route;
};

void PrintTo(const RouteCase& c, std::ostream* out) { *out << c.name; }

class TriangleDifferential : public triangle_test::TriangleTest, public ::testing::WithParamInterface<RouteCase> {
 protected:
  void SetUp() override {
    triangle_test::TriangleTest::SetUp();
    savedCap_ = SetMemImgBltRouteCapForTest(GetParam().route);
    if (MemImgBltRoute() != GetParam().route) GTEST_SKIP() << "the processor has no " << GetParam().name;
  }
  void TearDown() override {
    SetMemImgBltRouteCapForTest(savedCap_);
    triangle_test::TriangleTest::TearDown();
  }

 private:
  int savedCap_ = 0;
};

struct World {
  std::mt19937 rng{12345};
  int Uniform(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); }
  uint32_t Word() { return rng(); }
  // Alpha mostly at the edges, where the kernels take their shortcuts.
  uint32_t AlphaByte() {
    switch (Uniform(0, 3)) {
      case 0: return 0;
      case 1: return 255;
      default: return uint32_t(Uniform(0, 255));
    }
  }
  int Coordinate(int lo, int hi) { return Uniform(0, 200) == 0 ? Uniform(-9000, 9000) : Uniform(lo, hi); }
};

void FillSource(World& w, Image& src, int format, int kind, uint32_t key) {
  const int width = src->width, height = src->height;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      uint32_t value = w.Word();
      if (kind == 0) value &= 0xFF;
      else if (kind == 2) value = format ? (value & 0xFFFFFF) | w.AlphaByte() << 24 : (value & 0xFFFF) | w.AlphaByte() << 16;
      else if (format == 0) value &= 0xFFFF;
      if (w.Uniform(0, 4) == 0) value = key;  // the transparent colour shows up
      src.Set(x, y, value);
    }
  if (kind == 0)
    for (int i = 0; i < 256; ++i) src.SetPaletteEntry(i, w.Word());
}

TEST_P(TriangleDifferential, MatchesTheReferenceOnRandomTriangles) {
  World w;
  const int modes[] = {0, 1, 2, 3, 4, 10, 11, 0, 1, 2, 3, 4, 10, 11, 5, 12};
  int drawnCalls = 0, changedCalls = 0;
  for (int iteration = 0; iteration < 20000; ++iteration) {
    const int format = w.Uniform(0, 1);
    const int kind = w.Uniform(0, 3);  // paletted, direct, direct with alpha, flat
    const int srcW = w.Uniform(1, 12), srcH = w.Uniform(1, 12);
    const uint32_t key = kind == 0 ? uint32_t(w.Uniform(0, 300)) : (w.Word() & (format ? 0xFFFFFFFF : 0xFFFF));
    Image src(srcW, srcH, format, kind == 0, kind == 2, key);
    FillSource(w, src, format, kind, key);
    if (w.Uniform(0, 5) == 0) src->body->hasKeyColor = 0;
    const bool withBlend = w.Uniform(0, 2) == 0;
    Image blend(srcW + w.Uniform(0, 2) - (w.Uniform(0, 10) == 0), srcH, 2);
    for (int y = 0; y < blend->height; ++y)
      for (int x = 0; x < blend->width; ++x) blend.At(x, y)[0] = uint8_t(w.Word());

    // 1 wide or high now and then, and now and then wide enough for spans longer than the rows' 64-texel runs.
    const int destW = w.Uniform(0, 9) == 0 ? w.Uniform(70, 150) : w.Uniform(1, 40), destH = w.Uniform(1, 40);
    Image a(destW, destH, format), b(destW, destH, format);
    for (size_t i = 0; i < a.ByteCount(); ++i) a->body->pixels[i] = b->body->pixels[i] = uint8_t(w.Word());

    SetMemImgBlendMode(modes[w.Uniform(0, 15)], w.Uniform(0, 4) == 0 ? (w.Uniform(0, 1) ? 0 : 255) : w.Uniform(0, 255));
    SetMemImgDrawState(w.Uniform(0, 1) ? (w.Word() | 0xFFFFFF) : w.Word());
    SetMemImgBlendParam(w.Uniform(0, 255), w.Uniform(0, 255));
    // Mostly a sound area; now and then one reaching past the image or empty.
    if (w.Uniform(0, 9) == 0)
      triangle_test::SetArea(w.Uniform(-5, destW), w.Uniform(-5, destH), w.Uniform(0, destW + 5), w.Uniform(0, destH + 5));
    else
      triangle_test::SetArea(w.Uniform(0, destW / 2), w.Uniform(0, destH / 2), w.Uniform(destW / 2 + 1, destW),
                             w.Uniform(destH / 2 + 1, destH));

    std::array<MEMIMG_VERTEX, 3> v;
    for (auto& p : v) {
      p = {w.Coordinate(-15, destW + 15), w.Coordinate(-15, destH + 15), w.Coordinate(-4, srcW + 4),
           w.Coordinate(-4, srcH + 4)};
    }
    if (w.Uniform(0, 15) == 0) v[2] = {2 * v[1].x - v[0].x, 2 * v[1].y - v[0].y, v[2].u, v[2].v};  // collinear
    if (w.Uniform(0, 8) == 0) v[1].y = v[0].y;  // flat top or bottom
    if (w.Uniform(0, 20) == 0) {
      // Thin, with a wide texture spread: the gradients leave the int range and convert to 0x80000000.
      v[2] = {v[1].x - 1, v[1].y, v[1].u + w.Uniform(-8000, 8000), v[1].v + w.Uniform(-100, 100)};
      v[0].y = v[1].y - w.Uniform(2, 40);
    }
    const int trans = w.Uniform(0, 1);
    const uint32_t colour = w.Word();
    const MEMIMG* source = kind == 3 ? nullptr : src.get();
    const MEMIMG* blendImage = withBlend ? blend.get() : nullptr;

    const std::vector<uint8_t> before(a->body->pixels, a->body->pixels + a.ByteCount());
    MemImg_RasterTriangle(a.get(), source, v.data(), trans, blendImage, colour);
    triangle_reference::RasterTriangle(b.get(), source, v.data(), trans, blendImage, colour);
    if (std::memcmp(before.data(), a->body->pixels, before.size()) != 0) ++changedCalls;
    bool differs = false;
    for (size_t i = 0; i < a.ByteCount() && !differs; ++i) differs = a->body->pixels[i] != b->body->pixels[i];
    ASSERT_FALSE(differs) << "iteration " << iteration << " mode " << MemImgBlendMode << " P " << MemImgBlendParam
                          << " format " << format << " kind " << kind << " blend " << withBlend << " trans " << trans
                          << " bright " << std::hex << MemImgDrawBright << std::dec << " vertices (" << v[0].x << ","
                          << v[0].y << "," << v[0].u << "," << v[0].v << ") (" << v[1].x << "," << v[1].y << ","
                          << v[1].u << "," << v[1].v << ") (" << v[2].x << "," << v[2].y << "," << v[2].u << ","
                          << v[2].v << ")";
    ++drawnCalls;
  }
  EXPECT_EQ(drawnCalls, 20000);
  // Many calls are refused or clipped away by design; enough of them must still draw.
  EXPECT_GT(changedCalls, 4000);
}

// Spans of 150 pixels wholly inside the source: longer than the vector rows' 64-texel runs, in every mode from
// every kind of source, with and without a blend image, at parameters that take each mode's short cuts and not.
TEST_P(TriangleDifferential, LongSpansMatchTheReference) {
  World w;
  for (const int format : {0, 1}) {
    for (const int kind : {0, 1, 2}) {
      const uint32_t key = kind == 0 ? 17 : format ? 0x00ABCDEF : 0x1234;
      Image src(12, 12, format, kind == 0, kind == 2, key);
      FillSource(w, src, format, kind, key);
      Image blend(12, 12, 2);
      for (int y = 0; y < 12; ++y)
        for (int x = 0; x < 12; ++x) blend.At(x, y)[0] = uint8_t(w.Word());
      for (const int mode : {0, 1, 2, 3, 4, 10, 11}) {
        for (const int param : {0, 77, 128, 255}) {
          for (const uint32_t bright : {0xFFFFFFu, 0x5A80C3u}) {
            for (const int trans : {0, 1}) {
              for (const bool withBlend : {false, true}) {
                Image a(160, 40, format), b(160, 40, format);
                for (size_t i = 0; i < a.ByteCount(); ++i) a->body->pixels[i] = b->body->pixels[i] = uint8_t(w.Word());
                SetMemImgBlendMode(mode, param);
                SetMemImgDrawState(bright);
                const MEMIMG* blendImage = withBlend ? blend.get() : nullptr;
                const std::array<MEMIMG_VERTEX, 3> v{{{0, 0, 0, 0}, {155, 2, 12, 0}, {3, 38, 0, 12}}};
                MemImg_RasterTriangle(a.get(), src.get(), v.data(), trans, blendImage, 0);
                triangle_reference::RasterTriangle(b.get(), src.get(), v.data(), trans, blendImage, 0);
                ASSERT_EQ(0, std::memcmp(a->body->pixels, b->body->pixels, a.ByteCount()))
                    << "format " << format << " kind " << kind << " mode " << mode << " P " << param << " bright "
                    << std::hex << bright << std::dec << " trans " << trans << " blend " << withBlend;
              }
            }
          }
        }
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Routes, TriangleDifferential,
                         ::testing::Values(RouteCase{"scalar", MEMIMG_ROUTE_SCALAR},
                                           RouteCase{"SSE2", MEMIMG_ROUTE_SSE2},
                                           RouteCase{"AVX2", MEMIMG_ROUTE_AVX2}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
