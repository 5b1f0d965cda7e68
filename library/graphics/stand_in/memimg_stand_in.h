// Stand-in for the software image (MEMIMG) of the image area, as far as the graphics front end uses it: the
// screen images, graphs' software images, a fill and the software renderer's selectors. The image area's
// MEMIMG replaces this file (its kernels then draw with the selectors kept here).
#pragma once

#include "platform/include/windows_types.h"

#include <cstdint>

struct MEMIMG_BODY {
  int refCount;
  uint8_t* allocation;  // the pixels this body owns, or null when they are the caller's
};

struct MEMIMG {
  int valid;
  MEMIMG_BODY* body;
  uint8_t* pixels;   // the view's top-left pixel
  int pitch;         // bytes per row
  int width;
  int height;
  int formatIndex;   // 0: 16-bit R5G6B5, 1: 32-bit X8R8G8B8
  int bytesPerPixel;
  int palette;
  int alphaKind;
  unsigned transparentColor;
};

// The software renderer's state that every kernel draws with.
extern int MemImgBlendMode;
extern int MemImgBlendParam;
extern RECT MemImgDrawArea;
extern int MemImgDrawBright;  // 0x00RRGGBB
extern int MemImgDefaultFormat;

// pitch -1: width x bytes per pixel rounded up to 16 bytes. Sizes whose pixels do not fit in 2 GiB are
// refused (the design's sizes are 32-bit). 0 or -1.
int SetupMemImg(MEMIMG* image, int width, int height, int pitch, unsigned transparentColor, int formatIndex,
                int palette, int alphaKind, int flag, void* pixels);
int CreateMemImgSimple(MEMIMG* image, int width, int height, int formatIndex);
int SetMemImgDefaultFormat(int formatIndex);
int IsMemImgValid(const MEMIMG* image);
int ReleaseMemImg(MEMIMG* image);
int DeriveMemImg(MEMIMG* view, MEMIMG* image, int x, int y, int width, int height);
int FillMemImgRect(MEMIMG* image, const RECT* rect, unsigned pixelValue);
// The pixel value of a colour in the image's format (PackColorByFormat on the MEMIMG's pixel format).
unsigned MemImgPackRGB(const MEMIMG* image, int r, int g, int b);
int InitializeMemImgTables();
int SetMemImgBlendMode(int mode, int param);
int SetMemImgDrawState(int bright);
int SetMemImgDrawArea(RECT area);
int SetMemImgBlendParam(int border, int range);
