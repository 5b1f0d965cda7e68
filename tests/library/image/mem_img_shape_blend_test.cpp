// The flat rule that the shapes apply: every blend mode on both depths, with and without brightness, against
// arithmetic written out from the rule, and the rule's own worked values.
#include "library/image/mem_img_route.h"
#include "library/image/mem_img_shape.h"
#include "mem_img_draw_test_support.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace {

using namespace draw_test;

// Checks the flat blending that the shapes apply against reference arithmetic written out from the
// rule. Flat32 and Flat16 give the expected pixel for each mode on each depth, built from the
// test-support helpers, and return nullopt when the pixel must stay as it was. Each test sets the
// blend mode, parameter and brightness as shared draw state, draws with MemImg_FillBox or another
// shape, and compares every pixel with the reference, falling back to the old destination on
// nullopt. The cases cover every mode on every route the processor takes, fixed worked values,
// stray parameters and the other shapes.
bool White(uint32_t bright) { return (bright & 0xFFFFFFu) == 0xFFFFFFu; }

// The 32-bit flat rule; nullopt when the draw leaves the pixel alone.
std::optional<uint32_t> Flat32(int mode, int p, uint32_t bright, uint32_t C, uint32_t D) {
  int c[3], d[3];
  for (int i = 0; i < 3; ++i) {
    c[i] = (C >> (8 * i)) & 255;
    d[i] = (D >> (8 * i)) & 255;
    // Brightness scales each channel by its matching byte and floors the divide by 256, so even
    // 255 loses a step: 255 * 254 / 256 = 253. A white brightness skips the scaling.
    if (!White(bright)) c[i] = int(c[i] * ((bright >> (8 * i)) & 255) / 256);
  }
  // The colour's own fourth byte rides along in the stored word, so a plain store (mode 0, or mode
  // 1 at 255) writes it.
  const uint32_t word = uint32_t(c[0]) | uint32_t(c[1]) << 8 | uint32_t(c[2]) << 16 | (C & 0xFF000000u);
  uint32_t V = 0;
  // V is the colour weighted by the parameter; only the add and subtract modes use it.
  for (int i = 0; i < 3; ++i) V |= uint32_t(Mul255(p, c[i])) << (8 * i);
  int n[3];
  switch (mode) {
    case 0: return word;
    case 1:
      // Mode 1 at parameter 0 leaves the pixel alone and at 255 is a plain store; only values in
      // between mix.
      if (p == 0) return std::nullopt;
      if (p == 255) return word;
      for (int i = 0; i < 3; ++i) n[i] = MixRef(d[i], c[i], p, 8);
      break;
    // Add and subtract also skip at parameter 0; the packed references decide how carries and
    // borrows cross channel borders.
    case 2: return p == 0 ? std::nullopt : std::optional<uint32_t>(PackedAdd32Ref(D, V));
    case 3: return p == 0 ? std::nullopt : std::optional<uint32_t>(PackedSub32Ref(D, V));
    case 4:
      // Mode 4 ignores the parameter: each channel is the floored product over 256. Mode 11 mixes
      // toward that same product by p, which is why the two agree at 255.
      for (int i = 0; i < 3; ++i) n[i] = int(FloorDiv(c[i] * d[i], 256));
      break;
    case 10:
      for (int i = 0; i < 3; ++i) n[i] = MixRef(d[i], 255 - c[i], p, 8);
      break;
    case 11:
      for (int i = 0; i < 3; ++i) n[i] = MixRef(d[i], int(FloorDiv(c[i] * d[i], 256)), p, 8);
      break;
    // Modes without a rule (5, 7, 9, 12, -1) leave the pixel untouched.
    default: return std::nullopt;
  }
  // Mixed results keep the destination's fourth byte, not the colour's.
  return uint32_t(n[0]) | uint32_t(n[1]) << 8 | uint32_t(n[2]) << 16 | (D & 0xFF000000u);
}

