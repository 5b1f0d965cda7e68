// The TIFF loader over libtiff, fed from the loader's stream through client procedures; libtiff's RGBA
// interface turns every layout it knows into 8-bit RGBA. Files that interface would get wrong or cannot read by
// strips (tiles, an alpha sample) are left to the imaging component's loader, which comes after this one.
#include "library/core/tracked_memory.h"
#include "library/image/image_loaders.h"
#include "library/image/pixel_format.h"
#include "platform/include/tiff_decode_bounds.h"

#include <tiffio.h>

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace {

constexpr const char* kSource = "UseCLib";

struct TIFF_CLIENT_RECORD {
  STREAM_DATA* stream;
  int64_t end;  // the stream's end position at open
};

tmsize_t TiffStreamRead(thandle_t client, void* destination, tmsize_t size) {
  auto* record = static_cast<TIFF_CLIENT_RECORD*>(client);
  STREAM_DATA* s = record->stream;
  const int64_t left = record->end - s->functions.Tell(s->stream);
  int64_t count = size < left ? int64_t(size) : left;
  if (count <= 0) return 0;
  return tmsize_t(s->functions.Read(destination, 1, size_t(count), s->stream));
}

tmsize_t TiffStreamWrite(thandle_t, void*, tmsize_t size) { return size; }

toff_t TiffStreamSeek(thandle_t client, toff_t offset, int origin) {
  auto* record = static_cast<TIFF_CLIENT_RECORD*>(client);
  STREAM_DATA* s = record->stream;
  s->functions.Seek(s->stream, int64_t(offset), origin == SEEK_CUR ? 1 : origin == SEEK_END ? 2 : 0);
  return toff_t(s->functions.Tell(s->stream));
}

int TiffStreamClose(thandle_t) { return 0; }
toff_t TiffStreamSize(thandle_t client) { return toff_t(static_cast<TIFF_CLIENT_RECORD*>(client)->end); }
int TiffStreamMap(thandle_t, void**, toff_t*) { return 0; }
void TiffStreamUnmap(thandle_t, void*, toff_t) {}

// libtiff's messages are not printed: a refusal only hands the data to the next loader.
int TiffQuietHandler(TIFF*, void*, const char*, const char*, va_list) { return 1; }

TIFF* OpenTiff(TIFF_CLIENT_RECORD* record) {
  TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
  if (options == nullptr) return nullptr;
  TIFFOpenOptionsSetErrorHandlerExtR(options, TiffQuietHandler, nullptr);
  TIFFOpenOptionsSetWarningHandlerExtR(options, TiffQuietHandler, nullptr);
  // No single allocation of libtiff may pass the image cap either.
  TIFFOpenOptionsSetMaxSingleMemAlloc(options, tmsize_t(kBaseImageMaxBytes));
  TIFF* tiff = TIFFClientOpenExt("Read", "r", record, TiffStreamRead, TiffStreamWrite, TiffStreamSeek,
                                 TiffStreamClose, TiffStreamSize, TiffStreamMap, TiffStreamUnmap, options);
  TIFFOpenOptionsFree(options);
  return tiff;
}

// Whether the file has extra samples (alpha, associated or not, or a sample of no stated meaning) or tiles:
// libtiff's RGBA strips hand alpha back multiplied into the colours, so a faint pixel loses its colour for good,
// take a sample of no stated meaning for alpha, and cannot read tiles at all. The imaging component's loader
// reads all of these as they are stored.
bool LeftToTheImagingLoader(TIFF* tiff) {
  if (TIFFIsTiled(tiff)) return true;
  uint16_t extraCount = 0;
  uint16_t* extraTypes = nullptr;
  TIFFGetFieldDefaulted(tiff, TIFFTAG_EXTRASAMPLES, &extraCount, &extraTypes);
  return extraCount > 0;
}

// Whether every strip the picture is read from is listed, lies within the file and can decode to its size: a
// few hundred bytes of file would otherwise make the picture's buffers claim gigabytes before a strip is read.
// Compressions without a bound (JPEG, fax) may give 1024 times what they store, or anything for a small picture.
bool StripsInFile(TIFF* tiff, uint64_t fileSize, uint32_t height, uint32_t rowsPerStrip, uint64_t pictureBytes) {
  uint16_t compression = COMPRESSION_NONE, planar = PLANARCONFIG_CONTIG, samples = 1;
  TIFFGetFieldDefaulted(tiff, TIFFTAG_COMPRESSION, &compression);
  TIFFGetFieldDefaulted(tiff, TIFFTAG_PLANARCONFIG, &planar);
  TIFFGetFieldDefaulted(tiff, TIFFTAG_SAMPLESPERPIXEL, &samples);
  const uint64_t down = (uint64_t(height) + rowsPerStrip - 1) / rowsPerStrip;
  const uint64_t planes = planar == PLANARCONFIG_SEPARATE ? samples : 1;
  if (down * planes > TIFFNumberOfStrips(tiff)) return false;
  for (uint64_t plane = 0; plane < planes; ++plane) {
    for (uint64_t strip = 0; strip < down; ++strip) {
      const uint32_t rows = uint32_t(std::min<uint64_t>(rowsPerStrip, height - strip * rowsPerStrip));
      const uint64_t decoded = uint64_t(TIFFVStripSize64(tiff, rows));
      const uint32_t index = uint32_t(plane * down + strip);
      int missing = 0;
      const uint64_t offset = TIFFGetStrileOffsetWithErr(tiff, index, &missing);
      const uint64_t stored = TIFFGetStrileByteCountWithErr(tiff, index, &missing);
      if (missing != 0 || decoded == 0 || stored == 0 || offset > fileSize || stored > fileSize - offset) return false;
      const uint64_t most = TiffMostDecodedBytes(compression, stored);
      const bool fits =
          most != 0 ? decoded <= most : decoded / 1024 <= stored || pictureBytes <= kTiffSmallPictureBytes;
      if (!fits) return false;
    }
  }
  return true;
}

}  // namespace

