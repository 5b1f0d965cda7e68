// Each vector route of the blits against the scalar loops on random images at both depths: every mode and parameter
// class, draw bright, transparency by colour and by alpha, the run-table walk, odd widths and clipped edges. Each route
// the processor has is run; the others are skipped.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <ostream>
#include <random>
#include <string>

#include "library/graphics/software/mem_img_blt.h"
#include "library/image/mem_img_route.h"
#include "mem_img_blt_test_support.h"

namespace {

using blt_test::Kind;
using blt_test::TestImage;

struct RouteCase {
  const char* name;
  int route;
};

void PrintTo(const RouteCase& c, std::ostream* out) { *out << c.name; }

class BltRoute : public blt_test::BltWorld, public ::testing::WithParamInterface<RouteCase> {
 protected:
  void SetUp() override {
    BltWorld::SetUp();
    savedCap_ = SetMemImgBltRouteCapForTest(GetParam().route);
    if (MemImgBltRoute() != GetParam().route) GTEST_SKIP() << "the processor has no " << GetParam().name;
  }
  void TearDown() override {
    SetMemImgBltRouteCapForTest(savedCap_);
    BltWorld::TearDown();
  }

 private:
  int savedCap_ = 0;
};

// Source words with every class the loops tell apart: the key colour, alpha 0, 255 and partial, and byte 3
// noise in a plain source (which a whole-word copy carries).
void FillSource(TestImage& source, Kind kind, uint32_t key, std::mt19937& random) {
  const bool depth16 = source.image.body->formatIndex == MEMIMG_FORMAT_16BIT;
  const uint32_t colour = depth16 ? 0xFFFF : 0x00FFFFFF;
  for (int y = 0; y < source.image.height; ++y) {
    for (int x = 0; x < source.image.width; ++x) {
      uint32_t v = random();
      if (kind == Kind::Palette) {
        v = random() % 4 == 0 ? key : v & 255;
      } else if (kind == Kind::Alpha) {
        const uint32_t pick = random() % 4;
        const uint32_t a = pick == 0 ? 0 : pick == 1 ? 255 : 1 + random() % 254;
        v = (v & colour) | a << (depth16 ? 16 : 24);
      } else if (random() % 4 == 0) {
        v = key;
      } else if (depth16) {
        v &= 0xFFFF;
      }
      // Saturating channels make the packed add and subtract carry and borrow.
      if (kind != Kind::Palette && random() % 5 == 0 && v != key) v |= colour;
      source.Set(x, y, v);
    }
  }
  if (kind == Kind::Palette) {
    for (int i = 0; i < 256; ++i) source.SetPalette(i, depth16 ? random() & 0xFFFF : random());
  }
}

// Draws once on the route under test and once on the scalar loops from the same start; returns the first
// difference, or an empty text.
std::string Compare(int route, const std::function<void(MEMIMG*)>& draw, TestImage& start) {
  const int w = start.image.width, h = start.image.height, format = start.image.body->formatIndex;
  TestImage a(w, h, format), b(w, h, format);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      a.Set(x, y, start.Get(x, y));
      b.Set(x, y, start.Get(x, y));
    }
  }
  SetMemImgBltRouteCapForTest(MEMIMG_ROUTE_SCALAR);
  draw(a.get());
  SetMemImgBltRouteCapForTest(route);
  draw(b.get());
  const auto expected = a.All(), actual = b.All();
  for (size_t i = 0; i < expected.size(); ++i) {
    if (expected[i] == actual[i]) continue;
    char text[160];
    std::snprintf(text, sizeof(text), "at (%zu, %zu): scalar %08x, route %08x, was %08x", i % size_t(w), i / size_t(w),
                  expected[i], actual[i], start.Get(int(i % size_t(w)), int(i / size_t(w))));
    return text;
  }
  return {};
}

