// The source rule of the rotated draw: at angle 0 and scale 1 every destination pixel of the image's place meets
// one texel, so each of the combinations (mode, parameter, blend image, brightness, source alpha, transparency,
// depth) can be checked pixel by pixel against arithmetic written out from the rules.
#include "library/image/mem_img_rotate.h"
#include "mem_img_draw_test_support.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace {

using namespace draw_test;

// One draw's settings as the reference formulas read them. When paletted is set, the caller has
// already tested the index for transparency, so the colour-key comparison is skipped and mode 3
// with parameter 0 is not skipped.
struct Draw {
  int mode, p;
  uint32_t bright;
  bool alpha, trans;
  int weight;  // blend weight, or -1 without a blend image
  uint32_t transColor;
  bool paletted = false;  // the caller did the index's transparency test; mode 3 has no parameter-0 case
};

// Brightness counts as white only when all three low bytes are 255; only then is the texel left
// unscaled.
bool White(uint32_t bright) { return (bright & 0xFFFFFFu) == 0xFFFFFFu; }
// Channel c's byte of the brightness, with channel 0 the lowest byte.
int Factor(uint32_t bright, int c) { return int((bright >> (8 * c)) & 255); }

// Returns the 32-bit pixel expected when texel S is drawn over destination D, or nullopt when the
// pixel must stay as it was. The skip tests run first, then the mode is normalised, then the texel
// is inverted and scaled by the brightness, and finally one formula is chosen by mode and by
// whether there is a blend image and whether the source is plain.
std::optional<uint32_t> Source32(const Draw& g, uint32_t S, uint32_t D) {
  const int a = int(S >> 24);
  const int w = g.weight;
  const bool blend = w >= 0;
  // The key is compared with the whole 32-bit texel, fourth byte included, so a texel differing
  // from the key only there is still drawn.
  if (g.trans && !g.alpha && !g.paletted && S == g.transColor) return std::nullopt;
  // With an alpha source and transparency on, alpha 0 skips modes 0 to 3 only; modes 4, 10 and 11
  // still draw, so mode 4 turns the pixel black.
  if (g.trans && g.alpha && g.mode <= 3 && a == 0) return std::nullopt;
  // Alpha is ignored when the source has none, or when transparency is on and alpha is 255.
  // Otherwise alpha 255 still weighs 255/256, so 0x80 over 0 gives floor(128 * 255 / 256) = 0x7F.
  const bool plain = !g.alpha || (g.trans && a == 255);
  int mode = g.mode;
  // Mode 1 at parameter 0 draws nothing, and at 255 it is exactly mode 0.
  if (mode == 1 && g.p == 0) return std::nullopt;
  if (mode == 1 && g.p == 255) mode = 0;
  // Parameter 0 skips mode 2, and skips mode 3 unless the source is paletted.
  if ((mode == 2 || (mode == 3 && !g.paletted)) && g.p == 0) return std::nullopt;
  // Any other mode, such as 6 or 7 in the tables, leaves the destination alone.
  if (mode != 0 && mode != 1 && mode != 2 && mode != 3 && mode != 4 && mode != 10 && mode != 11) {
    return std::nullopt;
  }
  // Kept as int64_t so products such as t * w * a * p fit.
  const int64_t p = g.p;
  int t[3], d[3], n[3];
  for (int c = 0; c < 3; ++c) {
    t[c] = int(S >> (8 * c)) & 255;
    d[c] = int(D >> (8 * c)) & 255;
    // Inversion comes before brightness: with mode 10, black under brightness 0x80 becomes
    // Mul255(128, 255) = 128, which mixed over 0 at p 255 gives 127.
    if (mode == 10) t[c] = 255 - t[c];
    // Mul255 floors, so brightness byte 0xFE on 255 gives 254.
    if (!White(g.bright)) t[c] = Mul255(Factor(g.bright, c), t[c]);
  }
  // The only copy case: mode 0, no blend image, plain source. With white brightness the whole
  // texel is stored, fourth byte included; otherwise D's fourth byte is kept.
  if (mode == 0 && !blend && plain) {
    if (White(g.bright)) return S;
    return uint32_t(t[0]) | uint32_t(t[1]) << 8 | uint32_t(t[2]) << 16 | (D & 0xFF000000u);
  }
  // Modes 2 and 3 build one addend per channel, weighted by p/255, or a*p, w*p or w*a*p over
  // powers of two, and pass it through the packed add or subtract.
  if (mode == 2 || mode == 3) {
    uint32_t V = 0;
    for (int c = 0; c < 3; ++c) {
      int64_t v;
      if (!blend && plain) v = Mul255(int(p), t[c]);
      else if (!blend) v = FloorDiv(t[c] * a * p, 1 << 16);
      else if (plain) v = FloorDiv(t[c] * w * p, 1 << 16);
      else v = FloorDiv(int64_t(t[c]) * w * a * p, 1 << 24);
      V |= uint32_t(v) << (8 * c);
    }
    // The packed reference result becomes the whole pixel; D's fourth byte is not carried over.
    return mode == 2 ? PackedAdd32Ref(D, V) : PackedSub32Ref(D, V);
  }
  for (int c = 0; c < 3; ++c) {
    if (mode == 4) {
      // Mode 4 multiplies texel by destination over 256, and further by a/256 and/or w/256 when
      // those apply.
      if (!blend && plain) n[c] = int(FloorDiv(t[c] * d[c], 1 << 8));
      else if (!blend) n[c] = int(FloorDiv(int64_t(t[c]) * d[c] * a, 1 << 16));
      else if (plain) n[c] = int(FloorDiv(int64_t(w) * t[c] * d[c], 1 << 16));
      else n[c] = int(FloorDiv(int64_t(w) * t[c] * d[c] * a, 1 << 24));
      continue;
    }
    // Mode 11 mixes toward t*d/256: 100 over 200 gives target 78, and MixRef(200, 78, 255, 8) =
    // 200 - 122 = 78.
    const int target = mode == 11 ? int(FloorDiv(t[c] * d[c], 256)) : t[c];
    // Mode 0 ignores the parameter; its weight is alpha, blend weight, or both.
    if (mode == 0) {
      if (!blend) n[c] = MixRef(d[c], target, a, 8);
      else if (plain) n[c] = MixRef(d[c], target, w, 8);
      else n[c] = MixRef(d[c], target, int64_t(w) * a, 16);
    } else {
      // Modes 1, 10 and 11 weigh by p/256, times a and/or w: mode 1 at p 128 moves 0 toward 255 by
      // floor(255 * 128 / 256) = 127.
      if (!blend && plain) n[c] = MixRef(d[c], target, p, 8);
      else if (!blend) n[c] = MixRef(d[c], target, a * p, 16);
      else if (plain) n[c] = MixRef(d[c], target, w * p, 16);
      else n[c] = MixRef(d[c], target, int64_t(w) * a * p, 24);
    }
  }
  // Mixed results keep the destination's fourth byte.
  return uint32_t(n[0]) | uint32_t(n[1]) << 8 | uint32_t(n[2]) << 16 | (D & 0xFF000000u);
}

