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

// The codec adapters and the platform loader (built in their own places; see stand_in/).
int LoadJpegImage(STREAM_DATA* stream, BASEIMAGE* image, int getFormatOnly);
int LoadPngImageLib(STREAM_DATA* stream, BASEIMAGE* image, int getFormatOnly);
int LoadTiffImage(STREAM_DATA* stream, BASEIMAGE* image, int getFormatOnly);
int LoadWicImage(STREAM_DATA* stream, BASEIMAGE* image, int getFormatOnly);
