// The software renderer's blits of one MEMIMG onto another, in the blend mode, parameter, draw-bright colour and
// clip rectangle of the renderer's state (mem_img_state.h). Both draw or silently do nothing; neither allocates.
// Each draw marks the destination's run table and premultiplied copy out of date.
#pragma once

#include "library/image/mem_img.h"
#include "platform/include/windows_types.h"

// Draws the whole source with its top-left pixel at (x, y). Transparency (honoured only when the source uses a
// transparent colour) skips key-coloured pixels, or weighs an alpha source by its alpha; the blend image, read
// one byte per source pixel, must be at least as large as the source. Refused: a source and destination of
// different format index, a paletted destination, one with alpha.
void MemImg_Blt(MEMIMG* dest, const MEMIMG* source, int x, int y, int transFlag, const MEMIMG* blendImage);

// Draws the whole source scaled into the rectangle {x1, y1, x2, y2} (right and bottom exclusive); corners given
// in reverse order mirror that axis. Nearest pixel by 16.16 step accumulators; a same-size unmirrored rectangle
// goes to MemImg_Blt. Refused as MemImg_Blt refuses, and for an empty source or one wider or higher than 65536
// pixels, whose step ratio the 16.16 walk cannot hold.
void MemImg_BltStretched(MEMIMG* dest, const MEMIMG* source, const RECT* rect, int transFlag,
                         const MEMIMG* blendImage);
