// The one layout routine of strings drawn with a font handle: a pen that advances along the writing direction and
// a line offset that grows at each line feed (vertical writing is the same model turned by 90 degrees). In draw
// mode each glyph goes either through the graph draws (texture glyph caches and image glyphs) or straight into a
// MEMIMG (software glyph caches); in measure mode only the extent comes out. Main thread only: the work arrays
// are module state.
#pragma once

#include "library/font/font_handle.h"
#include "library/graphics/graph_draw.h"
#include "library/image/mem_img.h"
#include "platform/include/windows_types.h"

#include <cstdint>

// One record per character, 32 bytes.
struct FONT_CHAR_INFO {
  char character[14];  // the character (and its variation selector) in the narrow format, zero-filled
  uint16_t byteCount;  // bytes used in character
  // Horizontal: x, y of the pen, advance (0 for a line feed), line advance. Vertical: y + line offset, x + pen,
  // line advance, advance.
  float x, y, width, height;
};
static_assert(sizeof(FONT_CHAR_INFO) == 32);

// The graph draws of the texture road and the device checks around them. They are the front end's own
// functions; tests put a recorder in their place.
struct FONT_STRING_DRAW_CALLS {
  int (*IsDeviceReady)();
  int (*DrawGraphAt)(int x, int y, int graph, int transFlag);
  int (*DrawGraphAtF)(float x, float y, int graph, int transFlag);
  int (*DrawGraphRect)(int x, int y, int sourceX, int sourceY, int width, int height, int graph, int transFlag,
                       int reverseX, int reverseY);
  int (*DrawGraphRectF)(float x, float y, int sourceX, int sourceY, int width, int height, int graph,
                        int transFlag, int reverseX, int reverseY);
  int (*DrawGraphStretchedF)(float x1, float y1, float x2, float y2, int graph, int transFlag);
  int (*DrawGraphRectStretchedF)(float x1, float y1, float x2, float y2, int sourceX, int sourceY, int width,
                                 int height, int graph, int transFlag);
  int (*DrawGraphDeformedF)(float x1, float y1, float x2, float y2, float x3, float y3, float x4, float y4,
                            int graph, int transFlag);
  int (*DrawGraphQuadList)(const GRAPH_QUAD_LIST* list);
  int (*DeriveGraphFromRect)(int x, int y, int width, int height, int source);
  int (*DeleteGraphHandle)(int graph);
  int (*QueryGraphSize)(int graph, int* width, int* height);
  int (*SetDrawClipRect)(int left, int top, int right, int bottom);
};
extern FONT_STRING_DRAW_CALLS FontStringDrawCalls;

// What the last call did with its work arrays (for tests): bytes of its own work allocation, 0 when the static
// arrays served.
extern size_t FontStringLastWorkAllocation;
// 1 from the start of every ProcessFontString call to its return; the device keeps its bright modulation on while
// it is set.
int IsFontStringDrawing();

// drawFlag 1 draws, anything else measures. The base is (x, y) when integerBase is 1, else (xF, yF). Scales apply
// only with scaleFlag; the centre (relative to the base, unscaled) and the angle (radians, clockwise) only with
// rotateFlag. dest (software road) with clip and transFlag; length in units (negative: to the terminator);
// extentOut gets (x, y) extent, lineCountOut the lines, infos up to infoCapacity records, charCountOut the
// characters; edgeMode 0 body and edge, 1 body only, 2 edge only. The widest pen position (truncated), 0 for an
// empty string, -1 when refused (texture font without a ready device, scale or rotation on the software road, no
// memory).
int ProcessFontString(int drawFlag, int x, int y, float xF, float yF, int integerBase, int scaleFlag, double scaleX,
                      double scaleY, int rotateFlag, float centreX, float centreY, double angle,
                      const char16_t* string, uint32_t color, MEMIMG* dest, const RECT* clip, int transFlag,
                      FONT_HANDLE_DATA* font, uint32_t edgeColor, int length, int vertical, int* extentOut,
                      int* lineCountOut, FONT_CHAR_INFO* infos, uint32_t infoCapacity, int* charCountOut,
                      int edgeMode);

// Draws a string into the software renderer's work image (the anti-aliased one for anti-aliased fonts) at its
// top-left corner, a vertical string shifted by its extent so that every column lands inside. Outputs: the work
// image, the extent, the drawn rectangle, the draw area and draw bright before the call (the caller blits and puts
// them back; the bright is left white). 0, -1 when the work image is missing or the string cannot be laid out.
int RenderStringToWorkImage(FONT_HANDLE_DATA* font, const char16_t* string, int length, uint32_t color,
                            uint32_t edgeColor, int vertical, MEMIMG** workOut, int* extentOut, RECT* rectOut,
                            RECT* savedAreaOut, int* savedBrightOut);
