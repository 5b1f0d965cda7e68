// The general per-pixel rule of the conversion blit: every pixel is split into fields by the source masks,
// given its alpha, scaled to the destination widths (a full source field stays full), optionally dithered, and
// packed by the destination masks. Float and 16-bit integer channels pass through ARGB8 on their way to a packed
// destination.
#include "library/image/base_image_pixel.h"
#include "library/image/color_code.h"
#include "library/image/pixel_convert_paths.h"
#include "library/image/pixel_io.h"

#include <cstring>

namespace {

constexpr uint8_t kDitherMatrix[4][4] = {{0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}};

enum { kRed = 0, kGreen = 1, kBlue = 2, kAlpha = 3 };

constexpr uint32_t MaxOf(int width) {
  return width <= 0 ? 0u : width >= 32 ? 0xffffffffu : (uint32_t{1} << width) - 1u;
}

struct Fields {
  uint32_t mask[4];
  int shift[4];
  int width[4];
};

Fields FieldsOf(const PIXELFORMAT& f) {
  return Fields{{f.redMask, f.greenMask, f.blueMask, f.alphaMask},
                {f.redShift, f.greenShift, f.blueShift, f.alphaShift},
                {f.redWidth, f.greenWidth, f.blueWidth, f.alphaWidth}};
}

uint32_t Extract(uint32_t value, const Fields& f, int channel) {
  return f.shift[channel] >= 32 ? 0 : (value & f.mask[channel]) >> f.shift[channel];
}

// Narrowing drops the low bits; widening scales v by (2^t - 1) / (2^s - 1), truncating, so a full field stays
// full: v * (2^d - 1) / m + v * 2^d with d the added bits and m the source maximum.
uint32_t ConvertWidth(uint32_t v, int sourceWidth, int destWidth) {
  if (sourceWidth == destWidth) return v;
  if (destWidth < sourceWidth) return v >> (sourceWidth - destWidth);
  const uint64_t m = MaxOf(sourceWidth);
  if (m == 0) return v;
  const int d = destWidth - sourceWidth;
  const uint64_t wide = uint64_t(v) * ((uint64_t{1} << d) - 1) / m + (uint64_t(v) << d);
  return static_cast<uint32_t>(wide);
}

float ReadFloatChannel(const uint8_t* p, int bits) {
  if (bits == 16) return HalfToFloat(ReadLe16(p));
  const uint32_t raw = ReadLe32(p);
  float f;
  std::memcpy(&f, &raw, sizeof(f));
  return f;
}

void WriteFloatChannel(uint8_t* p, int bits, float value) {
  if (bits == 16) {
    WriteLe16(p, FloatToHalf(value));
    return;
  }
  uint32_t raw;
  std::memcpy(&raw, &value, sizeof(raw));
  WriteLe32(p, raw);
}

// Float channel into 0..255 and 0..65535: above 1.0 full, above 0 the truncated product, else 0 (NaN too).
uint32_t FloatToByte(float f) { return f > 1.0f ? 255u : f > 0.0f ? uint32_t(f * 255.0f) : 0u; }
uint32_t FloatToWord(float f) { return f > 1.0f ? 65535u : f > 0.0f ? uint32_t(f * 65535.0f) : 0u; }

// What one source pixel holds, whatever its family.
struct SourcePixel {
  float channels[4];   // float sources
  uint32_t words[4];   // 16-bit integer sources
  uint32_t value;      // packed sources (a palette source: its palette colour); others: their ARGB8 form
  uint32_t raw;        // the pixel as stored (a palette source: its index)
};

class GeneralRule {
 public:
  explicit GeneralRule(const ConvertJob& job)
      : job_(job), s_(*job.sourceFormat), d_(*job.destFormat) {
    SetPixelFormatARGB8(&argb8_);
    sourceFloat_ = HasFloatChannels(s_);
    sourceWord_ = HasWordChannels(s_);
    sourceBytes8_ = IsPerChannel(s_) && !sourceFloat_ && !sourceWord_;
    sourcePalette_ = IsPaletteLayout(s_);
    // Non-packed sources are seen as ARGB8 by a packed destination.
    packedSource_ = sourceFloat_ || sourceWord_ || sourceBytes8_ ? &argb8_ : &s_;
    source_ = FieldsOf(*packedSource_);
    destBytes8_ = IsPerChannel(d_) && d_.channelBits == 8 && d_.isFloat == 0;
    // A destination of 8-bit channels is filled through the ARGB8 form.
    packedDest_ = destBytes8_ ? &argb8_ : &d_;
    dest_ = FieldsOf(*packedDest_);
    SetUpKeys();
    SetUpAlphaImage();
  }

  void Run() {
    for (int row = 0; row < job_.height; ++row) {
      for (int column = 0; column < job_.width; ++column) Pixel(row, column);
    }
  }

