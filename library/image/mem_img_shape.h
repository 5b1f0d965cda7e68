// The software renderer's shapes drawn onto a MEMIMG of format index 0 (16-bit) or 1 (32-bit): filled boxes,
// one-pixel lines and line lists, circles and ovals. Each clips to MemImgDrawArea (which the caller keeps inside
// the image) and combines its colour with every pixel it covers by the flat rule of the destination's depth
// under the current blend mode, parameter and draw-bright colour. Colours are in the destination's own layout:
// a whole 32-bit pixel word, or an R5G6B5 value in the low 16 bits. Nothing is reported; an unusable input
// draws nothing. Main thread only.
#pragma once

#include "library/image/mem_img.h"
#include "platform/include/windows_types.h"

#include <cstdint>

// One line of a line list; records lie back to back.
struct MEMIMG_LINE_RECORD {
  int32_t x1, y1;  // start, drawn
  int32_t x2, y2;  // end, not drawn
  int32_t color;
  int32_t param;   // not read: the front end stores the blend parameter here
};

// Fills rect (corners in any order; null: the whole image). A destination with a palette or an alpha channel is
// left alone.
void MemImg_FillBox(MEMIMG* dest, const RECT* rect, uint32_t color);
// A line from (x1, y1), drawn, to (x2, y2), not drawn, so that lines joined end to start cover each joint once.
void MemImg_DrawLine(MEMIMG* dest, int x1, int y1, int x2, int y2, uint32_t color);
// Draws count records in order, each as MemImg_DrawLine; a count of 0 or less draws nothing.
void MemImg_DrawLines(MEMIMG* dest, const MEMIMG_LINE_RECORD* records, int count);
// Midpoint circle of radius r (negative: nothing) about (cx, cy), outlined or filled. The offset flags end the
// right half one column further left and the lower half one row further up, for shapes of even width or
// height. A filled disc blends each pixel once; outline points that coincide are blended once per occurrence.
void MemImg_DrawCircle(MEMIMG* dest, int cx, int cy, int r, uint32_t color, int fillFlag, int xOffsetFlag,
                       int yOffsetFlag);
// Axis-aligned oval with radii |rx| and |ry| (either 0: nothing), outlined or filled, offset flags as for the
// circle. A filled oval blends each pixel once; with equal radii it covers the pixels of the circle.
void MemImg_DrawOval(MEMIMG* dest, int cx, int cy, int rx, int ry, uint32_t color, int fillFlag, int xOffsetFlag,
                     int yOffsetFlag);