TEST_P(BltRoute, EveryModeMatchesTheScalarLoops) {
  const int route = GetParam().route;
  std::mt19937 random(99);
  struct SourceCase {
    const char* name;
    Kind kind;
  };
  int failures = 0;
  for (const int format : {MEMIMG_FORMAT_16BIT, MEMIMG_FORMAT_32BIT}) {
    const uint32_t key = format == MEMIMG_FORMAT_16BIT ? 0x1234 : 0x00ABCDEF;
    for (const SourceCase sc :
         {SourceCase{"plain", Kind::Plain}, SourceCase{"alpha", Kind::Alpha}, SourceCase{"palette", Kind::Palette}}) {
      // Odd widths below, at and above each route's vector, so that every tail length is drawn.
      for (const int width : {1, 3, 7, 9, 13, 17, 31, 70}) {
        const int height = 5;
        TestImage source(width, height, format, sc.kind, sc.kind == Kind::Palette ? 17 : key);
        FillSource(source, sc.kind, sc.kind == Kind::Palette ? 17 : key, random);
        ASSERT_EQ(0, SetMemImgKeyColor(source.get(), sc.kind == Kind::Palette ? 17 : key));
        TestImage blend(width, height, MEMIMG_FORMAT_SINGLE8);
        for (int y = 0; y < height; ++y) {
          for (int x = 0; x < width; ++x) blend.Set(x, y, random() & 255);
        }
        TestImage start(width + 6, height + 4, format);
        for (int y = 0; y < height + 4; ++y) {
          for (int x = 0; x < width + 6; ++x)
            start.Set(x, y, format == MEMIMG_FORMAT_16BIT ? random() & 0xFFFF : random());
        }
        for (const int mode : {0, 1, 2, 3, 4, 10, 11}) {
          for (const int param : {1, 2, 77, 128, 200, 254, 255}) {
            for (const uint32_t bright : {0x00FFFFFFu, 0x005A80C3u, 0x00FF00FEu}) {
              for (const int trans : {0, 1}) {
                for (const bool withBlend : {false, true}) {
                  struct Place {
                    const char* name;
                    int x, y;
                    RECT area;
                  } places[] = {
                      {"whole", 3, 2, {0, 0, 1 << 20, 1 << 20}},  // the run-table walk where trans is on
                      {"clipped left", -2, 1, {0, 0, 1 << 20, 1 << 20}},
                      {"clipped right", 5, -1, {0, 0, width + 4, height + 2}},
                      {"clipped both", -1, 0, {1, 1, width, height + 3}},
                  };
                  for (const Place& place : places) {
                    SetState(mode, param, bright, place.area);
                    const std::string diff = Compare(
                        route,
                        [&](MEMIMG* dest) {
                          MemImg_Blt(dest, source.get(), place.x, place.y, trans, withBlend ? blend.get() : nullptr);
                        },
                        start);
                    if (diff.empty()) continue;
                    ADD_FAILURE() << (format == MEMIMG_FORMAT_16BIT ? "16-bit " : "32-bit ") << sc.name << " width "
                                  << width << " mode " << mode << " P " << param << " bright " << std::hex << bright
                                  << std::dec << " trans " << trans << " blend " << withBlend << " " << place.name
                                  << " " << diff;
                    if (++failures == 8) return;
                  }
                }
              }
            }
          }
        }
      }
    }
  }
}

// The stretched blits, enlarged past the 256 pixels that the rows take at a time, mirrored and reduced, with and
// without a blend image (whose bytes are picked by the same walk).
TEST_P(BltRoute, StretchedMatchesTheScalarLoops) {
  const int route = GetParam().route;
  std::mt19937 random(7);
  int failures = 0;
  for (const int format : {MEMIMG_FORMAT_16BIT, MEMIMG_FORMAT_32BIT}) {
    const uint32_t key = format == MEMIMG_FORMAT_16BIT ? 0x1234 : 0x00ABCDEF;
    for (const Kind kind : {Kind::Plain, Kind::Alpha, Kind::Palette}) {
      for (const int width : {7, 70}) {
        const uint32_t sourceKey = kind == Kind::Palette ? 17 : key;
        TestImage source(width, 4, format, kind, sourceKey);
        FillSource(source, kind, sourceKey, random);
        ASSERT_EQ(0, SetMemImgKeyColor(source.get(), sourceKey));
        TestImage blend(width, 4, MEMIMG_FORMAT_SINGLE8);
        for (int y = 0; y < 4; ++y) {
          for (int x = 0; x < width; ++x) blend.Set(x, y, random() & 255);
        }
        TestImage start(300, 12, format);
        for (int y = 0; y < 12; ++y) {
          for (int x = 0; x < 300; ++x) start.Set(x, y, format == MEMIMG_FORMAT_16BIT ? random() & 0xFFFF : random());
        }
        const RECT rects[] = {{-3, 1, 290, 11}, {280, 10, 2, 0}, {4, 1, 4 + width / 2, 5}, {width * 3 / 2, 0, 1, 12}};
        for (const int mode : {0, 1, 2, 3, 4, 10, 11}) {
          for (const int param : {1, 128, 255}) {
            for (const uint32_t bright : {0x00FFFFFFu, 0x005A80C3u}) {
              for (const int trans : {0, 1}) {
                for (const bool withBlend : {false, true}) {
                  for (const RECT& rect : rects) {
                    SetState(mode, param, bright, RECT{0, 0, 1 << 20, 1 << 20});
                    const std::string diff = Compare(
                        route,
                        [&](MEMIMG* dest) {
                          MemImg_BltStretched(dest, source.get(), &rect, trans, withBlend ? blend.get() : nullptr);
                        },
                        start);
                    if (diff.empty()) continue;
                    ADD_FAILURE() << format << " kind " << int(kind) << " width " << width << " mode " << mode
                                  << " P " << param << " bright " << std::hex << bright << std::dec << " trans "
                                  << trans << " blend " << withBlend << " rect " << rect.left << "," << rect.top
                                  << "," << rect.right << "," << rect.bottom << " " << diff;
                    if (++failures == 8) return;
                  }
                }
              }
            }
          }
        }
      }
    }
  }
}