// S: the 16-bit colour, with the alpha in bits 16-23 for an alpha source.
std::optional<uint32_t> Source16(const Draw& g, uint32_t S, uint32_t D) {
  // kMax is each channel's largest value, used for inversion; kQ is each channel's bit width, used
  // as the shift after multiplying two channels.
  static constexpr int kMax[3] = {31, 63, 31};
  static constexpr int kQ[3] = {5, 6, 5};
  const int a = int(S >> 16) & 255;
  const uint32_t colour = S & 0xFFFF;
  const int w = g.weight;
  const bool blend = w >= 0;
  // Only the low 16 bits are compared, so a key with bits above 15 matches no texel.
  if (g.trans && !g.alpha && !g.paletted && colour == g.transColor) return std::nullopt;
  // Unlike the 32-bit rule, alpha 0 with transparency also skips mode 10.
  if (g.trans && g.alpha && (g.mode <= 3 || g.mode == 10) && a == 0) return std::nullopt;
  const bool plain = !g.alpha || (g.trans && a == 255);
  int mode = g.mode;
  if (mode == 1 && g.p == 0) return std::nullopt;
  if (mode == 1 && g.p == 255) mode = 0;
  if ((mode == 2 || (mode == 3 && !g.paletted)) && g.p == 0) return std::nullopt;
  if (mode != 0 && mode != 1 && mode != 2 && mode != 3 && mode != 4 && mode != 10 && mode != 11) {
    return std::nullopt;
  }
  const int64_t p = g.p;
  int s[3], t[3], d[3], n[3];
  Split16(colour, s);
  Split16(D, d);
  for (int c = 0; c < 3; ++c) {
    // Mode 10 inverts against the channel's own maximum: 31, 63 or 31.
    t[c] = mode == 10 ? kMax[c] - s[c] : s[c];
    if (!White(g.bright)) t[c] = Mul255(Factor(g.bright, c), t[c]);
  }
  // The copy returns only the 16 colour bits; the alpha in bits 16 to 23 is dropped.
  if (mode == 0 && !blend && plain) return White(g.bright) ? colour : Pack16(t);
  if (mode == 2 || mode == 3) {
    int v[3];
    for (int c = 0; c < 3; ++c) {
      if (!blend && plain) {
        v[c] = Mul255(int(p), t[c]);
      } else if (!blend) {
        // With alpha and no blend image, alpha scales the raw channel before the brightness does,
        // and the parameter is applied last.
        int u = (s[c] * a) >> 8;
        if (!White(g.bright)) u = Mul255(Factor(g.bright, c), u);
        v[c] = Mul255(int(p), u);
      } else if (plain) {
        v[c] = Mul255(int(p), (t[c] * w) >> 8);
      } else {
        v[c] = Mul255(int(p), (t[c] * w * a) >> 16);
      }
    }
    return mode == 2 ? PackedAdd16Ref(D, Pack16(v)) : PackedSub16Ref(D, Pack16(v));
  }
  for (int c = 0; c < 3; ++c) {
    const int q = kQ[c];
    if (mode == 4) {
      // White times white gives 31 * 31 >> 5 = 30 and 63 * 63 >> 6 = 62 per channel, so 0xF7DE.
      if (!blend && plain) n[c] = (t[c] * d[c]) >> q;
      else if (!blend) n[c] = (t[c] * d[c] * a) >> (q + 8);
      else if (plain) n[c] = (w * t[c] * d[c]) >> (q + 8);
      else n[c] = (w * t[c] * d[c] * a) >> (q + 16);
      continue;
    }
    // Mode 11's target is the product shifted back by the channel's width.
    const int target = mode == 11 ? (t[c] * d[c]) >> q : t[c];
    if (mode == 0) {
      if (!blend) n[c] = MixRef(d[c], target, a, 8);
      else if (plain) n[c] = MixRef(d[c], target, w, 8);
      else n[c] = MixRef(d[c], target, int64_t(w) * a, 16);
    } else if (!blend && plain) {
      // Diff255 rounds toward zero: target 3 over 10 at p 128 gives 10 + (-896 / 255) = 10 - 3 =
      // 7. With blend weight 255 the floor in MixRef gives 6.
      n[c] = d[c] + Diff255(int(p), target - d[c]);
    } else if (!blend) {
      // For green with alpha, no blend image and white brightness, the target keeps its fraction
      // as m32 = s*d/2. For s 24, d 2, a 200 and p 255 this gives 2 + floor(-2040000 / 2^21) = 1,
      // where the shifted target would give 0.
      if (mode == 11 && c == 1 && White(g.bright)) {
        const int m32 = (s[c] * d[c]) >> 1;
        n[c] = int(d[c] + FloorDiv((m32 - 32 * d[c]) * a * p, 1 << 21));
      } else {
        n[c] = MixRef(d[c], target, a * p, 16);
      }
    } else if (plain) {
      n[c] = MixRef(d[c], target, w * p, 16);
    } else {
      n[c] = MixRef(d[c], target, int64_t(w) * a * p, 24);
    }
  }
  return Pack16(n);
}

