// The source rule on 32-bit images, in one loop per combination of blend mode, blend image, draw-bright, source
// alpha and transparency, for plain and paletted sources. Weights stand in for divisions by 255: a mix of shift
// k is floor((d * 2^k + (t - d) * W) / 2^k), which lies in 0..2^32 - 1 for every weight that occurs, so the sums
// and products of four bytes (up to 4,228,250,625) are taken in unsigned 32-bit words.
#include "library/image/mem_img_packed.h"
#include "library/image/mem_img_rotate_scan.h"

#include <cstring>
#include <type_traits>

namespace {

enum Mode { kCopy = 0, kAlpha = 1, kAdd = 2, kSub = 3, kMul = 4, kInvert = 10, kMulMix = 11 };

inline uint32_t Load(const uint8_t* p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}

inline void Store(uint8_t* p, uint32_t v) { std::memcpy(p, &v, 4); }

inline uint8_t Mix(uint32_t d, uint32_t t, uint32_t weight, int shift) {
  return uint8_t(((d << shift) + (t - d) * weight) >> shift);
}

// One pixel in the plain form (AlphaForm false) or the alpha form, after the skip test.
template <int M, bool Blend, bool White, bool AlphaForm>
inline void Combine(uint8_t* dp, uint32_t S, uint32_t w, const MemImgRotScan& s) {
  if constexpr (M == kCopy && !Blend && !AlphaForm && White) {
    Store(dp, S);
    return;
  }
  const uint32_t a = S >> 24;
  const uint32_t p = s.param;
  uint32_t t[3];
  for (int c = 0; c < 3; ++c) {
    uint32_t v = (S >> (8 * c)) & 0xFFu;
    if constexpr (M == kInvert) v = 255 - v;
    if constexpr (!White) v = uint32_t(s.mulBright[c][v]);
    t[c] = v;
  }
  if constexpr (M == kCopy && !Blend && !AlphaForm) {
    for (int c = 0; c < 3; ++c) dp[c] = uint8_t(t[c]);
  } else if constexpr (M == kAdd || M == kSub) {
    uint32_t V = 0;
    for (int c = 0; c < 3; ++c) {
      uint32_t v;
      if constexpr (!Blend && !AlphaForm) v = uint32_t(s.mulParam[t[c]]);
      else if constexpr (!Blend) v = (t[c] * a * p) >> 16;
      else if constexpr (!AlphaForm) v = (t[c] * w * p) >> 16;
      else v = (t[c] * w * a * p) >> 24;
      V |= v << (8 * c);
    }
    const uint32_t D = Load(dp);
    Store(dp, M == kAdd ? MemImgPackedAdd32(D, V) : MemImgPackedSub32(D, V));
  } else if constexpr (M == kMul) {
    for (int c = 0; c < 3; ++c) {
      const uint32_t d = dp[c];
      if constexpr (!Blend && !AlphaForm) dp[c] = uint8_t((t[c] * d) >> 8);
      else if constexpr (!Blend) dp[c] = uint8_t((t[c] * d * a) >> 16);
      else if constexpr (!AlphaForm) dp[c] = uint8_t((w * t[c] * d) >> 16);
      else dp[c] = uint8_t((w * t[c] * d * a) >> 24);
    }
  } else {
    // Copy by weight, alpha by parameter, inverted source and the multiply mix: the copy weighs 256 where the
    // others weigh p.
    const uint32_t q = M == kCopy ? 1 : p;
    const int qShift = M == kCopy ? 0 : 8;
    uint32_t weight;
    int shift;
    if constexpr (!Blend && !AlphaForm) weight = p, shift = 8;
    else if constexpr (!Blend) weight = a * q, shift = 8 + qShift;
    else if constexpr (!AlphaForm) weight = w * q, shift = 8 + qShift;
    else weight = w * a * q, shift = 16 + qShift;
    for (int c = 0; c < 3; ++c) {
      const uint32_t d = dp[c];
      const uint32_t target = M == kMulMix ? (t[c] * d) >> 8 : t[c];
      dp[c] = Mix(d, target, weight, shift);
    }
  }
}

// Named per depth: a template-template argument from an unnamed namespace does not keep the instantiations
// of the shared loop picker apart in every compiler, so the two depths must not share this name.
template <int M, bool Palette>
struct Bind32 {
  template <bool Blend, bool White, bool Alpha, bool Trans>
  struct Loop {
    static void Run(const MemImgRotScan& s) {
      constexpr int texelBytes = Palette ? 1 : 4;
      RunMemImgRotScan<texelBytes, 4, Blend>(s, [&s](uint8_t* dp, const uint8_t* texel, uint32_t w) {
        uint32_t S;
        if constexpr (Palette) {
          // The index is compared with the transparent colour; a colour above 255 never matches.
          if (Trans && *texel == s.transColor) return;
          std::memcpy(&S, static_cast<const uint8_t*>(s.palette) + size_t(*texel) * 4, 4);
        } else {
          S = Load(texel);
          if constexpr (Trans && !Alpha) {
            if (S == s.transColor) return;
          }
        }
        if constexpr (Alpha) {
          const uint32_t a = S >> 24;
          if constexpr (Trans && M <= kSub) {
            if (a == 0) return;
          }
          // With the transparency flag on an opaque pixel takes the plain form; off, alpha 255 weighs 255/256.
          if (Trans && a == 255) Combine<M, Blend, White, false>(dp, S, w, s);
          else Combine<M, Blend, White, true>(dp, S, w, s);
        } else {
          Combine<M, Blend, White, false>(dp, S, w, s);
        }
      });
    }
  };
};

template <int M, bool Palette>
MemImgRotLoopFn Pick(const MemImgRotChoice& c) {
  return PickMemImgRotLoop<Bind32<M, Palette>::template Loop>(c);
}

}  // namespace

MemImgRotLoopFn SelectMemImgRotLoop32(const MemImgRotChoice& choice) {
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
