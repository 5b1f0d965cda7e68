// PIXELFORMAT: the description of a pixel layout that heads every BASEIMAGE. Three families: packed pixels split
// into red, green, blue and alpha fields by bit masks (with 8 colour bits the pixel is an index into the palette
// and the masks describe a palette colour), per-channel pixels (1 to 4 channels of 8- or 16-bit integers or
// 16- or 32-bit floats, in the order red, green, blue, alpha), and 4x4-pixel block-compressed data.
#pragma once

#include <cstdint>

// Kinds of PIXELFORMAT::kind.
enum : uint8_t {
  PIXEL_KIND_PLAIN = 0,
  PIXEL_KIND_DXT1 = 1,
  PIXEL_KIND_DXT2 = 2,
  PIXEL_KIND_DXT3 = 3,
  PIXEL_KIND_DXT4 = 4,
  PIXEL_KIND_DXT5 = 5,
  PIXEL_KIND_BC7 = 6,       // kept as read, never decoded
  PIXEL_KIND_BC7_SRGB = 7,  // the same with sRGB colour
};

// One palette colour, bytes in this order.
struct PALETTE_ENTRY {
  uint8_t blue;
  uint8_t green;
  uint8_t red;
  uint8_t alpha;
};

struct PIXELFORMAT {
  uint8_t kind;           // PIXEL_KIND_*
  uint8_t channelCount;   // per-channel formats: 1 to 4; 0 otherwise
  uint8_t channelBits;    // per-channel formats: 8, 16 or 32; 0 otherwise
  uint8_t isFloat;        // 1 when the channels are IEEE floats (16-bit halves or 32-bit)
  uint8_t bytesPerPixel;  // block-compressed: 4 (the decoded ARGB8 pixel)
  uint8_t colorBits;      // packed: 8, 16, 24 or 32; per-channel: 0; block-compressed: 4 (DXT1) or 8
  uint8_t noneShift;
  uint8_t noneWidth;
  uint8_t redWidth, greenWidth, blueWidth, alphaWidth;  // 0: the format has no such field
  uint8_t redShift, greenShift, blueShift, alphaShift;
  uint32_t redMask, greenMask, blueMask, alphaMask;
  uint32_t noneMask;        // bits inside colorBits that belong to no field
  int32_t maxPaletteIndex;  // highest palette index in use; 0 for direct colour
  PALETTE_ENTRY palette[256];
};

// Fills the whole format (palette zeroed) from a description; with both a channel count and channel bits the
// format is per-channel and the masks are ignored. 0.
int SetPixelFormatFromMasks(PIXELFORMAT* format, int colorBits, uint32_t redMask, uint32_t greenMask,
                            uint32_t blueMask, uint32_t alphaMask, int channelCount, int channelBits, int isFloat);

// The ready-made formats. Each fills every field but the palette (and noneShift/noneWidth, which only the
// XRGB8 setter sets and the ARGB8, ABGR8 and BGR8 setters clear). 0.
int SetPixelFormatARGB8(PIXELFORMAT* format);
int SetPixelFormatXRGB8(PIXELFORMAT* format);
int SetPixelFormatABGR8(PIXELFORMAT* format);
int SetPixelFormatRGB8(PIXELFORMAT* format);
int SetPixelFormatBGR8(PIXELFORMAT* format);
int SetPixelFormatR5G6B5(PIXELFORMAT* format);
int SetPixelFormatX1R5G5B5(PIXELFORMAT* format);
// 8-bit index with a grey ramp palette (entry i = i, i, i, alpha 0).
int SetPixelFormatGray(PIXELFORMAT* format);
// 8-bit index, palette left to the caller.
int SetPixelFormatPAL8Blank(PIXELFORMAT* format);
// 8-bit index with the 3-3-2 ramp palette (red fastest); alpha 255 in every entry with the flag, else 0.
int SetPixelFormatPAL8(PIXELFORMAT* format, int alphaFlag);
// Recomputes noneMask after a caller edited the masks (noneShift and noneWidth are left). 0.
int SetPixelFormatNoneMask(PIXELFORMAT* format);

// Family tests used across the image area.
inline bool IsBlockCompressed(const PIXELFORMAT& f) { return f.kind != PIXEL_KIND_PLAIN; }
inline bool IsPerChannel(const PIXELFORMAT& f) { return f.kind == PIXEL_KIND_PLAIN && f.channelCount != 0; }
