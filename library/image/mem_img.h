// MEMIMG: the software renderer's image. A MEMIMG is a small view (size and pixel pointer) on a shared,
// reference-counted MEMIMG_DATA body that owns the pixel memory and describes its layout, so that a rectangle of
// an image can be handed to a blitter as an image of its own without a copy. The views are held by value by
// their owners; the body lives as long as any view holds it.
#pragma once

#include "library/image/base_image.h"
#include "library/image/mem_img_format.h"
#include "platform/include/windows_types.h"

#include <cstdint>

inline constexpr uint32_t kMemImgValidMarker = 0x12345678;

// Format indexes of MEMIMG_DATA::formatIndex.
enum : int32_t {
  MEMIMG_FORMAT_16BIT = 0,      // R5G6B5 (4 bytes per pixel with alpha: alpha in bits 16..23)
  MEMIMG_FORMAT_32BIT = 1,      // X8R8G8B8 (A8R8G8B8 with alpha)
  MEMIMG_FORMAT_SINGLE8 = 2,    // one byte read as red, green, blue and alpha at once
  MEMIMG_FORMAT_SINGLE16 = 3,   // one 16-bit value, likewise
};

// Run-table bytes: (n - 1) skips n transparent pixels; 0x40 | (n - 1) copies n opaque ones; 0x80 | (n - 1)
// blends n of partial alpha; MEMIMG_RUN_END ends a row. A run covers 1 to 64 pixels; rows follow one another.
enum : uint8_t {
  MEMIMG_RUN_SKIP = 0x00,
  MEMIMG_RUN_OPAQUE = 0x40,
  MEMIMG_RUN_PARTIAL = 0x80,
  MEMIMG_RUN_END = 0xC0,
};
inline constexpr int kMemImgRunMax = 64;

struct MEMIMG_DATA {
  int32_t refCount;          // views sharing the body
  int32_t width, height;     // the whole image, pixels
  int32_t pitch;             // bytes from one row to the next
  int32_t pitchShift;        // log2 of the pitch when it is a power of two, else -1
  PIXELFORMAT* format;       // shared, from GetMemImgPixelFormat; never freed
  int32_t hasKeyColor;       // pixels equal to keyColor are transparent to the blitters
  uint32_t keyColor;         // a pixel value of the format (a palette index for palette images)
  int32_t formatIndex;       // MEMIMG_FORMAT_*
  int32_t hasPalette;        // 8-bit palette image (formats 0 and 1 only)
  int32_t paletteCount;      // entries in use, set by CopyBaseImageToMemImg
  int32_t hasAlpha;          // pixels carry alpha (formats 0 and 1 without palette only)
  int32_t premultipliedValid;
  int32_t runTableValid;
  int32_t userPixels;        // the pixel memory belongs to the caller
  // 256 converted entries at the start of a 2048-byte block: R5G6B5 words for format 0, 0x00RRGGBB for format 1.
  void* paletteEntries;
  void* paletteCopy;         // 1024 bytes into the same block: a copy of the converted entries
  uint8_t* pixels;           // pitch * height bytes
  uint8_t* premultipliedPixels;  // same layout as pixels; null unless requested for an alpha image
  uint8_t* runTable;         // (width + 5) * height bytes; null unless requested; never for format 2
};

struct MEMIMG {
  uint32_t validMarker;  // kMemImgValidMarker while set up, 0 after release
  int32_t width, height; // this view, pixels
  uint8_t* pixels;       // the view's top-left pixel inside the body's pixels
  uint8_t* premultipliedPixels;  // the same pixel in the body's premultiplied copy, or null
  MEMIMG_DATA* body;
};

// Sets up a zeroed or released image: pitch -1 rounds the row up to 16 bytes; callerPixels (pitch * height
// bytes, kept by the caller) or null to allocate; the extras flag adds a premultiplied copy (alpha images) and a
// run table (all formats but 2). A body left attached by a failed attempt is reused. -1 when the image already
// carries the marker, for a format index outside 0..3, a negative size, a pitch below the row, a size above
// kBaseImageMaxBytes, or when memory runs out (the body then stays attached, holding nothing else).
int SetupMemImg(MEMIMG* image, int width, int height, int pitch, uint32_t keyColor, int formatIndex,
                int paletteFlag, int alphaFlag, int extrasFlag, void* callerPixels);
// Zero-fills the image and sets it up with own pixels, key 0, no palette, alpha or extras; format index -1
// takes the default format.
int CreateMemImgSimple(MEMIMG* image, int width, int height, int formatIndex);
// The format CreateMemImgSimple takes for -1. 0.
int SetMemImgDefaultFormat(int formatIndex);

// Drops one reference; the last frees the pixels (unless the caller's), the premultiplied copy, the run table,
// the palette block and the body. Clears the view's marker and body. Nothing for an image without the marker.
void ReleaseMemImg(MEMIMG* image);
// 1 when the marker is set and a body is attached.
int IsMemImgValid(const MEMIMG* image);

// Makes view show the rectangle (x, y, width, height) of source, sharing its body (one more reference). A view
// that was set up is released first. Refused, view unchanged, when source is not valid, x or y or a size is
// negative, or the rectangle leaves the source view. 0 or -1.
int DeriveMemImg(MEMIMG* view, const MEMIMG* source, int x, int y, int width, int height);

// Fills the rectangle (null: the whole view), clipped to the view, with the raw pixel value for 1-, 2- and
// 4-byte pixels; other sizes and empty rectangles fill nothing. 0; -1 for an image that is not valid.
int FillMemImgRect(MEMIMG* image, const RECT* rect, uint32_t value);

// The run table and the premultiplied copy describe the pixels as they were copied in; anything that writes
// pixels afterwards calls this, so that the blitters stop trusting them. Nothing for an image that is not valid.
void MarkMemImgPixelsChanged(MEMIMG* image);
// Sets the body's transparent colour and, when the image has a run table, rebuilds it from the pixels as they
// are now, for the new colour, and marks it valid. 0; -1 for an image that is not valid.
int SetMemImgKeyColor(MEMIMG* image, uint32_t keyColor);

// ConvertPixelFormatBlt of the source rectangle (null: the whole source view) into dest at (x, y), no options.
// -1 when an image is not valid or a rectangle leaves its view; else the conversion's result.
int CopyMemImg(MEMIMG* dest, const MEMIMG* source, const RECT* sourceRect, int x, int y);

// Converts a rectangle of a base image (with a separate alpha image, or null) into dest at (destX, destY); the
// key flag turns pixels of the body's key colour into alpha 0 (alpha images) and decides whether a colour image
// keeps its key. Palette images take the source palette; a copy of the whole image rebuilds the premultiplied
// copy and the run table where the image has them. Negative when the conversion fails or a rectangle leaves
// its image.
int CopyBaseImageToMemImg(BASEIMAGE* source, BASEIMAGE* alpha, MEMIMG* dest, int sourceX, int sourceY, int width,
                          int height, int destX, int destY, int keyFlag);