// The draw-state fixture resets the area, mode and brightness around each test.
class SourceRule : public DrawStateTest {};

// A fixed-seed linear congruential step with an xor-shift, so every run draws the same data.
uint32_t Next(uint32_t& seed) {
  seed = seed * 1664525u + 1013904223u;
  return seed ^ (seed >> 15);
}

TEST_F(SourceRule, EveryCombinationMatchesTheRule) {
  // A 16 by 16 source centred at (20, 20) at angle 0 and scale 1 covers destination columns and
  // rows 12 to 27 of the 40 by 40 image. Every pixel outside that square must stay unchanged.
  constexpr int kW = 16, kH = 16, kCx = 20, kCy = 20, kSize = 40;
  const int modes[] = {0, 1, 2, 3, 4, 10, 11, 7};
  const int params[] = {0, 77, 128, 255};
  const uint32_t brights[] = {0xFFFFFF, 0x80C0FE};
  SetMemImgBlendParam(60, 120);
  uint32_t seed = 99;
  for (int depth : {0, 1}) {
    for (int alpha : {0, 1}) {
      Img src(kW, kH, depth, alpha);
      for (int y = 0; y < kH; ++y) {
        for (int x = 0; x < kW; ++x) {
          uint32_t v = Next(seed);
          // For depth 0 the 16-bit colour is taken from the low half, and an alpha source gets its
          // alpha in bits 16 to 23 from the random word's top byte.
          if (depth == 0) v = alpha ? (v & 0xFFFF) | ((v >> 8) & 0xFF0000) : v & 0xFFFF;
          // Alphas of 0 and 255 in every row, where the skip and form tests turn.
          const uint32_t edgeAlpha = x == 0 ? 0u : x == 1 ? 255u : 256u;
          // Columns 0 and 1 of every row get alpha 0 and 255 respectively.
          if (alpha && edgeAlpha < 256) {
            v = depth == 1 ? (v & 0xFFFFFF) | edgeAlpha << 24 : (v & 0xFFFF) | edgeAlpha << 16;
          }
          src.Set(x, y, v);
        }
      }
      // The transparent colour is the pixel at (3, 3); (4, 3) differs from it in the fourth byte only.
      const uint32_t key = src.Get(3, 3);
      // With transparency on, this texel is not skipped, because the 32-bit key comparison
      // includes the fourth byte.
      if (depth == 1) src.Set(4, 3, key ^ 0x01000000u);
      src.body()->keyColor = key;
      // A one-byte-per-pixel blend image; each byte's weight is looked up in
      // MemImgBlendGraphTable.
      Img blendImg(kW, kH, 2);
      for (int y = 0; y < kH; ++y) {
        for (int x = 0; x < kW; ++x) *blendImg.At(x, y) = uint8_t(Next(seed));
      }
      for (int mode : modes) {
        for (int p : params) {
          for (uint32_t bright : brights) {
            for (int useBlend : {0, 1}) {
              for (int trans : {0, 1}) {
                // A fresh random destination for each combination, with a copy kept so the
                // expected value is computed from the pixel before the draw.
                Img dest(kSize, kSize, depth);
                for (int y = 0; y < kSize; ++y) {
                  for (int x = 0; x < kSize; ++x) dest.Set(x, y, Next(seed) & (depth == 1 ? ~0u : 0xFFFFu));
                }
                Img before(kSize, kSize, depth);
                for (int y = 0; y < kSize; ++y) {
                  for (int x = 0; x < kSize; ++x) before.Set(x, y, dest.Get(x, y));
                }
                Area(0, 0, kSize, kSize);
                SetMemImgBlendMode(mode, p);
                SetMemImgDrawState(bright);
                MemImg_BltRotated(dest.get(), src.get(), kCx, kCy, 0.0f, 1.0f, 1.0f, trans, 0, 0,
                                  useBlend ? blendImg.get() : nullptr);
                for (int y = 0; y < kSize; ++y) {
                  for (int x = 0; x < kSize; ++x) {
                    const uint32_t D = before.Get(x, y);
                    // Maps a destination pixel to its texel: both are offset by 20 - 8 = 12.
                    const int sx = x - (kCx - kW / 2), sy = y - (kCy - kH / 2);
                    uint32_t want = D;
                    if (sx >= 0 && sx < kW && sy >= 0 && sy < kH) {
                      const Draw g{mode, p, bright, alpha != 0, trans != 0,
                                   useBlend ? int(MemImgBlendGraphTable[*blendImg.At(sx, sy)]) : -1, key};
                      const uint32_t S = src.Get(sx, sy);
                      // A nullopt result means the destination keeps its old value.
                      want = (depth == 1 ? Source32(g, S, D) : Source16(g, S, D)).value_or(D);
                    }
                    ASSERT_EQ(dest.Get(x, y), want)
                        << "depth " << depth << " alpha " << alpha << " mode " << mode << " p " << p << std::hex
                        << " bright " << bright << " blend " << useBlend << " trans " << trans << std::dec
                        << " at " << x << "," << y;
                  }
                }
              }
            }
          }
        }
      }
    }
  }
}

