// The flat rule on 32-bit destinations: blue, green, red and a fourth byte per pixel.
#include "library/image/mem_img_packed.h"
#include "library/image/mem_img_shape_blend.h"
#include "library/image/mem_img_state.h"

#include <cstring>

namespace {

enum Mode { kCopy = 0, kAlpha = 1, kAdd = 2, kSub = 3, kMul = 4, kInvert = 10, kMulMix = 11 };

inline uint32_t Load(const uint8_t* p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}

inline void Store(uint8_t* p, uint32_t v) { std::memcpy(p, &v, 4); }

// d + floor((t - d) * p / 256): never negative before the shift, so the shift is the floor.
inline uint8_t Mix8(int d, int t, int p) { return uint8_t((d * 256 + (t - d) * p) >> 8); }

template <int M>
void Span(uint8_t* px, int count, const MemImgFlatBlend& b) {
  for (int i = 0; i < count; ++i, px += 4) {
    if constexpr (M == kCopy) {
      Store(px, b.color);
    } else if constexpr (M == kAdd) {
      Store(px, MemImgPackedAdd32(Load(px), b.value));
    } else if constexpr (M == kSub) {
      Store(px, MemImgPackedSub32(Load(px), b.value));
    } else {
      for (int c = 0; c < 3; ++c) {
        const int d = px[c];
        if constexpr (M == kMul) {
          px[c] = uint8_t((b.target[c] * d) >> 8);
        } else if constexpr (M == kMulMix) {
          px[c] = Mix8(d, (b.target[c] * d) >> 8, b.param);
        } else {  // alpha by parameter and inverted colour: the target holds the complement for the latter
          px[c] = Mix8(d, b.target[c], b.param);
        }
      }
    }
  }
}

void UseVectorRows(int mode, MemImgFlatBlend* b) {
  if (b->span == Span<kCopy>) return;
  UseMemImgFlatRows(mode, uint32_t(b->target[0]) | uint32_t(b->target[1]) << 8 | uint32_t(b->target[2]) << 16, b);
}

}  // namespace

bool PrepareMemImgFlatBlend32(uint32_t color, MemImgFlatBlend* b) {
  const int mode = MemImgBlendMode;
  // The front end keeps the parameter in 0..255; a stray value must not index past the tables.
  const int p = MemImgBlendParam < 0 ? 0 : MemImgBlendParam > 255 ? 255 : MemImgBlendParam;
  const uint32_t bright = MemImgDrawBright;
  if ((bright & 0xFFFFFFu) != 0xFFFFFFu) {
    // The flat rule shifts by 8 where the source rule divides by 255; the fourth byte is not modulated.
    uint32_t out = color & 0xFF000000u;
    for (int c = 0; c < 3; ++c) {
      const uint32_t ch = (color >> (8 * c)) & 0xFFu;
      const uint32_t factor = (bright >> (8 * c)) & 0xFFu;
      out |= ((ch * factor) >> 8) << (8 * c);
    }
    color = out;
  }
  b->bytesPerPixel = 4;
  b->color = color;
  b->param = p;
  b->diffRow = nullptr;
  b->value = 0;
  b->row = nullptr;
  b->shortSpan = nullptr;
  for (int c = 0; c < 3; ++c) {
    const int ch = int((color >> (8 * c)) & 0xFFu);
    b->target[c] = mode == kInvert ? 255 - ch : ch;
  }
  switch (mode) {
    case kCopy:
      b->span = Span<kCopy>;
      UseVectorRows(mode, b);
      return true;
    case kAlpha:
      if (p == 0) return false;
      b->span = p == 255 ? Span<kCopy> : Span<kAlpha>;
      UseVectorRows(mode, b);
      return true;
    case kAdd:
    case kSub: {
      if (p == 0) return false;
      for (int c = 0; c < 3; ++c) b->value |= uint32_t(MemImgMulTable[p][b->target[c]]) << (8 * c);
      b->span = mode == kAdd ? Span<kAdd> : Span<kSub>;
      UseVectorRows(mode, b);
      return true;
    }
    case kMul:
      b->span = Span<kMul>;
      UseVectorRows(mode, b);
      return true;
    case kInvert:
      b->span = Span<kInvert>;
      UseVectorRows(mode, b);
      return true;
    case kMulMix:
      b->span = Span<kMulMix>;
      UseVectorRows(mode, b);
      return true;
    default:
      return false;
  }
}
