// The circle and the oval find what they draw on the draw area without walking their whole outline. Here they
// are checked against the plain step-by-step walks (the circle's kept below as the reference, drawn through the
// same plotter; the oval's is the one the library takes for short walks) on a small image whose draw area is a
// part of it: centres inside, on arcs crossing the area at many
// angles, and far outside, radii up to 1e5 where the plain walk is still quick, every offset flag, outline and
// filled. Each pixel's count of blends (an additive colour of 1) must match. Radii of an int's size are checked
// against each other (an oval of equal radii covers the circle's pixels), and long thin ovals of that size
// (whose plain walk would take years) are drawn.
#include "library/image/mem_img_oval_draw.h"
#include "library/image/mem_img_shape.h"
#include "library/image/mem_img_shape_plot.h"
#include "mem_img_draw_test_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace draw_test;

// The circle as a plain walk: one step per column of the octant.
void PlainCircle(MEMIMG* dest, int cx, int cy, int r, uint32_t color, int fillFlag, int xOffsetFlag,
                 int yOffsetFlag) {
  if (!IsMemImgValid(dest) || r < 0) return;
  MemImgShapePlotter plot(dest, fillFlag != 0);
  if (!plot.Ready(color, __FILE__, __LINE__)) return;
  const int64_t ox = xOffsetFlag != 0, oy = yOffsetFlag != 0;
  const int64_t X = cx, Y = cy, R = r;
  int64_t d = 3 - 2 * R;
  for (int64_t x = 0, y = R; x <= y; ++x) {
    if (fillFlag == 0) {
      if (x == 0) {
        if (oy == 0) {
          plot.Point(X - R, Y);
          plot.Point(X + R - ox, Y);
        }
        if (ox == 0) {
          plot.Point(X, Y + R - oy);
          plot.Point(X, Y - R);
        }
      } else {
        plot.Point(X - y, Y + x - oy);
        plot.Point(X + y - ox, Y + x - oy);
        plot.Point(X - y, Y - x);
        plot.Point(X + y - ox, Y - x);
        plot.Point(X - x, Y + y - oy);
        plot.Point(X + x - ox, Y + y - oy);
        plot.Point(X - x, Y - y);
        plot.Point(X + x - ox, Y - y);
      }
    } else if (x == 0) {
      if (oy == 0) plot.Span(Y, X - R, X + R - ox);
      if (d >= 0) {
        plot.Span(Y + R - oy, X, X - ox);
        plot.Span(Y - R, X, X - ox);
      }
    } else {
      plot.Span(Y + x - oy, X - y, X + y - ox);
      plot.Span(Y - x, X - y, X + y - ox);
      if (d >= 0) {
        plot.Span(Y + y - oy, X - x, X + x - ox);
        plot.Span(Y - y, X - x, X + x - ox);
      }
    }
    if (d >= 0) {
      d += 4 * (x - y) + 10;
      --y;
    } else {
      d += 4 * x + 6;
    }
  }
}

struct Shape {
  int cx, cy, rx, ry;  // ry < 0: a circle of radius rx
  int fill, ox, oy;

  std::string Name() const {
    std::ostringstream s;
    s << (ry < 0 ? "circle" : "oval") << " centre (" << cx << ", " << cy << ") radii " << rx << ", " << ry
      << (fill ? " filled" : " outline") << " offsets " << ox << oy;
    return s.str();
  }
};

class CircleOvalWalkTest : public DrawStateTest {
 protected:
  static constexpr int kWidth = 26, kHeight = 22;

