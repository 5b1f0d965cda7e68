// The worked examples of the pixel rules, one 1x1 blit each, with results worked out by hand: the odd ones
// (packed add guard bits, subtract rewriting untouched channels, multiply by white darkening) included.
#include "library/graphics/software/mem_img_blt.h"
#include "mem_img_blt_test_support.h"

#include <gtest/gtest.h>

namespace {

using blt_test::Kind;
using blt_test::TestImage;

// One 1x1 blit: source and destination share formatIndex (0 for 16-bit, 1 for 32-bit), and
// expected is the destination word read back afterwards.
struct PixelCase {
  const char* name;
  int formatIndex;
  Kind kind;
  // mode and param go to SetMemImgBlendMode, and bright goes to SetMemImgDrawState, before the
  // blit.
  int mode, param;
  uint32_t bright;
  int blendByte;       // -1: no blend image (the test's blend table maps a byte to itself)
  // The transparency flag handed to MemImg_Blt; only the alpha-0 case with transparency on uses 1.
  int trans;
  uint32_t source;     // raw pixel: 16-bit alpha in bits 16..23, 32-bit alpha in byte 3
  uint32_t dest;
  uint32_t expected;
};

// Every case runs under BltWorld, so the blend table maps each byte to itself and the state is
// restored afterwards.
class PixelRules : public blt_test::BltWorld {};

TEST_F(PixelRules, WorkedExamples) {
  // The 16-bit results keep red in bits 11 to 15: mode 1 at 128 takes red 31 to 31 * 128 >> 8 =
  // 15, which is 0x7800, and weight 255 gives 31 * 255 >> 8 = 30, which is 0xF000.
  const PixelCase cases[] = {
      // 16-bit destinations.
      {"mode 1 at 128: red 31 over 0 gives 15", 0, Kind::Plain, 1, 128, 0xFFFFFF, -1, 0, 0xF800, 0x0000, 0x7800},
      {"mode 10 at 255: exactly the inverted source", 0, Kind::Plain, 10, 255, 0xFFFFFF, -1, 0, 0x1234, 0x5555,
       0xEDCB},
      {"mode 10 at 0: destination unchanged", 0, Kind::Plain, 10, 0, 0xFFFFFF, -1, 0, 0x1234, 0x5555, 0x5555},
      {"mode 0 weight 255: red 31 over 0 gives 30", 0, Kind::Plain, 0, 255, 0xFFFFFF, 255, 0, 0xF800, 0x0000,
       0xF000},
      {"mode 0 weight 0: destination unchanged", 0, Kind::Plain, 0, 255, 0xFFFFFF, 0, 0, 0xF800, 0x5555, 0x5555},
      {"mode 2: white plus anything is white", 0, Kind::Plain, 2, 255, 0xFFFFFF, -1, 0, 0xFFFF, 0x1234, 0xFFFF},
      {"mode 2: black plus black", 0, Kind::Plain, 2, 255, 0xFFFFFF, -1, 0, 0x0000, 0x0000, 0x0000},
      {"mode 2: the green guard bit is ORed", 0, Kind::Plain, 2, 255, 0xFFFFFF, -1, 0, 0x0020, 0x0020, 0x0020},
      {"mode 3 with t = 0 rewrites the guard bits", 0, Kind::Plain, 3, 1, 0xFFFFFF, -1, 0, 0xF7DE, 0x1234, 0x1A14},
      {"mode 4 alpha 0, transparency on: untouched", 0, Kind::Alpha, 4, 255, 0xFFFFFF, -1, 1, 0x0000FFFF, 0x5555,
       0x5555},
      {"mode 4 alpha 0, transparency off: black", 0, Kind::Alpha, 4, 255, 0xFFFFFF, -1, 0, 0x0000FFFF, 0x5555, 0},
      {"mode 4 white source: red 31 becomes 30", 0, Kind::Plain, 4, 255, 0xFFFFFF, -1, 0, 0xFFFF, 0xF800, 0xF000},
      {"alpha source, mode 0, transparency off: alpha 0 is copied", 0, Kind::Alpha, 0, 255, 0xFFFFFF, -1, 0,
       0x00001234, 0x5555, 0x1234},
      {"mode 1 at 255 copies an alpha source as mode 0 does", 0, Kind::Alpha, 1, 255, 0xFFFFFF, -1, 0, 0x00801234,
       0x5555, 0x1234},
      {"a bright of 0xFFFFFF with a top byte is white", 0, Kind::Alpha, 0, 255, 0xFFFFFFFF, -1, 0, 0x00801234,
       0x5555, 0x1234},
      {"mode 2 scales by alpha before the bright", 0, Kind::Alpha, 2, 255, 0xFEFFFF, -1, 0, 0x0081F800, 0x0000,
       0x7000},
      {"mode 11 alpha: green keeps five more fraction bits", 0, Kind::Alpha, 11, 255, 0xFFFFFF, -1, 0, 0x00C80020,
       0x0120, 0x0040},
      {"mode 5 draws nothing", 0, Kind::Plain, 5, 255, 0xFFFFFF, -1, 0, 0xFFFF, 0x5555, 0x5555},
      {"mode 3 at 0 draws nothing", 0, Kind::Palette, 3, 0, 0xFFFFFF, -1, 0, 1, 0x5555, 0x5555},
      // 32-bit destinations.
      {"mode 1 at 128: 255 over 0 gives 127, byte 3 kept", 1, Kind::Plain, 1, 128, 0xFFFFFF, -1, 0, 0x000000FF,
       0xAA000000, 0xAA00007F},
      {"mode 10 at 255: black over black gives 254", 1, Kind::Plain, 10, 255, 0xFFFFFF, -1, 0, 0, 0, 0x00FEFEFE},
      {"mode 2: red 255 plus 2 stays 255, byte 3 is the carry", 1, Kind::Plain, 2, 255, 0xFFFFFF, -1, 0,
       0x00020000, 0x00FF0000, 0x01FF0000},
      {"mode 2: white plus 0x010101 stays white", 1, Kind::Plain, 2, 255, 0xFFFFFF, -1, 0, 0x00010101, 0x00FFFFFF,
       0x00FFFFFF},
      {"mode 3 at 1 below white: low bits of green and red set, byte 3 cleared", 1, Kind::Plain, 3, 1, 0xFFFFFF, -1,
       0, 0x00808080, 0x7F1234AB, 0x001335AB},
      {"mode 4 white source: 255 becomes 254", 1, Kind::Plain, 4, 255, 0xFFFFFF, -1, 0, 0x00FFFFFF, 0x33FF00FF,
       0x33FE00FE},
      {"mode 0 copies byte 3 of the source", 1, Kind::Plain, 0, 255, 0xFFFFFF, -1, 0, 0x7B123456, 0x11000000,
       0x7B123456},
      {"mode 0 with a bright keeps byte 3 of the destination", 1, Kind::Plain, 0, 255, 0xFF00FF, -1, 0, 0x7B123456,
       0x11000000, 0x11120056},
      {"mode 1 at 255 copies the whole alpha word", 1, Kind::Alpha, 1, 255, 0xFFFFFF, -1, 0, 0x40102030, 0x11000000,
       0x40102030},
      {"mode 9 draws nothing", 1, Kind::Plain, 9, 255, 0xFFFFFF, -1, 0, 0x00FFFFFF, 0x00123456, 0x00123456},
      {"mode 12 draws nothing", 1, Kind::Plain, 12, 255, 0xFFFFFF, -1, 0, 0x00FFFFFF, 0x00123456, 0x00123456},
  };
  for (const PixelCase& c : cases) {
    SCOPED_TRACE(c.name);
    // The transparent colour 0xFFFFFFFF is none of the raw source values in the table, so with
    // transparency on only the alpha rule decides.
    TestImage source(1, 1, c.formatIndex, c.kind, 0xFFFFFFFF);
    if (c.kind == Kind::Palette) {
      // The paletted source holds the index itself, and that entry is set to white 0xFFFF.
      source.SetPalette(int(c.source), 0xFFFF);
      source.Set(0, 0, c.source);
    } else {
      source.Set(0, 0, c.source);
    }
    TestImage dest(1, 1, c.formatIndex);
    dest.Set(0, 0, c.dest);
    // The blend image is always built but handed over only when blendByte is set, and the identity
    // table makes that byte the weight.
    TestImage blend(1, 1, MEMIMG_FORMAT_SINGLE8);
    if (c.blendByte >= 0) blend.Set(0, 0, uint32_t(c.blendByte));
    // The draw area is the single pixel, and mode, parameter and bright come from the case.
    SetState(c.mode, c.param, c.bright, RECT{0, 0, 1, 1});
    MemImg_Blt(dest.get(), source.get(), 0, 0, c.trans, c.blendByte >= 0 ? blend.get() : nullptr);
    // The hex dump of the actual word shows which channel or guard bit differs.
    EXPECT_EQ(c.expected, dest.Get(0, 0)) << std::hex << "got " << dest.Get(0, 0);
  }
}

}  // namespace
