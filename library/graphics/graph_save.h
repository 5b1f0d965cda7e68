// Saving a rectangle of the draw target or of a graph to a file. Types: 0 BMP, 1 JPEG, 2 PNG, 3 DDS; any
// other type saves nothing and gives 0. Results: 0 when the file was written, -1 for a bad graph or rectangle
// and when the saver fails (its file is then removed).
#pragma once

inline constexpr int GRAPH_SAVE_BMP = 0, GRAPH_SAVE_JPEG = 1, GRAPH_SAVE_PNG = 2, GRAPH_SAVE_DDS = 3;

// A screen saved bottom row first (a device whose back buffer is stored upside down): when not 0, a save of the
// screen (-2 or -4) is flipped vertically before it is written. Nothing in the library sets it; it stays 0.
extern int SaveScreenFlippedVertically;

int SaveDrawTargetToFile(int x1, int y1, int x2, int y2, const char* name, int type, int jpegQuality,
                         int jpegSampling, int pngLevel);
int SaveDrawTargetToWideFile(int x1, int y1, int x2, int y2, const char16_t* name, int type, int jpegQuality,
                             int jpegSampling, int pngLevel);
int SaveDrawTargetAsJpeg(int x1, int y1, int x2, int y2, const char* name, int quality, int sampling);
int SaveGraphToFile(int graph, int x1, int y1, int x2, int y2, const char* name, int type, int jpegQuality,
                    int jpegSampling, int pngLevel);
int SaveGraphToWideFile(int graph, int x1, int y1, int x2, int y2, const char16_t* name, int type, int jpegQuality,
                        int jpegSampling, int pngLevel);
int SaveGraphAsPng(int x1, int y1, int x2, int y2, int graph, const char* name, int level);
