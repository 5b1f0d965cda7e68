/*
 * Writes images to files: BMP with a writer here, JPEG and PNG through the shared writers. The BMP
 * writer builds the whole header and pixel data in memory. 8-bit images keep their indices with a
 * 256-entry palette, and every other accepted layout is converted row by row to 24-bit blue,
 * green, red. Both buffers then go through IMAGE_FILE_OUTPUT, so a failed write removes the file.
 */
#include "library/image/image_savers.h"

#include "library/core/log.h"
#include "library/core/tracked_memory.h"
#include "library/image/base_image_pixel.h"
#include "library/image/image_file_output.h"
#include "library/image/image_writers.h"
#include "library/image/pixel_io.h"

#include <algorithm>

namespace {

constexpr const char* kSource = "RoVaraDivad";
constexpr size_t kFileHeaderBytes = 14;
constexpr size_t kInfoHeaderBytes = 40;
constexpr size_t kPaletteBytes = 1024;

// A field of a 2-byte pixel at the top of its byte, the low bits 0.
uint8_t TopOfByte(uint32_t value, uint32_t mask, int shift, int width) {
  if (width == 0) return 0;
  const uint32_t field = (value & mask) >> shift;
  // A 5-bit field of 31 gives 31 << 3 = 248, a 6-bit field of 63 gives 252; a field wider than 8
  // bits keeps its top 8.
  return uint8_t(width >= 8 ? field >> (width - 8) : field << (8 - width));
}

void FillRow24(BASEIMAGE* image, int y, uint8_t* out) {
  const PIXELFORMAT& f = image->format;
  const uint8_t* in = static_cast<const uint8_t*>(image->pixels) + size_t(y) * size_t(image->pitch);
  // With red in the low byte, memory runs red, green, blue, so the blue byte BMP wants first is
  // p[2].
  const bool abgr8 = f.bytesPerPixel == 4 && f.redMask == 0x000000ffu && f.greenMask == 0x0000ff00u &&
                     f.blueMask == 0x00ff0000u;
  // With blue in the low byte, memory already runs blue, green, red; 3- and 4-byte pixels differ
  // only in the stride.
  const bool rgbFirst = (f.bytesPerPixel == 4 || f.bytesPerPixel == 3) && f.redMask == 0x00ff0000u &&
                        f.greenMask == 0x0000ff00u && f.blueMask == 0x000000ffu;
  for (int x = 0; x < image->width; ++x, out += 3) {
    if (abgr8) {
      const uint8_t* p = in + size_t(x) * 4;
      out[0] = p[2];
      out[1] = p[1];
      out[2] = p[0];
    } else if (rgbFirst) {
      const uint8_t* p = in + size_t(x) * f.bytesPerPixel;
      out[0] = p[0];
      out[1] = p[1];
      out[2] = p[2];
    } else if (f.bytesPerPixel == 2) {
      const uint32_t v = ReadPixelValue(in + size_t(x) * 2, 2);
      out[0] = TopOfByte(v, f.blueMask, f.blueShift, f.blueWidth);
      out[1] = TopOfByte(v, f.greenMask, f.greenShift, f.greenWidth);
      out[2] = TopOfByte(v, f.redMask, f.redShift, f.redWidth);
    } else {
      // Any other layout goes through the per-pixel reader, one call per pixel.
      int red = 0, green = 0, blue = 0;
      GetBaseImagePixel(image, x, y, &red, &green, &blue, nullptr);
      out[0] = uint8_t(blue);
      out[1] = uint8_t(green);
      out[2] = uint8_t(red);
    }
  }
}

}  // namespace