// Paletted sources: the palette entry as a plain source under every mode, parameter, brightness, blend image and
// transparency; the transparency test is on the index.
TEST_F(SourceRule, PalettedCombinationsMatchTheRule) {
  constexpr int kW = 16, kH = 16, kCx = 20, kCy = 20, kSize = 40;
  SetMemImgBlendParam(60, 120);
  uint32_t seed = 7;
  for (int depth : {0, 1}) {
    Img src(kW, kH, depth, 0, 1);
    for (int y = 0; y < kH; ++y) {
      // Each pixel of a paletted source is a one-byte palette index; index 77 is placed at (5, 5)
      // and made the key.
      for (int x = 0; x < kW; ++x) *src.At(x, y) = uint8_t(Next(seed));
    }
    *src.At(5, 5) = 77;
    src.body()->keyColor = 77;
    uint32_t palette[256];
    for (int i = 0; i < 256; ++i) {
      // 32-bit entries have a zero fourth byte; 16-bit entries use only the low half.
      palette[i] = depth == 1 ? Next(seed) & 0xFFFFFF : Next(seed) & 0xFFFF;
      if (depth == 1) static_cast<uint32_t*>(src.body()->paletteEntries)[i] = palette[i];
      else static_cast<uint16_t*>(src.body()->paletteEntries)[i] = uint16_t(palette[i]);
    }
    Img blendImg(kW, kH, 2);
    for (int y = 0; y < kH; ++y) {
      for (int x = 0; x < kW; ++x) *blendImg.At(x, y) = uint8_t(Next(seed));
    }
    // Mode 6 is outside the supported set and must draw nothing.
    for (int mode : {0, 1, 2, 3, 4, 10, 11, 6}) {
      for (int p : {0, 90, 255}) {
        for (uint32_t bright : {0xFFFFFFu, 0x40A0FFu}) {
          for (int useBlend : {0, 1}) {
            for (int trans : {0, 1}) {
              Img dest(kSize, kSize, depth);
              for (int y = 0; y < kSize; ++y) {
                for (int x = 0; x < kSize; ++x) dest.Set(x, y, Next(seed) & (depth == 1 ? ~0u : 0xFFFFu));
              }
              std::vector<uint32_t> before;
              for (int y = 0; y < kSize; ++y) {
                for (int x = 0; x < kSize; ++x) before.push_back(dest.Get(x, y));
              }
              Area(0, 0, kSize, kSize);
              SetMemImgBlendMode(mode, p);
              SetMemImgDrawState(bright);
              MemImg_BltRotated(dest.get(), src.get(), kCx, kCy, 0.0f, 1.0f, 1.0f, trans, 0, 0,
                                useBlend ? blendImg.get() : nullptr);
              for (int y = 0; y < kSize; ++y) {
                for (int x = 0; x < kSize; ++x) {
                  const uint32_t D = before[size_t(y) * kSize + x];
                  const int sx = x - (kCx - kW / 2), sy = y - (kCy - kH / 2);
                  uint32_t want = D;
                  // The test itself skips key index 77 when transparency is on, so the reference
                  // receives paletted set and no key colour.
                  if (sx >= 0 && sx < kW && sy >= 0 && sy < kH && !(trans && *src.At(sx, sy) == 77)) {
                    const Draw g{mode, p, bright, false, trans != 0,
                                 useBlend ? int(MemImgBlendGraphTable[*blendImg.At(sx, sy)]) : -1, 0, true};
                    // The reference sees the palette entry, not the index.
                    const uint32_t S = palette[*src.At(sx, sy)];
                    want = (depth == 1 ? Source32(g, S, D) : Source16(g, S, D)).value_or(D);
                  }
                  ASSERT_EQ(dest.Get(x, y), want) << "depth " << depth << " mode " << mode << " p " << p
                                                  << std::hex << " bright " << bright << " blend " << useBlend
                                                  << " trans " << trans << std::dec << " at " << x << "," << y;
                }
              }
            }
          }
        }
      }
    }
  }
}

