// The rotated and scaled draw's geometry: placement, the in-range test, the hand-over of mirrored draws to the
// free quad, refusals, the two faults it guards against (a zero scale, sources taller than a fixed row table),
// and a golden picture of a sprite at 0, 90 and 45 degrees and under a mirroring scale.
#include "golden_png.h"
#include "library/image/mem_img_free_quad.h"
#include "library/image/mem_img_rotate.h"
#include "mem_img_draw_test_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

using namespace draw_test;

// What the free quad was handed.
struct QuadCall {
  MEMIMG* dest;
  const MEMIMG* src;
  POINT points[4];
  int trans;
  const MEMIMG* blend;
};
std::vector<QuadCall> QuadCalls;

void RecordQuad(MEMIMG* dest, const MEMIMG* src, const POINT points[4], int trans, const MEMIMG* blend) {
  QuadCall call{dest, src, {}, trans, blend};
  for (int i = 0; i < 4; ++i) call.points[i] = points[i];
  QuadCalls.push_back(call);
}

class RotateTest : public DrawStateTest {
 protected:
  void SetUp() override {
    DrawStateTest::SetUp();
    QuadCalls.clear();
    MemImgRotQuadDrawer = RecordQuad;
  }
  void TearDown() override {
    MemImgRotQuadDrawer = MemImg_DrawQuad;
    DrawStateTest::TearDown();
  }
};

// A source whose every pixel is distinct: 0x00yyxx01 (32-bit), never 0.
void Number(Img& src) {
  for (int y = 0; y < src.get()->height; ++y) {
    for (int x = 0; x < src.get()->width; ++x) src.Set(x, y, uint32_t(y) << 16 | uint32_t(x) << 8 | 1u);
  }
}

TEST_F(RotateTest, UnturnedDrawPlacesTheCentreTexelOnTheCentre) {
  Img src(4, 4, 1);
  Number(src);
  Img dest(24, 24, 1);
  Area(0, 0, 24, 24);
  MemImg_BltRotated(dest.get(), src.get(), 10, 10, 0.0f, 1.0f, 1.0f, 0, 0, 0, nullptr);
  const auto changed = dest.Changed(0);
  EXPECT_EQ(changed.size(), 16u);
  for (int y = 0; y < 4; ++y) {
    for (int x = 0; x < 4; ++x) EXPECT_EQ(dest.Get(8 + x, 8 + y), src.Get(x, y)) << x << "," << y;
  }
}

TEST_F(RotateTest, NegativeFractionsAreOutsideTheSource) {
  // At scale 4 the steps are quarter texels: the column at -0.25 stays untouched, the next takes column 0.
  Img src(4, 4, 1);
  Number(src);
  Img dest(40, 40, 1);
  Area(0, 0, 40, 40);
  MemImg_BltRotated(dest.get(), src.get(), 20, 20, 0.0f, 4.0f, 4.0f, 0, 0, 0, nullptr);
  EXPECT_EQ(dest.Get(11, 20), 0u);
  EXPECT_EQ(dest.Get(12, 20), src.Get(0, 2));
  EXPECT_EQ(dest.Get(27, 20), src.Get(3, 2));
  EXPECT_EQ(dest.Get(28, 20), 0u);
}

TEST_F(RotateTest, QuarterTurnIsExact) {
  // cos of a quarter turn truncates to 0 in 14.18, so the texel of (dx, dy) from the centre is (dy + 8, 6 - dx).
  Img src(16, 12, 1);
  Number(src);
  Img dest(40, 40, 1);
  Area(0, 0, 40, 40);
  MemImg_BltRotated(dest.get(), src.get(), 20, 20, float(M_PI / 2), 1.0f, 1.0f, 0, 0, 0, nullptr);
  for (int y = 0; y < 40; ++y) {
    for (int x = 0; x < 40; ++x) {
      const int u = (y - 20) + 8, v = 6 - (x - 20);
      const uint32_t want = u >= 0 && u < 16 && v >= 0 && v < 12 ? src.Get(u, v) : 0u;
      ASSERT_EQ(dest.Get(x, y), want) << x << "," << y;
    }
  }
}

