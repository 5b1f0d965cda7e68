// The source rule on 16-bit R5G6B5 images, in one loop per combination of blend mode, blend image, draw-bright,
// source alpha and transparency, for plain and paletted sources. Channels keep their own widths (q = 5, 6, 5
// bits); a source with alpha is a 32-bit word per pixel, colour in bits 0-15 and alpha in bits 16-23. Every
// product stays below 2^30, so signed ints with arithmetic (flooring) shifts carry the rule exactly.
#include "library/image/mem_img_packed.h"
#include "library/image/mem_img_rotate_scan.h"

#include <cstring>
#include <type_traits>

namespace {

enum Mode { kCopy = 0, kAlpha = 1, kAdd = 2, kSub = 3, kMul = 4, kInvert = 10, kMulMix = 11 };

constexpr int kShift[3] = {0, 5, 11};
constexpr int kBits[3] = {5, 6, 5};
constexpr int kMax[3] = {31, 63, 31};

inline uint32_t Load16(const uint8_t* p) {
  uint16_t v;
  std::memcpy(&v, p, 2);
  return v;
}

inline uint32_t Load32(const uint8_t* p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}

inline void Store16(uint8_t* p, uint32_t v) {
  const uint16_t w = uint16_t(v);
  std::memcpy(p, &w, 2);
}

// One pixel of colour S (R5G6B5) and alpha a in the plain form (AlphaForm false) or the alpha form.
template <int M, bool Blend, bool White, bool AlphaForm>
inline void Combine(uint8_t* dp, uint32_t S, int a, int w, const MemImgRotScan& s) {
  if constexpr (M == kCopy && !Blend && !AlphaForm && White) {
    Store16(dp, S);
    return;
  }
  const int p = int(s.param);
  const uint32_t D = Load16(dp);
  int src[3], t[3], d[3];
  for (int c = 0; c < 3; ++c) {
    src[c] = int(S >> kShift[c]) & kMax[c];
    d[c] = int(D >> kShift[c]) & kMax[c];
    int v = src[c];
    if constexpr (M == kInvert) v = kMax[c] - v;
    if constexpr (!White) v = s.mulBright[c][v];
    t[c] = v;
  }
  int n[3];
  if constexpr (M == kCopy && !Blend && !AlphaForm) {
    for (int c = 0; c < 3; ++c) n[c] = t[c];
  } else if constexpr (M == kAdd || M == kSub) {
    uint32_t V = 0;
    for (int c = 0; c < 3; ++c) {
      int v;
      if constexpr (!Blend && !AlphaForm) {
        v = s.mulParam[t[c]];
      } else if constexpr (!Blend) {
        // The alpha form takes the source before the brightness, scales it by alpha, then modulates.
        int u = (src[c] * a) >> 8;
        if constexpr (!White) u = s.mulBright[c][u];
        v = s.mulParam[u];
      } else if constexpr (!AlphaForm) {
        v = s.mulParam[(t[c] * w) >> 8];
      } else {
        v = s.mulParam[(t[c] * w * a) >> 16];
      }
      V |= uint32_t(v) << kShift[c];
    }
    Store16(dp, M == kAdd ? MemImgPackedAdd16(D, V) : MemImgPackedSub16(D, V));
    return;
  } else if constexpr (M == kMul) {
    for (int c = 0; c < 3; ++c) {
      const int q = kBits[c];
      if constexpr (!Blend && !AlphaForm) n[c] = (t[c] * d[c]) >> q;
      else if constexpr (!Blend) n[c] = (t[c] * d[c] * a) >> (q + 8);
      else if constexpr (!AlphaForm) n[c] = (w * t[c] * d[c]) >> (q + 8);
      else n[c] = (w * t[c] * d[c] * a) >> (q + 16);
    }
  } else {
    for (int c = 0; c < 3; ++c) {
      const int target = M == kMulMix ? (t[c] * d[c]) >> kBits[c] : t[c];
      const int diff = target - d[c];
      if constexpr (M == kCopy) {
        if constexpr (!Blend) n[c] = d[c] + ((diff * a) >> 8);
        else if constexpr (!AlphaForm) n[c] = d[c] + ((diff * w) >> 8);
        else n[c] = d[c] + ((diff * w * a) >> 16);
      } else if constexpr (!Blend && !AlphaForm) {
        n[c] = d[c] + s.diffParam[diff];  // the table mix rounds toward zero
      } else if constexpr (!Blend) {
        if (M == kMulMix && White && c == 1) {
          // Green keeps five fractional bits of its product here.
          const int m32 = (src[c] * d[c]) >> 1;
          n[c] = d[c] + (((m32 - 32 * d[c]) * a * p) >> 21);
        } else {
          n[c] = d[c] + ((diff * a * p) >> 16);
        }
      } else if constexpr (!AlphaForm) {
        n[c] = d[c] + ((diff * w * p) >> 16);
      } else {
        n[c] = d[c] + ((diff * w * a * p) >> 24);
      }
    }
  }
  Store16(dp, uint32_t(n[2]) << 11 | uint32_t(n[1]) << 5 | uint32_t(n[0]));
}

// Named per depth: a template-template argument from an unnamed namespace does not keep the instantiations
// of the shared loop picker apart in every compiler, so the two depths must not share this name.
template <int M, bool Palette>
struct Bind16 {
  template <bool Blend, bool White, bool Alpha, bool Trans>
  struct Loop {
    static void Run(const MemImgRotScan& s) {
      constexpr int texelBytes = Palette ? 1 : Alpha ? 4 : 2;
      RunMemImgRotScan<texelBytes, 2, Blend>(s, [&s](uint8_t* dp, const uint8_t* texel, uint32_t w) {
        if constexpr (Palette) {
          // The index is compared with the transparent colour; a colour above 255 never matches.
          if (Trans && *texel == s.transColor) return;
          const uint32_t S = Load16(static_cast<const uint8_t*>(s.palette) + size_t(*texel) * 2);
          Combine<M, Blend, White, false>(dp, S, 0, int(w), s);
        } else if constexpr (Alpha) {
          const uint32_t word = Load32(texel);
          const int a = int(word >> 16) & 0xFF;
          if constexpr (Trans && (M <= kSub || M == kInvert)) {
            if (a == 0) return;
          }
          // With the transparency flag on an opaque pixel takes the plain form; off, alpha 255 weighs 255/256.
          if (Trans && a == 255) Combine<M, Blend, White, false>(dp, word & 0xFFFFu, a, int(w), s);
          else Combine<M, Blend, White, true>(dp, word & 0xFFFFu, a, int(w), s);
        } else {
          const uint32_t S = Load16(texel);
          if constexpr (Trans) {
            // Widened without sign: a transparent colour with bits above 15 never matches.
            if (S == s.transColor) return;
          }
          Combine<M, Blend, White, false>(dp, S, 0, int(w), s);
        }
      });
    }
  };
};

template <int M, bool Palette>
MemImgRotLoopFn Pick(const MemImgRotChoice& c) {
  return PickMemImgRotLoop<Bind16<M, Palette>::template Loop>(c);
}

}  // namespace

