// The JPEG and PNG writers over libjpeg and libpng, under the image savers. Every pixel is read through
// GetBaseImagePixel, so any format it reads can be written (a block-compressed image is decoded in place first).
// The file is written through the library's write-only file functions; every write is checked, and a file
// that could not be written whole is removed.
#pragma once

#include "library/image/base_image.h"

#include <cstdint>

// path in the library's wide format; when it is null, narrowPath (library's narrow format) is converted and
// used instead. quality 0 to 100 (libjpeg clamps it). 0, or -1 when the file cannot be created or written, an
// allocation fails or libjpeg reports an error (an empty image among them); no file is left behind on -1.
int WriteJpegFile(const char16_t* path, const char* narrowPath, BASEIMAGE* image, int quality);
// The same as PNG, 8 bits per channel, RGBA when the format has alpha, else RGB; level is zlib's 0 to 9.
int WritePngFile(const char16_t* path, const char* narrowPath, BASEIMAGE* image, int level);
