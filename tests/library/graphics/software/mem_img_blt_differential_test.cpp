// Every blend mode, parameter class, draw bright, blend image and transparency, for each source kind at both
// depths, drawn by the plain loop (clipped), the run-table walk (unclipped) and the stretched loop, against the
// reference rules on random images.
#include "library/graphics/software/mem_img_blt.h"
#include "mem_img_blt_test_support.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

namespace {

using blt_test::Kind;
using blt_test::TestImage;

// One source kind per test instance: name labels the instance and its failures, and formatIndex 0
// gives 16-bit words and 1 gives 32-bit ones, as FillSource masks them.
struct SourceCase {
  const char* name;
  int formatIndex;
  Kind kind;
};

class BltDifferential : public blt_test::BltWorld, public ::testing::WithParamInterface<SourceCase> {};

// Random pixels with every class the rules tell apart: key-coloured, alpha 0, alpha 255 and partial alpha.
void FillSource(TestImage& source, std::mt19937& random) {
  const MEMIMG_DATA* body = source.image.body;
  for (int y = 0; y < source.image.height; ++y) {
    for (int x = 0; x < source.image.width; ++x) {
      uint32_t v = random();
      if (body->hasPalette) {
        v &= 255;
      } else if (body->hasAlpha) {
        const uint32_t pick = random() % 3;
        const uint32_t a = pick == 0 ? 0 : pick == 1 ? 255 : 1 + random() % 254;
        v = body->formatIndex == 0 ? (v & 0xFF00FFFF) | a << 16 : (v & 0x00FFFFFF) | a << 24;
      } else if (body->formatIndex == 0) {
        v &= 0xFFFF;
      }
      // Sources without alpha, palette ones included, take the key one time in three; for a
      // palette the test's key is index 17.
      if (!body->hasAlpha && random() % 3 == 0) v = body->keyColor;
      source.Set(x, y, v);
    }
  }
  if (body->hasPalette) {
    for (int i = 0; i < 256; ++i) source.SetPalette(i, body->formatIndex == 0 ? random() & 0xFFFF : random());
  }
}

void FillRandom(TestImage& image, std::mt19937& random) {
  const uint32_t mask = image.Bytes() == 1 ? 0xFF : image.Bytes() == 2 ? 0xFFFF : 0xFFFFFFFF;
  for (int y = 0; y < image.image.height; ++y) {
    for (int x = 0; x < image.image.width; ++x) image.Set(x, y, random() & mask);
  }
}

TEST_P(BltDifferential, EveryModeAndOptionMatchesTheReference) {
  const SourceCase& sc = GetParam();
  // The seed depends on the case, so each instance draws different images while every run repeats
  // them.
  std::mt19937 random(1234 + sc.formatIndex * 7 + int(sc.kind));
  // The global blend table gets random bytes before any draw of this instance.
  for (int i = 0; i < 256; ++i) MemImgBlendGraphTable[i] = uint8_t(random());
  const uint32_t key = sc.kind == Kind::Palette ? 17 : sc.formatIndex == 0 ? 0x1234 : 0x00ABCDEF;

  struct Size {
    int width, height;
  };
  // 70 pixels make runs of 64 and more.
  for (const Size size : {Size{11, 7}, Size{70, 3}}) {
    TestImage source(size.width, size.height, sc.formatIndex, sc.kind, key);
    FillSource(source, random);
    ASSERT_EQ(0, SetMemImgKeyColor(source.get(), key));
    // The blend image holds one byte per pixel and is larger than the source by two columns and
    // one row.
    TestImage blend(size.width + 2, size.height + 1, MEMIMG_FORMAT_SINGLE8);
    FillRandom(blend, random);
    // Every draw starts from a copy of this 90x20 image, so all paths see the same destination.
    TestImage start(90, 20, sc.formatIndex);
    FillRandom(start, random);

    // Failures are counted over the whole test and capped at five; each draw reports at most its
    // first wrong pixel.
    int failures = 0;
    for (int mode : {0, 1, 2, 3, 4, 5, 9, 10, 11, 12}) {
      for (int param : {0, 1, 128, 200, 255}) {
        // The first two brights are white in their low 24 bits, all that BrightOn looks at, so the
        // top byte alone must not turn bright on; the third scales each channel.
        for (uint32_t bright : {0x00FFFFFFu, 0x80FFFFFFu, 0x005A80C3u}) {
          for (bool withBlend : {false, true}) {
            for (int trans : {0, 1}) {
              // A draw is stretched exactly when its rectangle's right differs from its left, and
              // a left beyond the right (for one, also a top below the bottom) mirrors. For an
              // 11x7 source the enlarged rectangle runs -3 to 26, 29 pixels from 11, and the
              // reduced one 4 to 9; at width 70 the enlarged right of 144 passes the clip area's
              // 85. The clipped draw starts at x = -1 inside an area from (2, 3).
              struct Draw {
                const char* path;
                RECT area;
                int x, y;         // plain blit position
                RECT stretched;   // or a stretched rectangle when its right differs from its left
              } draws[] = {
                  {"runs", {0, 0, 90, 20}, 3, 2, {0, 0, 0, 0}},
                  {"clipped", {2, 3, 60, 8}, -1, 5, {0, 0, 0, 0}},
                  {"enlarged", {1, 1, 85, 19}, 0, 0, {-3, 2, 2 * size.width + 4, 19}},
                  {"mirrored", {0, 0, 90, 20}, 0, 0, {size.width + 9, 18, 2, 1}},
                  {"reduced", {0, 0, 90, 20}, 0, 0, {4, 1, 4 + size.width / 2, 3}},
                  {"mirrored x", {0, 2, 90, 17}, 0, 0, {size.width * 3 / 2, 0, 1, 20}},
              };
              for (const Draw& draw : draws) {
                TestImage dest(90, 20, sc.formatIndex);
                for (int y = 0; y < 20; ++y) {
                  for (int x = 0; x < 90; ++x) dest.Set(x, y, start.Get(x, y));
                }
                SetState(mode, param, bright, draw.area);
                const bool stretched = draw.stretched.left != draw.stretched.right;
                const auto map = stretched ? blt_test::StretchMapping(draw.stretched, size.width, size.height)
                                           : blt_test::PlainMapping(draw.x, draw.y, size.width, size.height);
                // The reference reads dest before the blit overwrites it in place, so expected is
                // built from the same start the blit sees.
                const auto expected =
                    blt_test::ReferenceBlit(dest, source, withBlend ? &blend : nullptr, trans, map, stretched);
                if (stretched) {
                  MemImg_BltStretched(dest.get(), source.get(), &draw.stretched, trans,
                                      withBlend ? blend.get() : nullptr);
                } else {
                  MemImg_Blt(dest.get(), source.get(), draw.x, draw.y, trans, withBlend ? blend.get() : nullptr);
                }
                const auto actual = dest.All();
                for (size_t i = 0; i < actual.size() && failures < 5; ++i) {
                  if (actual[i] == expected[i]) continue;
                  ++failures;
                  // The position comes from the index with the destination's fixed width of 90.
                  ADD_FAILURE() << sc.name << " " << size.width << "x" << size.height << " " << draw.path
                                << " mode " << mode << " P " << param << " bright " << std::hex << bright
                                << std::dec << " blend " << withBlend << " trans " << trans << " at ("
                                << i % 90 << ", " << i / 90 << "): got " << std::hex << actual[i]
                                << " expected " << expected[i] << " was " << start.Get(int(i % 90), int(i / 90));
                  break;
                }
              }
            }
          }
        }
      }
    }
  }
}

// Six instances, each of the three kinds at formatIndex 0 and 1, named after their case.
INSTANTIATE_TEST_SUITE_P(SourceKinds, BltDifferential,
                         ::testing::Values(SourceCase{"Plain16", 0, Kind::Plain}, SourceCase{"Alpha16", 0, Kind::Alpha},
                                           SourceCase{"Palette16", 0, Kind::Palette},
                                           SourceCase{"Plain32", 1, Kind::Plain}, SourceCase{"Alpha32", 1, Kind::Alpha},
                                           SourceCase{"Palette32", 1, Kind::Palette}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