// The 16-bit flat rule.
std::optional<uint32_t> Flat16(int mode, int p, uint32_t bright, uint32_t C, uint32_t D) {
  // kMax is each 5-6-5 channel's top value and kQ its width, so shifting a product by kQ divides
  // by 32 or 64.
  static constexpr int kMax[3] = {31, 63, 31};
  static constexpr int kQ[3] = {5, 6, 5};
  int c[3], d[3], n[3], v[3];
  Split16(C, c);
  Split16(D, d);
  for (int i = 0; i < 3; ++i) {
    // The 16-bit scale shifts by 8: with blue 254, 31 * 254 = 7874, and 7874 >> 8 = 30.
    if (!White(bright)) c[i] = int(c[i] * ((bright >> (8 * i)) & 255)) >> 8;
    v[i] = Mul255(p, c[i]);
  }
  switch (mode) {
    case 0: return Pack16(c);
    case 1:
      if (p == 0) return std::nullopt;
      if (p == 255) return Pack16(c);
      // The 16-bit mix adds a weighted signed difference to the destination rather than using
      // MixRef.
      for (int i = 0; i < 3; ++i) n[i] = d[i] + Diff255(p, c[i] - d[i]);
      break;
    case 2: return p == 0 ? std::nullopt : std::optional<uint32_t>(PackedAdd16Ref(D, Pack16(v)));
    case 3: return p == 0 ? std::nullopt : std::optional<uint32_t>(PackedSub16Ref(D, Pack16(v)));
    case 4:
      for (int i = 0; i < 3; ++i) n[i] = (c[i] * d[i]) >> kQ[i];
      break;
    case 10:
      for (int i = 0; i < 3; ++i) n[i] = d[i] + Diff255(p, kMax[i] - c[i] - d[i]);
      break;
    case 11:
      for (int i = 0; i < 3; ++i) n[i] = d[i] + Diff255(p, ((c[i] * d[i]) >> kQ[i]) - d[i]);
      break;
    default: return std::nullopt;
  }
  return Pack16(n);
}

class FlatRule : public DrawStateTest {};

