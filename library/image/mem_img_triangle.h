// The software renderer's triangle rasteriser: one triangle, textured from a MEMIMG (nearest texel, affine
// mapping) or filled with one colour, scan-converted into a 16-bit or 32-bit MEMIMG and written through one pixel
// kernel chosen per call by the destination format, the source kind, the blend mode and its parameter, the blend
// image, the draw-bright colour and the transparency flag. Reads the renderer state of mem_img_state.h.
#pragma once

#include "library/image/mem_img.h"

#include <cstdint>

// One corner of a triangle: x, y in destination pixels, u, v in source pixels.
struct MEMIMG_VERTEX {
  int32_t x, y, u, v;
};

// Draws the triangle of the three vertices (any order, either winding). src null fills with color (a pixel value
// of dest's format); otherwise trans non-zero skips the source's transparent colour and blend (or null) is a
// one-byte-per-pixel image read at each texel's own position, whose weight table is MemImgBlendGraphTable.
// Draws nothing, silently, for formats it has no kernels for, a zero-area triangle, a coordinate outside
// -8192..8191 or a spread above 8191 between the vertices, a blend image smaller than the source, or a blend
// mode and parameter that draw nothing. Never writes outside MemImgDrawArea nor outside dest.
void MemImg_RasterTriangle(MEMIMG* dest, const MEMIMG* src, const MEMIMG_VERTEX* vertices, int trans,
                           const MEMIMG* blend, uint32_t color);
