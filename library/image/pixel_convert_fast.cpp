// The fast pairs of the conversion blit. Each pair is one pixel rule (a function of the source value) run by a
// loop made for its pixel sizes: palette sources through a 256-entry table of results, 16-bit to 16-bit pairs
// two pixels per 32-bit step with a one-pixel tail. The per-pixel form runs the same rule one pixel at a time.
// Narrowing keeps the top bits of a channel; widening shifts left and leaves the new low bits 0.
#include "library/image/color_code.h"
#include "library/image/pixel_convert_paths.h"
#include "library/image/pixel_io.h"

#include <cstring>
#include <iterator>

namespace {

// What a pixel rule may need besides the source value.
struct FastContext {
  // Set from the source format for every job, but only the palette-to-ARGB8 and ABGR8 rules read
  // it.
  bool sourceAlpha;   // the source format has an alpha field (palette sources)
  // Filled by KeyForSource only for key-to-alpha jobs; it stays 0 and unread otherwise.
  uint32_t key;       // the key colour in the form the source compares with
};

using PixelRule = uint32_t (*)(uint32_t, const FastContext&);

// Channel helpers over an 0xAARRGGBB value.
constexpr uint32_t R8(uint32_t v) { return (v >> 16) & 0xff; }
constexpr uint32_t G8(uint32_t v) { return (v >> 8) & 0xff; }
constexpr uint32_t B8(uint32_t v) { return v & 0xff; }
// Keeps the top 5, 6 and 5 bits. For example, r 0xff, g 0x80, b 0x10 give 31<<11 | 32<<5 | 2 =
// 0xFC02.
constexpr uint32_t To565(uint32_t r, uint32_t g, uint32_t b) { return (r >> 3) << 11 | (g >> 2) << 5 | b >> 3; }
constexpr uint32_t To555(uint32_t r, uint32_t g, uint32_t b) { return (r >> 3) << 10 | (g >> 3) << 5 | b >> 3; }
constexpr uint32_t ToArgb(uint32_t a, uint32_t r, uint32_t g, uint32_t b) { return a << 24 | r << 16 | g << 8 | b; }
constexpr uint32_t ToAbgr(uint32_t a, uint32_t r, uint32_t g, uint32_t b) { return a << 24 | b << 16 | g << 8 | r; }
// Exchanges bytes 0 and 2 and keeps alpha and green. For example, 0x11223344 becomes 0x11443322.
constexpr uint32_t SwapRedBlue(uint32_t v) { return (v & 0xff00ff00u) | (v >> 16 & 0xff) | (v & 0xff) << 16; }

// 16-bit sources split into channels already at 8-bit height (plain shift).
struct Rgb {
  uint32_t r, g, b;
};
// The low bits come back 0. For example, white 0xFFFF becomes r 248, g 252, b 248, not 255.
constexpr Rgb From565(uint32_t v) { return {(v >> 11 & 31) << 3, (v >> 5 & 63) << 2, (v & 31) << 3}; }
constexpr Rgb From555(uint32_t v) { return {(v >> 10 & 31) << 3, (v >> 5 & 31) << 3, (v & 31) << 3}; }
// Colour sits in the top 15 bits; bit 0 is ignored.
constexpr Rgb From5551(uint32_t v) { return {(v >> 11 & 31) << 3, (v >> 6 & 31) << 3, (v >> 1 & 31) << 3}; }
// The alpha nibble is always forced to 0xf, and each channel keeps its top 4 bits.
constexpr uint32_t To4444(Rgb c) { return 0xf000 | (c.r >> 4) << 8 | (c.g >> 4) << 4 | c.b >> 4; }

// --- Rules without options -----------------------------------------------------------------------------------
uint32_t Same(uint32_t v, const FastContext&) { return v; }
// Copies the one channel into both. For example, 0x7f becomes 0x7f7f.
uint32_t Ch1ToCh2(uint32_t v, const FastContext&) { return v | v << 8; }
// Copies the byte into all four bytes, alpha included. For example, 0x7f becomes 0x7f7f7f7f.
uint32_t Ch1To32(uint32_t v, const FastContext&) { return v * 0x01010101u; }
// Repeats both channels in each half. For example, 0xAABB becomes 0xAABBAABB.
uint32_t Ch2To32(uint32_t v, const FastContext&) { return v | v << 16; }

// Palette rules receive the whole entry as the 0xAARRGGBB value the channel helpers read.
uint32_t PalTo565(uint32_t v, const FastContext&) { return To565(R8(v), G8(v), B8(v)); }
uint32_t PalTo555(uint32_t v, const FastContext&) { return To555(R8(v), G8(v), B8(v)); }
// The entry's alpha byte is kept only when the source format declares alpha; otherwise the pixel
// becomes opaque.
uint32_t PalToArgb(uint32_t v, const FastContext& c) { return c.sourceAlpha ? v : v | 0xff000000u; }
uint32_t PalToAbgr(uint32_t v, const FastContext& c) { return SwapRedBlue(PalToArgb(v, c)); }
// The top byte is set to 0xff even though the XRGB8 destination has no alpha mask.
uint32_t PalToXrgb(uint32_t v, const FastContext&) { return v | 0xff000000u; }

// BGR8 holds red in its low byte; RGB8 in its high byte.
uint32_t Bgr8To555Set(uint32_t v, const FastContext&) { return To555(B8(v), G8(v), R8(v)) | 0x8000; }
uint32_t Bgr8To565(uint32_t v, const FastContext&) { return To565(B8(v), G8(v), R8(v)); }
uint32_t Bgr8ToArgb(uint32_t v, const FastContext&) { return SwapRedBlue(v) | 0xff000000u; }
uint32_t Bgr8ToAbgr(uint32_t v, const FastContext&) { return v | 0xff000000u; }
uint32_t Rgb8To565(uint32_t v, const FastContext&) { return To565(R8(v), G8(v), B8(v)); }
uint32_t Rgb8To555(uint32_t v, const FastContext&) { return To555(R8(v), G8(v), B8(v)); }
uint32_t Rgb8ToArgb(uint32_t v, const FastContext&) { return v | 0xff000000u; }
uint32_t Rgb8ToAbgr(uint32_t v, const FastContext&) { return SwapRedBlue(v) | 0xff000000u; }

uint32_t Argb8ToAbgr(uint32_t v, const FastContext&) { return SwapRedBlue(v); }

uint32_t A1555ToAbgr(uint32_t v, const FastContext&) {
  const Rgb c = From555(v);
  return ToAbgr((v & 0x8000) ? 0xff : 0, c.r, c.g, c.b);
}
uint32_t X555ToA1555(uint32_t v, const FastContext&) { return v | 0x8000; }
uint32_t X555To4444(uint32_t v, const FastContext&) { return To4444(From555(v)); }
// Widens green from 5 to 6 bits by repeating its lowest bit: g 31 gives 63, g 16 gives 32, g 1
// gives 3. Red and blue keep their 5 bits.
uint32_t X555To565(uint32_t v, const FastContext&) {
  const uint32_t g = v >> 5 & 31;
  return (v >> 10 & 31) << 11 | (g * 2 + (g & 1)) << 5 | (v & 31);
}
uint32_t X555ToArgb(uint32_t v, const FastContext&) {
  const Rgb c = From555(v);
  return ToArgb(0xff, c.r, c.g, c.b);
}
uint32_t X555ToAbgr(uint32_t v, const FastContext&) {
  const Rgb c = From555(v);
  return ToAbgr(0xff, c.r, c.g, c.b);
}

// The top byte is 0 and falls away in the 3-byte write.
uint32_t R565ToRgb8(uint32_t v, const FastContext&) {
  const Rgb c = From565(v);
  return ToArgb(0, c.r, c.g, c.b);
}
uint32_t R565ToAbgr(uint32_t v, const FastContext&) {
  const Rgb c = From565(v);
  return ToAbgr(0xff, c.r, c.g, c.b);
}
// The unused top byte is left 0, unlike the palette rule, which writes 0xff there.
uint32_t R565ToXrgb(uint32_t v, const FastContext&) {
  const Rgb c = From565(v);
  return ToArgb(0, c.r, c.g, c.b);
}
// Drops green's lowest bit. For example, 0xFFFF becomes 0x7FFF.
uint32_t R565To555(uint32_t v, const FastContext&) { return (v >> 11 & 31) << 10 | (v >> 6 & 31) << 5 | (v & 31); }
uint32_t R565ToA1555(uint32_t v, const FastContext& c) { return R565To555(v, c) | 0x8000; }

// Red and green's top five bits already sit in place, green's lowest bit becomes 0, and blue moves
// down one. For example, 0xFFFE becomes 0xFFDF.
uint32_t R5551To565(uint32_t v, const FastContext&) { return (v & 0xffc0) | (v >> 1 & 31); }
// Shifts the colour down one and sets alpha. For example, 0xFFFE becomes 0xFFFF.
uint32_t R5551ToA1555(uint32_t v, const FastContext&) { return (v >> 1) | 0x8000; }
uint32_t R5551To4444(uint32_t v, const FastContext&) { return To4444(From5551(v)); }
uint32_t R5551ToArgb(uint32_t v, const FastContext&) {
  const Rgb c = From5551(v);
  return ToArgb(0xff, c.r, c.g, c.b);
}
uint32_t R5551ToAbgr(uint32_t v, const FastContext&) {
  const Rgb c = From5551(v);
  return ToAbgr(0xff, c.r, c.g, c.b);
}

// XBGR8 holds red in its low byte.
uint32_t Xbgr8ToArgb(uint32_t v, const FastContext&) { return SwapRedBlue(v) | 0xff000000u; }
// XBGR8 red comes from the low byte.
uint32_t Xbgr8To565(uint32_t v, const FastContext&) { return To565(B8(v), G8(v), R8(v)); }
uint32_t Xbgr8To555(uint32_t v, const FastContext&) { return To555(B8(v), G8(v), R8(v)); }
uint32_t Xrgb8To565(uint32_t v, const FastContext&) { return To565(R8(v), G8(v), B8(v)); }
uint32_t Xrgb8To555(uint32_t v, const FastContext&) { return To555(R8(v), G8(v), B8(v)); }
uint32_t Xrgb8ToAbgr(uint32_t v, const FastContext&) { return SwapRedBlue(v) | 0xff000000u; }

// --- Rules with key-to-alpha: alpha 0 where the source colour equals the key, full elsewhere ----------------
// A palette source compares its whole entry (alpha byte included), as the key is 0x00RRGGBB.
uint32_t KeyPalToA1555(uint32_t v, const FastContext& c) { return PalTo555(v, c) | (v == c.key ? 0 : 0x8000); }
// The entry's own alpha is replaced by the key result.
uint32_t KeyPalToArgb(uint32_t v, const FastContext& c) { return (v & 0xffffff) | (v == c.key ? 0 : 0xff000000u); }
uint32_t KeyPalToAbgr(uint32_t v, const FastContext& c) { return SwapRedBlue(KeyPalToArgb(v, c)); }
// 24-bit sources compare their colour as 0xRRGGBB with the key.
uint32_t KeyRgb8ToA1555(uint32_t v, const FastContext& c) { return Rgb8To555(v, c) | (v == c.key ? 0 : 0x8000); }
uint32_t KeyRgb8ToArgb(uint32_t v, const FastContext& c) { return v | (v == c.key ? 0 : 0xff000000u); }
uint32_t KeyRgb8ToAbgr(uint32_t v, const FastContext& c) { return SwapRedBlue(KeyRgb8ToArgb(v, c)); }
// BGR values are put in RGB order first, so they share the RGB comparison and packing.
uint32_t KeyBgr8ToA1555(uint32_t v, const FastContext& c) { return KeyRgb8ToA1555(SwapRedBlue(v), c); }
uint32_t KeyBgr8ToArgb(uint32_t v, const FastContext& c) { return KeyRgb8ToArgb(SwapRedBlue(v), c); }
uint32_t KeyBgr8ToAbgr(uint32_t v, const FastContext& c) { return KeyRgb8ToAbgr(SwapRedBlue(v), c); }
// 16-bit sources compare their colour bits with the key reduced to their layout.
uint32_t Key565To5551(uint32_t v, const FastContext& c) {
  // Red stays at bit 11, the top five green bits stay at bit 6, and blue moves up to bit 1; bit 0
  // is the key result. For example, key 0xFF00FF reduces to 0xF81F, and a source 0xF81F gives
  // 0xF83E with bit 0 clear.
  return (v >> 11 & 31) << 11 | (v >> 6 & 31) << 6 | (v & 31) << 1 | ((v & 0xffff) == c.key ? 0 : 1);
}
// Only the low 15 bits are compared, so the unused top bit of the source cannot stop a match.
uint32_t Key555To5551(uint32_t v, const FastContext& c) { return (v & 0x7fff) << 1 | ((v & 0x7fff) == c.key ? 0 : 1); }
uint32_t Key565ToA1555(uint32_t v, const FastContext& c) {
  return R565To555(v, c) | ((v & 0xffff) == c.key ? 0 : 0x8000);
}
uint32_t Key555ToA1555(uint32_t v, const FastContext& c) { return (v & 0x7fff) | ((v & 0x7fff) == c.key ? 0 : 0x8000); }
// Colour is widened by shifting; alpha is 0 on a match and 0xff elsewhere.
uint32_t Key565ToArgb(uint32_t v, const FastContext& c) {
  const Rgb rgb = From565(v);
  return ToArgb((v & 0xffff) == c.key ? 0 : 0xff, rgb.r, rgb.g, rgb.b);
}
uint32_t Key565ToAbgr(uint32_t v, const FastContext& c) { return SwapRedBlue(Key565ToArgb(v, c)); }
uint32_t Key555ToArgb(uint32_t v, const FastContext& c) {
  const Rgb rgb = From555(v);
  return ToArgb((v & 0x7fff) == c.key ? 0 : 0xff, rgb.r, rgb.g, rgb.b);
}
uint32_t Key555ToAbgr(uint32_t v, const FastContext& c) { return SwapRedBlue(Key555ToArgb(v, c)); }
uint32_t KeyXrgb8ToAbgr(uint32_t v, const FastContext& c) {
  // The unused top byte is dropped before the compare and the swap.
  return SwapRedBlue(v & 0xffffff) | ((v & 0xffffff) == c.key ? 0 : 0xff000000u);
}

// --- Layout recognition --------------------------------------------------------------------------------------
struct Masks {
  // bits must equal both colorBits and bytesPerPixel * 8 for a match.
  int bits;
  uint32_t r, g, b, a;
};
constexpr Masks kArgb8{32, 0x00ff0000, 0x0000ff00, 0x000000ff, 0xff000000};
constexpr Masks kXrgb8{32, 0x00ff0000, 0x0000ff00, 0x000000ff, 0};
constexpr Masks kAbgr8{32, 0x000000ff, 0x0000ff00, 0x00ff0000, 0xff000000};
constexpr Masks kXbgr8{32, 0x000000ff, 0x0000ff00, 0x00ff0000, 0};
constexpr Masks kRgb8{24, 0xff0000, 0x00ff00, 0x0000ff, 0};
constexpr Masks kBgr8{24, 0x0000ff, 0x00ff00, 0xff0000, 0};
constexpr Masks kR5G6B5{16, 0xf800, 0x07e0, 0x001f, 0};
constexpr Masks kX1R5G5B5{16, 0x7c00, 0x03e0, 0x001f, 0};
constexpr Masks kA1R5G5B5{16, 0x7c00, 0x03e0, 0x001f, 0x8000};
constexpr Masks kA4R4G4B4{16, 0x0f00, 0x00f0, 0x000f, 0xf000};
constexpr Masks kR5G5B5X1{16, 0xf800, 0x07c0, 0x003e, 0};
constexpr Masks kR5G5B5A1{16, 0xf800, 0x07c0, 0x003e, 0x0001};

// Checks colour masks and sizes only; the alpha mask may be anything.
bool ColourMasks(const PIXELFORMAT& f, const Masks& m) {
  return IsPackedLayout(f) && f.colorBits == m.bits && f.bytesPerPixel * 8 == m.bits && f.redMask == m.r &&
         f.greenMask == m.g && f.blueMask == m.b;
}
// Also requires the alpha mask, so IsXrgb8 rejects ARGB8 and a format with an alpha field.
bool Exactly(const PIXELFORMAT& f, const Masks& m) { return ColourMasks(f, m) && f.alphaMask == m.a; }
bool Channels8(const PIXELFORMAT& f, int count) {
  return IsPerChannel(f) && f.channelBits == 8 && f.isFloat == 0 && f.channelCount == count;
}
// Only 8-bit palette layouts.
bool Palette(const PIXELFORMAT& f) { return IsPaletteLayout(f) && f.colorBits == 8; }
// "32 bits with the ARGB8 (or ABGR8) colour masks", any alpha mask.
bool Argb8Colour(const PIXELFORMAT& f) { return ColourMasks(f, kArgb8); }
bool Abgr8Colour(const PIXELFORMAT& f) { return ColourMasks(f, kAbgr8); }
bool Argb8OrAbgr8Colour(const PIXELFORMAT& f) { return Argb8Colour(f) || Abgr8Colour(f); }

// --- Loops -----------------------------------------------------------------------------------------------------
template <PixelRule Rule>
void PaletteRows(const ConvertJob& job, const FastContext& context) {
  const FastContext c = context;
  uint32_t table[256];
  // The rule runs once per palette entry, and each pixel is then a table lookup. For example, a
  // 100 by 100 image costs 256 rule calls instead of 10000.
  for (int i = 0; i < 256; ++i) table[i] = Rule(PaletteEntryValue(*job.sourceFormat, i), c);
  // Locals, so that the byte stores (which may alias anything) do not force the job to be read again.
  const int destBytes = job.DestBytes();
  const int width = job.width;
  for (int row = 0; row < job.height; ++row) {
    const uint8_t* s = job.SourceAt(row, 0);
    uint8_t* d = job.DestAt(row, 0);
    // 4- and 2-byte destinations use fixed writers; other widths, such as 3 bytes, go through
    // WritePixelValue.
    if (destBytes == 4) {
      for (int x = 0; x < width; ++x) WriteLe32(d + 4 * x, table[s[x]]);
    } else if (destBytes == 2) {
      for (int x = 0; x < width; ++x) WriteLe16(d + 2 * x, uint16_t(table[s[x]]));
    } else {
      for (int x = 0; x < width; ++x) WritePixelValue(d + destBytes * x, destBytes, table[s[x]]);
    }
  }
}

// 16-bit to 16-bit: two pixels per 32-bit read and write, then the odd pixel.
template <PixelRule Rule>
void WordPairRows(const ConvertJob& job, const FastContext& context) {
  const FastContext c = context;
  for (int row = 0; row < job.height; ++row) {
    const uint8_t* s = job.SourceAt(row, 0);
    uint8_t* d = job.DestAt(row, 0);
    const int width = job.width;
    int x = 0;
    for (; x + 1 < width; x += 2) {
      // One little-endian read holds two pixels, the first in the low half.
      const uint32_t pair = ReadLe32(s + 2 * x);
      // The first result is cut to 16 bits so it cannot spill into the second pixel's half.
      WriteLe32(d + 2 * x, (Rule(pair & 0xffff, c) & 0xffff) | Rule(pair >> 16, c) << 16);
    }
    // An odd width leaves one pixel. For example, width 5 runs pairs at x 0 and 2, then the tail
    // at 4.
    if (x < width) WriteLe16(d + 2 * x, uint16_t(Rule(ReadLe16(s + 2 * x), c)));
  }
}

template <PixelRule Rule, int SourceBytes, int DestBytes>
void SizedRows(const ConvertJob& job, const FastContext& context) {
  const FastContext c = context;
  const int width = job.width;
  for (int row = 0; row < job.height; ++row) {
    const uint8_t* s = job.SourceAt(row, 0);
    uint8_t* d = job.DestAt(row, 0);
    for (int x = 0; x < width; ++x) {
      // The size is known at compile time, so only one branch remains; 3-byte pixels go through
      // ReadPixelValue.
      const uint32_t v = SourceBytes == 4   ? ReadLe32(s + 4 * x)
                         : SourceBytes == 2 ? ReadLe16(s + 2 * x)
                                            : ReadPixelValue(s + SourceBytes * x, SourceBytes);
      const uint32_t out = Rule(v, c);
      if constexpr (DestBytes == 4) {
        WriteLe32(d + 4 * x, out);
      } else if constexpr (DestBytes == 2) {
        WriteLe16(d + 2 * x, uint16_t(out));
      } else {
        WritePixelValue(d + DestBytes * x, DestBytes, out);
      }
    }
  }
}

template <PixelRule Rule, int SourceBytes, int DestBytes>
void FastRows(const ConvertJob& job, const FastContext& c) {
  // A 1-byte source uses the palette table only when it is a palette; a one-channel 8-bit source
  // reads its bytes directly.
  if constexpr (SourceBytes == 1 && DestBytes != 1) {
    if (Palette(*job.sourceFormat)) {
      PaletteRows<Rule>(job, c);
      return;
    }
  }
  // 16-bit to 16-bit takes the paired loop.
  if constexpr (SourceBytes == 2 && DestBytes == 2) {
    WordPairRows<Rule>(job, c);
  } else {
    SizedRows<Rule, SourceBytes, DestBytes>(job, c);
  }
}

// The reference form: one pixel read, ruled and written at a time.
void PerPixelRows(PixelRule rule, const ConvertJob& job, const FastContext& c) {
  const int sourceBytes = job.SourceBytes();
  const int destBytes = job.DestBytes();
  // Each index is replaced by its palette entry, so the rule sees the same value as in the table
  // form of PaletteRows.
  const bool palette = Palette(*job.sourceFormat);
  for (int row = 0; row < job.height; ++row) {
    for (int x = 0; x < job.width; ++x) {
      uint32_t v = ReadPixelValue(job.SourceAt(row, x), sourceBytes);
      if (palette) v = PaletteEntryValue(*job.sourceFormat, int(v));
      WritePixelValue(job.DestAt(row, x), destBytes, rule(v, c));
    }
  }
}

using RowRunner = void (*)(const ConvertJob&, const FastContext&);

// A pair matches when both predicates accept their formats; then either its loop or PerPixelRows
// runs its rule.
struct FastPair {
  bool (*source)(const PIXELFORMAT&);
  bool (*dest)(const PIXELFORMAT&);
  PixelRule rule;
  RowRunner rows;
};

// Binds FastRows to the rule and byte sizes. Those sizes must agree with the formats the two
// predicates accept.
#define ZARV_FAST_PAIR(source, dest, rule, sourceBytes, destBytes) \
  FastPair { source, dest, rule, FastRows<rule, sourceBytes, destBytes> }

bool IsCh1(const PIXELFORMAT& f) { return Channels8(f, 1); }
bool IsCh2(const PIXELFORMAT& f) { return Channels8(f, 2); }
bool IsArgb8(const PIXELFORMAT& f) { return Exactly(f, kArgb8); }
bool IsXrgb8(const PIXELFORMAT& f) { return Exactly(f, kXrgb8); }
bool IsAbgr8(const PIXELFORMAT& f) { return Exactly(f, kAbgr8); }
bool IsXbgr8(const PIXELFORMAT& f) { return Exactly(f, kXbgr8); }
bool IsRgb8(const PIXELFORMAT& f) { return Exactly(f, kRgb8); }
bool IsBgr8(const PIXELFORMAT& f) { return Exactly(f, kBgr8); }
bool IsR5G6B5(const PIXELFORMAT& f) { return Exactly(f, kR5G6B5); }
bool IsX1R5G5B5(const PIXELFORMAT& f) { return Exactly(f, kX1R5G5B5); }
bool IsA1R5G5B5(const PIXELFORMAT& f) { return Exactly(f, kA1R5G5B5); }
bool IsA4R4G4B4(const PIXELFORMAT& f) { return Exactly(f, kA4R4G4B4); }
bool IsR5G5B5X1(const PIXELFORMAT& f) { return Exactly(f, kR5G5B5X1); }
bool IsR5G5B5A1(const PIXELFORMAT& f) { return Exactly(f, kR5G5B5A1); }
// Any alpha mask is accepted on top of X1R5G5B5 colour bits.
bool IsX1R5G5B5Colour(const PIXELFORMAT& f) { return ColourMasks(f, kX1R5G5B5); }
// XBGR8 into "32 bits with the ARGB8 colour masks", without alpha or with the ARGB8 alpha.
bool IsArgb8ColourNoOrFullAlpha(const PIXELFORMAT& f) {
  // A 32-bit format with ARGB8 colour and some other alpha mask does not match.
  return Argb8Colour(f) && (f.alphaMask == 0 || f.alphaMask == 0xff000000u);
}

// Scanned in order; the first pair whose source and destination both match is used.
const FastPair kPlainPairs[] = {
    ZARV_FAST_PAIR(IsCh1, IsCh1, Same, 1, 1),
    ZARV_FAST_PAIR(IsCh1, IsCh2, Ch1ToCh2, 1, 2),
    ZARV_FAST_PAIR(IsCh1, Argb8OrAbgr8Colour, Ch1To32, 1, 4),
    ZARV_FAST_PAIR(IsCh2, IsCh2, Same, 2, 2),
    ZARV_FAST_PAIR(IsCh2, Argb8OrAbgr8Colour, Ch2To32, 2, 4),
    ZARV_FAST_PAIR(Palette, IsR5G6B5, PalTo565, 1, 2),
    ZARV_FAST_PAIR(Palette, IsX1R5G5B5, PalTo555, 1, 2),
    ZARV_FAST_PAIR(Palette, IsArgb8, PalToArgb, 1, 4),
    ZARV_FAST_PAIR(Palette, IsAbgr8, PalToAbgr, 1, 4),
    ZARV_FAST_PAIR(Palette, IsXrgb8, PalToXrgb, 1, 4),
    ZARV_FAST_PAIR(IsBgr8, IsX1R5G5B5Colour, Bgr8To555Set, 3, 2),
    ZARV_FAST_PAIR(IsBgr8, IsR5G6B5, Bgr8To565, 3, 2),
    ZARV_FAST_PAIR(IsBgr8, Argb8Colour, Bgr8ToArgb, 3, 4),
    ZARV_FAST_PAIR(IsBgr8, Abgr8Colour, Bgr8ToAbgr, 3, 4),
    ZARV_FAST_PAIR(IsRgb8, IsR5G6B5, Rgb8To565, 3, 2),
    ZARV_FAST_PAIR(IsRgb8, IsX1R5G5B5, Rgb8To555, 3, 2),
    ZARV_FAST_PAIR(IsRgb8, Argb8Colour, Rgb8ToArgb, 3, 4),
    ZARV_FAST_PAIR(IsRgb8, Abgr8Colour, Rgb8ToAbgr, 3, 4),
    ZARV_FAST_PAIR(IsArgb8, IsAbgr8, Argb8ToAbgr, 4, 4),
    ZARV_FAST_PAIR(IsArgb8, IsXrgb8, Same, 4, 4),
    ZARV_FAST_PAIR(IsA1R5G5B5, IsAbgr8, A1555ToAbgr, 2, 4),
    ZARV_FAST_PAIR(IsX1R5G5B5, IsA1R5G5B5, X555ToA1555, 2, 2),
    ZARV_FAST_PAIR(IsX1R5G5B5, IsA4R4G4B4, X555To4444, 2, 2),
    ZARV_FAST_PAIR(IsX1R5G5B5, IsR5G6B5, X555To565, 2, 2),
    ZARV_FAST_PAIR(IsX1R5G5B5, IsArgb8, X555ToArgb, 2, 4),
    ZARV_FAST_PAIR(IsX1R5G5B5, IsAbgr8, X555ToAbgr, 2, 4),
    ZARV_FAST_PAIR(IsR5G6B5, IsRgb8, R565ToRgb8, 2, 3),
    ZARV_FAST_PAIR(IsR5G6B5, IsAbgr8, R565ToAbgr, 2, 4),
    ZARV_FAST_PAIR(IsR5G6B5, IsXrgb8, R565ToXrgb, 2, 4),
    ZARV_FAST_PAIR(IsR5G6B5, IsA1R5G5B5, R565ToA1555, 2, 2),
    ZARV_FAST_PAIR(IsR5G6B5, IsX1R5G5B5, R565To555, 2, 2),
    ZARV_FAST_PAIR(IsR5G5B5X1, IsR5G6B5, R5551To565, 2, 2),
    ZARV_FAST_PAIR(IsR5G5B5X1, IsA1R5G5B5, R5551ToA1555, 2, 2),
    ZARV_FAST_PAIR(IsR5G5B5X1, IsA4R4G4B4, R5551To4444, 2, 2),
    ZARV_FAST_PAIR(IsR5G5B5X1, IsArgb8, R5551ToArgb, 2, 4),
    ZARV_FAST_PAIR(IsR5G5B5X1, IsAbgr8, R5551ToAbgr, 2, 4),
    ZARV_FAST_PAIR(IsXbgr8, IsArgb8ColourNoOrFullAlpha, Xbgr8ToArgb, 4, 4),
    ZARV_FAST_PAIR(IsXbgr8, IsR5G6B5, Xbgr8To565, 4, 2),
    ZARV_FAST_PAIR(IsXbgr8, IsX1R5G5B5, Xbgr8To555, 4, 2),
    ZARV_FAST_PAIR(IsXrgb8, IsR5G6B5, Xrgb8To565, 4, 2),
    ZARV_FAST_PAIR(IsXrgb8, IsX1R5G5B5, Xrgb8To555, 4, 2),
    ZARV_FAST_PAIR(IsXrgb8, IsAbgr8, Xrgb8ToAbgr, 4, 4),
};

// Used only for key-to-alpha between differing colour layouts; every destination here has an alpha
// field.
const FastPair kKeyPairs[] = {
    ZARV_FAST_PAIR(Palette, IsA1R5G5B5, KeyPalToA1555, 1, 2),
    ZARV_FAST_PAIR(Palette, IsArgb8, KeyPalToArgb, 1, 4),
    ZARV_FAST_PAIR(Palette, IsAbgr8, KeyPalToAbgr, 1, 4),
    ZARV_FAST_PAIR(IsRgb8, IsA1R5G5B5, KeyRgb8ToA1555, 3, 2),
    ZARV_FAST_PAIR(IsRgb8, IsArgb8, KeyRgb8ToArgb, 3, 4),
    ZARV_FAST_PAIR(IsRgb8, IsAbgr8, KeyRgb8ToAbgr, 3, 4),
    ZARV_FAST_PAIR(IsBgr8, IsA1R5G5B5, KeyBgr8ToA1555, 3, 2),
    ZARV_FAST_PAIR(IsBgr8, IsArgb8, KeyBgr8ToArgb, 3, 4),
    ZARV_FAST_PAIR(IsBgr8, IsAbgr8, KeyBgr8ToAbgr, 3, 4),
    ZARV_FAST_PAIR(IsR5G6B5, IsR5G5B5A1, Key565To5551, 2, 2),
    ZARV_FAST_PAIR(IsR5G6B5, IsA1R5G5B5, Key565ToA1555, 2, 2),
    ZARV_FAST_PAIR(IsR5G6B5, IsArgb8, Key565ToArgb, 2, 4),
    ZARV_FAST_PAIR(IsR5G6B5, IsAbgr8, Key565ToAbgr, 2, 4),
    ZARV_FAST_PAIR(IsX1R5G5B5, IsR5G5B5A1, Key555To5551, 2, 2),
    ZARV_FAST_PAIR(IsX1R5G5B5, IsA1R5G5B5, Key555ToA1555, 2, 2),
    ZARV_FAST_PAIR(IsX1R5G5B5, IsArgb8, Key555ToArgb, 2, 4),
    ZARV_FAST_PAIR(IsX1R5G5B5, IsAbgr8, Key555ToAbgr, 2, 4),
    ZARV_FAST_PAIR(IsXrgb8, IsAbgr8, KeyXrgb8ToAbgr, 4, 4),
};

#undef ZARV_FAST_PAIR

// The key in the form a keyed source compares with: 0xRRGGBB for palette, 24- and 32-bit sources (a palette
// entry compares alpha byte included), the top bits of each channel for 16-bit ones.
uint32_t KeyForSource(const PIXELFORMAT& source, uint32_t key) {
  // For example, key 0x00FF8010 for an R5G6B5 source becomes To565(0xff, 0x80, 0x10) = 0xFC02.
  const uint32_t r = R8(key), g = G8(key), b = B8(key);
  if (IsR5G6B5(source)) return To565(r, g, b);
  if (IsX1R5G5B5(source)) return To555(r, g, b);
  return key & 0xffffff;
}

// Key-to-alpha between equal colour layouts: the colour bits are copied and the alpha bits cleared where they
// equal the key's, set elsewhere. Mirror is honoured. The comparison is over the colour bits, so that a source
// whose unused bits are clear (a 16-bit one, where nothing sets them) can match the key.
void KeySameLayoutRows(const ConvertJob& job) {
  const PIXELFORMAT& d = *job.destFormat;
  const int bytes = job.DestBytes();
  // Every bit that is not colour counts as alpha or unused.
  const uint32_t colour = d.redMask | d.greenMask | d.blueMask;
  // The key is packed through the destination format, which shares the source's colour masks, and
  // then cut to the colour bits; the alpha of 255 is masked away.
  const uint32_t key = PackColorByFormat(&d, int(R8(job.keyColor)), int(G8(job.keyColor)), int(B8(job.keyColor)),
                                         255) &
                       colour;
  // Bits of the pixel width outside the colour masks. For example, 0xff000000 for ARGB8 or XRGB8.
  const uint32_t outside = (bytes >= 4 ? 0xffffffffu : (uint32_t{1} << (8 * bytes)) - 1u) & ~colour;
  for (int row = 0; row < job.height; ++row) {
    for (int x = 0; x < job.width; ++x) {
      // Source and destination share bytesPerPixel, so one size serves both the read and the
      // write.
      uint32_t v = ReadPixelValue(job.SourceAt(row, x), bytes);
      // On 4-byte pixels every non-colour bit is set before the test. Unused bits therefore come
      // out set, and only the alpha bits are cleared on a match.
      if (bytes == 4) v |= outside;
      // The test covers colour bits only. A match clears the alpha mask; any other pixel sets it.
      v = (v & colour) == key ? v & ~d.alphaMask : v | d.alphaMask;
      WritePixelValue(job.DestAt(row, x), bytes, v);
    }
  }
}

}  // namespace