// Every mode (with the undefined ones) x parameter x brightness x depth, over many destination pixels at once (more
// than the vector rows take at a time, and an odd number), on the scalar loops and on each vector route the
// processor has.
TEST_F(FlatRule, EveryModeOnBothDepthsMatchesTheRule) {
  const int modes[] = {0, 1, 2, 3, 4, 5, 7, 9, 10, 11, 12, -1};
  const int params[] = {0, 1, 77, 128, 254, 255};
  const uint32_t brights[] = {0xFFFFFF, 0x12FFFFFF, 0x80FE40, 0xFFFFFE, 0x000000};
  const uint32_t colors32[] = {0x00000000, 0xFFFFFFFF, 0x7F80FF01, 0x12345678, 0xA0C0E0F0};
  const uint32_t colors16[] = {0x0000, 0xFFFF, 0xF800, 0x07E0, 0x001F, 0x8410, 0x1234, 0xABCD};
  // 67 is odd and wider than a vector row, so each route also runs its leftover tail.
  constexpr int kWidth = 67;
  std::vector<uint32_t> dest(kWidth);
  // A fixed linear congruential seed gives the same destination row on every run.
  uint32_t seed = 12345;
  for (uint32_t& d : dest) {
    seed = seed * 1103515245u + 12345u;
    d = seed ^ (seed >> 13);
  }
  // The route cap comes back however the test ends.
  struct RouteCap {
    // Saves the cap on construction and restores it in the destructor, so a failed ASSERT that
    // returns early still puts it back.
    int saved = SetMemImgBltRouteCapForTest(MEMIMG_ROUTE_SCALAR);
    ~RouteCap() { SetMemImgBltRouteCapForTest(saved); }
  } cap;
  for (const int route : {MEMIMG_ROUTE_SCALAR, MEMIMG_ROUTE_SSE2, MEMIMG_ROUTE_AVX2}) {
    SetMemImgBltRouteCapForTest(route);
    // When the processor lacks a route, the cap yields a lower one; skipping then avoids testing a
    // route twice under the wrong label.
    if (MemImgBltRoute() != route) continue;
    for (int depth : {0, 1}) {
      for (int mode : modes) {
        for (int p : params) {
          for (uint32_t bright : brights) {
            const uint32_t* colors = depth == 1 ? colors32 : colors16;
            const size_t count = depth == 1 ? std::size(colors32) : std::size(colors16);
            for (size_t k = 0; k < count; ++k) {
              // A fresh image for each combination, since the fill overwrites the row.
              Img img(kWidth, 1, depth);
              const uint32_t mask = depth == 1 ? 0xFFFFFFFFu : 0xFFFFu;
              for (int x = 0; x < kWidth; ++x) img.Set(x, 0, dest[size_t(x)] & mask);
              Area(0, 0, kWidth, 1);
              SetMemImgBlendMode(mode, p);
              SetMemImgDrawState(bright);
              MemImg_FillBox(img.get(), nullptr, colors[k]);
              for (int x = 0; x < kWidth; ++x) {
                const uint32_t D = dest[size_t(x)] & mask;
                const auto want =
                    depth == 1 ? Flat32(mode, p, bright, colors[k], D) : Flat16(mode, p, bright, colors[k], D);
                // nullopt means untouched, so the expectation falls back to the original
                // destination pixel.
                ASSERT_EQ(img.Get(x, 0), want.value_or(D))
                    << "route " << route << " depth " << depth << " mode " << mode << " p " << p << std::hex
                    << " bright " << bright << " colour " << colors[k] << " dest " << D;
              }
            }
          }
        }
      }
    }
  }
}

// The worked values of the rules, one destination pixel each.
TEST_F(FlatRule, WorkedValues) {
  struct Case {
    const char* what;
    int depth, mode, param;
    uint32_t bright, color, dest, want;
  };
  // Each case pins one edge of the rule, chiefly how carries and borrows cross channel borders and
  // which fourth byte survives.
  const Case cases[] = {
      {"brightness shifts by 8: blue 254 turns 255 into 253", 1, 0, 255, 0xFFFFFE, 0xFFFFFFFF, 0, 0xFFFEFEFD},
      {"inverted after the brightness", 1, 10, 255, 0x808080, 0x00000000, 0, 0x00FEFEFE},
      {"blue carry sets green's low bit", 1, 2, 255, 0xFFFFFF, 0x00000001, 0x000000FF, 0x000001FF},
      {"red carry becomes the fourth byte", 1, 2, 255, 0xFFFFFF, 0x00020000, 0x00FE0000, 0x01FF0000},
      {"green 1 plus green 1 is 1", 1, 2, 255, 0xFFFFFF, 0x00000100, 0x00000100, 0x00000100},
      {"the destination's fourth byte does not survive an add", 1, 2, 255, 0xFFFFFF, 0, 0xAB000000, 0},
      {"subtracting nothing sets the low bits", 1, 3, 255, 0xFFFFFF, 0, 0x00808080, 0x00818180},
      {"a borrow from blue clears green's low bit", 1, 3, 255, 0xFFFFFF, 0x20, 0x00808010, 0x00818000},
      {"mode 1 with 255 stores the fourth byte", 1, 1, 255, 0xFFFFFF, 0x80112233, 0x01010101, 0x80112233},
      {"mode 11 and mode 4 agree at 255", 1, 11, 255, 0xFFFFFF, 0x00646464, 0x00C8C8C8, 0x004E4E4E},
      {"16-bit brightness 255 takes 31 to 30", 0, 0, 255, 0xFFFFFE, 0xFFFF, 0, 0xF7DE},
      {"16-bit inverted colour after brightness", 0, 10, 255, 0x808080, 0x0000, 0x1234, 0xFFFF},
      {"16-bit blue carry sets green's low bit", 0, 2, 255, 0xFFFFFF, 0x001F, 0x0001, 0x003F},
      {"16-bit subtract of nothing from black", 0, 3, 255, 0xFFFFFF, 0x0000, 0x0000, 0x0800},
      {"16-bit subtract of nothing from white", 0, 3, 255, 0xFFFFFF, 0x0000, 0xFFFF, 0xFFDF},
  };
  for (const Case& c : cases) {
    Img img(1, 1, c.depth);
    img.Set(0, 0, c.dest);
    Area(0, 0, 1, 1);
    SetMemImgBlendMode(c.mode, c.param);
    SetMemImgDrawState(c.bright);
    MemImg_FillBox(img.get(), nullptr, c.color);
    EXPECT_EQ(img.Get(0, 0), c.want) << c.what;
  }
}

