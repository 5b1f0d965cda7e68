// The library drawing calls a picture's draw makes, gathered in one table so that tests can record them in place
// of the library. `PictureDraw` starts on the library's own functions; the text entry draws a string picture's
// sprite through the text renderer.
#pragma once

struct Game_TextSprite;

struct PictureDrawCalls {
  int (*drawGraphStretched)(int x1, int y1, int x2, int y2, int graph, int transFlag);
  int (*drawGraphStretchedF)(float x1, float y1, float x2, float y2, int graph, int transFlag);
  int (*drawGraphRotatedF)(float x, float y, double scale, double angle, int graph, int transFlag, int reverseX,
                           int reverseY);
  int (*drawGraphRotatedAboutPointFast)(int x, int y, int cx, int cy, float scaleX, float scaleY, float angle,
                                        int graph, int transFlag, int reverseX, int reverseY);
  // Corners top-left, top-right, bottom-right, bottom-left.
  int (*drawGraphDeformedF)(float x1, float y1, float x2, float y2, float x3, float y3, float x4, float y4, int graph,
                            int transFlag);
  int (*drawGraphTiledInRect)(int x1, int y1, int x2, int y2, int offsetX, int offsetY, double scale, double angle,
                              int graph, int transFlag);
  int (*paintBox)(int x1, int y1, int x2, int y2, unsigned color, int fill);
  int (*paintLine)(int x1, int y1, int x2, int y2, unsigned color, int thickness);
  int (*paintOval)(int cx, int cy, int radiusX, int radiusY, unsigned color, int fill, int thickness);
  int (*paintTriangle)(int x1, int y1, int x2, int y2, int x3, int y3, unsigned color, int fill);
  // The sprite's draw pass: (draw, angle in radians, x scale, y scale).
  void (*renderText)(Game_TextSprite& sprite, int draw, double angle, double xScale, double yScale);
  int (*selectDrawBlendMode)(int mode, int param);
  int (*setDrawBrightness)(int red, int green, int blue);
  int (*setDrawFilterMode)(int mode);
  int (*switchMaskDrawing)(int on);
  int (*deriveGraphFromRect)(int x, int y, int width, int height, int source);
  int (*deleteGraphHandle)(int handle);
};

// The library's functions.
PictureDrawCalls LibraryPictureDrawCalls();
extern PictureDrawCalls PictureDraw;
