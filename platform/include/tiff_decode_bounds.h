// How far a TIFF block's stored bytes can decode, shared by the library's TIFF loader and the imaging component's
// TIFF decoder: both refuse a block that cannot hold what the file claims before they make any buffer for it.
#pragma once

#include <tiffio.h>

#include <cstdint>

// Up to this many bytes of picture a compression without a bound (JPEG, fax, ...) may decode to anything.
inline constexpr uint64_t kTiffSmallPictureBytes = uint64_t{64} << 20;

// The most bytes `stored` bytes of a compression decode to, or 0 when the compression puts no bound on it:
// PackBits repeats one byte at most 128 times for two stored bytes; an LZW code of at least 9 bits stands for at
// most 4096 bytes; deflate expands at most 1032 times.
inline uint64_t TiffMostDecodedBytes(uint16_t compression, uint64_t stored) {
  switch (compression) {
    case COMPRESSION_NONE: return stored;
    case COMPRESSION_PACKBITS: return (stored + 1) / 2 * 128;
    case COMPRESSION_LZW: return (stored * 8 / 9 + 1) * 4096;
    case COMPRESSION_ADOBE_DEFLATE:
    case COMPRESSION_DEFLATE: return (stored + 1) * 1032;
    default: return 0;
  }
}
