// The font module stands below the graphics front end, yet reads the screen and the device, keeps its glyph
// caches in textures and cuts the built-in font's sheet into graphs. It reaches the front end through this
// table, which library start-up fills (tests fill it with fakes); an entry not filled gives the front end's
// answer without a device: a 16-bit screen, software rendering, no graphs.
#pragma once

#include "platform/include/windows_types.h"

struct BASEIMAGE;
struct PIXELFORMAT;

struct FONT_GRAPHICS_CALLS {
  int (*GetScreenColorBitDepth)();
  int (*DeleteGraphHandle)(int handle, int logOff);
  int (*IsHardwareRendering)();
  int (*IsDeviceReady)();
  int (*GetMaxTextureSize)();
  int (*GetScreenSize)(int* width, int* height);
  // The texture format for a cache image: 16 bits without alpha channel and with the transparent-colour test,
  // or 32 bits with alpha channel. 0, -1 when the front end has none (the module's own choice is used).
  int (*GetTextureColorFormat)(int alphaChannel, int alphaTest, int colorBits, PIXELFORMAT* format);
  // An empty graph for a glyph cache, made with hardware rendering allowed and kept by delete-all; -1 on failure.
  int (*MakeCacheGraph)(int width, int height, int colorBits, int alphaChannel, int alphaTest, int onLoaderThread);
  int (*DeriveGraph)(int source, int x, int y, int width, int height);
  int (*SetGraphLostNotifier)(int graph, int* flag);
  int (*QueryGraphTextureSize)(int graph, int* width, int* height);
  int (*TransferBaseImageToGraph)(const BASEIMAGE* image, const RECT* rect, int graph);
  int (*QueryGraphSize)(int graph, int* width, int* height);
  // Cuts an image file in memory into count graphs with (255, 0, 255) transparent, kept by delete-all.
  int (*MakeDivGraphsFromMemoryImage)(const void* image, int size, int count, int columns, int rows, int cellWidth,
                                      int cellHeight, int* handles);
};

extern FONT_GRAPHICS_CALLS FontGraphicsCalls;

int FontScreenColorBitDepth();
void FontDeleteGraph(int handle);
int FontIsHardwareRendering();
int FontIsDeviceReady();
int FontGetTextureColorFormat(int alphaChannel, int alphaTest, int colorBits, PIXELFORMAT* format);