 private:
  void SetUpKeys() {
    const int kr = int(job_.keyColor >> 16 & 0xff), kg = int(job_.keyColor >> 8 & 0xff), kb = int(job_.keyColor & 0xff);
    if (sourcePalette_) {
      // A palette colour is described by the source masks, so the key's own channels are its fields.
      keyFields_[kRed] = uint32_t(kr);
      keyFields_[kGreen] = uint32_t(kg);
      keyFields_[kBlue] = uint32_t(kb);
    } else {
      const uint32_t k = PackColorByFormat(packedSource_, kr, kg, kb, 255);
      for (int c = 0; c < 3; ++c) keyFields_[c] = Extract(k, source_, c);
    }
    const int bytes = s_.bytesPerPixel;
    const uint32_t widthMask = bytes >= 4 ? 0xffffffffu : MaxOf(8 * bytes);
    const uint32_t fieldMask = s_.redMask | s_.greenMask | s_.blueMask | s_.alphaMask;
    skipMask_ = sourcePalette_ || sourceBytes8_ ? widthMask : fieldMask;
    skipKey_ = job_.keyColor & widthMask & skipMask_;
  }

  void SetUpAlphaImage() {
    if (job_.alpha == nullptr) return;
    const PIXELFORMAT& a = *job_.alphaFormat;
    alphaImageWidth_ = IsPackedLayout(a) ? a.redWidth : 8;
  }

  SourcePixel Read(int row, int column) const {
    SourcePixel p{};
    const uint8_t* at = job_.SourceAt(row, column);
    if (sourceFloat_) {
      const int bytes = s_.channelBits / 8;
      for (int c = 0; c < 4; ++c) p.channels[c] = c < s_.channelCount ? ReadFloatChannel(at + c * bytes, s_.channelBits) : 1.0f;
      p.value = FloatToByte(p.channels[kAlpha]) << 24 | FloatToByte(p.channels[kRed]) << 16 |
                FloatToByte(p.channels[kGreen]) << 8 | FloatToByte(p.channels[kBlue]);
      return p;
    }
    if (sourceWord_) {
      for (int c = 0; c < 4; ++c) p.words[c] = c < s_.channelCount ? ReadLe16(at + 2 * c) : 0xffffu;
      p.value = (p.words[kAlpha] >> 8) << 24 | (p.words[kRed] >> 8) << 16 | (p.words[kGreen] >> 8) << 8 |
                p.words[kBlue] >> 8;
      return p;
    }
    if (sourceBytes8_) {
      const int count = s_.channelCount;
      p.raw = ReadPixelValue(at, s_.bytesPerPixel);
      const uint32_t r = at[0], g = count > 1 ? at[1] : 0, b = count > 2 ? at[2] : 0, a = count > 3 ? at[3] : 255;
      p.value = a << 24 | r << 16 | g << 8 | b;
      return p;
    }
    p.raw = ReadPixelValue(at, s_.bytesPerPixel);
    p.value = sourcePalette_ ? PaletteEntryValue(s_, int(p.raw & 0xff)) : p.raw;
    return p;
  }

  // The red field of the alpha image's pixel (through its palette when it has 8 bits per pixel).
  uint32_t AlphaImageValue(int row, int column) const {
    const PIXELFORMAT& a = *job_.alphaFormat;
    const uint8_t* at = job_.AlphaAt(row, column);
    if (!IsPackedLayout(a)) {
      int rgba[4] = {0, 0, 0, 0};
      DecodeBaseImagePixel(a, at, rgba);
      return uint32_t(rgba[0] < 0 ? 0 : rgba[0] > 255 ? 255 : rgba[0]);
    }
    uint32_t v = ReadPixelValue(at, a.bytesPerPixel);
    if (a.bytesPerPixel == 1) v = PaletteEntryValue(a, int(v));
    return a.redShift >= 32 ? 0 : (v & a.redMask) >> a.redShift;
  }

  void Pixel(int row, int column) {
    const SourcePixel p = Read(row, column);
    if (job_.skipKey && (p.raw & skipMask_) == skipKey_) return;
    uint8_t* out = job_.DestAt(row, column);
    if (HasFloatChannels(d_)) {
      WriteFloat(p, out);
    } else if (HasWordChannels(d_)) {
      WriteWord(p, out);
    } else {
      WritePacked(p, row, column, out);
    }
  }

  // Packed sources give field / field maximum, absent fields 1.0.
  float PackedToFloat(uint32_t value, int c) const {
    const uint32_t max = MaxOf(source_.width[c]);
    return max == 0 ? 1.0f : float(double(Extract(value, source_, c)) / double(max));
  }

  void WriteFloat(const SourcePixel& p, uint8_t* out) const {
    const int bytes = d_.channelBits / 8;
    for (int c = 0; c < d_.channelCount && c < 4; ++c) {
      float v;
      if (sourceFloat_) {
        v = p.channels[c];
      } else if (sourceWord_) {
        v = float(p.words[c]) / 65535.0f;
      } else {
        v = PackedToFloat(p.value, c);
      }
      WriteFloatChannel(out + c * bytes, d_.channelBits, v);
    }
  }

