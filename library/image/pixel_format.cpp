/*
 * Fills PIXELFORMAT descriptions, either from explicit masks or per-channel parameters, or through
 * ready-made setters for common packed and 8-bit palette layouts. The packed setters go through
 * SetPacked, which derives each field's shift and width from its mask with MaskShiftWidth; the
 * palette setters then fill all 256 entries. SetPacked leaves the palette, noneShift and noneWidth
 * as they were, so whatever the caller's struct held there survives unless a setter writes it.
 */
#include "library/image/pixel_format.h"

#include <cstring>

namespace {

// Lowest set bit and the length of the run of set bits from there (a mask with gaps counts its lowest run).
void MaskShiftWidth(uint32_t mask, uint8_t* shift, uint8_t* width) {
  *shift = 0;
  *width = 0;
  // A zero mask keeps shift and width at 0, which means the format has no such field; without this
  // return the search below would look past bit 31 for a set bit.
  if (mask == 0) return;
  int s = 0;
  while (((mask >> s) & 1u) == 0) ++s;
  // Example: 0x07e0 gives shift 5 and width 6; the s + w < 32 test stops the scan at the top bit
  // for masks like 0xff000000 (shift 24, width 8).
  int w = 0;
  while (s + w < 32 && ((mask >> (s + w)) & 1u) != 0) ++w;
  *shift = static_cast<uint8_t>(s);
  *width = static_cast<uint8_t>(w);
}

uint32_t AllBitsBelow(int colorBits) {
  // Both ends are guarded because shifting a 32-bit 1 by 32 is undefined: 16 gives 0xffff, 32
  // gives all bits, and 0 or less gives 0.
  return colorBits >= 32 ? 0xffffffffu : (colorBits <= 0 ? 0u : (uint32_t{1} << colorBits) - 1u);
}

// Sets everything a ready-made setter owns: all but the palette, noneShift and noneWidth.
void SetPacked(PIXELFORMAT* f, int colorBits, uint32_t r, uint32_t g, uint32_t b, uint32_t a, uint32_t none,
               int32_t maxPaletteIndex) {
  f->kind = PIXEL_KIND_PLAIN;
  f->channelCount = 0;
  f->channelBits = 0;
  f->isFloat = 0;
  f->colorBits = static_cast<uint8_t>(colorBits);
  // Integer division: 8, 16, 24 and 32 colour bits give 1 to 4 bytes.
  f->bytesPerPixel = static_cast<uint8_t>(colorBits / 8);
  f->redMask = r;
  f->greenMask = g;
  f->blueMask = b;
  f->alphaMask = a;
  MaskShiftWidth(r, &f->redShift, &f->redWidth);
  MaskShiftWidth(g, &f->greenShift, &f->greenWidth);
  MaskShiftWidth(b, &f->blueShift, &f->blueWidth);
  MaskShiftWidth(a, &f->alphaShift, &f->alphaWidth);
  f->noneMask = none;
  f->maxPaletteIndex = maxPaletteIndex;
}

void SetPal8Fields(PIXELFORMAT* f) {
  // These masks describe the palette colour rather than the byte, so the top byte is marked unused
  // and palette indices reach 255.
  SetPacked(f, 8, 0x00ff0000, 0x0000ff00, 0x000000ff, 0, 0xff000000, 255);
}

}  // namespace

int SetPixelFormatFromMasks(PIXELFORMAT* format, int colorBits, uint32_t redMask, uint32_t greenMask,
                            uint32_t blueMask, uint32_t alphaMask, int channelCount, int channelBits, int isFloat) {
  // Everything starts at zero, palette included, so the per-channel branch leaves every mask,
  // shift and width 0 with kind PLAIN.
  std::memset(format, 0, sizeof(*format));
  if (channelCount != 0 && channelBits != 0) {
    format->channelCount = static_cast<uint8_t>(channelCount);
    format->channelBits = static_cast<uint8_t>(channelBits);
    format->isFloat = static_cast<uint8_t>(isFloat);
    // Example: 4 channels of 16 bits give 8 bytes per pixel.
    format->bytesPerPixel = static_cast<uint8_t>(channelCount * channelBits / 8);
    return 0;
  }
  format->colorBits = static_cast<uint8_t>(colorBits);
  format->bytesPerPixel = static_cast<uint8_t>(colorBits / 8);
  format->redMask = redMask;
  format->greenMask = greenMask;
  format->blueMask = blueMask;
  format->alphaMask = alphaMask;
  // Example: 16 bits with masks 0x7c00, 0x03e0 and 0x001f leave noneMask 0x8000.
  format->noneMask = AllBitsBelow(colorBits) & ~(redMask | greenMask | blueMask | alphaMask);
  MaskShiftWidth(redMask, &format->redShift, &format->redWidth);
  MaskShiftWidth(greenMask, &format->greenShift, &format->greenWidth);
  MaskShiftWidth(blueMask, &format->blueShift, &format->blueWidth);
  MaskShiftWidth(alphaMask, &format->alphaShift, &format->alphaWidth);
  MaskShiftWidth(format->noneMask, &format->noneShift, &format->noneWidth);
  return 0;
}