int SaveBaseImageToBmp(const char16_t* path, BASEIMAGE* image) {
  const PIXELFORMAT& f = image->format;
  const int bits = f.colorBits;
  // Layouts a bitmap cannot hold were once reported as written; they are refused now.
  if (IsBlockCompressed(f) || IsPerChannel(f) || (bits != 8 && bits != 16 && bits != 24 && bits != 32) ||
      image->width <= 0 || image->height <= 0 || image->pixels == nullptr) {
    return -1;
  }
  const bool paletted = bits == 8;
  // One index byte per pixel for 8 bits, three bytes for every other accepted depth.
  const uint64_t rowBytes = paletted ? uint64_t(image->width) : uint64_t(image->width) * 3;
  // Rows pad to 4 bytes: width 5 at 24 bits is 15 bytes, stored as 16.
  const uint64_t rowSize = (rowBytes + 3) & ~uint64_t{3};
  const uint64_t dataBytes = rowSize * uint64_t(image->height);
  const size_t headerBytes = kFileHeaderBytes + kInfoHeaderBytes + (paletted ? kPaletteBytes : 0);
  // Checked in 64 bits, before any size_t cast or allocation.
  if (dataBytes > kBaseImageMaxBytes) return -1;

  auto* header = static_cast<uint8_t*>(TrackedAllocZero(headerBytes, kSource, __LINE__));
  if (header == nullptr) {
    LogWriteTextUTF16LE(u"BITMAPINFO構造体用メモリの確保に失敗しました\n");
    return -1;
  }
  auto* data = static_cast<uint8_t*>(TrackedAllocZero(size_t(dataBytes), kSource, __LINE__));
  if (data == nullptr) {
    TrackedFree(header);
    LogWriteTextUTF16LE(u"グラフィック保存用メモリの確保に失敗しました\n");
    return -1;
  }
  header[0] = 'B';
  header[1] = 'M';
  // File size, then the data offset (54 bytes, or 1078 with a palette); a positive height marks
  // rows bottom-up, and the zeroed compression field means uncompressed.
  WriteLe32(header + 2, uint32_t(headerBytes + dataBytes));
  WriteLe32(header + 10, uint32_t(headerBytes));
  WriteLe32(header + 14, uint32_t(kInfoHeaderBytes));
  WriteLe32(header + 18, uint32_t(image->width));
  WriteLe32(header + 22, uint32_t(image->height));
  WriteLe16(header + 26, 1);
  WriteLe16(header + 28, paletted ? 8 : 24);
  if (paletted) {
    uint8_t* palette = header + kFileHeaderBytes + kInfoHeaderBytes;
    for (int i = 0; i < 256; ++i) {
      // The fourth byte of each entry stays 0 from the zeroed allocation.
      palette[i * 4 + 0] = f.palette[i].blue;
      palette[i * 4 + 1] = f.palette[i].green;
      palette[i * 4 + 2] = f.palette[i].red;
    }
  }
  // Bottom row first.
  for (int y = 0; y < image->height; ++y) {
    uint8_t* out = data + size_t(image->height - 1 - y) * size_t(rowSize);
    if (paletted) {
      const uint8_t* in = static_cast<const uint8_t*>(image->pixels) + size_t(y) * size_t(image->pitch);
      std::copy(in, in + image->width, out);
    } else {
      FillRow24(image, y, out);
    }
  }

  IMAGE_FILE_OUTPUT output;
  int result = -1;
  // An output that failed to open holds no file, so no close is needed.
  if (OpenImageFileOutput(&output, path) != 0) {
    LogWriteTextUTF16LE(u"ＢＭＰセーブ用ファイルのオープンに失敗しました\n");
  } else {
    // The data is written only after the header went through whole; Close deletes the file unless
    // both writes and the flushing close succeeded.
    const bool written = WriteImageFileOutput(&output, header, headerBytes) &&
                         WriteImageFileOutput(&output, data, size_t(dataBytes));
    result = CloseImageFileOutput(&output, written);
  }
  TrackedFree(header);
  TrackedFree(data);
  return result;
}

int SaveBaseImageToJpeg(const char16_t* path, BASEIMAGE* image, int quality, int /*samplingFlag*/) {
  // samplingFlag is ignored; quality passes straight to the JPEG writer.
  return WriteJpegFile(path, nullptr, image, quality);
}

int SaveBaseImageToPng(const char16_t* path, BASEIMAGE* image, int compressionLevel) {
  return WritePngFile(path, nullptr, image, compressionLevel);
}
