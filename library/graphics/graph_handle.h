// Graph handles: the record behind a graph, the image that graphs share, its texture tiles and the per-tile
// draw information, creation parameters, set-up, deletion and size queries.
#pragma once

#include "library/core/handle.h"
#include "library/image/mem_img.h"

#include <cstdint>

struct ASYNC_LOAD_ITEM;
struct PIXELFORMAT;

inline constexpr int GRAPH_HANDLE_TYPE = 1;
inline constexpr int GRAPH_HANDLE_MAX = 262144;
inline constexpr int GRAPH_TILE_LIST_MAX = 32;  // entries along one axis
inline constexpr int GRAPH_TILE_MAX = 256;      // tiles of one image

struct GRAPH_TEXTURE_TILE {
  void* deviceArea;
  int x, y;                 // top-left corner in the image
  int usedWidth, usedHeight;  // the part of the texture inside the image
  int textureWidth, textureHeight;
};

struct GRAPH_TILE_VERTEX {
  float x, y, u, v;
};

struct GRAPH_TILE_DRAW_INFO {
  int destX, destY;
  float destXF, destYF;
  int srcX, srcY;
  float srcXF, srcYF;
  int width, height;
  float widthF, heightF;
  GRAPH_TILE_VERTEX vertex[4];  // top-left, top-right, bottom-left, bottom-right
  uint8_t onOrAboveDiagonal[4];
  GRAPH_TEXTURE_TILE* tile;
};

struct TEXTURE_FORMAT_DESC {
  uint8_t texture, cubeMap, alphaChannel, drawable, systemMemory, backEndFlagA, backEndFlagB, platformFormat;
  uint8_t compressedKind, mipCount, alphaTest, floatType, colorBits, channelCount, channelBits, blendImage;
  uint8_t palette, multiSampleCount, multiSampleQuality;
};

struct GRAPH_ORIG_DATA {
  int refCount;
  int colorFormat;  // TextureColorFormat index, or the MEMIMG format number 51..54
  TEXTURE_FORMAT_DESC format;
  unsigned transparentColor;  // 0x00RRGGBB
  int width, height;
  int hasDepthBuffer;
  int depthBufferFormat;  // 0: 16 bits, 1: 24, 2: 32
  int reloaded;
  void* adoptedTexture;
  int movieHandle;  // -1 none
  int mipCount;
  int tileCount;
  GRAPH_TEXTURE_TILE* tiles;  // tileCount records in the same allocation
  MEMIMG softImage;
};

struct GRAPH_HANDLE_DATA {
  HANDLE_COMMON_HEAD head;
  int* lostNotifier;
  void* restoreData;
  int sourceX, sourceY;
  float sourceXF, sourceYF;
  GRAPH_ORIG_DATA* image;
  int imageX, imageY;
  float imageXF, imageYF;
  int width, height;
  float widthF, heightF;
  void* ownedBlock[2];
  uint32_t ownedSize[2];
  uint32_t systemGraph;
  uint32_t keptByDeleteAll;
  int deleteOnLost;
  MEMIMG softImage;  // software graph: a view of the image's MEMIMG
  int drawInfoCount;  // hardware graph
  GRAPH_TILE_DRAW_INFO drawInfo[4];  // more follow when the record was enlarged
};

struct GRAPH_CREATE_PARAM {
  unsigned transparentColor;
  int colorBits, floatType, channelCount, channelBits, alphaTest, alphaChannel, cubeMap, blendImage;
  int backEndFlagA, backEndFlagB, platformFormat;
  int drawable, drawableAlphaChannel, drawableFloat, drawableDepthBuffer, drawableMipCount, drawableChannelCount;
  int drawableDepthBits, drawableMultiSampleCount, drawableMultiSampleQuality;
  int mipCount, maxTextureSize, unreadFlag, noAlphaFile, noPaletteGraphs, systemGraph, keptByDeleteAll;
  int createAtHandle;
  int* dividedHandles;
  int dividedHandleCount;
  void* adoptedTexture;
};

// The creation settings that Graphics_InitGraphCreateParam reads (stored inverted where the setter says so).
struct GRAPH_CREATE_SETTINGS {
  unsigned transparentColor;
  int colorBits, channelBits, alphaTest, alphaChannel, cubeMap, blendImage, notBackEndFlagA, platformFormat;
  int drawable, drawableAlphaChannel, drawableFloat, notDrawableDepthBuffer, drawableMipCount, drawableChannelCount;
  int drawableDepthBits, drawableMultiSampleCount, drawableMultiSampleQuality, mipCount, maxTextureSize, unreadFlag;
  int noAlphaFile, noPaletteGraphs, keptByDeleteAll, createAtHandle;
  // Handle values for the graphs of the next divided loads; each creation parameter block takes a copy.
  int* dividedHandles;
  int dividedHandleCount;
};
extern GRAPH_CREATE_SETTINGS GraphCreateSettings;