  // The blend count of every pixel after one draw on a black image whose draw area leaves a border.
  template <class Draw>
  static std::vector<uint32_t> Counts(Draw draw) {
    Img img(kWidth, kHeight, 1);
    Area(3, 2, kWidth - 4, kHeight - 3);
    SetMemImgBlendMode(2, 255);
    draw(img.get());
    std::vector<uint32_t> out;
    for (int y = 0; y < kHeight; ++y) {
      for (int x = 0; x < kWidth; ++x) out.push_back(img.Get(x, y) & 0xFFFFFF);
    }
    return out;
  }
  // The closed forms (for the oval, also where the library would walk).
  static std::vector<uint32_t> Fast(const Shape& s) {
    return Counts([&](MEMIMG* m) {
      if (s.ry < 0) MemImg_DrawCircle(m, s.cx, s.cy, s.rx, 1, s.fill, s.ox, s.oy);
      else DrawMemImgOvalByForms(m, s.cx, s.cy, s.rx, s.ry, 1, s.fill, s.ox, s.oy);
    });
  }
  static std::vector<uint32_t> Plain(const Shape& s) {
    return Counts([&](MEMIMG* m) {
      if (s.ry < 0) PlainCircle(m, s.cx, s.cy, s.rx, 1, s.fill, s.ox, s.oy);
      else DrawMemImgOvalByWalk(m, s.cx, s.cy, s.rx, s.ry, 1, s.fill, s.ox, s.oy);
    });
  }
  // What a caller gets, by whichever form the library takes.
  static std::vector<uint32_t> Public(const Shape& s) {
    return Counts([&](MEMIMG* m) {
      if (s.ry < 0) MemImg_DrawCircle(m, s.cx, s.cy, s.rx, 1, s.fill, s.ox, s.oy);
      else MemImg_DrawOval(m, s.cx, s.cy, s.rx, s.ry, 1, s.fill, s.ox, s.oy);
    });
  }
  static bool Drawn(const std::vector<uint32_t>& counts) {
    for (uint32_t c : counts) {
      if (c != 0) return true;
    }
    return false;
  }

  // Every variant of flags of a shape.
  static void AddFlags(std::vector<Shape>* shapes, int cx, int cy, int rx, int ry) {
    for (int fill : {0, 1}) {
      for (int ox : {0, 1}) {
        for (int oy : {0, 1}) shapes->push_back({cx, cy, rx, ry, fill, ox, oy});
      }
    }
  }
  // Centres that put the point of the outline at angle a (and its mirror images) on a point of the area; a
  // sparse set of angles, quadrants and flags for shapes whose plain walk is long.
  static void AddArcCrossings(std::vector<Shape>* shapes, int rx, int ry, bool sparse = false) {
    const int r2 = ry < 0 ? rx : ry;
    const std::vector<double> angles = sparse ? std::vector<double>{0.0, 0.3, 0.7854, 1.5, 1.5708}
                                              : std::vector<double>{0.0, 0.05, 0.3, 0.6, 0.7854, 0.9, 1.2, 1.5, 1.5708};
    for (double a : angles) {
      for (int sx : {-1, 1}) {
        for (int sy : {-1, 1}) {
          if (sparse && sx != sy) continue;
          const int cx = 12 - sx * int(std::lround(rx * std::cos(a)));
          const int cy = 10 - sy * int(std::lround(r2 * std::sin(a)));
          if (!sparse) {
            AddFlags(shapes, cx, cy, rx, ry);
            continue;
          }
          for (int fill : {0, 1}) {
            for (int o : {0, 1}) shapes->push_back({cx, cy, rx, ry, fill, o, o});
          }
        }
      }
    }
  }
};

TEST_F(CircleOvalWalkTest, SkippingDrawsThePixelsOfThePlainWalk) {
  std::vector<Shape> shapes;
  // Small shapes around, on and off the area.
  for (int r : {0, 1, 2, 3, 5, 8, 13, 30}) {
    for (int cx : {-40, -3, 0, 5, 12, 24, 27, 60}) {
      for (int cy : {-40, -2, 0, 9, 20, 50}) AddFlags(&shapes, cx, cy, r, -1);
    }
  }
  const int ovals[][2] = {{1, 1}, {5, 3}, {3, 5}, {1, 9}, {9, 1}, {12, 7}, {7, 12}, {30, 2}, {2, 30}, {40, 39}};
  for (const auto& o : ovals) {
    for (int cx : {-50, -2, 0, 7, 13, 25, 29, 70}) {
      for (int cy : {-45, -1, 3, 11, 21, 44}) AddFlags(&shapes, cx, cy, o[0], o[1]);
    }
  }
  // Large radii with arcs through the area, where the skip matters, and some far outside it.
  for (int r : {47, 200, 1001, 4096, 30000, 46341, 99999, 100000}) AddArcCrossings(&shapes, r, -1);
  const int large[][2] = {{100, 99},      {100, 3},        {3, 100},       {999, 998},     {1000, 250},
                          {250, 1000},     {20000, 20000},  {40000, 39999}, {46341, 46340}, {100000, 100000},
                          {100000, 99998}, {99999, 70000},  {70000, 99999}};
  for (const auto& o : large) AddArcCrossings(&shapes, o[0], o[1]);
  // Thin ovals: millions of steps each for the plain walk.
  const int thin[][2] = {{2000, 1}, {1, 2000}, {2000, 7}, {65536, 2048}, {2048, 65536}, {100000, 5000}};
  for (const auto& o : thin) AddArcCrossings(&shapes, o[0], o[1], true);
  for (int r : {1000, 100000}) {
    AddFlags(&shapes, 12 + r + 5, 10, r, -1);
    AddFlags(&shapes, 12, 10 - r - 9, r, r / 2);
    AddFlags(&shapes, 12 - r / 2, 10 - r / 2, r, r);  // the area inside the shape, far from its outline
  }
  int drawn = 0;
  for (const Shape& s : shapes) {
    const std::vector<uint32_t> want = Plain(s);
    ASSERT_EQ(Fast(s), want) << s.Name();
    ASSERT_EQ(Public(s), want) << s.Name();
    drawn += Drawn(want) ? 1 : 0;
  }
  // The table must mostly draw something, or it shows little.
  EXPECT_GT(drawn, int(shapes.size()) / 2) << shapes.size();
}

