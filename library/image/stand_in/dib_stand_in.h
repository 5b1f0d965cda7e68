// The two places where image loading meets the Windows graphics device interface: the conversion of a loaded
// image to a device-independent bitmap, and the BMP loader's conversion of layouts it does not decode itself.
// Until the bitmap module is built both refuse.
#pragma once

#include "library/image/base_image.h"

#include <cstddef>
#include <cstdint>

// Fills the 1068-byte bitmap description and *bits from the image: 1 when the bits are a copy of its own,
// 0 when they are the image's own pixels, -1 on failure.
int ConvertBaseImageToDib(const BASEIMAGE* image, void* bitmapInfo, void** bits, int option1, int option2);

// Draws the file's pixel data (described by its 40-byte header with palette or masks, headerBlock) into a
// 24-bit top-down image. 0, or -1.
int ConvertBmpThroughDevice(const uint8_t* headerBlock, size_t headerBytes, const uint8_t* pixelData,
                            size_t pixelBytes, int width, int height, int getFormatOnly, BASEIMAGE* image);
