// TIFF through libtiff's RGBA interface, which reads every layout libtiff knows: strips and tiles, contiguous
// and separate planes, 1 to 16 bits a sample, palette, grey, YCbCr and CMYK, with or without alpha.
#include "platform/imaging/imaging_picture.h"

#include <tiffio.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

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
// The file is already in memory: libtiff reads it in place, and refuses a tile or strip whose stored bytes run past
// its end before reading it.
int MapTiff(thandle_t handle, void** base, toff_t* size) {
  auto* m = static_cast<TiffMemory*>(handle);
  *base = const_cast<uint8_t*>(m->data);
  *size = m->size;
  return 1;
}
void UnmapTiff(thandle_t, void*, toff_t) {}

// Whether the file can fill a tile of this many bytes, before a buffer for it is made: an uncompressed tile is
// held whole in the file; a compressed one of over 100 MB from no less than a thousandth of its size (the bound
// libtiff puts on its own tile buffers). A tile size in the file's tags alone would otherwise ask for gigabytes.
bool TileCanBeFilled(TIFF* tiff, tmsize_t tileBytes) {
  const uint64_t fileSize = static_cast<const TiffMemory*>(TIFFClientdata(tiff))->size;
  uint16_t compression = COMPRESSION_NONE;
  TIFFGetFieldDefaulted(tiff, TIFFTAG_COMPRESSION, &compression);
  const uint64_t bytes = uint64_t(tileBytes);
  if (compression == COMPRESSION_NONE) return bytes <= fileSize;
  return bytes <= 100u * 1000 * 1000 || bytes / 1000 <= fileSize;
}

// The RGBA interface's tile loop, with libtiff's own tile reading and the conversion the interface chose for the
// file (its put routine), writing the picture top row first. The interface's loop reads its first tile through a
// check that refuses an uncompressed tile whose stored byte count is not the tile's size exactly (read in place it
// compares the byte count, unmapped the read buffer rounded up to 1024 bytes), and other writers pad their tiles
// or store them longer. libtiff's tile reading takes only the tile's own bytes and still refuses a byte count that
// runs past the end of the file. Any tile that does not read refuses the picture: the interface would go on with
// the tile before in its place.
int ReadTilesTopLeft(TIFFRGBAImage* img, uint32_t* raster, uint32_t width, uint32_t height) {
  TIFF* tiff = img->tif;
  uint32_t tileWidth = 0, tileHeight = 0;
  TIFFGetField(tiff, TIFFTAG_TILEWIDTH, &tileWidth);
  TIFFGetField(tiff, TIFFTAG_TILELENGTH, &tileHeight);
  const tmsize_t tileBytes = TIFFTileSize(tiff);
  if (tileWidth == 0 || tileHeight == 0 || tileBytes <= 0 || tileWidth > uint32_t(INT32_MAX) - width ||
      !TileCanBeFilled(tiff, tileBytes)) {
    return 0;
  }
  // Separate planes: colour (one plane for grey and palette, else three), then alpha, each a tile's worth.
  const bool separate = img->isContig == 0;
  const int colourPlanes =
      img->photometric == PHOTOMETRIC_MINISWHITE || img->photometric == PHOTOMETRIC_MINISBLACK ||
              img->photometric == PHOTOMETRIC_PALETTE
          ? 1
          : 3;
  std::vector<uint8_t> tile(static_cast<size_t>(tileBytes) * (separate ? 4 : 1));
  uint8_t* plane[4] = {tile.data(), tile.data(), tile.data(), nullptr};
  if (separate) {
    for (int p = 1; p < colourPlanes; ++p) plane[p] = tile.data() + size_t(tileBytes) * size_t(p);
    if (img->alpha != 0) plane[3] = tile.data() + size_t(tileBytes) * 3;
  }
  for (uint32_t row = 0; row < height; row += tileHeight) {
    const uint32_t rows = std::min(tileHeight, height - row);
    for (uint32_t col = 0; col < width; col += tileWidth) {
      // The tile's columns past the picture's right edge are skipped in the tile and in the raster.
      const uint32_t columns = std::min(tileWidth, width - col);
      const int32_t fromSkew = int32_t(tileWidth - columns);
      const int32_t toSkew = int32_t(width - columns);
      uint32_t* to = raster + size_t(row) * width + col;
      if (!separate) {
        if (TIFFReadTile(tiff, plane[0], col, row, 0, 0) < 0) return 0;
        img->put.contig(img, to, col, row, columns, rows, fromSkew, toSkew, plane[0]);
        continue;
      }
      for (int p = 0; p < colourPlanes; ++p) {
        if (TIFFReadTile(tiff, plane[p], col, row, 0, uint16_t(p)) < 0) return 0;
      }
      if (plane[3] != nullptr && TIFFReadTile(tiff, plane[3], col, row, 0, uint16_t(colourPlanes)) < 0) return 0;
      img->put.separate(img, to, col, row, columns, rows, fromSkew, toSkew, plane[0], plane[1], plane[2], plane[3]);
    }
  }
  // The file's own orientation, turned to top left.
  const uint16_t o = img->orientation;
  const bool flipRows = o == ORIENTATION_BOTLEFT || o == ORIENTATION_LEFTBOT || o == ORIENTATION_BOTRIGHT ||
                        o == ORIENTATION_RIGHTBOT;
  const bool flipColumns = o == ORIENTATION_TOPRIGHT || o == ORIENTATION_RIGHTTOP || o == ORIENTATION_BOTRIGHT ||
                           o == ORIENTATION_RIGHTBOT;
  for (uint32_t y = 0; flipRows && y < height / 2; ++y) {
    std::swap_ranges(raster + size_t(y) * width, raster + size_t(y + 1) * width,
                     raster + size_t(height - 1 - y) * width);
  }
  for (uint32_t y = 0; flipColumns && y < height; ++y) {
    std::reverse(raster + size_t(y) * width, raster + size_t(y + 1) * width);
  }
  return 1;
}

// 16-bit grey tiles, read tile by tile: libtiff's RGBA interface leaves the cut part of a tile at the right edge
// black for them. Grey goes to 8 bits as that interface scales it. False when a tile cannot be read.
bool ReadGrey16Tiles(TIFF* tiff, uint32_t width, uint32_t height, bool minIsWhite, Picture* picture) {
  uint32_t tileWidth = 0, tileHeight = 0;
  TIFFGetField(tiff, TIFFTAG_TILEWIDTH, &tileWidth);
  TIFFGetField(tiff, TIFFTAG_TILELENGTH, &tileHeight);
  const tmsize_t tileBytes = TIFFTileSize(tiff);
  if (tileWidth == 0 || tileHeight == 0 || tileBytes < tmsize_t(uint64_t(tileWidth) * tileHeight * 2) ||
      !TileCanBeFilled(tiff, tileBytes)) {
    return false;
  }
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
      // Stopping at the first strip or tile that does not read: the interface would otherwise leave the one before
      // in its place and report the picture whole.
      TIFFRGBAImage image;
      bool read = false;
      if (TIFFRGBAImageBegin(&image, tiff, 1, message) == 1) {
        image.req_orientation = ORIENTATION_TOPLEFT;
        if (TIFFIsTiled(tiff)) image.get = ReadTilesTopLeft;
        read = TIFFRGBAImageGet(&image, raster.data(), width, height) == 1;
        TIFFRGBAImageEnd(&image);
      }
      if (read) {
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