// The worked values of the rules, each one texel over one destination pixel.
TEST_F(SourceRule, WorkedValues) {
  struct Case {
    const char* what;
    int depth, alpha, mode, param, trans, weight;  // weight -1: no blend image
    uint32_t bright, texel, dest, want;
  };
  const Case cases[] = {
      {"mode 1, p 128 gives 127", 1, 0, 1, 128, 0, -1, 0xFFFFFF, 0x00FFFFFF, 0, 0x007F7F7F},
      {"mode 1, p 255 stores the fourth byte", 1, 0, 1, 255, 0, -1, 0xFFFFFF, 0xAA102030, 0x01020304, 0xAA102030},
      {"opaque alpha with transparency: plain copy", 1, 1, 0, 255, 1, -1, 0xFFFFFF, 0xFF808080, 0, 0xFF808080},
      {"opaque alpha without transparency weighs 255/256", 1, 1, 0, 255, 0, -1, 0xFFFFFF, 0xFF808080,
       0x55000000, 0x557F7F7F},
      {"alpha 0 multiplies to black even with transparency", 1, 1, 4, 255, 1, -1, 0xFFFFFF, 0x00FFFFFF,
       0x00FFFFFF, 0},
      {"brightness divides by 255", 1, 0, 0, 255, 0, -1, 0xFFFFFE, 0x00FFFFFF, 0x77000000, 0x77FFFFFE},
      {"inverted then modulated", 1, 0, 10, 255, 0, -1, 0x808080, 0, 0, 0x007F7F7F},
      {"blend weight 128 copies 127", 1, 0, 0, 255, 0, 128, 0xFFFFFF, 0x00FFFFFF, 0, 0x007F7F7F},
      {"blend weight 128 at p 254 gives 126", 1, 0, 1, 254, 0, 128, 0xFFFFFF, 0x00FFFFFF, 0, 0x007E7E7E},
      {"mode 11 like mode 4 at 255", 1, 0, 11, 255, 0, -1, 0xFFFFFF, 0x00646464, 0x00C8C8C8, 0x004E4E4E},
      // 16-bit: red channel values shown; the texel and destination put the value in red only.
      {"16-bit table mix rounds toward zero", 0, 0, 1, 128, 0, -1, 0xFFFFFF, 3u << 11, 10u << 11, 7u << 11},
      {"16-bit blend weight 255 floors", 0, 0, 1, 128, 0, 255, 0xFFFFFF, 3u << 11, 10u << 11, 6u << 11},
      {"16-bit opaque alpha, transparency on", 0, 1, 0, 255, 1, -1, 0xFFFFFF, 0xFF0000u | 31u, 0, 31},
      {"16-bit opaque alpha, transparency off", 0, 1, 0, 255, 0, -1, 0xFFFFFF, 0xFF0000u | 31u, 0, 30},
      {"16-bit blend weight 255 without alpha", 0, 0, 0, 255, 0, 255, 0xFFFFFF, 31, 0, 30},
      {"16-bit white times white", 0, 0, 4, 255, 0, -1, 0xFFFFFF, 0xFFFF, 0xFFFF, 0xF7DE},
      {"16-bit brightness FFFFFE", 0, 0, 0, 255, 0, -1, 0xFFFFFE, 0xFFFF, 0, 0xFFFE},
      {"16-bit inverted then modulated", 0, 0, 10, 255, 0, -1, 0x808080, 0, 0x1234, 0x7BEF},
      {"16-bit mode 11 green keeps its fraction", 0, 1, 11, 255, 0, -1, 0xFFFFFF, (200u << 16) | (24u << 5),
       2u << 5, 1u << 5},
      {"16-bit alpha 0 multiplies to black", 0, 1, 4, 255, 1, -1, 0xFFFFFF, 0xFFFF, 0xFFFF, 0},
      {"16-bit alpha 0 leaves mode 11 alone", 0, 1, 11, 255, 1, -1, 0xFFFFFF, 0xFFFF, 0x1234, 0x1234},
  };
  for (const Case& c : cases) {
    Img src(1, 1, c.depth, c.alpha);
    src.Set(0, 0, c.texel);
    Img blendImg(1, 1, 2);
    *blendImg.At(0, 0) = 200;
    // Every table entry gets the case's weight, so blend byte 200 maps to that weight whatever the
    // table held before.
    for (int i = 0; i < 256; ++i) MemImgBlendGraphTable[i] = uint8_t(c.weight < 0 ? 0 : c.weight);
    Img dest(1, 1, c.depth);
    dest.Set(0, 0, c.dest);
    Area(0, 0, 1, 1);
    SetMemImgBlendMode(c.mode, c.param);
    SetMemImgDrawState(c.bright);
    // Centre (0, 0) with a 1 by 1 source places the texel on the destination's only pixel.
    MemImg_BltRotated(dest.get(), src.get(), 0, 0, 0.0f, 1.0f, 1.0f, c.trans, 0, 0,
                      c.weight < 0 ? nullptr : blendImg.get());
    EXPECT_EQ(dest.Get(0, 0), c.want) << c.what;
  }
}

