// Chooses the flat rule of the destination's depth.
#include "library/image/mem_img.h"
#include "library/image/mem_img_shape_blend.h"

namespace {

// Spans of 8 pixels and more through the vector route's row, the source word repeated.
template <int Bytes>
void RowSpan(uint8_t* px, int count, const MemImgFlatBlend& b) {
  // Spans under 8 pixels go to shortSpan, the flat rule's own loop, which is saved before span is
  // replaced.
  if (count < 8) {
    b.shortSpan(px, count, b);
    return;
  }
  constexpr int kPiece = 64;
  uint8_t words[Bytes * kPiece];
  // The buffer is filled only once, since no later piece is longer than the first. For example,
  // count 150 fills 64 words and draws pieces of 64, 64 and 22.
  const int filled = count < kPiece ? count : kPiece;
  for (int i = 0; i < filled; ++i) {
    for (int k = 0; k < Bytes; ++k) words[Bytes * i + k] = uint8_t(b.rowSource >> (8 * k));
  }
  while (count > 0) {
    const int n = count < kPiece ? count : kPiece;
    b.row(b.rowArgs, words, nullptr, px, n);
    px += Bytes * n;
    count -= n;
  }
}

}  // namespace

void UseMemImgFlatRows(int mode, uint32_t target, MemImgFlatBlend* b) {
  int rowMode = mode;
  uint32_t word = target;
  uint32_t param = uint32_t(b->param);
  if (mode == 0) return;
  // Mode 10 uses the row of mode 1 because the target already holds the complement.
  if (mode == 10) rowMode = 1;
  // Add and subtract draw the prepared value at P = 255, since that value already carries the
  // parameter.
  if (mode == 2 || mode == 3) {
    word = b->value;
    param = 255;
  }
  b->row = MemImgPickSimdRow(MEMIMG_SIMD_PICK{b->bytesPerPixel, rowMode, false, false, false}, MEMIMG_ROW_OPAQUE);
  // Without a row for the mode, the flat span loop stays in use.
  if (b->row == nullptr) return;
  b->rowArgs = MEMIMG_SIMD_ARGS{param, 0xFFFFFF, 0};
  b->rowSource = word;
  // shortSpan must take the old span before span is overwritten.
  b->shortSpan = b->span;
  b->span = b->bytesPerPixel == 2 ? RowSpan<2> : RowSpan<4>;
}

bool PrepareMemImgFlatBlend(int formatIndex, uint32_t color, MemImgFlatBlend* blend) {
  if (formatIndex == MEMIMG_FORMAT_32BIT) return PrepareMemImgFlatBlend32(color, blend);
  if (formatIndex == MEMIMG_FORMAT_16BIT) return PrepareMemImgFlatBlend16(color, blend);
  return false;
}