int LoadTiffImage(STREAM_DATA* stream, BASEIMAGE* image, int getFormatOnly) {
  TIFF_CLIENT_RECORD record{stream, 0};
  const int64_t start = stream->functions.Tell(stream->stream);
  stream->functions.Seek(stream->stream, 0, 2);
  record.end = stream->functions.Tell(stream->stream);
  stream->functions.Seek(stream->stream, start, 0);
  char order[2] = {};
  if (stream->functions.Read(order, 1, 2, stream->stream) != 2) return -1;
  if (!((order[0] == 'I' && order[1] == 'I') || (order[0] == 'M' && order[1] == 'M'))) return -1;
  stream->functions.Seek(stream->stream, -2, 1);

  TIFF* tiff = OpenTiff(&record);
  if (tiff == nullptr) return -1;
  if (LeftToTheImagingLoader(tiff)) {
    TIFFClose(tiff);
    return -1;
  }
  uint32_t width = 0, height = 0, rowsPerStrip = 0;
  TIFFGetField(tiff, TIFFTAG_IMAGELENGTH, &height);
  TIFFGetField(tiff, TIFFTAG_IMAGEWIDTH, &width);
  if (TIFFGetField(tiff, TIFFTAG_ROWSPERSTRIP, &rowsPerStrip) == 0 || rowsPerStrip > height) rowsPerStrip = height;
  // Sizes come from the file: checked against the cap in 64 bits.
  const uint64_t pitch = uint64_t(width) * 4;
  if (width > uint32_t(INT32_MAX) / 4 || height > uint32_t(INT32_MAX) || pitch * height > kBaseImageMaxBytes ||
      (height > 0 && rowsPerStrip == 0) ||
      (getFormatOnly == 0 && height > 0 &&
       !StripsInFile(tiff, uint64_t(record.end), height, rowsPerStrip, pitch * height))) {
    TIFFClose(tiff);
    return -1;
  }
  uint32_t* strip = nullptr;
  uint8_t* pixels = nullptr;
  if (getFormatOnly == 0 && height > 0) {
    strip = static_cast<uint32_t*>(TrackedAlloc(size_t(pitch) * rowsPerStrip + 4, kSource, __LINE__));
    pixels = static_cast<uint8_t*>(TrackedAlloc(size_t(pitch * height) + 1, kSource, __LINE__));
    if (strip == nullptr || pixels == nullptr) {
      TrackedFree(strip);
      TrackedFree(pixels);
      TIFFClose(tiff);
      return -1;
    }
  }
  image->width = int32_t(width);
  image->height = int32_t(height);
  image->pitch = int32_t(pitch);
  SetPixelFormatARGB8(&image->format);
  if (getFormatOnly != 0 || height == 0) {
    TIFFClose(tiff);
    TrackedFree(strip);
    return 0;
  }
  for (uint32_t row = 0; row < height; row += rowsPerStrip) {
    if (TIFFReadRGBAStrip(tiff, row, strip) == 0) {
      TrackedFree(pixels);
      TrackedFree(strip);
      TIFFClose(tiff);
      std::memset(image, 0, sizeof(*image));
      return -1;
    }
    const uint32_t n = height - row < rowsPerStrip ? height - row : rowsPerStrip;
    // The strip's rows come bottom to top.
    for (uint32_t i = 0; i < n; ++i) {
      const uint32_t* in = strip + size_t(i) * width;
      uint8_t* out = pixels + size_t(row + n - 1 - i) * size_t(pitch);
      for (uint32_t x = 0; x < width; ++x, out += 4) {
        const uint32_t v = in[x];
        out[0] = uint8_t(TIFFGetB(v));
        out[1] = uint8_t(TIFFGetG(v));
        out[2] = uint8_t(TIFFGetR(v));
        out[3] = uint8_t(TIFFGetA(v));
      }
    }
  }
  TIFFClose(tiff);
  TrackedFree(strip);
  image->pixels = pixels;
  return 0;
}
