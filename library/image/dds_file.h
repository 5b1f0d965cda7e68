// DirectDraw Surface files: the reader (one of the image loaders) and the writer of uncompressed files. Every
// header field is read and written one by one, little-endian.
#pragma once

#include "library/file/file_system.h"
#include "library/image/base_image.h"

// Reads a DDS file through the stream's Read (Tell and Seek only measure what is left). DXT1 to DXT5 (and BC7
// from an extended header) stay block-compressed; other layouts become plain or per-channel formats. With
// infoOnly the format, size, mipCount and cubeFaceCount are filled, pitch 0, no pixels. 0, or -1 (quietly, with
// nothing left allocated) for anything that is not a DDS file this reader understands, a pitch smaller than a
// row, a size above kBaseImageMaxBytes, data shorter than the header promises, or a failed allocation.
int DecodeDdsToBaseImage(STREAM_DATA* stream, BASEIMAGE* image, int infoOnly);

// Writes images as one uncompressed DDS file: with cubeFlag six faces, with mipCount 2 or more that many levels
// per face; images holds faces in order, each face's levels from the top down. -1 (logged) for a float or
// 16-bit integer layout the format cannot name, -1 (quietly) for a block-compressed image or one without pixels,
// and -1 (logged) when the file cannot be created; -1 when a write fails, and the partial file is removed.
int SaveBaseImageToDds(const char16_t* path, const BASEIMAGE* images, int cubeFlag, int mipCount);
