// The free quad: a whole source MEMIMG drawn onto four free destination corner points as two triangles.
#pragma once

#include "library/image/mem_img.h"
#include "platform/include/windows_types.h"

// points: the destination positions (pixels) of the source's top-left, top-right, bottom-left and bottom-right
// corners, in that order. Quads whose box, widened by 2 pixels before and 4 after, misses MemImgDrawArea are
// thrown away; else the triangles (0, 1, 2) and (1, 2, 3) go to MemImg_RasterTriangle. A null source draws
// nothing.
void MemImg_DrawQuad(MEMIMG* dest, const MEMIMG* src, const POINT* points, int trans, const MEMIMG* blend);

// The box test of MemImg_DrawQuad: the points' bounding box, widened by 2 pixels before and 4 after, clamped
// into the area, is not empty.
bool MemImgQuadBoxMeetsArea(const POINT points[4], const RECT& area);