TEST_F(RotateTest, MirroredDrawsGoToTheFreeQuad) {
  Img src(4, 4, 1);
  Img blendImg(4, 4, 2);
  Img dest(24, 24, 1);
  Area(0, 0, 24, 24);
  struct Case {
    int reverseX, reverseY;
    POINT want[4];
  };
  // Unmirrored corners: top-left (8, 8), bottom-left (8, 12), bottom-right (12, 12), top-right (12, 8).
  const Case cases[] = {
      {1, 0, {{12, 8}, {8, 8}, {12, 12}, {8, 12}}},
      {0, 1, {{8, 12}, {12, 12}, {8, 8}, {12, 8}}},
      {1, 1, {{12, 12}, {8, 12}, {12, 8}, {8, 8}}},
  };
  for (const Case& c : cases) {
    QuadCalls.clear();
    MemImg_BltRotated(dest.get(), src.get(), 10, 10, 0.0f, 1.0f, 1.0f, 1, c.reverseX, c.reverseY, blendImg.get());
    ASSERT_EQ(QuadCalls.size(), 1u);
    const QuadCall& q = QuadCalls[0];
    EXPECT_EQ(q.dest, dest.get());
    EXPECT_EQ(q.src, src.get());
    EXPECT_EQ(q.blend, blendImg.get());
    EXPECT_EQ(q.trans, 1);
    for (int i = 0; i < 4; ++i) {
      EXPECT_EQ(q.points[i].x, c.want[i].x) << c.reverseX << c.reverseY << " point " << i;
      EXPECT_EQ(q.points[i].y, c.want[i].y) << c.reverseX << c.reverseY << " point " << i;
    }
  }
  EXPECT_TRUE(dest.Changed(0).empty());

  // Corners at -1.5 and +1.5 pixels round toward zero; a source without transparency passes the flag off.
  Img three(3, 3, 1);
  three.body()->hasKeyColor = 0;
  QuadCalls.clear();
  MemImg_BltRotated(dest.get(), three.get(), 0, 0, 0.0f, 1.0f, 1.0f, 1, 1, 0, nullptr);
  ASSERT_EQ(QuadCalls.size(), 1u);
  const POINT want[4] = {{1, -1}, {-1, -1}, {1, 1}, {-1, 1}};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(QuadCalls[0].points[i].x, want[i].x) << i;
    EXPECT_EQ(QuadCalls[0].points[i].y, want[i].y) << i;
  }
  EXPECT_EQ(QuadCalls[0].trans, 0);

  // Without a free quad a mirrored draw draws nothing.
  MemImgRotQuadDrawer = nullptr;
  MemImg_BltRotated(dest.get(), src.get(), 10, 10, 0.0f, 1.0f, 1.0f, 0, 1, 0, nullptr);
  EXPECT_TRUE(dest.Changed(0).empty());
}

TEST_F(RotateTest, MirroredDrawReachesTheImageAreasFreeQuad) {
  // The drawer the area starts with is its own free quad, so a mirrored draw puts pixels down.
  MemImgRotQuadDrawer = MemImg_DrawQuad;
  Img src(4, 4, 1);
  Number(src);
  src.body()->hasKeyColor = 0;
  Img dest(24, 24, 1);
  Area(0, 0, 24, 24);
  MemImg_BltRotated(dest.get(), src.get(), 10, 10, 0.0f, 1.0f, 1.0f, 0, 1, 0, nullptr);
  // Mirrored left to right: each drawn row holds a source row reversed (the quad places its corners to whole
  // pixels, so the column range may sit one pixel off the unmirrored draw's).
  const auto changed = dest.Changed(0);
  ASSERT_EQ(changed.size(), 16u);
  const int left = changed.begin()->first.first;
  const int top = changed.begin()->first.second;
  for (int y = 0; y < 4; ++y) {
    for (int x = 0; x < 4; ++x) EXPECT_EQ(dest.Get(left + 3 - x, top + y), src.Get(x, y)) << x << "," << y;
  }
}

