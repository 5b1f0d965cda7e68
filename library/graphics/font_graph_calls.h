// What the font module asks of the graphics front end (library/font/font_graphics_calls.h): its glyph-cache
// textures and the built-in font's glyph graphs. Library start-up puts these into the font module's table.
#pragma once

struct BASEIMAGE;
struct PIXELFORMAT;
struct RECT;

int FontGraphs_GetMaxTextureSize();
int FontGraphs_GetScreenSize(int* width, int* height);
int FontGraphs_GetTextureColorFormat(int alphaChannel, int alphaTest, int colorBits, PIXELFORMAT* format);
int FontGraphs_MakeCacheGraph(int width, int height, int colorBits, int alphaChannel, int alphaTest,
                              int onLoaderThread);
int FontGraphs_DeriveGraph(int source, int x, int y, int width, int height);
int FontGraphs_SetGraphLostNotifier(int graph, int* flag);
int FontGraphs_QueryGraphTextureSize(int graph, int* width, int* height);
int FontGraphs_TransferBaseImageToGraph(const BASEIMAGE* image, const RECT* rect, int graph);
int FontGraphs_MakeDivGraphsFromMemoryImage(const void* image, int size, int count, int columns, int rows,
                                            int cellWidth, int cellHeight, int* handles);
