/*
 * Fills a drawing-call table with the library's own functions and starts the global `PictureDraw`
 * on it, so that every call made through the table reaches the library until a test replaces an
 * entry.
 */
#include "runtime/picture_table/picture_draw_calls.h"

#include "runtime/message/text_sprite.h"

#include "library/graphics/derived_graph.h"
#include "library/graphics/draw_settings.h"
#include "library/graphics/graph_draw.h"
#include "library/graphics/graph_handle.h"
#include "library/graphics/mask.h"
#include "library/graphics/shape_draw.h"

PictureDrawCalls LibraryPictureDrawCalls() {
  PictureDrawCalls calls{};
  calls.drawGraphStretched = DrawGraphStretched;
  calls.drawGraphStretchedF = DrawGraphStretchedF;
  calls.drawGraphRotatedF = DrawGraphRotatedF;
  calls.drawGraphRotatedAboutPointFast = DrawGraphRotatedAboutPointFast;
  calls.drawGraphDeformedF = DrawGraphDeformedF;
  calls.drawGraphTiledInRect = DrawGraphTiledInRect;
  calls.paintBox = PaintBox;
  calls.paintLine = PaintLine;
  calls.paintOval = PaintOval;
  calls.paintTriangle = PaintTriangle;
  // `RenderTextWithCodes` is a member function, so a capture-less lambda adapts it to the plain
  // function pointer the table holds.
  calls.renderText = [](Game_TextSprite& sprite, int draw, double angle, double xScale, double yScale) {
    sprite.RenderTextWithCodes(draw, angle, xScale, yScale);
  };
  calls.selectDrawBlendMode = SelectDrawBlendMode;
  calls.setDrawBrightness = SetDrawBrightness;
  calls.setDrawFilterMode = SetDrawFilterMode;
  calls.switchMaskDrawing = SwitchMaskDrawing;
  calls.deriveGraphFromRect = DeriveGraphFromRect;
  calls.deleteGraphHandle = DeleteGraphHandle;
  return calls;
}

// Set up during static initialisation, before any picture draws.
PictureDrawCalls PictureDraw = LibraryPictureDrawCalls();
