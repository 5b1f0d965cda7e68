// The font module stands below the graphics front end, yet reads its screen depth and deletes the cache graphs
// of a font. It reaches them through this table, which library start-up fills; an entry not filled gives the
// front end's "unset" answer (16-bit screen) or does nothing.
#pragma once

struct FONT_GRAPHICS_CALLS {
  int (*GetScreenColorBitDepth)();
  int (*DeleteGraphHandle)(int handle, int logOff);
};

extern FONT_GRAPHICS_CALLS FontGraphicsCalls;

int FontScreenColorBitDepth();
void FontDeleteGraph(int handle);
