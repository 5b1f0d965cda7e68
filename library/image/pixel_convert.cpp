/*
 * Copies a source rectangle into a destination in another pixel format.
 * ConvertPixelFormatBltWithMode first checks the pointers, formats and rectangle, then turns the
 * flags into a ConvertJob, dropping options that cannot apply together. It then runs the first
 * path whose conditions hold, in this order: 16-bit or float channels, 4-bit packing, palette
 * remap, raw fields to index, 8-bit byte copy, identical packed layout, the table-driven fast
 * pairs, and finally the general rule. The chosen path is written to the optional out parameter.
 * ConvertPixelFormatBlt is the Fast-mode form, which does not report the path.
 */
#include "library/image/pixel_convert.h"

#include "library/image/color_code.h"
#include "library/image/pixel_convert_paths.h"
#include "library/image/pixel_io.h"

#include <cstring>

namespace {

// Both packed with equal colorBits and equal masks; bytesPerPixel itself is not compared.
bool SamePackedLayout(const PIXELFORMAT& a, const PIXELFORMAT& b) {
  return IsPackedLayout(a) && IsPackedLayout(b) && a.colorBits == b.colorBits && a.redMask == b.redMask &&
         a.greenMask == b.greenMask && a.blueMask == b.blueMask && a.alphaMask == b.alphaMask;
}

bool SameChannelLayout(const PIXELFORMAT& a, const PIXELFORMAT& b) {
  return a.isFloat == b.isFloat && a.channelBits == b.channelBits && a.channelCount == b.channelCount &&
         a.bytesPerPixel == b.bytesPerPixel;
}

// Rows copied unchanged; the fast form moves whole rows, the per-pixel form one pixel at a time.
void CopyRows(const ConvertJob& job, bool perPixel) {
  // One byte count serves both sides, so callers reach this only with equal pixel sizes. Under
  // mirror, each pixel goes through DestAt on its own; a whole-row memcpy would keep the source
  // order.
  const int bytes = job.SourceBytes();
  for (int row = 0; row < job.height; ++row) {
    if (!perPixel && !job.mirror) {
      std::memcpy(job.DestAt(row, 0), job.SourceAt(row, 0), size_t(job.width) * bytes);
      continue;
    }
    for (int column = 0; column < job.width; ++column) {
      std::memcpy(job.DestAt(row, column), job.SourceAt(row, column), bytes);
    }
  }
}

// Identical packed layouts: bytes unchanged, unused bits included; skip-key leaves pixels equal to the key.
void CopyLayout(const ConvertJob& job, bool perPixel) {
  // Without skip-key the copy is plain and follows perPixel; with it every pixel is read and
  // compared, whatever the mode.
  if (!job.skipKey) {
    CopyRows(job, perPixel);
    return;
  }
  const int bytes = job.SourceBytes();
  // The key is cut to the pixel width so that it compares like a pixel read. For example, 2 bytes
  // give mask 0xffff. The 4-byte case is split off because shifting a 32-bit value by 32 is
  // undefined.
  const uint32_t widthMask = bytes >= 4 ? 0xffffffffu : (uint32_t{1} << (8 * bytes)) - 1u;
  const uint32_t key = job.keyColor & widthMask;
  for (int row = 0; row < job.height; ++row) {
    for (int column = 0; column < job.width; ++column) {
      const uint8_t* s = job.SourceAt(row, column);
      // A pixel equal to the key leaves its destination pixel untouched.
      if (ReadPixelValue(s, bytes) == key) continue;
      std::memcpy(job.DestAt(row, column), s, bytes);
    }
  }
}

// Two 8-bit pixels per destination byte, the first in the low nibble. Only the low nibble of an index fits; an
// odd last pixel keeps the high nibble of its destination byte, which belongs to the pixel beyond the rectangle.
void PackFourBit(const ConvertJob& job) {
  for (int row = 0; row < job.height; ++row) {
    const uint8_t* s = job.SourceAt(row, 0);
    // The row start is computed from destX / 2 rather than through DestAt, because two pixels
    // share a byte; the caller has already refused an odd destX.
    uint8_t* d = job.dest + int64_t(job.destY + row) * job.destPitch + job.destX / 2;
    int column = 0;
    // Example: source indices 0x13 and 0x25 become byte 0x53. The uint8_t cast drops everything
    // above the second pixel's low nibble.
    for (; column + 1 < job.width; column += 2) *d++ = uint8_t((s[column] & 0x0f) | (s[column + 1] << 4));
    if (column < job.width) *d = uint8_t((*d & 0xf0) | (s[column] & 0x0f));
  }
}

// Each index is looked up in the source palette and re-packed for the destination with alpha 0.
// The fast form builds all 256 results first; the per-pixel form packs each pixel as it comes,
// with the same output.
void RemapPalette(const ConvertJob& job, bool perPixel) {
  uint8_t map[256];
  if (!perPixel) {
    for (int i = 0; i < 256; ++i) {
      const PALETTE_ENTRY& e = job.sourceFormat->palette[i];
      map[i] = uint8_t(PackColorByFormat(job.destFormat, e.red, e.green, e.blue, 0));
    }
  }
  for (int row = 0; row < job.height; ++row) {
    for (int column = 0; column < job.width; ++column) {
      const uint8_t index = *job.SourceAt(row, column);
      uint8_t out;
      if (perPixel) {
        const PALETTE_ENTRY& e = job.sourceFormat->palette[index];
        out = uint8_t(PackColorByFormat(job.destFormat, e.red, e.green, e.blue, 0));
      } else {
        out = map[index];
      }
      *job.DestAt(row, column) = out;
    }
  }
}

// Raw fields (masked and shifted, not scaled) handed to the nearest-colour search of the destination.
void RawFieldsToIndex(const ConvertJob& job) {
  const PIXELFORMAT& s = *job.sourceFormat;
  for (int row = 0; row < job.height; ++row) {
    for (int column = 0; column < job.width; ++column) {
      const uint32_t v = ReadPixelValue(job.SourceAt(row, column), s.bytesPerPixel);
      // Fields are only masked and shifted, not scaled. For example, with redShift 11, R5G6B5 red
      // 0xF800 reaches the search as 31, not 248.
      const int r = int((v & s.redMask) >> s.redShift);
      const int g = int((v & s.greenMask) >> s.greenShift);
      const int b = int((v & s.blueMask) >> s.blueShift);
      const int a = int((v & s.alphaMask) >> s.alphaShift);
      *job.DestAt(row, column) = uint8_t(PackColorByFormat(job.destFormat, r, g, b, a));
    }
  }
}

// Copies whole rows and returns the largest byte copied. For example, copying 3, 7, 2 returns 7;
// an all-zero image returns 0, the same value as plain success.
int CopyBytesWithHighest(const ConvertJob& job) {
  int highest = 0;
  for (int row = 0; row < job.height; ++row) {
    const uint8_t* s = job.SourceAt(row, 0);
    uint8_t* d = job.DestAt(row, 0);
    std::memcpy(d, s, size_t(job.width));
    for (int column = 0; column < job.width; ++column) {
      if (s[column] > highest) highest = s[column];
    }
  }
  return highest;
}

}  // namespace