TEST_F(RotateTest, RefusalsDrawNothing) {
  Img src(4, 4, 1);
  Number(src);
  Area(0, 0, 24, 24);
  struct Case {
    const char* what;
    int destFormat, destAlpha, destPalette, mode, centreX;
    bool smallBlend;
  };
  const Case cases[] = {
      {"formats differ", 0, 0, 0, 0, 10, false},
      {"destination with alpha", 1, 1, 0, 0, 10, false},
      {"paletted destination", 1, 0, 1, 0, 10, false},
      {"mode 7", 1, 0, 0, 7, 10, false},
      {"box outside the draw area", 1, 0, 0, 0, 40, false},
      {"blend image smaller than the source", 1, 0, 0, 0, 10, true},
  };
  for (const Case& c : cases) {
    Img dest(24, 24, c.destFormat, c.destAlpha, c.destPalette);
    Img blendImg(3, 4, 2);
    SetMemImgBlendMode(c.mode, 255);
    MemImg_BltRotated(dest.get(), src.get(), c.centreX, 10, 0.0f, 1.0f, 1.0f, 0, 0, 0,
                      c.smallBlend ? blendImg.get() : nullptr);
    EXPECT_TRUE(dest.Changed(0).empty()) << c.what;
  }
  EXPECT_TRUE(QuadCalls.empty());
}

// A zero scale divides by zero in the inverse mapping: it draws nothing instead.
TEST_F(RotateTest, ZeroScaleDrawsNothing) {
  Img src(4, 4, 1);
  Number(src);
  Img dest(24, 24, 1);
  Area(0, 0, 24, 24);
  for (float angle : {0.0f, 0.7f}) {
    MemImg_BltRotated(dest.get(), src.get(), 10, 10, angle, 0.0f, 1.0f, 0, 0, 0, nullptr);
    MemImg_BltRotated(dest.get(), src.get(), 10, 10, angle, 1.0f, 0.0f, 0, 0, 0, nullptr);
    MemImg_BltRotated(dest.get(), src.get(), 10, 10, angle, 0.0f, 0.0f, 0, 0, 0, nullptr);
    MemImg_BltRotated(dest.get(), src.get(), 10, 10, angle, NAN, 1.0f, 0, 0, 0, nullptr);
  }
  EXPECT_TRUE(dest.Changed(0).empty());
}

// Sources taller than 4,096 rows (the original fixed row table) draw every row, with no read past a table.
TEST_F(RotateTest, TallSourcesDrawTheirLastRows) {
  constexpr int kRows = 5000;
  Img src(2, kRows, 1);
  Number(src);
  Img blendImg(2, kRows, 2);
  std::memset(blendImg.body()->pixels, 255, size_t(blendImg.body()->pitch) * kRows);
  SetMemImgBlendParam(0, 0);
  Img dest(6, kRows + 10, 1);
  Area(0, 0, 6, kRows + 10);
  MemImg_BltRotated(dest.get(), src.get(), 3, kRows / 2 + 5, 0.0f, 1.0f, 1.0f, 0, 0, 0, nullptr);
  EXPECT_EQ(dest.Get(2, 5), src.Get(0, 0));
  EXPECT_EQ(dest.Get(3, 5 + kRows - 1), src.Get(1, kRows - 1));
  EXPECT_EQ(dest.Get(3, 5 + kRows), 0u);
  Img blended(6, kRows + 10, 1);
  MemImg_BltRotated(blended.get(), src.get(), 3, kRows / 2 + 5, 0.0f, 1.0f, 1.0f, 0, 0, 0, blendImg.get());
  // A full blend weight of 255 mixes each channel to floor(255 t / 256).
  uint32_t want = 0;
  for (int c = 0; c < 3; ++c) want |= ((src.Get(1, kRows - 1) >> (8 * c) & 0xFFu) * 255 / 256) << (8 * c);
  EXPECT_EQ(blended.Get(3, 5 + kRows - 1), want);
}

