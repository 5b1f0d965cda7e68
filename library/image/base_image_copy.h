// Copies between base images with conversion, clearing a rectangle, and the 2x2 averaging that makes mip levels.
// All of them go through or beside ConvertPixelFormatBlt.
#pragma once

#include "library/image/base_image.h"

// Copies width x height pixels from (sourceX, sourceY) of source to (destX, destY) of dest, converting formats
// and remapping palette indices by nearest colour where the palettes differ. Block-compressed images are
// decoded in place first. The rectangle is clipped to both images; 0 also when nothing remains. -1 when a decode
// fails, an image has no pixels, or the conversion refuses the pair.
int CopyBaseImageRect(int sourceX, int sourceY, int width, int height, int destX, int destY, BASEIMAGE* source,
                      BASEIMAGE* dest);
// The whole source at (destX, destY).
int CopyBaseImage(int destX, int destY, BASEIMAGE* source, BASEIMAGE* dest);

// Zero-fills the rectangle clipped to the image. -1 when x is not left of the right edge, y not above the
// bottom edge, width or height is not positive, or the image has no plain pixels.
int ClearBaseImageRect(BASEIMAGE* image, int x, int y, int width, int height);

// Writes the half-size image of the source rectangle at (destX, destY): each field (by the format's four masks)
// of a 2x2 block averaged, truncating; a source one pixel wide or high averages pairs; a 1x1 source is copied.
// Bits outside the masks come out 0. -1 when a side is odd and not 1, not positive, or the format is neither 16
// nor 32 bits per pixel (a 1x1 source of another size copies nothing and gives 0).
int ShrinkImageHalf(const PIXELFORMAT* format, void* destPixels, int destPitch, const void* sourcePixels,
                    int sourcePitch, int destX, int destY, int sourceX, int sourceY, int sourceWidth,
                    int sourceHeight);
