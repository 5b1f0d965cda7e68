// The shapes demo's picture: every shape kind of the library's shape drawing, in several blend modes, over a
// two-tone background, drawn onto the current draw target of a 160 x 120 screen. The graphics tests compare
// the same picture with their golden frame.
#pragma once

void DrawShapeScene();