ConvertPath RunFastPath(const ConvertJob& job, bool perPixel) {
  // Any of these options sends the job to the general rule, and so does an alpha image that was
  // given but not used.
  if (job.alphaImageGiven || job.dither != 0 || job.dropColor || job.alphaFromRed || job.skipKey) {
    return ConvertPath::Refused;
  }
  const PIXELFORMAT& s = *job.sourceFormat;
  const PIXELFORMAT& d = *job.destFormat;
  FastContext context{HasAlphaField(s), 0};
  const FastPair* pairs = kPlainPairs;
  size_t count = std::size(kPlainPairs);
  if (job.keyToAlpha) {
    // Equal colour layouts of at least 2 bytes are handled here even under mirror, because
    // KeySameLayoutRows places each pixel through DestAt.
    if (IsPackedLayout(s) && IsPackedLayout(d) && s.colorBits == d.colorBits && s.bytesPerPixel == d.bytesPerPixel &&
        s.bytesPerPixel >= 2 && s.redMask == d.redMask && s.greenMask == d.greenMask && s.blueMask == d.blueMask) {
      KeySameLayoutRows(job);
      return ConvertPath::FastKeySameLayout;
    }
    // Other keyed and plain pairs refuse mirror; the table loops write forward from DestAt(row,
    // 0).
    if (job.mirror) return ConvertPath::Refused;
    context.key = KeyForSource(s, job.keyColor);
    pairs = kKeyPairs;
    count = std::size(kKeyPairs);
  } else if (job.mirror) {
    return ConvertPath::Refused;
  }
  for (size_t i = 0; i < count; ++i) {
    if (!pairs[i].source(s) || !pairs[i].dest(d)) continue;
    // The per-pixel form runs the same rule, so both modes produce the same pixels.
    if (perPixel) {
      PerPixelRows(pairs[i].rule, job, context);
    } else {
      pairs[i].rows(job, context);
    }
    return ConvertPath::Fast;
  }
  // When no pair matches, Refused sends the caller on to the general rule.
  return ConvertPath::Refused;
}
