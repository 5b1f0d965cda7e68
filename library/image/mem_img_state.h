// The software renderer's state and lookup tables: module globals that the graphics front end sets and the
// software blitters, triangle rasteriser and shape drawers read. Main thread only, no locks.
#pragma once

#include "platform/include/windows_types.h"

#include <cstdint>

// The rectangle (right and bottom exclusive) that clips every software draw.
extern RECT MemImgDrawArea;
// Blend mode and its parameter (0..255; the front end clamps it).
extern int32_t MemImgBlendMode;
extern int32_t MemImgBlendParam;
// Draw-bright colour 0xRRGGBB; low 24 bits 0xFFFFFF mean no modulation, the top byte is ignored.
extern uint32_t MemImgDrawBright;
// The weight 0..255 of each blend-image byte, built by SetMemImgBlendParam.
extern uint8_t MemImgBlendGraphTable[256];

// The lookup tables, built by InitializeMemImgTables; all divisions truncate toward zero.
// [p][v] = p * v / 255 (also called the product table).
extern int32_t MemImgMulTable[256][256];
// [p][v + 255] = p * v / 255 for v = -255..255: read a row from its entry 255 so that a signed difference
// indexes it directly. The last int of each row is unused.
extern int32_t MemImgDiffMulTable[256][512];
// [k][a][b] = (k * a + (63 - k) * b) / 63: b moved towards a by k / 63.
extern uint8_t MemImgLerp64Table[64][64][64];

// Builds the three lookup tables (once; later calls find them built). 0.
int InitializeMemImgTables();
// The blend table from a border position and a border width (both 0..255).
void SetMemImgBlendParam(int border, int width);
// Copies the rectangle into MemImgDrawArea. 0.
int SetMemImgDrawArea(const RECT* rect);
// Stores the blend mode and parameter. 0.
int SetMemImgBlendMode(int mode, int parameter);
// Stores the draw-bright colour. 0.
int SetMemImgDrawState(uint32_t color);