// Centres and scales beyond the 14.18 range give no defined picture, but stay inside the draw area and read
// nothing outside the source.
TEST_F(RotateTest, OutOfRangeGeometryStaysInsideTheArea) {
  Img src(4, 4, 1);
  Number(src);
  Img dest(24, 24, 1);
  Area(4, 4, 20, 20);
  const int centres[][2] = {{1000000, -1000000}, {2147483647, 10}, {10, -2147483647 - 1}, {10, 10}};
  const float scales[] = {1e30f, -1e30f, 1e-30f, 3.0f, INFINITY};
  for (const auto& c : centres) {
    for (float scale : scales) {
      for (float angle : {0.0f, 1.0f, 1e20f}) {
        MemImg_BltRotated(dest.get(), src.get(), c[0], c[1], angle, scale, scale, 0, 0, 0, nullptr);
      }
    }
  }
  for (const auto& [xy, v] : dest.Changed(0)) {
    EXPECT_TRUE(xy.first >= 4 && xy.first < 20 && xy.second >= 4 && xy.second < 20) << xy.first << "," << xy.second;
  }
}

// ---- Golden picture ----------------------------------------------------------------------------------------

// A 20 x 12 sprite with a frame, an arrow pointing right and up, and a transparent corner, so that turns and
// mirrors show.
void PaintSprite(Img& sprite) {
  constexpr uint32_t kKey = 0x00FF00FF;
  for (int y = 0; y < 12; ++y) {
    for (int x = 0; x < 20; ++x) {
      uint32_t c = 0x00203040u + uint32_t(x * 8) * 0x10000u + uint32_t(y * 12);
      if (x == 0 || y == 0 || x == 19 || y == 11) c = 0x00FFFFFF;
      if (y == 6 && x >= 3 && x <= 16) c = 0x00FFD000;
      if (x == 16 && y >= 2 && y <= 6) c = 0x00FFD000;
      if (x + y < 4) c = kKey;
      sprite.Set(x, y, c);
    }
  }
  sprite.body()->keyColor = kKey;
}

TEST_F(RotateTest, GoldenSpriteTurnedAndMirrored) {
  Img sprite(20, 12, 1);
  PaintSprite(sprite);
  struct Panel {
    float angle, scaleX, scaleY;
  };
  const Panel panels[] = {{0.0f, 1.0f, 1.0f},
                          {float(M_PI / 2), 1.0f, 1.0f},
                          {float(M_PI / 4), 1.0f, 1.0f},
                          {0.3f, -1.5f, 1.25f}};
  constexpr int kPanel = 48;
  const int width = kPanel * int(std::size(panels));
  std::vector<uint32_t> strip(size_t(width) * kPanel);
  for (size_t i = 0; i < std::size(panels); ++i) {
    Img dest(kPanel, kPanel, 1);
    dest.Fill(0x00101010);
    Area(0, 0, kPanel, kPanel);
    MemImg_BltRotated(dest.get(), sprite.get(), kPanel / 2, kPanel / 2, panels[i].angle, panels[i].scaleX,
                      panels[i].scaleY, 1, 0, 0, nullptr);
    for (int y = 0; y < kPanel; ++y) {
      for (int x = 0; x < kPanel; ++x) strip[size_t(y) * width + i * kPanel + x] = dest.Get(x, y) & 0xFFFFFF;
    }
  }
  const std::string path = std::string(ZARV_FIXTURES_DIR) + "/image/rotated_sprite.png";
  if (std::getenv("ZARV_UPDATE_GOLDEN") != nullptr) {
    std::ofstream(path, std::ios::binary) << EncodeRgbPng(width, kPanel, strip);
  }
  std::ifstream in(path, std::ios::binary);
  ASSERT_TRUE(in) << path << " is missing; run with ZARV_UPDATE_GOLDEN=1 to write it, then look at it";
  const std::string png((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<uint32_t> golden;
  int goldenWidth = 0, goldenHeight = 0;
  ASSERT_TRUE(DecodeRgbPng(png, &goldenWidth, &goldenHeight, &golden));
  ASSERT_EQ(goldenWidth, width);
  ASSERT_EQ(goldenHeight, kPanel);
  for (int y = 0; y < kPanel; ++y) {
    for (int x = 0; x < width; ++x) {
      ASSERT_EQ(strip[size_t(y) * width + x], golden[size_t(y) * width + x]) << "panel " << x / kPanel << " at "
                                                                               << x % kPanel << "," << y;
    }
  }
}

}  // namespace