int SetPixelFormatARGB8(PIXELFORMAT* f) {
  SetPacked(f, 32, 0x00ff0000, 0x0000ff00, 0x000000ff, 0xff000000, 0, 0);
  f->noneShift = 0;
  f->noneWidth = 0;
  return 0;
}

int SetPixelFormatXRGB8(PIXELFORMAT* f) {
  SetPacked(f, 32, 0x00ff0000, 0x0000ff00, 0x000000ff, 0, 0xff000000, 0);
  f->noneShift = 24;
  f->noneWidth = 8;
  return 0;
}

int SetPixelFormatABGR8(PIXELFORMAT* f) {
  SetPacked(f, 32, 0x000000ff, 0x0000ff00, 0x00ff0000, 0xff000000, 0, 0);
  f->noneShift = 0;
  f->noneWidth = 0;
  return 0;
}

int SetPixelFormatRGB8(PIXELFORMAT* f) {
  SetPacked(f, 24, 0xff0000, 0x00ff00, 0x0000ff, 0, 0, 0);
  return 0;
}

int SetPixelFormatBGR8(PIXELFORMAT* f) {
  SetPacked(f, 24, 0x0000ff, 0x00ff00, 0xff0000, 0, 0, 0);
  f->noneShift = 0;
  f->noneWidth = 0;
  return 0;
}

int SetPixelFormatR5G6B5(PIXELFORMAT* f) {
  SetPacked(f, 16, 0xf800, 0x07e0, 0x001f, 0, 0, 0);
  return 0;
}

int SetPixelFormatX1R5G5B5(PIXELFORMAT* f) {
  SetPacked(f, 16, 0x7c00, 0x03e0, 0x001f, 0, 0x8000, 0);
  return 0;
}

int SetPixelFormatGray(PIXELFORMAT* f) {
  SetPal8Fields(f);
  for (int i = 0; i < 256; ++i) {
    const uint8_t v = static_cast<uint8_t>(i);
    // Fields are in the order blue, green, red, alpha, so entry i is grey i with alpha 0.
    f->palette[i] = PALETTE_ENTRY{v, v, v, 0};
  }
  return 0;
}

int SetPixelFormatPAL8Blank(PIXELFORMAT* f) {
  SetPal8Fields(f);
  return 0;
}

int SetPixelFormatPAL8(PIXELFORMAT* f, int alphaFlag) {
  if (alphaFlag != 0) {
    SetPacked(f, 8, 0x00ff0000, 0x0000ff00, 0x000000ff, 0xff000000, 0, 255);
  } else {
    SetPal8Fields(f);
  }
  for (int i = 0; i < 256; ++i) {
    // Example: i = 77 gives red 5 * 255 / 7 = 182, green 1 * 255 / 7 = 36 and blue 1 * 85 = 85.
    f->palette[i].red = static_cast<uint8_t>((i % 8) * 255 / 7);
    f->palette[i].green = static_cast<uint8_t>(((i / 8) % 8) * 255 / 7);
    // Red and green take the low six bits, so blue is the top two: i / 64 (i / 32 would reach 7 * 85, past a
    // byte).
    f->palette[i].blue = static_cast<uint8_t>((i / 64) * 85);
    f->palette[i].alpha = alphaFlag != 0 ? 255 : 0;
  }
  return 0;
}

int SetPixelFormatNoneMask(PIXELFORMAT* f) {
  f->noneMask = 0;
  const int widths = f->redWidth + f->greenWidth + f->blueWidth + f->alphaWidth;
  // noneMask stays 0 when the field widths fill colorBits or colorBits is 0, as in per-channel
  // formats.
  if (widths != f->colorBits && f->colorBits != 0) {
    f->noneMask = AllBitsBelow(f->colorBits) & ~(f->redMask | f->greenMask | f->blueMask | f->alphaMask);
  }
  return 0;
}
