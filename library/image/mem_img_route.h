// The vector routes of the software renderer's pixel rows: which one the processor takes, and the row functions
// that the blits and the triangle spans hand their rows and runs to. Each route gives bit for bit the scalar loops'
// result; the scalar loops stay the reference and draw every combination that a route has no row function for.
#pragma once

#include <cstdint>

enum { MEMIMG_ROUTE_SCALAR = 0, MEMIMG_ROUTE_SSE2 = 1, MEMIMG_ROUTE_AVX2 = 2 };

// What a row function needs of the blit's settings, as plain values rather than table rows.
struct MEMIMG_SIMD_ARGS {
  uint32_t param;     // P, 0..255 (0 only where a mode still draws: the paletted triangles' subtract)
  uint32_t bright;    // the draw-bright colour, red in bits 16-23
  uint32_t keyColor;  // the source's transparent colour, compared with the whole pixel word
  const uint8_t* blendTable = nullptr;  // the blend image's weights by byte (rows that take a blend image)
};

// Draws count pixels of a row: s the source words, b the blend image's bytes of the same pixels (read only by the
// rows that take a blend image), d the destination words of the destination's size; s and b do not overlap d.
using MemImgSimdRow = void (*)(const MEMIMG_SIMD_ARGS& args, const uint8_t* s, const uint8_t* b, uint8_t* d,
                               int count);

// How the pixels of a row are decided: all without the alpha weight, all with it, skipped where the word is the
// transparent colour, by each pixel's alpha (0 skipped, 255 without the weight), or by each pixel's alpha with 0
// drawn as a weight too (the triangles' multiply, where it clears the pixel).
enum {
  MEMIMG_ROW_OPAQUE = 0,
  MEMIMG_ROW_ALPHA = 1,
  MEMIMG_ROW_KEY = 2,
  MEMIMG_ROW_ALPHA_TEST = 3,
  MEMIMG_ROW_ALPHA_FULL = 4,
  MEMIMG_ROW_KINDS
};

// What a blit's rows are picked by: the destination's bytes a pixel (2 or 4), the mode (after the parameter short
// cuts), a draw-bright colour other than white, a blend image, and for 16-bit destinations a source of four-byte
// texels (the colour in the low two bytes, the alpha in the third).
struct MEMIMG_SIMD_PICK {
  int destBytes;
  int mode;
  bool bright;
  bool blend;
  bool wide;
};

struct MEMIMG_SIMD_ROWS {
  MEMIMG_SIMD_ARGS args;
  MemImgSimdRow row[MEMIMG_ROW_KINDS];  // null where the route has none: the scalar loop draws that row
};

// The route in use: the best the processor has, no higher than the test cap.
int MemImgBltRoute();
// Caps the route (MEMIMG_ROUTE_SCALAR forces the scalar loops) and returns the previous cap.
int SetMemImgBltRouteCapForTest(int route);

// Fills rows for a blit; false when the route in use has no row function for it.
bool MemImgPickSimdRows(const MEMIMG_SIMD_PICK& pick, const MEMIMG_SIMD_ARGS& args, MEMIMG_SIMD_ROWS* rows);

// The one row function of that kind, or null.
MemImgSimdRow MemImgPickSimdRow(const MEMIMG_SIMD_PICK& pick, int kind);

// Gathers the 8 texels of 32 bits at u, v and the next 7 steps (14.18 fixed point; u and v wrap at 32 bits) into
// out, when all 8 lie below the limits; returns false, writing nothing, when one does not. The offsets must fit
// 31 bits (the caller checks the source's size).
using MemImgGather32 = bool (*)(const uint8_t* pixels, int32_t pitch, uint32_t u, uint32_t v, uint32_t du, uint32_t dv,
                                uint32_t uLimit, uint32_t vLimit, uint8_t* out);
// The route's gather, or null where it has none (the SSE2 route: the texels are read one by one).
MemImgGather32 MemImgPickGather32();

// Each route's tables: the row function for mode, bright, blend image and kind of row, or null. The 16-bit rows
// take a source of 16-bit words (no alpha), or of four-byte texels where wide.
MemImgSimdRow MemImgSimdRow32Sse2(int mode, bool bright, bool blend, int kind);
MemImgSimdRow MemImgSimdRow32Avx2(int mode, bool bright, bool blend, int kind);
MemImgSimdRow MemImgSimdRow16Sse2(int mode, bool bright, bool blend, bool wide, int kind);
MemImgSimdRow MemImgSimdRow16Avx2(int mode, bool bright, bool blend, bool wide, int kind);
bool MemImgGather32Avx2(const uint8_t* pixels, int32_t pitch, uint32_t u, uint32_t v, uint32_t du, uint32_t dv,
                        uint32_t uLimit, uint32_t vLimit, uint8_t* out);
