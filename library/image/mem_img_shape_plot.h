// What the circle and the oval share: points and spans clipped to the draw area and blended by the flat rule, and
// in filled mode one flag per destination row so that a row named twice by the walk is blended once.
#pragma once

#include "library/core/tracked_memory.h"
#include "library/image/mem_img.h"
#include "library/image/mem_img_shape_blend.h"
#include "library/image/mem_img_state.h"

#include <cstdint>

class MemImgShapePlotter {
 public:
  MemImgShapePlotter(MEMIMG* dest, bool filled)
      : dest_(dest), filled_(filled), L_(MemImgDrawArea.left), T_(MemImgDrawArea.top),
        R_(MemImgDrawArea.right), B_(MemImgDrawArea.bottom), pitch_(dest->body->pitch) {}
  MemImgShapePlotter(const MemImgShapePlotter&) = delete;
  MemImgShapePlotter& operator=(const MemImgShapePlotter&) = delete;
  ~MemImgShapePlotter() { TrackedFree(rowFlags_); }

  // Allocates the row flags (filled mode; one byte per row 0 to the area's bottom, tracked under the calling
  // shape's source position) and prepares the flat rule. False when nothing can be drawn: an empty draw area, no
  // memory, or a format or blend mode that draws nothing.
  bool Ready(uint32_t color, const char* path, int line) {
    if (R_ <= L_ || B_ <= T_) return false;
    if (filled_) {
      rowFlags_ = static_cast<uint8_t*>(TrackedAllocZero(size_t(B_), path, line));
      if (rowFlags_ == nullptr) return false;
    }
    return PrepareMemImgFlatBlend(dest_->body->formatIndex, color, &blend_);
  }

  void Point(int64_t x, int64_t y) {
    if (x < L_ || x >= R_ || y < T_ || y >= B_) return;
    blend_.span(Pixel(x, y), 1, blend_);
  }

  // A span from left to right inclusive, drawn only on a row not drawn yet in this call. A span with nothing in
  // the area leaves its row to the next: true when this one drew.
  bool Span(int64_t row, int64_t left, int64_t right) {
    if (row < T_ || row >= B_ || rowFlags_[row] != 0) return false;
    if (right < L_ || left >= R_ || right < left) return false;
    rowFlags_[row] = 1;
    if (left < L_) left = L_;
    if (right >= R_) right = R_ - 1;
    blend_.span(Pixel(left, row), int(right - left + 1), blend_);
    return true;
  }

 private:
  uint8_t* Pixel(int64_t x, int64_t y) const { return dest_->pixels + y * pitch_ + x * blend_.bytesPerPixel; }

  MEMIMG* dest_;
  bool filled_;
  int64_t L_, T_, R_, B_;
  int64_t pitch_;
  uint8_t* rowFlags_ = nullptr;
  MemImgFlatBlend blend_{};
};
