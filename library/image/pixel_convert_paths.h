// Inside the conversion blit: the call's arguments after option normalisation, the paths it can take, and the
// entry that lets the tests and benchmarks run a chosen form of a path. Not for the rest of the library.
#pragma once

#include "library/image/pixel_convert.h"

#include <cstdint>

// Which road a call took.
enum class ConvertPath {
  Refused,
  ChannelCopy,       // identical per-channel layouts (16-bit integer or float)
  FourBitPack,       // 8-bit pixels into a 4-bit destination
  PaletteRemap,      // 8-bit indices re-chosen by nearest colour
  RawFieldsToIndex,  // 16/24/32-bit raw fields into an 8-bit destination
  ByteCopy,          // 8-bit into 8-bit unchanged
  LayoutCopy,        // identical packed layouts (with mirror or skip-key)
  Fast,              // a pair of the fast tables
  FastKeySameLayout, // key-to-alpha between equal colour layouts
  General,
};

// How the chosen road is run. PerPixel runs every fast path one pixel at a time through the same pixel rule
// (no row copies, no two-pixel steps, no palette tables), which is what the fast loops must equal. GeneralOnly
// skips the fast tables so the general rule runs where a fast pair would.
enum class ConvertPathMode { Fast, PerPixel, GeneralOnly };

struct ConvertJob {
  uint8_t* dest;
  int destPitch;
  const PIXELFORMAT* destFormat;
  const uint8_t* source;
  int sourcePitch;
  const PIXELFORMAT* sourceFormat;
  const uint8_t* alpha;  // null unless the alpha image is in use
  int alphaPitch;
  const PIXELFORMAT* alphaFormat;
  int destX, destY;
  int left, top, width, height;  // the source rectangle
  bool mirror;
  bool keyToAlpha;
  uint32_t keyColor;
  int dither;
  bool dropColor;
  bool alphaFromRed;
  bool skipKey;
  bool alphaImageGiven;  // as passed, before normalisation

  int SourceBytes() const { return sourceFormat->bytesPerPixel; }
  int DestBytes() const { return destFormat->bytesPerPixel; }
  const uint8_t* SourceAt(int row, int column) const {
    return source + int64_t(top + row) * sourcePitch + int64_t(left + column) * SourceBytes();
  }
  const uint8_t* AlphaAt(int row, int column) const {
    return alpha + int64_t(top + row) * alphaPitch + int64_t(left + column) * alphaFormat->bytesPerPixel;
  }
  // The destination pixel that source column `column` of the rectangle lands on (mirror included).
  uint8_t* DestAt(int row, int column) const {
    const int x = mirror ? destX + width - 1 - column : destX + column;
    return dest + int64_t(destY + row) * destPitch + int64_t(x) * DestBytes();
  }
};

// ConvertPixelFormatBlt with the form of the paths chosen; `taken` (may be null) receives the road.
int ConvertPixelFormatBltWithMode(ConvertPathMode mode, ConvertPath* taken, void* destPixels, int destPitch,
                                  const PIXELFORMAT* destFormat, const void* sourcePixels, int sourcePitch,
                                  const PIXELFORMAT* sourceFormat, const void* alphaPixels, int alphaPitch,
                                  const PIXELFORMAT* alphaFormat, int destX, int destY, const RECT* sourceRect,
                                  int mirrorFlag, int keyToAlphaFlag, uint32_t keyColor, int ditherMode,
                                  int dropColorFlag, int alphaFromRedFlag, int skipKeyFlag, int paletteRemapFlag);

// The fast tables: runs the matching pair and returns its road, or ConvertPath::Refused when no pair matches.
ConvertPath RunFastPath(const ConvertJob& job, bool perPixel);
// The general per-pixel rule. 0.
int RunGeneralRule(const ConvertJob& job);

// A palette entry as a 32-bit value: alpha in the top byte, then red, green, blue.
inline uint32_t PaletteEntryValue(const PIXELFORMAT& format, int index) {
  const PALETTE_ENTRY& e = format.palette[index];
  return uint32_t(e.alpha) << 24 | uint32_t(e.red) << 16 | uint32_t(e.green) << 8 | e.blue;
}

// Packed (mask-described) layouts of 8 bits per pixel whose masks describe a palette colour: the pixel is an
// index into the palette. An 8-bit layout whose masks all lie inside the byte (the software image's single
// channel, R3G3B2) describes the pixel itself and is read as its value, not through an unset palette.
inline bool IsPaletteLayout(const PIXELFORMAT& f) {
  return f.kind == PIXEL_KIND_PLAIN && f.channelCount == 0 && f.bytesPerPixel == 1 &&
         (f.redMask | f.greenMask | f.blueMask | f.alphaMask) > 0xffu;
}
inline bool IsPackedLayout(const PIXELFORMAT& f) { return f.kind == PIXEL_KIND_PLAIN && f.channelCount == 0; }
inline bool HasFloatChannels(const PIXELFORMAT& f) { return IsPerChannel(f) && f.isFloat != 0; }
inline bool HasWordChannels(const PIXELFORMAT& f) {
  return IsPerChannel(f) && f.isFloat == 0 && f.channelBits == 16;
}
// The format has an alpha field (per-channel formats: a fourth channel).
inline bool HasAlphaField(const PIXELFORMAT& f) {
  return IsPerChannel(f) ? f.channelCount >= 4 : f.alphaWidth != 0;
}
