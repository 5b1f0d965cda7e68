// The loaders of IMAGE_LOADER_TABLE and PLATFORM_IMAGE_LOADER_TABLE, each with the loader signature of the
// frame (image_load.h): 0 when the data was recognised and the image filled, -1 for a refusal or failure, with
// no pixel memory left allocated. A refusal is silent: it only hands the data to the next loader.
#pragma once

#include "library/file/file_system.h"
#include "library/image/base_image.h"

// Windows bitmaps: 1, 4, 8, 16, 24 and 32 bits, RLE8, RLE4 and the listed bit fields; other layouts go to the
// device-interface conversion. Rows come out top row first.
int LoadBmpImage(STREAM_DATA* stream, BASEIMAGE* image, int getFormatOnly);
// The raw "BGRA" format: 8 or 16 bits per channel, read as ARGB8.
int LoadBgraImage(STREAM_DATA* stream, BASEIMAGE* image, int getFormatOnly);
// "DBIM": a BASEIMAGE as the library serialises it.
int LoadDbimImage(STREAM_DATA* stream, BASEIMAGE* image, int getFormatOnly);
// Truevision TGA: colour-mapped or true-colour, 16, 24 or 32 bits, plain or run-length encoded, any of the
// four row and column orders.
int LoadTgaImage(STREAM_DATA* stream, BASEIMAGE* image, int getFormatOnly);
// The library's own PNG decoder for non-interlaced files held in a memory stream; what it does not handle
// it refuses, for the libpng loader after it.
int LoadPngImageFast(STREAM_DATA* stream, BASEIMAGE* image, int getFormatOnly);

// JPEG over libjpeg: grey images as the grey format, colour as RGB8, CMYK (Adobe's inverted samples) as RGB8.
// A file that ends early still loads: libjpeg sees an end-of-image marker after a warning.
int LoadJpegImage(STREAM_DATA* stream, BASEIMAGE* image, int getFormatOnly);
// The same with exifMode 1: the length of the file's Exif block (its APP1 marker starting "Exif\0\0"), copied
// into buffer when it is not null and bufferSize holds it; -1 when there is none or it does not fit.
int LoadJpegImageCore(STREAM_DATA* stream, BASEIMAGE* image, int getFormatOnly, int exifMode, void* buffer,
                      uint32_t bufferSize);
// PNG over libpng, interlaced files included: palette images keep their palette (with the tRNS alphas), grey
// images become the grey format, grey with alpha, truecolour with alpha and colour-keyed images ARGB8, the rest
// RGB8; 16-bit samples keep their high byte, and a 16-bit colour key is compared on the whole sample.
int LoadPngImageLib(STREAM_DATA* stream, BASEIMAGE* image, int getFormatOnly);
// TIFF over libtiff's RGBA interface (any layout it reads), as ARGB8.
int LoadTiffImage(STREAM_DATA* stream, BASEIMAGE* image, int getFormatOnly);
// The platform's imaging loader: memory streams only, through the imaging factory the image module made;
// refuses everything without one. It decodes the whole image whatever getFormatOnly says.
int LoadWicImage(STREAM_DATA* stream, BASEIMAGE* image, int getFormatOnly);