TEST_F(CircleOvalWalkTest, RandomShapesNearTheArea) {
  std::mt19937 random(75);
  auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(random); };
  for (int i = 0; i < 3000; ++i) {
    // Radii spread over magnitudes; the oval's plain walk takes about M * M / m steps.
    int rx = int(std::exp(std::uniform_real_distribution<double>(0, std::log(20000.0))(random)));
    int ry = i % 3 == 0 ? -1 : int(std::exp(std::uniform_real_distribution<double>(0, std::log(20000.0))(random)));
    if (ry > 0) {
      const int64_t M = std::max(rx, ry), least = M * M / 4000000 + 1;
      int& minor = rx < ry ? rx : ry;
      minor = int(std::max<int64_t>(minor, least));
    }
    const double a = std::uniform_real_distribution<double>(0, 6.2832)(random);
    const int r2 = ry < 0 ? rx : ry;
    const Shape s{pick(-3, 28) - int(std::lround(rx * std::cos(a))), pick(-3, 24) - int(std::lround(r2 * std::sin(a))),
                  rx, ry, pick(0, 1), pick(0, 1), pick(0, 1)};
    ASSERT_EQ(Fast(s), Plain(s)) << s.Name();
  }
}

TEST_F(CircleOvalWalkTest, RadiiOfAnIntAgree) {
  const int radii[] = {1000000000, 2147483647, 123456789};
  for (int r : radii) {
    for (double a : {0.0, 0.4, 0.7854, 1.1, 1.5708}) {
      const int cx = 12 - int(std::lround(r * std::cos(a))), cy = 10 - int(std::lround(r * std::sin(a)));
      for (int fill : {0, 1}) {
        const Shape circle{cx, cy, r, -1, fill, 0, 0}, oval{cx, cy, r, r, fill, 0, 0};
        const std::vector<uint32_t> c = Fast(circle), o = Fast(oval);
        EXPECT_TRUE(Drawn(c)) << circle.Name();
        if (fill == 1) {
          EXPECT_EQ(o, c) << oval.Name();
        } else {
          // The oval blends each point once, the circle once per octant it lies in.
          for (size_t i = 0; i < c.size(); ++i) EXPECT_EQ(o[i] != 0, c[i] != 0) << oval.Name() << " pixel " << i;
        }
      }
    }
  }
  // Long thin ovals, whose plain walk takes about M * M / m steps, and the extremes of the int range.
  const int thin[][4] = {{12, 10 - 3, 2147483647, 3},        {12 - 2147483647, 10, 2147483647, 1},
                         {12, -1000000000, 7, 1000000000},  {INT32_MIN + 1, INT32_MAX, INT32_MIN, INT32_MIN},
                         {INT32_MAX, INT32_MIN, INT32_MAX, 1}, {12 - 1500000000, 10, 1500000000, 1000}};
  for (const auto& t : thin) {
    for (int fill : {0, 1}) {
      for (int ox : {0, 1}) Fast({t[0], t[1], t[2], t[3], fill, ox, 1});
    }
  }
  Fast({12, 10, INT32_MAX, -1, 1, 0, 0});
  Fast({INT32_MIN, INT32_MIN, INT32_MAX, -1, 0, 1, 1});
}

}  // namespace