TEST_F(SourceRule, TransparentColours) {
  // 16-bit: a key of pure red skips red texels; a key with bits above 15 skips nothing.
  for (uint32_t key : {0x0000F800u, 0x0001F800u}) {
    Img src(1, 1, 0);
    src.Set(0, 0, 0xF800);
    src.body()->keyColor = key;
    Img dest(1, 1, 0);
    Area(0, 0, 1, 1);
    MemImg_BltRotated(dest.get(), src.get(), 0, 0, 0.0f, 1.0f, 1.0f, 1, 0, 0, nullptr);
    // Pure red 0xF800 matches the key 0xF800 and is skipped, leaving 0; the key 0x1F800 matches
    // nothing, so red is drawn.
    EXPECT_EQ(dest.Get(0, 0), key == 0xF800u ? 0u : 0xF800u) << std::hex << key;
  }
  // The flag counts only when the source has a transparent colour.
  Img src(1, 1, 1);
  src.Set(0, 0, 0x00123456);
  src.body()->keyColor = 0x00123456;
  // The key colour equals the texel but is marked absent, so the texel is copied despite the
  // transparency flag.
  src.body()->hasKeyColor = 0;
  Img dest(1, 1, 1);
  Area(0, 0, 1, 1);
  MemImg_BltRotated(dest.get(), src.get(), 0, 0, 0.0f, 1.0f, 1.0f, 1, 0, 0, nullptr);
  EXPECT_EQ(dest.Get(0, 0), 0x00123456u);
}

