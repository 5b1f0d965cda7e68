// The two ways MemImg_DrawOval draws, with its arguments: its walk step by step, which it takes where the walk
// is short, and the closed forms of that walk, which find what the walk draws on the draw area without walking
// it, for any radii. Both draw the same pixels; the tests hold them to that.
#pragma once

#include "library/image/mem_img.h"

#include <cstdint>

void DrawMemImgOvalByWalk(MEMIMG* dest, int cx, int cy, int rx, int ry, uint32_t color, int fillFlag, int xOffsetFlag,
                          int yOffsetFlag);
void DrawMemImgOvalByForms(MEMIMG* dest, int cx, int cy, int rx, int ry, uint32_t color, int fillFlag,
                           int xOffsetFlag, int yOffsetFlag);
