/*
 * Builds the global MapDraw once, during static initialization, from a table filled with the
 * graphics library's functions for drawing at a point, by rect and stretched, for blend mode,
 * brightness, filter and mask, and for deriving, deleting and sizing graphs. MapDrawing holds
 * hooks. SoftwareDrawingFlag reports 1 only when its softwareDrawing hook is present and returns
 * true.
 */
#include "runtime/map/map_draw_calls.h"

#include "library/graphics/derived_graph.h"
#include "library/graphics/draw_settings.h"
#include "library/graphics/graph_draw.h"
#include "library/graphics/graph_handle.h"
#include "library/graphics/mask.h"

MapDrawCalls LibraryMapDrawCalls() {
  MapDrawCalls calls{};
  calls.drawGraphAt = DrawGraphAt;
  calls.drawGraphRect = DrawGraphRect;
  calls.drawGraphStretched = DrawGraphStretched;
  calls.drawGraphStretchedF = DrawGraphStretchedF;
  calls.selectDrawBlendMode = SelectDrawBlendMode;
  calls.setDrawBrightness = SetDrawBrightness;
  calls.setDrawFilterMode = SetDrawFilterMode;
  calls.switchMaskDrawing = SwitchMaskDrawing;
  calls.deriveGraphFromRect = DeriveGraphFromRect;
  calls.deleteGraphHandle = DeleteGraphHandle;
  calls.queryGraphSize = QueryGraphSize;
  return calls;
}

MapDrawCalls MapDraw = LibraryMapDrawCalls();
MapDrawHooks MapDrawing;

int32_t SoftwareDrawingFlag() { return MapDrawing.softwareDrawing && MapDrawing.softwareDrawing() ? 1 : 0; }
