/*
 * Paints a fixed test picture onto the current draw target. It sets a dark blue background,
 * erases, and greys rows 60-120, so the picture has two tones. It then paints opaque shapes in the
 * top half and blended shapes across the boundary. Blend mode and brightness are settings that
 * persist between calls, so both are set back before the last triangle and before the next frame
 * calls this again.
 */
#include "shape_scene.h"

#include "library/graphics/draw_settings.h"
#include "library/graphics/shape_draw.h"
#include "library/image/color_code.h"

void DrawShapeScene() {
  // Only the first three components are set; the fourth keeps its earlier value.
  BackgroundColorRGBA[0] = 16, BackgroundColorRGBA[1] = 24, BackgroundColorRGBA[2] = 64;
  EraseDrawTarget();
  // The grey box starts at y 60 and the blended shapes below start at y 50, so each one lies over
  // both tones.
  PaintBoxFilled(0, 60, 160, 120, GetColorCode(96, 96, 96));
  // Opaque: boxes, lines, circles, ovals and triangles, thin and thick.
  PaintBoxFilled(4, 4, 28, 20, GetColorCode(255, 200, 0));
  PaintBoxOutline(32, 4, 56, 20, GetColorCode(255, 255, 255));
  PaintLine(60, 4, 90, 22, GetColorCode(0, 255, 0), 1);
  PaintLine(60, 22, 90, 4, GetColorCode(0, 255, 255), 4);
  PaintThickLine(94, 4, 94, 24, GetColorCode(255, 0, 255), 5);
  PaintCircle(112, 14, 9, GetColorCode(255, 64, 64), 1, 1);
  PaintCircle(138, 14, 9, GetColorCode(255, 255, 128), 0, 1);
  PaintCircle(20, 40, 12, GetColorCode(128, 255, 128), 0, 4);
  PaintOval(56, 40, 18, 9, GetColorCode(64, 160, 255), 1, 1);
  PaintOval(100, 40, 18, 9, GetColorCode(255, 160, 64), 0, 1);
  PaintOval(140, 40, 15, 10, GetColorCode(200, 100, 255), 0, 3);
  // Blended over both halves of the background.
  SelectDrawBlendMode(1, 128);  // alpha, half
  PaintBoxFilled(6, 50, 40, 70, GetColorCode(255, 0, 0));
  PaintTriangle(44, 50, 74, 50, 59, 76, GetColorCode(0, 255, 0), 1);
  SelectDrawBlendMode(2, 200);  // add
  PaintCircle(90, 62, 12, GetColorCode(128, 64, 0), 1, 1);
  PaintTriangle(108, 50, 136, 56, 114, 76, GetColorCode(0, 128, 255), 0);
  SelectDrawBlendMode(3, 255);  // subtract
  PaintOval(140, 66, 14, 8, GetColorCode(0, 64, 128), 1, 1);
  PaintBoxFilled(4, 80, 60, 92, GetColorCode(64, 64, 0));
  SelectDrawBlendMode(4, 255);  // multiply
  PaintCircle(100, 98, 16, GetColorCode(255, 128, 64), 0, 6);
  PaintBoxFilled(66, 82, 80, 116, GetColorCode(128, 255, 255));
  // Mode 0 with parameter 0 goes back to opaque drawing before the brightness test.
  SelectDrawBlendMode(0, 0);
  SetDrawBrightness(128, 128, 255);  // draw-bright colour on an opaque draw
  PaintTriangle(124, 84, 156, 84, 140, 116, GetColorCode(255, 255, 255), 1);
  // Full brightness again, so the final triangle and the next frame's shapes are drawn at their
  // own colours.
  SetDrawBrightness(255, 255, 255);
  PaintTriangle(6, 96, 50, 116, 20, 104, GetColorCode(255, 255, 0), 0);
}
