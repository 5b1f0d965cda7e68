// Movie frames in YUV layouts turned into XRGB32 images (bytes blue, green, red, 255) or split into a Y buffer
// and one interleaved U/V buffer for conversion on the device. Width and height are the frame's pixels; the
// chroma resolution is the layout's. Luma is taken at full range.
//   NV12: Y plane, then h/2 rows of w bytes of U,V pairs (one pair per 2x2 block)
//   NV11: Y plane, then h rows of w/2 bytes of U,V pairs (one pair per 4 pixels of a row)
//   YV12: Y plane, then the V plane (w/2 x h/2), then the U plane
//   YUY2: rows of 2w bytes Y0 U Y1 V; UYVY: U Y0 V Y1; YVYU: Y0 V Y1 U
// Pixels that a whole chroma group does not cover (a last odd row or column, NV11's remainder of w/4) are left.
#pragma once

#include "library/image/base_image.h"

#include <cstdint>

// destination: pixels and pitch of an XRGB8 image at least width x height. 0.
int ConvertNV12ToXRGB32(const uint8_t* source, int width, int height, BASEIMAGE* destination);
int ConvertNV11ToXRGB32(const uint8_t* source, int width, int height, BASEIMAGE* destination);
int ConvertYV12ToXRGB32(const uint8_t* source, int width, int height, BASEIMAGE* destination);
int ConvertYUY2ToXRGB32(const uint8_t* source, int width, int height, BASEIMAGE* destination);
int ConvertUYVYToXRGB32(const uint8_t* source, int width, int height, BASEIMAGE* destination);
int ConvertYVYUToXRGB32(const uint8_t* source, int width, int height, BASEIMAGE* destination);

// yBuffer: rows of width bytes; uvBuffer: U,V pairs at the layout's chroma resolution (NV12 and YV12 h/2 rows of
// w bytes, NV11 h rows of w/2 bytes, the packed layouts h rows of w bytes). 0.
int ConvertNV12ToYUVBuffers(const uint8_t* source, int width, int height, uint8_t* yBuffer, uint8_t* uvBuffer);
int ConvertNV11ToYUVBuffers(const uint8_t* source, int width, int height, uint8_t* yBuffer, uint8_t* uvBuffer);
int ConvertYV12ToYUVBuffers(const uint8_t* source, int width, int height, uint8_t* yBuffer, uint8_t* uvBuffer);
int ConvertYUY2ToYUVBuffers(const uint8_t* source, int width, int height, uint8_t* yBuffer, uint8_t* uvBuffer);
int ConvertUYVYToYUVBuffers(const uint8_t* source, int width, int height, uint8_t* yBuffer, uint8_t* uvBuffer);
int ConvertYVYUToYUVBuffers(const uint8_t* source, int width, int height, uint8_t* yBuffer, uint8_t* uvBuffer);
