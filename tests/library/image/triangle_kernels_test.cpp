// The pixel kernels of blend modes 0, 1, 2, 3, 4, 10 and 11 on one pixel each: a 1 by 1 source (or a flat
// colour) drawn through a triangle clipped to pixel (0, 0). Expected words are worked by hand from the rules.
#include "triangle_test_support.h"

#include <array>

namespace {

using triangle_test::Image;
using triangle_test::SetArea;

// The four sources a case can draw from: Draw turns kPaletted and kAlpha into the paletted and
// alpha flags of the 1 by 1 source, and kFlat into a null source, so that the colour argument is
// drawn instead.
enum Kind { kDirect, kAlpha, kPaletted, kFlat };

// One single-pixel draw and the word it should leave. The tables below list their columns in this
// aggregate order: name, format, kind, source, dest, mode, p, weight, trans, bright, expected.
// Draw also passes source as the colour argument, so kFlat cases read it as the flat colour.
struct Case {
  const char* name;
  int format;       // 0 16-bit, 1 32-bit
  Kind kind;
  uint32_t source;  // texel as stored (alpha: 32-bit A8R8G8B8, 16-bit (A << 16) | R5G6B5), palette entry, colour
  uint32_t dest;
  int mode, p;
  int weight = -1;  // blend-image weight W, -1 for no blend image
  bool trans = false;
  // Passed to SetMemImgDrawState and read by the cases as 0xRRGGBB: 0x00FFFF drops red, and
  // 0x80FFFF takes 16-bit red 31 down to 14.
  uint32_t bright = 0xFFFFFF;
  // Compared with destination pixel 0 after the draw; a case that leaves it out expects 0.
  uint32_t expected = 0;
};

// Each case draws onto a fresh 2 by 1 destination, and the fixture resets all global draw state
// per draw.
class TriangleKernels : public triangle_test::TriangleTest {
 protected:
  // Draws the case onto pixel (0, 0) of a 2 by 1 destination; returns pixel 0 and checks pixel 1 untouched.
  uint32_t Draw(const Case& c, int paletteKey = 1) {
    // Both pixels start as c.dest, so pixel 1 shows any write that escapes the 1 by 1 area.
    Image dest(2, 1, c.format);
    dest.Set(0, 0, c.dest);
    dest.Set(1, 0, c.dest);
    // For a paletted source the key is paletteKey, a palette index, defaulting to 1. The other
    // kinds get 0x1234 as their key.
    Image src(1, 1, c.format, c.kind == kPaletted, c.kind == kAlpha, c.kind == kPaletted ? uint32_t(paletteKey) : 0x1234);
    // A paletted source draws through palette entry 0, which holds c.source. The other kinds store
    // c.source as the texel itself.
    if (c.kind == kPaletted) src.SetPaletteEntry(0, c.source);
    else src.Set(0, 0, c.source);
    // A blend image with one byte per pixel (format 2). Its single value, 7, is looked up in
    // MemImgBlendGraphTable, so table entry 7 is the weight W.
    Image blend(1, 1, 2);
    blend.At(0, 0)[0] = 7;
    // Entry 7 is rewritten on every Draw, so W from one case never carries into the next. With
    // weight -1 the entry is set to 0, but no blend image is passed.
    MemImgBlendGraphTable[7] = uint8_t(c.weight < 0 ? 0 : c.weight);
    // Mode, parameter, bright and area are global state that MemImg_RasterTriangle reads, so all
    // of them are set before the call. Because every Draw sets them again, the cases do not depend
    // on their order.
    SetMemImgBlendMode(c.mode, c.p);
    SetMemImgDrawState(c.bright);
    SetArea(0, 0, 1, 1);
    // The triangle (0,0), (4,0), (0,4) covers both destination pixels, but the 1 by 1 area clips
    // it to pixel (0,0). All vertices have u = v = 0, so the one texel is sampled.
    const std::array<MEMIMG_VERTEX, 3> v{{{0, 0, 0, 0}, {4, 0, 0, 0}, {0, 4, 0, 0}}};
    // Flat cases pass no source and draw the colour argument. The blend image is passed only when
    // the case gives a weight.
    MemImg_RasterTriangle(dest.get(), c.kind == kFlat ? nullptr : src.get(), v.data(), c.trans ? 1 : 0,
                          c.weight < 0 ? nullptr : blend.get(), c.source);
    EXPECT_EQ(dest.Get(1, 0), c.dest) << c.name << ": outside the area";
    return dest.Get(0, 0);
  }
  // The std::hex makes a failing pair of words print in hex.
  void Run(const Case* cases, size_t n) {
    for (size_t i = 0; i < n; ++i) EXPECT_EQ(Draw(cases[i]), cases[i].expected) << cases[i].name << std::hex;
  }
};

// Packs 8-bit channels as 0xRRGGBB: Rgb(125, 175, 0) is 0x7DAF00.
constexpr uint32_t Rgb(int r, int g, int b) { return uint32_t(r) << 16 | uint32_t(g) << 8 | uint32_t(b); }
// Packs 5-6-5 fields: R5G6B5(30, 62, 30) is 0xF000 | 0x07C0 | 0x1E = 0xF7DE.
constexpr uint32_t R5G6B5(int r, int g, int b) { return uint32_t(r) << 11 | uint32_t(g) << 5 | uint32_t(b); }

// Full weight lands one step short: W 255 draws 255 over 0 as 0xFE per channel. The alpha cases
// come in pairs that differ only in trans, and with trans on the result is one step higher, for
// example 0xFEFEFE against 0xFDFDFD at W 255 and A 255.
TEST_F(TriangleKernels, CopyMode0) {
  // With a coloured bright the three colour bytes follow the bright, while the fourth byte stays
  // the destination's (0xAA). A white bright copies the source's fourth byte as well.
  const Case cases[] = {
      {"32 white copies all four bytes", 1, kDirect, 0x11223344, 0xAABBCCDD, 0, 17, -1, false, 0xFFFFFF, 0x11223344},
      {"32 white with any fourth byte of the bright", 1, kDirect, 0x11223344, 0xAABBCCDD, 0, 0, -1, false, 0x12FFFFFF,
       0x11223344},
      {"32 coloured keeps the fourth byte", 1, kDirect, 0x11FF40FF, 0xAABBCCDD, 0, 0, -1, false, 0xFF00FF,
       0xAAFF0000 | Rgb(255, 0, 255)},
      {"32 paletted white takes the whole entry", 1, kPaletted, 0x77010203, 0xAABBCCDD, 0, 128, -1, false, 0xFFFFFF,
       0x77010203},
      {"32 blend W 255: 255 over 0", 1, kDirect, 0xFFFFFF, 0x00000000, 0, 255, 255, false, 0xFFFFFF, 0xFEFEFE},
      {"32 blend W 0 keeps", 1, kDirect, 0xFFFFFF, 0x12345678, 0, 255, 0, false, 0xFFFFFF, 0x12345678},
      {"16 blend W 255", 0, kDirect, 0xFFFF, 0x0000, 0, 255, 255, false, 0xFFFFFF, R5G6B5(30, 62, 30)},
      {"32 alpha 255 off", 1, kAlpha, 0xFFFFFFFF, 0x00000000, 0, 255, -1, false, 0xFFFFFF, 0x00FEFEFE},
      {"32 alpha 255 on copies the alpha byte too", 1, kAlpha, 0xFFFFFFFF, 0x00000000, 0, 255, -1, true, 0xFFFFFF,
       0xFFFFFFFF},
      {"32 alpha 0 off rewrites", 1, kAlpha, 0x00FFFFFF, 0x5A123456, 0, 255, -1, false, 0xFFFFFF, 0x5A123456},
      {"32 alpha W 255 A 255 off", 1, kAlpha, 0xFFFFFFFF, 0x00000000, 0, 255, 255, false, 0xFFFFFF, 0xFDFDFD},
      {"32 alpha W 255 A 255 on", 1, kAlpha, 0xFFFFFFFF, 0x00000000, 0, 255, 255, true, 0xFFFFFF, 0xFEFEFE},
      {"32 alpha W 255 A 255 off, 0 over 255", 1, kAlpha, 0xFF000000, 0x00FFFFFF, 0, 255, 255, false, 0xFFFFFF,
       0x010101},
      {"32 alpha W 255 A 255 on, 0 over 255", 1, kAlpha, 0xFF000000, 0x00FFFFFF, 0, 255, 255, true, 0xFFFFFF, 0},
      {"16 alpha 255 on copies the low 16 bits", 0, kAlpha, 0xFF8410, 0x0000, 0, 255, -1, true, 0xFFFFFF, 0x8410},
      {"16 coloured red 0", 0, kDirect, 0xFFFF, 0x1234, 0, 255, -1, false, 0x00FFFF, R5G6B5(0, 63, 31)},
      {"32 flat with a fourth byte", 1, kFlat, 0x9A102030, 0x00000000, 0, 255, -1, false, 0xFFFFFF, 0x9A102030},
  };
  Run(cases, std::size(cases));
}

// The expected words fit src·P/256 + dest·(256−P)/256 per channel, each term cut down. At P 64,
// red is 200·64/256 + 100·192/256 = 50 + 75 = 125.
TEST_F(TriangleKernels, AlphaMode1) {
  // P 1 leaves 255 over 0 at 0, since 255/256 cuts to 0. P 4 on 16 bits also changes nothing:
  // 31·4/256 and 63·4/256 both cut to 0.
  const Case cases[] = {
      {"32 P 1 white over 0", 1, kDirect, 0xFFFFFF, 0, 1, 1, -1, false, 0xFFFFFF, 0},
      {"32 P 1 black over 255", 1, kDirect, 0, 0xFFFFFF, 1, 1, -1, false, 0xFFFFFF, 0xFEFEFE},
      {"32 P 128 white over 0", 1, kDirect, 0xFFFFFF, 0, 1, 128, -1, false, 0xFFFFFF, 0x7F7F7F},
      {"32 P 128 black over 255", 1, kDirect, 0, 0xFFFFFF, 1, 128, -1, false, 0xFFFFFF, 0x7F7F7F},
      {"32 P 254", 1, kDirect, 0xFFFFFF, 0, 1, 254, -1, false, 0xFFFFFF, 0xFDFDFD},
      {"32 P 254 black", 1, kDirect, 0, 0xAAFFFFFF, 1, 254, -1, false, 0xFFFFFF, 0xAA010101},
      {"32 P 64 200 over 100, 100 over 200", 1, kDirect, Rgb(200, 100, 0), Rgb(100, 200, 0), 1, 64, -1, false,
       0xFFFFFF, Rgb(125, 175, 0)},
      {"16 P 128 white over 0", 0, kDirect, 0xFFFF, 0, 1, 128, -1, false, 0xFFFFFF, 0x7BEF},
      {"16 P 128 black over white", 0, kDirect, 0, 0xFFFF, 1, 128, -1, false, 0xFFFFFF, 0x8410},
      {"16 P 254 R 31 over 0", 0, kDirect, R5G6B5(31, 0, 0), 0, 1, 254, -1, false, 0xFFFFFF, R5G6B5(30, 0, 0)},
      {"16 P 254 R 0 over 31", 0, kDirect, 0, R5G6B5(31, 0, 0), 1, 254, -1, false, 0xFFFFFF, R5G6B5(1, 0, 0)},
      {"16 P 4 changes nothing", 0, kDirect, 0xFFFF, 0, 1, 4, -1, false, 0xFFFFFF, 0},
      {"16 W 255 P 254 R 31 over 0", 0, kDirect, R5G6B5(31, 0, 0), 0, 1, 254, 255, false, 0xFFFFFF,
       R5G6B5(30, 0, 0)},
      {"16 W 255 P 254 R 0 over 31", 0, kDirect, 0, R5G6B5(31, 0, 0), 1, 254, 255, false, 0xFFFFFF, 0},
      {"32 W 255 A 255 off", 1, kAlpha, 0xFFFFFFFF, 0, 1, 254, 255, false, 0xFFFFFF, 0xFBFBFB},
      {"32 W 255 A 255 off black", 1, kAlpha, 0xFF000000, 0xFFFFFF, 1, 254, 255, false, 0xFFFFFF, 0x030303},
      {"32 W 255 A 255 on", 1, kAlpha, 0xFFFFFFFF, 0, 1, 254, 255, true, 0xFFFFFF, 0xFCFCFC},
      {"32 W 255 A 255 on black", 1, kAlpha, 0xFF000000, 0xFFFFFF, 1, 254, 255, true, 0xFFFFFF, 0x020202},
      {"32 A 255 off", 1, kAlpha, 0xFFFFFFFF, 0, 1, 254, -1, false, 0xFFFFFF, 0xFCFCFC},
      {"32 A 255 on", 1, kAlpha, 0xFFFFFFFF, 0, 1, 254, -1, true, 0xFFFFFF, 0xFDFDFD},
      {"16 A 255 off black over white", 0, kAlpha, 0xFF0000, 0xFFFF, 1, 254, -1, false, 0xFFFFFF, 0x0000},
      {"16 A 255 on black over white", 0, kAlpha, 0xFF0000, 0xFFFF, 1, 254, -1, true, 0xFFFFFF, 0x0821},
      {"coloured bright 0 mixes toward 0", 1, kDirect, 0xFFFFFF, 0x00FFFFFF, 1, 128, -1, false, 0x00FFFF,
       Rgb(127, 255, 255)},
      {"32 flat keeps the fourth byte", 1, kFlat, 0xFFFFFF, 0x77000000, 1, 128, -1, false, 0xFFFFFF, 0x777F7F7F},
  };
  Run(cases, std::size(cases));
}

// Channels are added with saturation, and the expected words keep the carry bits the names mark.
// 128 + 128 gives 0xFF in each channel plus 0x01 in the fourth byte, and a blue carry sets green's
// lowest bit.
TEST_F(TriangleKernels, AddMode2) {
  // P 1 scales the source to 0, but the fourth byte is still cleared (0xAB123456 becomes
  // 0x00123456). P 0 with a flat colour leaves the pixel whole.
  const Case cases[] = {
      {"32 128 + 128 saturates, red's carry in the fourth byte", 1, kDirect, Rgb(128, 128, 128),
       Rgb(128, 128, 128), 2, 255, -1, false, 0xFFFFFF, 0x01FFFFFF},
      {"32 Q 0 clears the fourth byte", 1, kDirect, Rgb(200, 100, 50), 0xAB123456, 2, 1, -1, false, 0xFFFFFF,
       0x00123456},
      {"32 1 + 1: green and red ORed", 1, kDirect, Rgb(1, 1, 1), Rgb(1, 1, 1), 2, 255, -1, false, 0xFFFFFF,
       Rgb(1, 1, 2)},
      {"32 blue carry sets green's lowest bit", 1, kDirect, Rgb(0, 0, 128), Rgb(0, 0, 128), 2, 255, -1, false,
       0xFFFFFF, Rgb(0, 1, 255)},
      {"32 W 255 P 255 scales 200 to 198", 1, kDirect, Rgb(0, 0, 200), 0, 2, 255, 255, false, 0xFFFFFF,
       Rgb(0, 0, 198)},
      {"32 alpha 255 off", 1, kAlpha, 0xFF0000FF, 0, 2, 255, -1, false, 0xFFFFFF, 253},
      {"32 alpha 255 on", 1, kAlpha, 0xFF0000FF, 0, 2, 255, -1, true, 0xFFFFFF, 255},
      {"32 alpha 255 W 255 off", 1, kAlpha, 0xFF0000FF, 0, 2, 255, 255, false, 0xFFFFFF, 252},
      {"32 alpha 255 W 255 on", 1, kAlpha, 0xFF0000FF, 0, 2, 255, 255, true, 0xFFFFFF, 253},
      {"32 alpha 0 off clears the fourth byte", 1, kAlpha, 0x00FFFFFF, 0x99123456, 2, 255, -1, false, 0xFFFFFF,
       0x00123456},
      {"32 alpha 0 on leaves the pixel", 1, kAlpha, 0x00FFFFFF, 0x99123456, 2, 255, -1, true, 0xFFFFFF, 0x99123456},
      {"16 P 128 white over 0", 0, kDirect, 0xFFFF, 0, 2, 128, -1, false, 0xFFFFFF, 0x7BEF},
      {"16 G 62 + 62 saturates to 62, carry into R", 0, kDirect, 0x07C0, 0x07C0, 2, 255, -1, false, 0xFFFFFF,
       0x0FC0},
      {"16 G 63 + 63", 0, kDirect, 0x07E0, 0x07E0, 2, 255, -1, false, 0xFFFFFF, 0x0FE0},
      {"16 G 1 + 62", 0, kDirect, 0x0020, 0x07C0, 2, 255, -1, false, 0xFFFFFF, 0x07E0},
      {"16 R 16 + 16", 0, kDirect, 0x8000, 0x8000, 2, 255, -1, false, 0xFFFFFF, 0xF800},
      {"16 B 16 + 16", 0, kDirect, 0x0010, 0x0010, 2, 255, -1, false, 0xFFFFFF, 0x003F},
      {"16 alpha 128 coloured: bright after the alpha", 0, kAlpha, 0x80F800, 0, 2, 255, -1, false, 0xC8FFFF,
       R5G6B5(11, 0, 0)},
      {"16 alpha 255 off", 0, kAlpha, 0xFFF800, 0, 2, 255, -1, false, 0xFFFFFF, R5G6B5(30, 0, 0)},
      {"16 alpha 255 on", 0, kAlpha, 0xFFF800, 0, 2, 255, -1, true, 0xFFFFFF, R5G6B5(31, 0, 0)},
      {"P 0 draws nothing", 1, kFlat, 0xFFFFFF, 0x11223344, 2, 0, -1, false, 0xFFFFFF, 0x11223344},
  };
  Run(cases, std::size(cases));
}

// At P 0 a paletted source still rewrites the pixel, while a direct or flat source draws nothing.
TEST_F(TriangleKernels, SubtractMode3) {
  // With dest (200, 77, 10) and source (1, 3, 20) the expected word is (201, 74, 0): blue 10 − 20
  // clamps to 0, green is 77 − 3 = 74, and red comes out one above its dest.
  const Case cases[] = {
      {"32 paletted P 0 still rewrites", 1, kPaletted, 0xFFFFFF, 0xFF000000 | Rgb(30, 20, 10), 3, 0, -1, false,
       0xFFFFFF, Rgb(31, 21, 10)},
      {"32 paletted P 0 on white", 1, kPaletted, 0xFFFFFF, 0xFFFFFFFF, 3, 0, -1, false, 0xFFFFFF, 0x00FFFFFF},
      {"16 paletted P 0", 0, kPaletted, 0xFFFF, R5G6B5(10, 20, 30), 3, 0, -1, false, 0xFFFFFF, R5G6B5(11, 20, 30)},
      {"16 paletted P 0, odd G", 0, kPaletted, 0xFFFF, R5G6B5(11, 21, 31), 3, 0, -1, false, 0xFFFFFF,
       R5G6B5(11, 20, 31)},
      {"32 direct P 0 draws nothing", 1, kDirect, 0xFFFFFF, 0xFFFFFFFF, 3, 0, -1, false, 0xFFFFFF, 0xFFFFFFFF},
      {"32 white from white", 1, kDirect, 0xFFFFFF, 0xFFFFFFFF, 3, 255, -1, false, 0xFFFFFF, 0x00010100},
      {"32 equal greens give 1", 1, kDirect, Rgb(100, 100, 100), 0xAB000000 | Rgb(50, 100, 200), 3, 255, -1, false,
       0xFFFFFF, Rgb(0, 1, 100)},
      {"32 blue clamps, red ends above", 1, kDirect, Rgb(1, 3, 20), Rgb(200, 77, 10), 3, 255, -1, false, 0xFFFFFF,
       Rgb(201, 74, 0)},
      {"32 halves", 1, kDirect, Rgb(64, 64, 64), 0x55000000 | Rgb(128, 128, 128), 3, 255, -1, false, 0xFFFFFF,
       Rgb(65, 65, 64)},
      {"16 white from white", 0, kDirect, 0xFFFF, 0xFFFF, 3, 255, -1, false, 0xFFFFFF, 0x0800},
      {"16 white from black", 0, kDirect, 0xFFFF, 0, 3, 255, -1, false, 0xFFFFFF, 0},
      {"16 mixed fields", 0, kDirect, 0x296C, 0xA50A, 3, 255, -1, false, 0xFFFFFF, 0x8BC0},
      {"16 small Q", 0, kDirect, R5G6B5(1, 2, 0), 0xA50A, 3, 255, -1, false, 0xFFFFFF, 0xACCA},
      {"32 alpha 255 off", 1, kAlpha, 0xFF0000FF, 0xFF, 3, 255, -1, false, 0xFFFFFF, 0x010102},
      {"32 alpha 255 on", 1, kAlpha, 0xFF0000FF, 0xFF, 3, 255, -1, true, 0xFFFFFF, 0x010100},
      {"32 alpha 255 W 255 off", 1, kAlpha, 0xFF0000FF, 0xFF, 3, 255, 255, false, 0xFFFFFF, 0x010103},
      {"32 alpha 255 W 255 on", 1, kAlpha, 0xFF0000FF, 0xFF, 3, 255, 255, true, 0xFFFFFF, 0x010102},
      {"32 alpha 0 off rewrites with Q 0", 1, kAlpha, 0x00FFFFFF, 0x77000000 | Rgb(10, 20, 30), 3, 255, -1, false,
       0xFFFFFF, Rgb(11, 21, 30)},
      {"32 alpha 0 on leaves the pixel", 1, kAlpha, 0x00FFFFFF, 0x77000000 | Rgb(10, 20, 30), 3, 255, -1, true,
       0xFFFFFF, 0x77000000 | Rgb(10, 20, 30)},
      {"16 alpha 128 coloured: bright after the alpha", 0, kAlpha, 0x80F800, R5G6B5(31, 0, 0), 3, 255, -1, false,
       0xC8FFFF, R5G6B5(21, 0, 0)},
      {"flat P 0 draws nothing", 0, kFlat, 0xFFFF, 0x1234, 3, 0, -1, false, 0xFFFFFF, 0x1234},
  };
  Run(cases, std::size(cases));
}

// In these cases the result depends on the product, not on P: white on white is 0xFEFEFE at P 0
// and 0xF7DE on 16 bits at P 128. W 0 and alpha 0 zero the colour but keep the destination's
// fourth byte.
TEST_F(TriangleKernels, MultiplyMode4) {
  const Case cases[] = {
      {"32 white on white", 1, kDirect, 0xFFFFFF, 0xFFFFFFFF, 4, 0, -1, false, 0xFFFFFF, 0xFFFEFEFE},
      {"16 white on white", 0, kDirect, 0xFFFF, 0xFFFF, 4, 128, -1, false, 0xFFFFFF, 0xF7DE},
      {"16 half on white", 0, kDirect, 0x8410, 0xFFFF, 4, 255, -1, false, 0xFFFFFF, 0x7BEF},
      {"W 0 writes 0", 1, kDirect, 0xFFFFFF, 0x44FFFFFF, 4, 255, 0, false, 0xFFFFFF, 0x44000000},
      {"alpha 0 clears the colour", 1, kAlpha, 0x00FFFFFF, 0x44FFFFFF, 4, 255, -1, true, 0xFFFFFF, 0x44000000},
      {"32 alpha 255 off", 1, kAlpha, 0xFFFFFFFF, 0xFFFFFF, 4, 255, -1, false, 0xFFFFFF, 0xFDFDFD},
      {"32 alpha 255 on", 1, kAlpha, 0xFFFFFFFF, 0xFFFFFF, 4, 255, -1, true, 0xFFFFFF, 0xFEFEFE},
      {"32 alpha 255 W 255 off", 1, kAlpha, 0xFFFFFFFF, 0xFFFFFF, 4, 255, 255, false, 0xFFFFFF, 0xFCFCFC},
      {"32 alpha 255 W 255 on", 1, kAlpha, 0xFFFFFFFF, 0xFFFFFF, 4, 255, 255, true, 0xFFFFFF, 0xFDFDFD},
      {"16 bright red 128", 0, kDirect, R5G6B5(31, 0, 0), R5G6B5(31, 0, 0), 4, 255, -1, false, 0x80FFFF,
       R5G6B5(14, 0, 0)},
      {"32 flat keeps the fourth byte", 1, kFlat, Rgb(128, 128, 128), 0x99FFFFFF, 4, 255, -1, false, 0xFFFFFF,
       0x997F7F7F},
  };
  Run(cases, std::size(cases));
}

// Where the bright is applied depends on the source. With a texture the texel is inverted first:
// black becomes 255, and bright 128 takes it to 0x7F. A flat colour is scaled by the bright first:
// 0 stays 0, inverts to 255 and draws as 0xFE at P 255.
TEST_F(TriangleKernels, InvertMode10) {
  const Case cases[] = {
      {"32 P 255 black over black", 1, kDirect, 0, 0, 10, 255, -1, false, 0xFFFFFF, 0xFEFEFE},
      {"32 P 255 white over white", 1, kDirect, 0xFFFFFF, 0xFFFFFF, 10, 255, -1, false, 0xFFFFFF, 0},
      {"32 P 255 mixed", 1, kDirect, Rgb(128, 0, 255), Rgb(128, 255, 0), 10, 255, -1, false, 0xFFFFFF,
       Rgb(127, 255, 0)},
      {"16 P 255 black over black", 0, kDirect, 0, 0, 10, 255, -1, false, 0xFFFFFF, 0xFFFF},
      {"16 P 255 white over white", 0, kDirect, 0xFFFF, 0xFFFF, 10, 255, -1, false, 0xFFFFFF, 0},
      {"32 P 128", 1, kDirect, 0, 0, 10, 128, -1, false, 0xFFFFFF, 0x7F7F7F},
      {"16 P 128", 0, kDirect, 0, 0, 10, 128, -1, false, 0xFFFFFF, R5G6B5(15, 31, 15)},
      {"32 target one below", 1, kDirect, Rgb(255, 255, 156), Rgb(0, 0, 100), 10, 128, -1, false, 0xFFFFFF,
       Rgb(0, 0, 99)},
      {"16 target one below", 0, kDirect, R5G6B5(22, 63, 31), R5G6B5(10, 0, 0), 10, 128, -1, false, 0xFFFFFF,
       R5G6B5(10, 0, 0)},
      {"16 W 255", 0, kDirect, 0, 0, 10, 255, 255, false, 0xFFFFFF, R5G6B5(30, 62, 30)},
      {"32 W 255 A 255 off", 1, kAlpha, 0xFF000000, 0, 10, 255, 255, false, 0xFFFFFF, 0xFCFCFC},
      {"32 bright 128 inverts first", 1, kDirect, 0, 0, 10, 255, -1, false, 0x808080, 0x7F7F7F},
      {"16 bright 128 inverts first", 0, kDirect, 0, 0, 10, 255, -1, false, 0x808080, R5G6B5(15, 31, 15)},
      {"32 flat: bright before the inversion", 1, kFlat, 0, 0, 10, 255, -1, false, 0x808080, 0xFEFEFE},
      {"16 flat: bright before the inversion", 0, kFlat, 0, 0, 10, 255, -1, false, 0x808080, 0xFFFF},
      {"32 alpha 255 off", 1, kAlpha, 0xFF000000, 0, 10, 255, -1, false, 0xFFFFFF, 0xFDFDFD},
      {"32 alpha 255 on", 1, kAlpha, 0xFF000000, 0, 10, 255, -1, true, 0xFFFFFF, 0xFEFEFE},
      {"16 alpha 255 off", 0, kAlpha, 0xFF0000, 0, 10, 255, -1, false, 0xFFFFFF, R5G6B5(30, 62, 30)},
      {"16 alpha 255 on", 0, kAlpha, 0xFF0000, 0, 10, 255, -1, true, 0xFFFFFF, 0xFFFF},
      {"16 P 4 changes nothing", 0, kDirect, 0, 0, 10, 4, -1, false, 0xFFFFFF, 0},
      {"P 0 keeps the pixel", 1, kAlpha, 0x80123456, 0x42424242, 10, 0, 255, true, 0xFFFFFF, 0x42424242},
  };
  Run(cases, std::size(cases));
}

// P 255 gives the plain product and P 0 keeps the destination. P 1 on white over white still takes
// each channel from 255 to 254.
TEST_F(TriangleKernels, WeightedMultiplyMode11) {
  const Case cases[] = {
      {"32 P 255 gives the product", 1, kDirect, Rgb(128, 128, 128), 0xFFFFFFFF, 11, 255, -1, false, 0xFFFFFF,
       0xFF7F7F7F},
      {"16 flat P 255 gives the product", 0, kFlat, 0x8410, 0xFFFF, 11, 255, -1, false, 0xFFFFFF, 0x7BEF},
      {"32 white on white P 1", 1, kDirect, 0xFFFFFF, 0xFFFFFF, 11, 1, -1, false, 0xFFFFFF, 0xFEFEFE},
      {"32 white on white P 0", 1, kDirect, 0xFFFFFF, 0xFFFFFF, 11, 0, -1, false, 0xFFFFFF, 0xFFFFFF},
      {"32 channel 1 under white", 1, kDirect, 0xFFFFFF, Rgb(1, 1, 1), 11, 7, -1, false, 0xFFFFFF, 0},
      {"16 white P 255", 0, kPaletted, 0xFFFF, 0xFFFF, 11, 255, -1, false, 0xFFFFFF, 0xF7DE},
      {"16 white P 254", 0, kDirect, 0xFFFF, 0xFFFF, 11, 254, -1, false, 0xFFFFFF, 0xFFFF},
      {"16 W 1 P 1", 0, kDirect, 0xFFFF, 0xFFFF, 11, 1, 1, false, 0xFFFFFF, 0xF7DE},
      {"16 flat P 128", 0, kFlat, 0x8410, 0xFFFF, 11, 128, -1, false, 0xFFFFFF, R5G6B5(23, 47, 23)},
      {"32 alpha 255 on", 1, kAlpha, 0xFF000000, 0xFFFFFF, 11, 255, -1, true, 0xFFFFFF, 0},
      {"32 alpha 255 off", 1, kAlpha, 0xFF000000, 0xFFFFFF, 11, 255, -1, false, 0xFFFFFF, 0x010101},
      {"32 alpha 255 W 255 on", 1, kAlpha, 0xFF000000, 0xFFFFFFFF, 11, 255, 255, true, 0xFFFFFF, 0xFF010101},
      {"32 alpha 255 W 255 off", 1, kAlpha, 0xFF000000, 0xFFFFFFFF, 11, 255, 255, false, 0xFFFFFF, 0xFF020202},
      {"32 white alpha 255 W 255 off", 1, kAlpha, 0xFFFFFFFF, 0xFFFFFFFF, 11, 255, 255, false, 0xFFFFFF,
       0xFFFEFEFE},
      {"alpha 0 keeps", 1, kAlpha, 0x00000000, 0xFFFFFF, 11, 255, -1, false, 0xFFFFFF, 0xFFFFFF},
      {"16 G in place, white", 0, kAlpha, 0x800020, 0x07E0, 11, 255, -1, false, 0xFFFFFF, 0x0400},
      {"16 G by value, coloured", 0, kAlpha, 0x800020, 0x07E0, 11, 255, -1, false, 0xFEFFFF, 0x03E0},
  };
  Run(cases, std::size(cases));
}

// A texel is skipped only when trans is on, the source has a transparent colour, and the colour
// matches the key.
TEST_F(TriangleKernels, TransparentColourTests) {
  struct KeyCase {
    const char* name;
    Case c;
    int key;
  } cases[] = {
      {"paletted index equal to the key", {"", 1, kPaletted, 0xFFFFFF, 0, 0, 255, -1, true}, 0},
      {"paletted key 256 never matches", {"", 1, kPaletted, 0xFFFFFF, 0, 0, 255, -1, true, 0xFFFFFF, 0xFFFFFF}, 256},
  };
  // With key 0 the texel (index 0) matches, so the destination stays 0. Key 256 is beyond any
  // 8-bit index, so the white entry is drawn.
  for (const KeyCase& k : cases) EXPECT_EQ(Draw(k.c, k.key), k.c.expected) << k.name;

  // A 32-bit texel equal to the key in b, g, r but not in the fourth byte is drawn.
  Image dest(1, 1, 1), src(1, 1, 1, 0, 0, 0x00FFFFFF), srcAlpha(1, 1, 1, 0, 1, 0xFFFFFFFF);
  // The direct calls below do not set mode, parameter, bright or area. They draw with mode 0, P
  // 255, a white bright and the 1 by 1 area that the last Draw above left set.
  const std::array<MEMIMG_VERTEX, 3> v{{{0, 0, 0, 0}, {4, 0, 0, 0}, {0, 4, 0, 0}}};
  // The texel matches the key 0x00FFFFFF in blue, green and red but not in the fourth byte, so it
  // is drawn in full.
  src.Set(0, 0, 0x01FFFFFF);
  MemImg_RasterTriangle(dest.get(), src.get(), v.data(), 1, nullptr, 0);
  EXPECT_EQ(dest.Get(0, 0), 0x01FFFFFFu);
  src.Set(0, 0, 0x00FFFFFF);
  dest.Set(0, 0, 0);
  MemImg_RasterTriangle(dest.get(), src.get(), v.data(), 1, nullptr, 0);
  EXPECT_EQ(dest.Get(0, 0), 0u);
  // Without a transparent colour the key is drawn although the caller asks for transparency.
  src->body->hasKeyColor = 0;
  MemImg_RasterTriangle(dest.get(), src.get(), v.data(), 1, nullptr, 0);
  EXPECT_EQ(dest.Get(0, 0), 0x00FFFFFFu);
  // A source with alpha compares no colour.
  srcAlpha.Set(0, 0, 0xFFFFFFFF);
  dest.Set(0, 0, 0);
  MemImg_RasterTriangle(dest.get(), srcAlpha.get(), v.data(), 1, nullptr, 0);
  EXPECT_EQ(dest.Get(0, 0), 0xFFFFFFFFu);
}

// Mode 1 at parameter 255 draws exactly as mode 0, for every source kind and option.
TEST_F(TriangleKernels, Mode1AtFullParameterEqualsMode0) {
  // 2 formats × 4 kinds × 2 weights × 2 trans × 2 brights × 3 alphas make 192 combinations, each
  // drawn once in mode 0 and once in mode 1.
  for (int format : {0, 1})
    for (Kind kind : {kDirect, kAlpha, kPaletted, kFlat})
      for (int weight : {-1, 100})
        for (bool trans : {false, true})
          for (uint32_t bright : {0xFFFFFFu, 0x4080C0u})
            for (uint32_t alpha : {0u, 77u, 255u}) {
              // A 16-bit destination keeps only the low 16 bits of the mixed pattern.
              Case c{"", format, kind, 0, 0x5A3C96E1u & (format ? 0xFFFFFFFFu : 0xFFFFu), 0, 255, weight, trans,
                     bright};
              // On 32 bits every kind carries the alpha in the fourth byte. On 16 bits only an
              // alpha source has its alpha at bit 16 and up; the other kinds get the plain 5-6-5
              // word.
              c.source = format ? (alpha << 24 | 0x9F2B64) : (kind == kAlpha ? (alpha << 16 | 0x9B2C) : 0x9B2C);
              // Draw sets all draw state afresh, so the second draw differs from the first only in
              // its mode.
              const uint32_t copy = Draw(c);
              c.mode = 1;
              EXPECT_EQ(Draw(c), copy) << format << " " << kind << " " << weight << trans << bright << alpha;
            }
}

}  // namespace