// Paletted sources take the palette entry as a plain source; the index is the transparency test, and mode 3
// has no parameter-0 shortcut.
TEST_F(SourceRule, PalettedSources) {
  for (int depth : {0, 1}) {
    Img src(2, 1, depth, 0, 1);
    *src.At(0, 0) = 5;
    *src.At(1, 0) = 9;
    const uint32_t entry5 = depth == 1 ? 0x00102030u : 0x1234u, entry9 = depth == 1 ? 0x00A0B0C0u : 0xABCDu;
    if (depth == 1) {
      static_cast<uint32_t*>(src.body()->paletteEntries)[5] = entry5;
      static_cast<uint32_t*>(src.body()->paletteEntries)[9] = entry9;
    } else {
      static_cast<uint16_t*>(src.body()->paletteEntries)[5] = uint16_t(entry5);
      static_cast<uint16_t*>(src.body()->paletteEntries)[9] = uint16_t(entry9);
    }
    // Centre x 1 puts index 5 on destination x 0 and index 9 on x 1; transparency is always on.
    auto draw = [&](int mode, int p, uint32_t key, uint32_t destValue) {
      src.body()->keyColor = key;
      Img dest(2, 1, depth);
      dest.Set(0, 0, destValue);
      dest.Set(1, 0, destValue);
      Area(0, 0, 2, 1);
      SetMemImgBlendMode(mode, p);
      MemImg_BltRotated(dest.get(), src.get(), 1, 0, 0.0f, 1.0f, 1.0f, 1, 0, 0, nullptr);
      return std::make_pair(dest.Get(0, 0), dest.Get(1, 0));
    };
    EXPECT_EQ(draw(0, 255, 9, 0), std::make_pair(entry5, 0u)) << depth;
    // Key 300 exceeds any byte index, so neither texel is skipped.
    EXPECT_EQ(draw(0, 255, 300, 0), std::make_pair(entry5, entry9)) << depth;
    EXPECT_EQ(draw(1, 0, 300, 0), std::make_pair(0u, 0u)) << depth;
    EXPECT_EQ(draw(2, 0, 300, 0), std::make_pair(0u, 0u)) << depth;
    // A subtracted 0 still passes through the packed subtract.
    const uint32_t grey = depth == 1 ? 0x00808080u : 0x8410u;
    const uint32_t sub0 = depth == 1 ? PackedSub32Ref(grey, 0) : PackedSub16Ref(grey, 0);
    EXPECT_NE(sub0, grey);
    // On grey 0x80 the packed subtract of 0 yields 2 * 64 + 1 = 0x81 in the upper channels, so
    // even parameter 0 changes the pixel.
    EXPECT_EQ(draw(3, 0, 300, grey), std::make_pair(sub0, sub0)) << depth;
    // Mode 1 at p 128 on palette entry 5 must equal the plain-source reference for that colour.
    EXPECT_EQ(draw(1, 128, 300, 0).first, depth == 1 ? Source32({1, 128, 0xFFFFFF, false, false, -1, 0}, entry5, 0)
                                                   : Source16({1, 128, 0xFFFFFF, false, false, -1, 0}, entry5, 0))
        << depth;
  }
  // On a plain source mode 3 with parameter 0 leaves the destination alone.
  Img src(1, 1, 1);
  Img dest(1, 1, 1);
  dest.Set(0, 0, 0x00808080);
  Area(0, 0, 1, 1);
  SetMemImgBlendMode(3, 0);
  // Transparency is off, and a plain source takes the parameter-0 skip of mode 3.
  MemImg_BltRotated(dest.get(), src.get(), 0, 0, 0.0f, 1.0f, 1.0f, 0, 0, 0, nullptr);
  EXPECT_EQ(dest.Get(0, 0), 0x00808080u);
}

}  // namespace
