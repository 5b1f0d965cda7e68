// Thick circle and oval outlines as per-row spans, shared by every renderer so that each covers the same
// pixels, and the process-wide growing work buffers the shape drawers keep them in.
#pragma once

#include <cstdint>

// One record per destination row, indexed by the absolute row from row 0. The x values are 32-bit: a 16-bit
// field wraps for shapes beyond x = 32767 and would move them onto the screen.
struct THICK_OUTLINE_SPAN {
  int32_t outerLeft, outerRight;  // inclusive
  int32_t innerLeft, innerRight;  // inclusive ends of the gap's edges
  int32_t flags;                  // THICK_SPAN_*: which fields were offered a value
};
enum : int32_t {
  THICK_SPAN_OUTER_LEFT = 1,
  THICK_SPAN_OUTER_RIGHT = 2,
  THICK_SPAN_INNER_LEFT = 4,
  THICK_SPAN_INNER_RIGHT = 8,
};

// Write only the rows from the draw area's top to its bottom minus 1 into spans (zero-filled by the caller, at
// least bottom records); x values are not clipped. The circle always gives 0; the oval gives -1, writing
// nothing, when an inner or outer radius is 0 or less or past 2^31 - 1. Both cost a few searches per row of the
// draw area, whatever the radius.
int Graphics_CalcCircleThicknessSpans(int cx, int cy, int radius, int thickness, THICK_OUTLINE_SPAN* spans);
int Graphics_CalcOvalThicknessSpans(int cx, int cy, int radiusX, int radiusY, int thickness, THICK_OUTLINE_SPAN* spans);

// The span records every renderer reads: ten bytes per row in work buffer 1, five little-endian signed 16-bit
// values (outer left, outer right, inner left, inner right, flags). The x values are held inside the draw area
// widened by one pixel on each side before they are narrowed: a run is clipped to the draw area anyway, and a
// value far outside it (beyond 16 bits) would otherwise wrap onto the screen.
inline constexpr int THICK_SPAN_RECORD_BYTES = 10;
void Graphics_PutThicknessSpanRecord(uint8_t* record, const THICK_OUTLINE_SPAN& span, int areaLeft, int areaRight);
THICK_OUTLINE_SPAN Graphics_GetThicknessSpanRecord(const uint8_t* record);
// Work buffer 1 holds the records of a thick circle or oval for the rows 0 to the draw area's bottom minus 1
// (rows outside the draw area zero), computed in work buffer 2. 0, or -1 when a buffer cannot grow or the oval's
// radii are refused.
int Graphics_MakeCircleThicknessSpanRecords(int cx, int cy, int radius, int thickness);
int Graphics_MakeOvalThicknessSpanRecords(int cx, int cy, int radiusX, int radiusY, int thickness);

// Work buffers 0..2 (0: device vertex arrays, 1: span records, 2: the 32-bit spans the records are made from). Grows the buffer to exactly size bytes when it is
// smaller; never shrinks. -1 for an index above 2 or when memory runs out (the old buffer and size are kept).
int Graphics_ReserveWorkBuffer(int index, int size);
// The buffer's memory (null while nothing was reserved) and its size in bytes.
void* Graphics_GetWorkBuffer(int index);
int Graphics_GetWorkBufferSize(int index);
// Frees the three buffers and sets their sizes to 0 (graphics shut-down).
void Graphics_ReleaseWorkBuffers();