  void WriteWord(const SourcePixel& p, uint8_t* out) const {
    for (int c = 0; c < d_.channelCount && c < 4; ++c) {
      uint32_t v;
      if (sourceFloat_) {
        v = FloatToWord(p.channels[c]);
      } else if (sourceWord_) {
        v = p.words[c];
      } else {
        const uint32_t max = MaxOf(source_.width[c]);
        v = max == 0 ? 0xffffu : uint32_t(uint64_t(Extract(p.value, source_, c)) * 65535u / max);
      }
      WriteLe16(out + 2 * c, uint16_t(v));
    }
  }

  void WritePacked(const SourcePixel& p, int row, int column, uint8_t* out) {
    uint32_t v[4];
    int sourceWidth[4];
    for (int c = 0; c < 3; ++c) {
      v[c] = Extract(p.value, source_, c);
      sourceWidth[c] = source_.width[c];
    }
    const int destAlphaWidth = dest_.width[kAlpha];
    const bool sourceAlpha = source_.width[kAlpha] != 0;
    if (job_.keyToAlpha) {
      const bool keyed = v[kRed] == keyFields_[kRed] && v[kGreen] == keyFields_[kGreen] && v[kBlue] == keyFields_[kBlue];
      v[kAlpha] = keyed ? 0 : MaxOf(destAlphaWidth);
      sourceWidth[kAlpha] = destAlphaWidth;
    } else if (job_.alphaFromRed) {
      v[kAlpha] = v[kRed];
      sourceWidth[kAlpha] = sourceWidth[kRed];
    } else if (job_.alpha != nullptr) {
      v[kAlpha] = AlphaImageValue(row, column);
      sourceWidth[kAlpha] = alphaImageWidth_;
    } else if (sourceAlpha) {
      v[kAlpha] = destAlphaWidth != 0 ? Extract(p.value, source_, kAlpha) : 0;
      sourceWidth[kAlpha] = source_.width[kAlpha];
    } else {
      v[kAlpha] = MaxOf(destAlphaWidth);
      sourceWidth[kAlpha] = destAlphaWidth;
    }

    const bool convert = sourceWidth[kRed] != dest_.width[kRed] || sourceWidth[kGreen] != dest_.width[kGreen] ||
                         (job_.alpha != nullptr && alphaImageWidth_ != destAlphaWidth);
    if (convert) {
      for (int c = 0; c < 4; ++c) {
        const int from = sourceWidth[c], to = dest_.width[c];
        if (from == to) continue;
        const uint32_t original = v[c];
        v[c] = ConvertWidth(original, from, to);
        if (to < from && to > 0) Dither(c, original, from - to, row, column, &v[c]);
      }
    }
    // Colour is dropped after dithering, so that a dropped channel stays 0.
    if (job_.dropColor) v[kRed] = v[kGreen] = v[kBlue] = 0;

    uint32_t packed = 0;
    for (int c = 0; c < 4; ++c) {
      const int width = dest_.width[c];
      if (width == 0) continue;
      // Clamped to the field always, so that no value spills into its neighbour.
      const uint32_t field = v[c] > MaxOf(width) ? MaxOf(width) : v[c];
      packed |= (field << dest_.shift[c]) & dest_.mask[c];
    }
    if (destBytes8_) {
      const uint32_t channels[4] = {packed >> 16 & 0xff, packed >> 8 & 0xff, packed & 0xff, packed >> 24};
      for (int c = 0; c < d_.channelCount && c < 4; ++c) out[c] = uint8_t(channels[c]);
      return;
    }
    const int bytes = d_.bytesPerPixel;
    if (bytes == 2 || bytes == 4) packed |= d_.noneMask;
    WritePixelValue(out, bytes, packed);
  }

  void Dither(int c, uint32_t original, int dropped, int row, int column, uint32_t* value) {
    if (dropped >= 32) return;
    const uint32_t low = original & MaxOf(dropped);
    if (job_.dither == CONVERT_DITHER_ORDERED) {
      const uint64_t threshold = (uint64_t(kDitherMatrix[row & 3][column & 3]) << dropped) / 16;
      if (threshold < low) *value += 1;
    } else if (job_.dither == CONVERT_DITHER_RUNNING) {
      remainder_[c] += low;
      if (remainder_[c] > MaxOf(dropped)) {
        *value += 1;
        remainder_[c] -= uint64_t{1} << dropped;
      }
    }
  }

  const ConvertJob& job_;
  const PIXELFORMAT& s_;
  const PIXELFORMAT& d_;
  PIXELFORMAT argb8_{};
  bool sourceFloat_ = false, sourceWord_ = false, sourceBytes8_ = false, sourcePalette_ = false;
  bool destBytes8_ = false;
  const PIXELFORMAT* packedSource_ = nullptr;
  const PIXELFORMAT* packedDest_ = nullptr;
  Fields source_{}, dest_{};
  uint32_t keyFields_[3] = {0, 0, 0};
  uint32_t skipMask_ = 0, skipKey_ = 0;
  int alphaImageWidth_ = 0;
  uint64_t remainder_[4] = {0, 0, 0, 0};  // running dither remainders, carried across rows
};

}  // namespace

int RunGeneralRule(const ConvertJob& job) {
  GeneralRule rule(job);
  rule.Run();
  return 0;
}
