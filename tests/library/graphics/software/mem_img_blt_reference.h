// A slow reference of the software blits' pixel rules: one pixel at a time, every product in 64-bit arithmetic,
// the divisions by 255 done on the spot instead of through the renderer's tables.
#pragma once

#include <cstdint>

namespace blt_reference {

// floor(v * x / 255) for non-negative values.
inline int64_t Mul(int64_t x, int64_t v) { return v * x / 255; }
// x * e / 255 rounded toward zero, e may be negative.
inline int64_t SignedMul(int64_t x, int64_t e) { return x * e / 255; }

// One pixel's inputs besides the source and destination words.
struct PixelDraw {
  int mode;           // after the short cuts: 0, 1, 2, 3, 4, 10, 11
  int param;          // P
  uint32_t bright;    // 0xRRGGBB, low 24 bits 0xFFFFFF = white
  bool blend;         // W in effect
  int weight;         // W
  bool useAlpha;      // a in effect
  int alpha;          // a
};

// Bright is off only when the low 24 bits are all ones; the top byte is ignored, so 0x80FFFFFF is
// off too.
inline bool BrightOn(uint32_t bright) { return (bright & 0xFFFFFF) != 0xFFFFFF; }

// Adds three 565 channels at once, each saturating: the mask clears red's and green's lowest bits
// so a carry out of blue lands in bit 5, out of green in bit 11 and out of red in bit 16, and c -
// (c >> 5) turns each carry into an all-ones field; the two cleared bits come back as the OR of
// the inputs. Blue 20 + 20 sets bit 5, and 0x20 - 0x01 makes blue 31.
inline uint32_t PackedAdd16(uint32_t t, uint32_t d) {
  uint32_t x = (t & 0xF7DEF7DF) + (d & 0xF7DEF7DF);
  uint32_t c = x & 0x08210820;
  return ((c - (c >> 5)) | x | ((d | t) & 0x08210820)) & 0xFFFF;
}
// Subtracts per channel with a floor at zero: d gets a guard bit above each channel, a channel
// that borrows clears its guard, and c - (c >> 5) keeps only the channels whose guard survived.
inline uint32_t PackedSub16(uint32_t t, uint32_t d) {
  uint32_t x = (d | 0x08210820) - (t & 0xF7DEF7DF);
  uint32_t c = x & 0x08210820;
  return ((c - (c >> 5)) & x) & 0xFFFF;
}
// The same saturating add for 8-bit channels, with carries at bits 8, 16 and 24.
inline uint32_t PackedAdd32(uint32_t t, uint32_t d) {
  uint32_t x = (t & 0x00FEFEFF) + (d & 0x00FEFEFF);
  uint32_t c = x & 0x01010100;
  return (c - (c >> 8)) | x | ((t | d) & 0x00010100);
}
// The floor-at-zero subtract for 8-bit channels, with guards at bits 8, 16 and 24.
inline uint32_t PackedSub32(uint32_t t, uint32_t d) {
  uint32_t x = (d | 0x01010100) - (t & 0xFEFEFEFF);
  uint32_t c = x & 0x01010100;
  return (c - (c >> 8)) & x;
}

// (d * 2^k + e) >> k for a sum that is never negative.
inline int64_t Shift(int64_t d, int64_t e, int k) { return ((d << k) + e) >> k; }

inline uint32_t Pixel16(const PixelDraw& p, uint32_t s, uint32_t d) {
  // n counts which of the weight and the alpha apply, each adding 8 bits to the shifts below, and
  // w is their product.
  const int n = int(p.blend) + int(p.useAlpha);
  const int64_t w = (p.blend ? p.weight : 1) * (p.useAlpha ? p.alpha : 1);
  // Flipping the whole word before the split flips each channel within its own width.
  if (p.mode == 10) s = ~s & 0xFFFF;
  int64_t sc[3] = {s >> 11 & 31, s >> 5 & 63, s & 31};
  const int64_t dc[3] = {d >> 11 & 31, d >> 5 & 63, d & 31};
  const int64_t br[3] = {p.bright >> 16 & 255, p.bright >> 8 & 255, p.bright & 255};
  const bool bright = BrightOn(p.bright);
  // Only in the add and subtract modes, with alpha alone and bright on, is bright applied after
  // the alpha; everywhere else it scales the source channels first.
  const bool alphaFirst = (p.mode == 2 || p.mode == 3) && p.useAlpha && !p.blend && bright;
  if (bright && !alphaFirst) {
    for (int i = 0; i < 3; ++i) sc[i] = Mul(br[i], sc[i]);
  }
  const int rawShift[3] = {5, 6, 5};
  int64_t out[3];
  switch (p.mode) {
    case 0:
      if (n == 0) {
        if (!bright) return s;
        for (int i = 0; i < 3; ++i) out[i] = sc[i];
      } else {
        // A step toward the source by w / 2^(8n): alpha 128 alone, d 10, s 30 gives (2560 + 20 *
        // 128) >> 8 = 20.
        for (int i = 0; i < 3; ++i) out[i] = Shift(dc[i], (sc[i] - dc[i]) * w, 8 * n);
      }
      break;
    case 1:
    case 10:
      for (int i = 0; i < 3; ++i) {
        // Without weights the 16-bit P divides by 255 rounding toward zero; with them P joins the
        // shift as another 8 bits.
        out[i] = n == 0 ? dc[i] + SignedMul(p.param, sc[i] - dc[i])
                        : Shift(dc[i], (sc[i] - dc[i]) * w * p.param, 8 * n + 8);
      }
      break;
    case 2:
    case 3: {
      int64_t t[3];
      for (int i = 0; i < 3; ++i) {
        if (alphaFirst) t[i] = Mul(p.param, Mul(br[i], (sc[i] * p.alpha) >> 8));
        else if (n == 0) t[i] = Mul(p.param, sc[i]);
        else t[i] = Mul(p.param, (sc[i] * w) >> (8 * n));
      }
      const uint32_t packed = uint32_t(t[0] << 11 | t[1] << 5 | t[2]);
      return p.mode == 2 ? PackedAdd16(packed, d) : PackedSub16(packed, d);
    }
    case 4:
      // rawShift is each channel's width, so 31 * 31 >> 5 = 30 stays a 5-bit value.
      for (int i = 0; i < 3; ++i) out[i] = (sc[i] * dc[i] * w) >> (rawShift[i] + 8 * n);
      break;
    case 11:
      for (int i = 0; i < 3; ++i) {
        const int64_t m = (sc[i] * dc[i]) >> rawShift[i];
        if (n == 0) out[i] = dc[i] + SignedMul(p.param, m - dc[i]);
        else out[i] = Shift(dc[i], (m - dc[i]) * w * p.param, 8 * n + 8);
      }
      // With alpha alone and no bright, green keeps five more bits of its product (>> 1 instead of
      // >> 6), so the shift is 5 + 8 for alpha + 8 for P = 21.
      if (p.useAlpha && !p.blend && !bright) {
        const int64_t gf = (sc[1] * dc[1]) >> 1;
        out[1] = Shift(dc[1], (gf - 32 * dc[1]) * p.alpha * p.param, 21);
      }
      break;
    default:
      return d;
  }
  return uint32_t(out[0] << 11 | out[1] << 5 | out[2]);
}

inline uint32_t Pixel32(const PixelDraw& p, uint32_t s, uint32_t d) {
  const int n = int(p.blend) + int(p.useAlpha);
  const int64_t w = (p.blend ? p.weight : 1) * (p.useAlpha ? p.alpha : 1);
  int64_t sc[3] = {s >> 16 & 255, s >> 8 & 255, s & 255};
  const int64_t dc[3] = {d >> 16 & 255, d >> 8 & 255, d & 255};
  const int64_t br[3] = {p.bright >> 16 & 255, p.bright >> 8 & 255, p.bright & 255};
  const bool bright = BrightOn(p.bright);
  if (p.mode == 10) {
    for (auto& c : sc) c = 255 - c;
  }
  if (bright) {
    for (int i = 0; i < 3; ++i) sc[i] = Mul(br[i], sc[i]);
  }
  int64_t out[3];
  switch (p.mode) {
    case 0:
      if (n == 0) {
        if (!bright) return s;
        for (int i = 0; i < 3; ++i) out[i] = sc[i];
      } else {
        for (int i = 0; i < 3; ++i) out[i] = Shift(dc[i], (sc[i] - dc[i]) * w, 8 * n);
      }
      break;
    case 1:
    case 10:
      // At 32 bits P always goes through the shift: P 255, d 0, s 255 gives 255 * 255 >> 8 = 254.
      for (int i = 0; i < 3; ++i) out[i] = Shift(dc[i], (sc[i] - dc[i]) * w * p.param, 8 * n + 8);
      break;
    case 2:
    case 3: {
      int64_t t[3];
      for (int i = 0; i < 3; ++i) t[i] = n == 0 ? Mul(p.param, sc[i]) : (sc[i] * w * p.param) >> (8 * n + 8);
      const uint32_t packed = uint32_t(t[0] << 16 | t[1] << 8 | t[2]);
      return p.mode == 2 ? PackedAdd32(packed, d) : PackedSub32(packed, d);
    }
    case 4:
      for (int i = 0; i < 3; ++i) out[i] = (sc[i] * dc[i] * w) >> (8 + 8 * n);
      break;
    case 11:
      for (int i = 0; i < 3; ++i) {
        const int64_t m = (sc[i] * dc[i]) >> 8;
        out[i] = Shift(dc[i], (m - dc[i]) * w * p.param, 8 * n + 8);
      }
      break;
    default:
      return d;
  }
  // The destination's top byte is kept here; the add and subtract modes and the plain copy return
  // their own word instead.
  return (d & 0xFF000000u) | uint32_t(out[0] << 16 | out[1] << 8 | out[2]);
}

}  // namespace blt_reference