// A parameter outside 0..255 (which the front end never passes) is taken as the nearest end instead of reading
// past the product tables; a 16-bit colour's upper half is dropped.
TEST_F(FlatRule, StrayParametersAndColoursStayInRange) {
  for (int depth : {0, 1}) {
    for (int mode : {1, 2, 3, 10, 11}) {
      // Parameters above 255 must act as 255 and those below 0 as 0.
      for (auto [stray, nearest] : {std::pair{300, 255}, std::pair{-5, 0}}) {
        Img a(4, 1, depth), b(4, 1, depth);
        a.Fill(depth == 1 ? 0x00405060u : 0x4567u);
        b.Fill(depth == 1 ? 0x00405060u : 0x4567u);
        Area(0, 0, 4, 1);
        SetMemImgBlendMode(mode, stray);
        // The 16-bit colour on a carries junk in its upper half; matching b's plain colour shows
        // the half is dropped.
        MemImg_FillBox(a.get(), nullptr, depth == 1 ? 0x00C0B0A0u : 0xFFFF89ABu);
        SetMemImgBlendMode(mode, nearest);
        MemImg_FillBox(b.get(), nullptr, depth == 1 ? 0x00C0B0A0u : 0x89ABu);
        EXPECT_EQ(a.Get(0, 0), b.Get(0, 0)) << depth << " mode " << mode << " p " << stray;
      }
    }
  }
}

// The line, circle and oval take the same rule as the box: one pixel of each under a blending mode.
TEST_F(FlatRule, EveryShapeTakesTheSameRule) {
  for (int depth : {0, 1}) {
    const uint32_t color = depth == 1 ? 0x00C08040u : 0x8410u;
    const uint32_t D = depth == 1 ? 0x00305070u : 0x3A6Bu;
    // Mode 11 has no nullopt path, so the dereference below is always valid; brightness 0x80C0FF
    // exercises scaling and mixing together.
    const auto want = depth == 1 ? Flat32(11, 100, 0x80C0FF, color, D) : Flat16(11, 100, 0x80C0FF, color, D);
    for (int shape = 0; shape < 4; ++shape) {
      Img img(8, 8, depth);
      img.Fill(D);
      Area(0, 0, 8, 8);
      SetMemImgBlendMode(11, 100);
      SetMemImgDrawState(0x80C0FF);
      if (shape == 0) MemImg_FillBox(img.get(), nullptr, color);
      // Each call covers (3, 3), so every shape's pixel there must equal the box's.
      if (shape == 1) MemImg_DrawLine(img.get(), 3, 3, 4, 3, color);
      if (shape == 2) MemImg_DrawCircle(img.get(), 3, 3, 0, color, 1, 0, 0);
      if (shape == 3) MemImg_DrawOval(img.get(), 3, 3, 1, 1, color, 1, 0, 0);
      EXPECT_EQ(img.Get(3, 3), *want) << "depth " << depth << " shape " << shape;
    }
  }
}

}  // namespace