int ConvertPixelFormatBltWithMode(ConvertPathMode mode, ConvertPath* taken, void* destPixels, int destPitch,
                                  const PIXELFORMAT* destFormat, const void* sourcePixels, int sourcePitch,
                                  const PIXELFORMAT* sourceFormat, const void* alphaPixels, int alphaPitch,
                                  const PIXELFORMAT* alphaFormat, int destX, int destY, const RECT* sourceRect,
                                  int mirrorFlag, int keyToAlphaFlag, uint32_t keyColor, int ditherMode,
                                  int dropColorFlag, int alphaFromRedFlag, int skipKeyFlag, int paletteRemapFlag) {
  ConvertPath scratch;
  // The path starts as Refused, so every early -1 below also reports Refused when the caller asked
  // for the path.
  ConvertPath& path = taken != nullptr ? *taken : scratch;
  path = ConvertPath::Refused;
  if (destPixels == nullptr || destFormat == nullptr || sourcePixels == nullptr || sourceFormat == nullptr ||
      sourceRect == nullptr) {
    return -1;
  }
  const PIXELFORMAT& d = *destFormat;
  const PIXELFORMAT& s = *sourceFormat;
  if (IsBlockCompressed(d) || IsBlockCompressed(s)) return -1;
  // An inverted rectangle is as empty as a zero-sized one.
  if (sourceRect->right <= sourceRect->left || sourceRect->bottom <= sourceRect->top) return -1;

  // An alpha image counts only with both pointer and format present and a format that is not block
  // compressed.
  const bool alphaGiven = alphaPixels != nullptr && alphaFormat != nullptr && !IsBlockCompressed(*alphaFormat);
  const bool destAlpha = HasAlphaField(d);
  const bool sourceAlpha = HasAlphaField(s);
  const bool alphaWanted = destAlpha && (alphaGiven || sourceAlpha);

  ConvertJob job{};
  job.dest = static_cast<uint8_t*>(destPixels);
  job.destPitch = destPitch;
  job.destFormat = destFormat;
  job.source = static_cast<const uint8_t*>(sourcePixels);
  job.sourcePitch = sourcePitch;
  job.sourceFormat = sourceFormat;
  job.destX = destX;
  job.destY = destY;
  job.left = sourceRect->left;
  job.top = sourceRect->top;
  job.width = sourceRect->right - sourceRect->left;
  job.height = sourceRect->bottom - sourceRect->top;
  job.mirror = mirrorFlag != 0;
  job.keyColor = keyColor;
  job.dither = ditherMode;
  job.dropColor = dropColorFlag != 0;
  job.alphaFromRed = alphaFromRedFlag != 0;
  job.alphaImageGiven = alphaGiven;
  // The alpha image is used only when the source has no alpha of its own, so source alpha wins.
  // job.alphaImageGiven is still set; RunFastPath refuses on that flag even when the image goes
  // unused.
  bool useAlphaImage = destAlpha && alphaGiven && !sourceAlpha;
  // Key-to-alpha applies only when the destination has alpha, nothing else supplies it, and
  // alpha-from-red is off.
  job.keyToAlpha = keyToAlphaFlag != 0 && !alphaWanted && destAlpha && !job.alphaFromRed;
  // Skip-key is dropped when mirroring.
  job.skipKey = skipKeyFlag != 0 && !job.mirror;

  const bool wordChannels = HasWordChannels(d) || HasWordChannels(s);
  const bool floatChannels = HasFloatChannels(d) || HasFloatChannels(s);
  // 16-bit and float channels support none of the alpha-image, key-to-alpha or skip-key options.
  if (wordChannels || floatChannels) {
    useAlphaImage = false;
    job.keyToAlpha = false;
    job.skipKey = false;
  }
  if (useAlphaImage) {
    job.alpha = static_cast<const uint8_t*>(alphaPixels);
    job.alphaPitch = alphaPitch;
    job.alphaFormat = alphaFormat;
  }
  const bool perPixel = mode == ConvertPathMode::PerPixel;

  // 16-bit integer or float channels: identical layouts copy, anything else takes the general rule.
  if (wordChannels || floatChannels) {
    // A straight copy is allowed only with no option that rewrites alpha or colour.
    if (SameChannelLayout(d, s) && !job.keyToAlpha && !useAlphaImage && !job.dropColor && !job.alphaFromRed) {
      path = ConvertPath::ChannelCopy;
      CopyRows(job, perPixel);
      return 0;
    }
    path = ConvertPath::General;
    return RunGeneralRule(job);
  }

  if (d.colorBits == 4 && IsPackedLayout(d)) {
    // Only 1-byte sources at an even destination x can be packed two per byte.
    if (s.bytesPerPixel != 1 || (destX & 1) != 0) return -1;
    path = ConvertPath::FourBitPack;
    PackFourBit(job);
    return 0;
  }

  const int sourceBits = s.bytesPerPixel * 8;
  // The remap runs only when the two palettes differ byte for byte. Equal palettes fall through to
  // the byte copy below.
  if (paletteRemapFlag != 0 && sourceBits == 8 && d.bytesPerPixel == 1 && !job.mirror &&
      std::memcmp(s.palette, d.palette, sizeof(s.palette)) != 0) {
    path = ConvertPath::PaletteRemap;
    RemapPalette(job, perPixel);
    return 0;
  }
  // A 1-byte destination fed by 16-, 24- or 32-bit pixels goes through the destination's
  // nearest-colour search.
  if (d.bytesPerPixel == 1 && (sourceBits == 16 || sourceBits == 24 || sourceBits == 32) && !job.alphaFromRed &&
      !job.mirror) {
    path = ConvertPath::RawFieldsToIndex;
    if (IsPerChannel(s)) return 0;
    RawFieldsToIndex(job);
    return 0;
  }
  if (d.bytesPerPixel == 1 && !job.dropColor && !job.skipKey && !job.alphaFromRed && !job.mirror) {
    // A 1-byte destination reached here with a non-8-bit source has no path and fails.
    if (sourceBits != 8) return -1;
    path = ConvertPath::ByteCopy;
    // The result is the highest byte value copied, so a nonzero return here is not an error.
    return CopyBytesWithHighest(job);
  }
  // Identical packed layouts copy bytes unchanged; skip-key is still honoured inside CopyLayout.
  if (SamePackedLayout(d, s) && !job.keyToAlpha && !useAlphaImage && !job.dropColor && !job.alphaFromRed) {
    path = ConvertPath::LayoutCopy;
    CopyLayout(job, perPixel);
    return 0;
  }
  // GeneralOnly mode skips the table-driven pairs. A Refused answer from RunFastPath falls through
  // to the general rule.
  if (mode != ConvertPathMode::GeneralOnly) {
    const ConvertPath fast = RunFastPath(job, perPixel);
    if (fast != ConvertPath::Refused) {
      path = fast;
      return 0;
    }
  }
  path = ConvertPath::General;
  return RunGeneralRule(job);
}

// Fast mode; the path taken is not reported.
int ConvertPixelFormatBlt(void* destPixels, int destPitch, const PIXELFORMAT* destFormat, const void* sourcePixels,
                          int sourcePitch, const PIXELFORMAT* sourceFormat, const void* alphaPixels, int alphaPitch,
                          const PIXELFORMAT* alphaFormat, int destX, int destY, const RECT* sourceRect,
                          int mirrorFlag, int keyToAlphaFlag, uint32_t keyColor, int ditherMode, int dropColorFlag,
                          int alphaFromRedFlag, int skipKeyFlag, int paletteRemapFlag) {
  return ConvertPixelFormatBltWithMode(ConvertPathMode::Fast, nullptr, destPixels, destPitch, destFormat,
                                       sourcePixels, sourcePitch, sourceFormat, alphaPixels, alphaPitch, alphaFormat,
                                       destX, destY, sourceRect, mirrorFlag, keyToAlphaFlag, keyColor, ditherMode,
                                       dropColorFlag, alphaFromRedFlag, skipKeyFlag, paletteRemapFlag);
}
