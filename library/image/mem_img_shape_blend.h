// The flat rule of the software renderer: one colour combined with the destination pixels that a box, a line, a
// circle or an oval covers, under the draw state read once per call. Each depth and blend mode has its own span
// loop; the shapes pick it once and then only walk.
#pragma once

#include "library/image/mem_img_route.h"

#include <cstdint>

struct MemImgFlatBlend;
// Blends count pixels from pixel rightwards (count 1 for a single point).
using MemImgFlatSpanFn = void (*)(uint8_t* pixel, int count, const MemImgFlatBlend& blend);

struct MemImgFlatBlend {
  MemImgFlatSpanFn span;
  int32_t bytesPerPixel;     // 2 or 4
  uint32_t color;            // after the brightness: the stored word (32-bit) or R5G6B5 (16-bit)
  int32_t target[3];         // per channel blue, green, red: the colour (mode 10: its complement)
  uint32_t value;            // modes 2 and 3: the packed word added or subtracted
  int32_t param;             // the blend parameter p
  const int32_t* diffRow;    // 16-bit table mixes: MemImgDiffMulTable row of p, at its entry for difference 0
  // 32-bit spans on a vector route: the row function drawing the source word rowSource with rowArgs (the same
  // result as the flat rule), and the flat rule's own loop for spans too short to gain from it.
  MemImgSimdRow row;
  MEMIMG_SIMD_ARGS rowArgs;
  uint32_t rowSource;
  MemImgFlatSpanFn shortSpan;
};

// Hands the prepared blend's spans of 8 pixels and more to the vector route where it has a row for the mode. The
// flat rule of the mixing modes is a blit's rule with a colour as every source word (without bright, which the
// preparation has applied): the mix by P toward target (mode 10: toward the complement, in target), add and
// subtract of the prepared value at P = 255, and the two multiplies; target is the packed target channels.
void UseMemImgFlatRows(int mode, uint32_t target, MemImgFlatBlend* blend);

// Reads MemImgBlendMode, MemImgBlendParam and MemImgDrawBright: modulates the colour once and picks the span loop
// of the destination's format index (0 16-bit, 1 32-bit). False when the call draws nothing: another format
// index, a mode other than 0, 1, 2, 3, 4, 10 and 11, or modes 1, 2 and 3 with parameter 0.
bool PrepareMemImgFlatBlend(int formatIndex, uint32_t color, MemImgFlatBlend* blend);

// The same for one depth; the 16-bit one keeps only the low 16 bits of the colour.
bool PrepareMemImgFlatBlend32(uint32_t color, MemImgFlatBlend* blend);
bool PrepareMemImgFlatBlend16(uint32_t color, MemImgFlatBlend* blend);
