// TIFF through libtiff's RGBA interface, which reads every layout libtiff knows: strips and tiles, contiguous
// and separate planes, 1 to 16 bits a sample, palette, grey, YCbCr and CMYK, with or without alpha.
#include "platform/imaging/imaging_picture.h"

#include <tiffio.h>

#include <algorithm>
#include <cstring>

namespace imaging {

namespace {

struct TiffMemory {
  const uint8_t* data;
  uint64_t size;
  uint64_t position;
};

tmsize_t ReadTiff(thandle_t handle, void* out, tmsize_t count) {
  auto* m = static_cast<TiffMemory*>(handle);
  if (count <= 0 || m->position >= m->size) return 0;
  const uint64_t n = std::min<uint64_t>(uint64_t(count), m->size - m->position);
  std::memcpy(out, m->data + m->position, size_t(n));
  m->position += n;
  return tmsize_t(n);
}

tmsize_t WriteTiff(thandle_t, void*, tmsize_t) { return 0; }

toff_t SeekTiff(thandle_t handle, toff_t offset, int whence) {
  auto* m = static_cast<TiffMemory*>(handle);
  const uint64_t base = whence == SEEK_CUR ? m->position : whence == SEEK_END ? m->size : 0;
  m->position = base + offset;
  return m->position;
}

int CloseTiff(thandle_t) { return 0; }
toff_t SizeTiff(thandle_t handle) { return static_cast<TiffMemory*>(handle)->size; }
// The file is already in memory: libtiff reads it in place. Its own reading of uncompressed tiles without a map
// refuses a tile whose byte count differs from the tile's size, which some writers store longer.
int MapTiff(thandle_t handle, void** base, toff_t* size) {
  auto* m = static_cast<TiffMemory*>(handle);
  *base = const_cast<uint8_t*>(m->data);
  *size = m->size;
  return 1;
}
void UnmapTiff(thandle_t, void*, toff_t) {}

// 16-bit grey tiles, read tile by tile: libtiff's RGBA interface leaves the cut part of a tile at the right edge
// black for them. Grey goes to 8 bits as that interface scales it. False when a tile cannot be read.
bool ReadGrey16Tiles(TIFF* tiff, uint32_t width, uint32_t height, bool minIsWhite, Picture* picture) {
  uint32_t tileWidth = 0, tileHeight = 0;
  TIFFGetField(tiff, TIFFTAG_TILEWIDTH, &tileWidth);
  TIFFGetField(tiff, TIFFTAG_TILELENGTH, &tileHeight);
  const tmsize_t tileBytes = TIFFTileSize(tiff);
  if (tileWidth == 0 || tileHeight == 0 || tileBytes < tmsize_t(uint64_t(tileWidth) * tileHeight * 2)) return false;
  std::vector<uint8_t> tile(static_cast<size_t>(tileBytes));
  picture->bgra.assign(size_t(width) * size_t(height) * 4, 255);
  for (uint32_t ty = 0; ty < height; ty += tileHeight) {
    for (uint32_t tx = 0; tx < width; tx += tileWidth) {
      if (TIFFReadTile(tiff, tile.data(), tx, ty, 0, 0) < 0) return false;
      for (uint32_t y = ty; y < std::min(height, ty + tileHeight); ++y) {
        for (uint32_t x = tx; x < std::min(width, tx + tileWidth); ++x) {
          uint16_t v = 0;  // libtiff hands samples over in host order
          std::memcpy(&v, tile.data() + (size_t(y - ty) * tileWidth + (x - tx)) * 2, 2);
          uint8_t grey = uint8_t((uint32_t(v) * 255 + 32767) / 65535);
          if (minIsWhite) grey = uint8_t(255 - grey);
          uint8_t* out = picture->bgra.data() + (size_t(y) * width + x) * 4;
          out[0] = out[1] = out[2] = grey;
        }
      }
    }
  }
  return true;
}

}  // namespace

bool DecodeTiff(const uint8_t* data, size_t size, Picture* picture) {
  if (size < 4 || !((data[0] == 'I' && data[1] == 'I') || (data[0] == 'M' && data[1] == 'M'))) return false;
  TiffMemory memory{data, size, 0};
  TIFF* tiff = TIFFClientOpen("Read", "r", &memory, ReadTiff, WriteTiff, SeekTiff, CloseTiff, SizeTiff, MapTiff,
                              UnmapTiff);
  if (tiff == nullptr) return false;
  bool ok = false;
  uint32_t width = 0, height = 0;
  uint16_t samples = 1, bits = 1, photometric = 0;
  TIFFGetFieldDefaulted(tiff, TIFFTAG_SAMPLESPERPIXEL, &samples);
  TIFFGetFieldDefaulted(tiff, TIFFTAG_BITSPERSAMPLE, &bits);
  TIFFGetField(tiff, TIFFTAG_PHOTOMETRIC, &photometric);
  const bool grey = photometric == PHOTOMETRIC_MINISBLACK || photometric == PHOTOMETRIC_MINISWHITE;
  char message[1024];
  if (TIFFGetField(tiff, TIFFTAG_IMAGEWIDTH, &width) == 1 && TIFFGetField(tiff, TIFFTAG_IMAGELENGTH, &height) == 1 &&
      PictureSizeAllowed(width, height) && TIFFRGBAImageOK(tiff, message) == 1) {
    picture->width = width;
    picture->height = height;
    picture->indexed = false;
    if (TIFFIsTiled(tiff) && grey && samples == 1 && bits == 16) {
      ok = ReadGrey16Tiles(tiff, width, height, photometric == PHOTOMETRIC_MINISWHITE, picture);
    } else {
      std::vector<uint32_t> raster(size_t(width) * size_t(height));
      if (TIFFReadRGBAImageOriented(tiff, width, height, raster.data(), ORIENTATION_TOPLEFT, 0) == 1) {
        picture->bgra.resize(raster.size() * 4);
        for (size_t i = 0; i < raster.size(); ++i) {
          const uint32_t p = raster[i];
          uint8_t* out = picture->bgra.data() + i * 4;
          out[0] = uint8_t(TIFFGetB(p)), out[1] = uint8_t(TIFFGetG(p)), out[2] = uint8_t(TIFFGetR(p));
          out[3] = uint8_t(TIFFGetA(p));
        }
        ok = true;
      }
    }
  }
  TIFFClose(tiff);
  return ok;
}

}  // namespace imaging