MemImgRotLoopFn SelectMemImgRotLoop16(const MemImgRotChoice& choice) {
  MemImgRotChoice c = choice;
  if (c.palette) c.alpha = false;
  auto pick = [&c](auto mode) -> MemImgRotLoopFn {
    constexpr int m = decltype(mode)::value;
    return c.palette ? Pick<m, true>(c) : Pick<m, false>(c);
  };
  switch (c.mode) {
    case kCopy:
      return pick(std::integral_constant<int, kCopy>{});
    case kAlpha:
      if (c.param == 0) return nullptr;
      if (c.param == 255) return pick(std::integral_constant<int, kCopy>{});
      return pick(std::integral_constant<int, kAlpha>{});
    case kAdd:
      if (c.param == 0) return nullptr;
      return pick(std::integral_constant<int, kAdd>{});
    case kSub:
      // Paletted sources have no parameter-0 shortcut here: a subtracted 0 still rewrites the low bits.
      if (c.param == 0 && !c.palette) return nullptr;
      return pick(std::integral_constant<int, kSub>{});
    case kMul:
      return pick(std::integral_constant<int, kMul>{});
    case kInvert:
      return pick(std::integral_constant<int, kInvert>{});
    case kMulMix:
      return pick(std::integral_constant<int, kMulMix>{});
    default:
      return nullptr;
  }
}
