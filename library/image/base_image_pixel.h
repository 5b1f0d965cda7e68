// Per-pixel and whole-image operations on a BASEIMAGE: read and write one pixel in any format, read one as an
// ARGB code, fill a rectangle, mirror, flip, premultiply alpha. A block-compressed image is decoded to ARGB8 in
// place first where a function needs its pixels (the compressed memory is freed).
#pragma once

#include "library/image/base_image.h"

#include <cstdint>

// The pixel as 0xAARRGGBB with each field at the top of its byte (low bits 0); no alpha byte for formats without
// alpha. 0 without pixels, and for pixels of other sizes than 2, 3 and 4 bytes. x and y must lie inside.
uint32_t GetBaseImagePixelCode(const BASEIMAGE* image, int x, int y);

// Channels 0..255 into the outputs that are not null. Floats are scaled by 255 and truncated, not clamped
// (beyond the int range they saturate); integer channels of 16 bits give their top byte; one-byte packed pixels
// give their palette entry. Per-channel formats write only the channels they have. -1 outside the image, for a
// failed decode or an unreadable layout.
int GetBaseImagePixel(BASEIMAGE* image, int x, int y, int* red, int* green, int* blue, int* alpha);
// The inverse: floats get value / 255, 16-bit integer channels value * 257, others PackColorByFormat. -1 as above.
int SetBaseImagePixel(BASEIMAGE* image, int x, int y, int red, int green, int blue, int alpha);

// Clipped to the image; one-byte formats take red itself as the byte (an index). -1 when x or y is not inside
// the right or bottom edge, width or height is not positive, or the pixels cannot be written.
int FillBaseImageRect(BASEIMAGE* image, int x, int y, int width, int height, int red, int green, int blue,
                      int alpha);
// Left to right for 1 to 4 bytes per pixel (other sizes unchanged). -1 for an empty or block-compressed image.
int MirrorBaseImage(BASEIMAGE* image);
// Top to bottom for 1 to 4 bytes per pixel. -1 for a block-compressed image.
int FlipBaseImageVertically(BASEIMAGE* image);
// Colour channels become channel * alpha / 255 (truncating). Images without an alpha field are left alone;
// others are made ARGB8 first. -1 when a decode or allocation fails.
int ConvertBaseImageToPremultipliedAlpha(BASEIMAGE* image);

// Encodes red, green, blue, alpha (0..255) as one pixel of the format into out (bytesPerPixel bytes, at most
// 16). false for layouts without a pixel encoding (block-compressed, float sizes other than 16 and 32 bits).
bool EncodeBaseImagePixel(const PIXELFORMAT& format, int red, int green, int blue, int alpha, uint8_t* out);
// The inverse read of one pixel at p into rgba (channels a format lacks are left as they are). false as above.
bool DecodeBaseImagePixel(const PIXELFORMAT& format, const uint8_t* p, int rgba[4]);
