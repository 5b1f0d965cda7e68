// The software renderer's rotated and scaled image draw: a source MEMIMG turned about its centre and scaled
// along its own axes, its centre placed on a destination pixel, nearest texel, blended by the source rule of the
// images' depth under the current draw state and clipped to MemImgDrawArea. Main thread only: the row tables
// it fills are shared scratch space.
#pragma once

#include "library/image/mem_img.h"
#include "platform/include/windows_types.h"

// angle in radians, positive turning clockwise on screen; scales are factors along the source's x and y axes (a
// negative scale mirrors, a zero scale draws nothing). The transparency flag counts only when the source has a
// transparent colour. Either reverse flag hands the whole draw to MemImgRotQuadDrawer. The blend image (format
// index 2, or null) is read at source texel positions and must be at least as large as the source, else nothing
// is drawn. Refused: images of different format indexes, a destination with a palette or an alpha channel.
void MemImg_BltRotated(MEMIMG* dest, const MEMIMG* src, int centerX, int centerY, float angle, float scaleX,
                       float scaleY, int transFlag, int reverseXFlag, int reverseYFlag, const MEMIMG* blend);

// The free quad that mirrored draws go to: points are the destination places (whole pixels) of the source's
// top-left, top-right, bottom-left and bottom-right corners. It is MemImg_DrawQuad; tests put a recorder in its
// place, and while it is null a mirrored draw draws nothing.
using MemImgQuadDrawFn = void (*)(MEMIMG* dest, const MEMIMG* src, const POINT points[4], int transFlag,
                                  const MEMIMG* blend);
extern MemImgQuadDrawFn MemImgRotQuadDrawer;
