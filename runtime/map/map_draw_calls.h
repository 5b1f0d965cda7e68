// The library drawing calls the map's drawing makes, gathered in one table so that tests can record them in
// place of the library. `MapDraw` starts on the library's own functions. The map's hooks into the areas above
// (pictures under the tiles, the software drawing mode, the default filter) live beside it.
#pragma once

#include <cstdint>

struct MapDrawCalls {
  int (*drawGraphAt)(int x, int y, int graph, int transFlag);
  int (*drawGraphRect)(int x, int y, int sourceX, int sourceY, int width, int height, int graph, int transFlag,
                       int reverseX, int reverseY);
  int (*drawGraphStretched)(int x1, int y1, int x2, int y2, int graph, int transFlag);
  int (*drawGraphStretchedF)(float x1, float y1, float x2, float y2, int graph, int transFlag);
  int (*selectDrawBlendMode)(int mode, int param);
  int (*setDrawBrightness)(int red, int green, int blue);
  int (*setDrawFilterMode)(int mode);
  int (*switchMaskDrawing)(int on);
  int (*deriveGraphFromRect)(int x, int y, int width, int height, int source);
  int (*deleteGraphHandle)(int handle);
  int (*queryGraphSize)(int handle, int* width, int* height);
};

// The library's functions.
MapDrawCalls LibraryMapDrawCalls();
extern MapDrawCalls MapDraw;

// What the map's drawing needs of the areas above it; an empty hook answers the neutral value beside it.
struct MapDrawHooks {
  // The pictures of one drawing layer (-2 those under everything, -1 those under the characters) (nothing).
  void (*drawPictureLayer)(int layer) = nullptr;
  // 1 while the game draws in software (0).
  int (*softwareDrawing)() = nullptr;
  // The draw filter mode pictures and windows use (0).
  int (*defaultFilterMode)() = nullptr;
  // The map's mask mode is on (false).
  bool (*maskModeOn)() = nullptr;
  // An event changed the tile set this frame: every sprite reloads its graphics (false).
  bool (*graphicsChanged)() = nullptr;
};
extern MapDrawHooks MapDrawing;

int32_t SoftwareDrawingFlag();
