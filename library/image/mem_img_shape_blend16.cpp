// The flat rule on 16-bit R5G6B5 destinations. Channels keep their own widths (5, 6, 5 bits); the mixes by the
// parameter go through the signed product table, which rounds toward zero.
#include "library/image/mem_img_packed.h"
#include "library/image/mem_img_shape_blend.h"
#include "library/image/mem_img_state.h"

#include <cstring>

namespace {

enum Mode { kCopy = 0, kAlpha = 1, kAdd = 2, kSub = 3, kMul = 4, kInvert = 10, kMulMix = 11 };

// Blue, green, red: bit position, width (q) and largest value.
constexpr int kShift[3] = {0, 5, 11};
constexpr int kBits[3] = {5, 6, 5};
constexpr int kMax[3] = {31, 63, 31};

inline uint32_t Load(const uint8_t* p) {
  uint16_t v;
  std::memcpy(&v, p, 2);
  return v;
}

inline void Store(uint8_t* p, uint32_t v) {
  const uint16_t w = uint16_t(v);
  std::memcpy(p, &w, 2);
}

template <int M>
void Span(uint8_t* px, int count, const MemImgFlatBlend& b) {
  for (int i = 0; i < count; ++i, px += 2) {
    if constexpr (M == kCopy) {
      Store(px, b.color);
    } else if constexpr (M == kAdd) {
      Store(px, MemImgPackedAdd16(Load(px), b.value));
    } else if constexpr (M == kSub) {
      Store(px, MemImgPackedSub16(Load(px), b.value));
    } else {
      const uint32_t dw = Load(px);
      uint32_t out = 0;
      for (int c = 0; c < 3; ++c) {
        const int d = int(dw >> kShift[c]) & kMax[c];
        int n;
        if constexpr (M == kMul) {
          n = (b.target[c] * d) >> kBits[c];
        } else if constexpr (M == kMulMix) {
          n = d + b.diffRow[((b.target[c] * d) >> kBits[c]) - d];
        } else {  // alpha by parameter and inverted colour: the target holds the complement for the latter
          n = d + b.diffRow[b.target[c] - d];
        }
        out |= uint32_t(n) << kShift[c];
      }
      Store(px, out);
    }
  }
}

void UseVectorRows(int mode, MemImgFlatBlend* b) {
  if (b->span == Span<kCopy>) return;
  UseMemImgFlatRows(mode, uint32_t(b->target[2]) << 11 | uint32_t(b->target[1]) << 5 | uint32_t(b->target[0]), b);
}

}  // namespace

bool PrepareMemImgFlatBlend16(uint32_t color, MemImgFlatBlend* b) {
  const int mode = MemImgBlendMode;
  // The front end keeps the parameter in 0..255; a stray value must not index past the tables.
  const int p = MemImgBlendParam < 0 ? 0 : MemImgBlendParam > 255 ? 255 : MemImgBlendParam;
  const uint32_t bright = MemImgDrawBright;
  // A colour must fit 16 bits; the upper half is dropped so that the red channel stays in 0..31.
  color &= 0xFFFFu;
  int ch[3];
  for (int c = 0; c < 3; ++c) {
    ch[c] = int(color >> kShift[c]) & kMax[c];
    // The flat rule shifts by 8 where the source rule divides by 255: a factor of 255 takes 31 to 30.
    if ((bright & 0xFFFFFFu) != 0xFFFFFFu) ch[c] = (ch[c] * int((bright >> (8 * c)) & 0xFFu)) >> 8;
  }
  b->bytesPerPixel = 2;
  b->color = uint32_t(ch[2]) << 11 | uint32_t(ch[1]) << 5 | uint32_t(ch[0]);
  b->param = p;
  b->diffRow = &MemImgDiffMulTable[p][255];
  b->value = 0;
  b->row = nullptr;
  b->shortSpan = nullptr;
  for (int c = 0; c < 3; ++c) b->target[c] = mode == kInvert ? kMax[c] - ch[c] : ch[c];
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
    case kSub:
      if (p == 0) return false;
      for (int c = 0; c < 3; ++c) b->value |= uint32_t(MemImgMulTable[p][ch[c]]) << kShift[c];
      b->span = mode == kAdd ? Span<kAdd> : Span<kSub>;
      UseVectorRows(mode, b);
      return true;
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
