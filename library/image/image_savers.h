// The front doors through which a BASEIMAGE is written to a file (the DDS writer is in dds_file.h). Paths are in
// the library's wide format. Each returns 0 when the whole file was written, -1 otherwise; a file that could not
// be written whole is removed.
#pragma once

#include "library/image/base_image.h"

// A Windows bitmap: 8-bit images as 8 bits with their palette, 16-, 24- and 32-bit images as 24 bits (alpha is
// dropped). -1 for layouts it cannot write (per-channel, float and block-compressed images, images without
// pixels), for failed allocations (logged) and when the file cannot be created (logged) or written.
int SaveBaseImageToBmp(const char16_t* path, BASEIMAGE* image);
// WriteJpegFile's result; samplingFlag is accepted and not used.
int SaveBaseImageToJpeg(const char16_t* path, BASEIMAGE* image, int quality, int samplingFlag);
// WritePngFile's result.
int SaveBaseImageToPng(const char16_t* path, BASEIMAGE* image, int compressionLevel);