// Every parameter of every mode, on source and destination words of every channel value, with every alpha and
// every blend byte: without a blend image and with one (whose weights multiply the alpha's), from sources with
// alpha at both depths and from plain 16-bit words.
TEST_P(BltRoute, EveryParameterMatchesTheScalarLoops) {
  const int route = GetParam().route;
  // Blend bytes map to weights through the table: a permutation, so that a row reading the byte as its weight fails.
  for (int i = 0; i < 256; ++i) MemImgBlendGraphTable[i] = uint8_t(i * 7);
  // 16-bit: every channel value of red and blue (five bits) and green (six) against every other.
  TestImage source16(2048, 2, MEMIMG_FORMAT_16BIT), start16(2048, 2, MEMIMG_FORMAT_16BIT);
  TestImage alpha16(2048, 2, MEMIMG_FORMAT_16BIT, Kind::Alpha);
  TestImage blend16(2048, 2, MEMIMG_FORMAT_SINGLE8);
  for (int x = 0; x < 2048; ++x) {
    const uint32_t a = uint32_t(x & 31), b = uint32_t(x >> 5 & 31), g = uint32_t(x & 63), h = uint32_t(x >> 6 & 31);
    source16.Set(x, 0, a << 11 | g << 5 | b);
    start16.Set(x, 0, b << 11 | (63 - g) << 5 | a);
    source16.Set(x, 1, h << 11 | uint32_t(x >> 5 & 63) << 5 | a);
    start16.Set(x, 1, a << 11 | g << 5 | h);
    // Alpha runs through every value against the colours; the blend bytes against both.
    alpha16.Set(x, 0, uint32_t(x * 7 & 255) << 16 | (a << 11 | g << 5 | b));
    alpha16.Set(x, 1, uint32_t(x >> 3 & 255) << 16 | (h << 11 | uint32_t(x >> 5 & 63) << 5 | a));
    blend16.Set(x, 0, uint32_t(x & 255));
    blend16.Set(x, 1, uint32_t(x * 13 >> 3 & 255));
  }
  TestImage source(256, 2, MEMIMG_FORMAT_32BIT, Kind::Alpha);
  TestImage start(256, 2, MEMIMG_FORMAT_32BIT);
  TestImage blend(256, 2, MEMIMG_FORMAT_SINGLE8);
  for (int x = 0; x < 256; ++x) {
    source.Set(x, 0, uint32_t(x) * 0x01010101u);
    source.Set(x, 1, uint32_t(x) << 24 | uint32_t(255 - x) << 16 | uint32_t(x ^ 0x5A) << 8 | uint32_t(x));
    start.Set(x, 0, uint32_t(255 - x) * 0x01010101u);
    start.Set(x, 1, uint32_t(x) * 0x01000101u);
    blend.Set(x, 0, uint32_t(x * 97 & 255));
    blend.Set(x, 1, uint32_t(255 - x));
  }
  for (const int mode : {0, 1, 2, 3, 4, 10, 11}) {
    for (int param = 1; param <= 255; ++param) {
      for (const int trans : {0, 1}) {
        for (const bool withBlend : {false, true}) {
          SetState(mode, param, 0xFFFFFF, RECT{0, 0, 1 << 20, 1 << 20});
          const auto check = [&](const char* name, TestImage& from, TestImage& onto, TestImage& weights) {
            const std::string diff = Compare(
                route,
                [&](MEMIMG* dest) { MemImg_Blt(dest, from.get(), 0, 0, trans, withBlend ? weights.get() : nullptr); },
                onto);
            return diff.empty() ? diff : std::string(name) + " " + diff;
          };
          for (const std::string& diff : {check("32-bit alpha", source, start, blend),
                                          check("16-bit", source16, start16, blend16),
                                          check("16-bit alpha", alpha16, start16, blend16)}) {
            ASSERT_TRUE(diff.empty()) << "mode " << mode << " P " << param << " trans " << trans << " blend "
                                      << withBlend << " " << diff;
          }
        }
      }
    }
  }
}

// An image drawn onto itself, shifted by less than a vector, keeps the pixel-by-pixel order's result.
TEST_P(BltRoute, AnImageDrawnOntoItselfKeepsThePixelOrder) {
  const int route = GetParam().route;
  std::mt19937 random(5);
  TestImage start(40, 3, MEMIMG_FORMAT_32BIT);
  for (int y = 0; y < 3; ++y) {
    for (int x = 0; x < 40; ++x) start.Set(x, y, random());
  }
  SetState(1, 100, 0xFFFFFF, RECT{0, 0, 1 << 20, 1 << 20});
  const std::string diff = Compare(
      route, [&](MEMIMG* dest) { MemImg_Blt(dest, dest, 3, 0, 0, nullptr); }, start);
  EXPECT_TRUE(diff.empty()) << diff;
}

INSTANTIATE_TEST_SUITE_P(Routes, BltRoute,
                         ::testing::Values(RouteCase{"SSE2", MEMIMG_ROUTE_SSE2}, RouteCase{"AVX2", MEMIMG_ROUTE_AVX2}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