int Graphics_InitGraphCreateParam(GRAPH_CREATE_PARAM* param);
// The given colour bits, alpha channel and alpha test; transparent colour 0xFF00FF, back-end flag A 1, one mip
// level, no alpha file; everything else 0.
int Graphics_InitGraphCreateParamDefault(GRAPH_CREATE_PARAM* param, int colorBits, int alphaChannel, int alphaTest);
// A drawable screen-like graph: the given colour bits, alpha channel and drawable alpha both alpha, drawable,
// transparent colour 0xFF00FF, one mip level, no alpha file; everything else 0.
int Graphics_InitScreenCreateParam(GRAPH_CREATE_PARAM* param, int colorBits, int alpha);
int MakeEmptyGraph(int width, int height, int ignored);
int MakeDrawableGraph(int width, int height, int alpha);
int MakeEmptyGraphWithParam(GRAPH_CREATE_PARAM* param, int width, int height, int ignored, int palette,
                            int paletteBits, int async, void* asyncContext);
// The queued set-up of MakeEmptyGraphWithParam, run by a loader thread (or at once on the main thread when the
// graph is needed first).
void Graphics_MakeEmptyGraphJob(ASYNC_LOAD_ITEM* item);
int Graphics_SetupGraphHandle(GRAPH_CREATE_PARAM* param, int handle, int width, int height, int ignored, int alpha,
                              int palette, int paletteBits, int compressedKind, int mipCount, void* asyncContext);
int Graphics_SetupTextureFormatDesc(TEXTURE_FORMAT_DESC* desc, const GRAPH_CREATE_PARAM* param, int width,
                                    int height, int alpha, int palette, int paletteBits, int compressedKind,
                                    int mipCount);
int Graphics_GetTextureColorFormatIndex(const TEXTURE_FORMAT_DESC* desc);
// Sizes of the tiles along one axis into list (at most GRAPH_TILE_LIST_MAX); the number of entries, -1 when
// the size needs more.
int Graphics_ListTextureSizes(int size, int* list, int allowSingle, int forceSplit, int userMax, int compressed);
int Graphics_SetupGraphDrawInfo(int handle, int useFloat, void* asyncContext);
int GraphHandleTerminate(HANDLE_COMMON_HEAD* record);
int GraphHandleDumpLine(HANDLE_COMMON_HEAD* record);
GRAPH_HANDLE_DATA* GetGraphHandleData(int handle, int* noWait = nullptr);
// Non-zero on a thread while it runs a queued graph job's body: look-ups there do not wait for pending loads.
extern thread_local int GraphJobRunning;
int IsValidGraphHandle(int handle);
int GetGraphHandleCount();
int QueryGraphSize(int handle, int* width, int* height);
// The texture size of the first tile of a device graph; a software graph's or a shadow map's own size.
int QueryGraphTextureSize(int handle, int* width, int* height);
int IsGraphMultiSampleTexture(int handle);
// The format of a colour-format index (null above 48; the palette indices give an empty format), and of the
// index that the four choices select.
const PIXELFORMAT* GetTextureColorFormatByIndex(int index);
const PIXELFORMAT* GetTextureColorFormat(int alphaChannel, int alphaTest, int is32Bit, int drawable);
// The creation (and image loaders') transparent colour; both refused (-1, resp. no change) on an 8-bit screen.
int GetTransparentColor(int* red, int* green, int* blue);
int SetTransparentColorRGB(int red, int green, int blue);
// The int is set to 0 now and to 1 when the graph goes away for any reason.
int RegisterGraphLostNotifier(int handle, int* notifier);
// 0 when the selected blend graph may be used to draw graph: always on a device; in software it must exist, be
// at least as large as graph in both directions, and the blend-graph flag of the draw settings must be clear.
int CheckBlendGraphUsable(const GRAPH_HANDLE_DATA* graph);
int Graphics_GetMipLevelSize(int width, int height, int level, int* outWidth, int* outHeight);
int DeleteGraphHandle(int handle);
int DeleteAllGraphs();
int GraphKeptByDeleteAll(HANDLE_COMMON_HEAD* record);
int SetGraphDeletableByDeleteAll(int flag);
// Option 1 looks for an image's separate alpha file, option 2 keeps palette images as palette graphs; both are
// on by default and stored inverted.
int SetGraphCreateOption1(int flag);
int SetGraphCreateOption2(int flag);
int GetGraphDeletableByDeleteAll();
