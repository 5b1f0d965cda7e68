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
int MapTiff(thandle_t, void**, toff_t*) { return 0; }
void UnmapTiff(thandle_t, void*, toff_t) {}

}  // namespace

bool DecodeTiff(const uint8_t* data, size_t size, Picture* picture) {
  if (size < 4 || !((data[0] == 'I' && data[1] == 'I') || (data[0] == 'M' && data[1] == 'M'))) return false;
  TiffMemory memory{data, size, 0};
  TIFF* tiff = TIFFClientOpen("Read", "rm", &memory, ReadTiff, WriteTiff, SeekTiff, CloseTiff, SizeTiff, MapTiff,
                              UnmapTiff);
  if (tiff == nullptr) return false;
  bool ok = false;
  uint32_t width = 0, height = 0;
  char message[1024];
  if (TIFFGetField(tiff, TIFFTAG_IMAGEWIDTH, &width) == 1 && TIFFGetField(tiff, TIFFTAG_IMAGELENGTH, &height) == 1 &&
      PictureSizeAllowed(width, height) && TIFFRGBAImageOK(tiff, message) == 1) {
    std::vector<uint32_t> raster(size_t(width) * size_t(height));
    if (TIFFReadRGBAImageOriented(tiff, width, height, raster.data(), ORIENTATION_TOPLEFT, 0) == 1) {
      picture->width = width;
      picture->height = height;
      picture->indexed = false;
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
  TIFFClose(tiff);
  return ok;
}

}  // namespace imaging
