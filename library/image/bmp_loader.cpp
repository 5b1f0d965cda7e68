#include "library/core/tracked_memory.h"
#include "library/image/dib_bitmap.h"
#include "library/image/image_loaders.h"
#include "library/image/image_stream.h"
#include "library/image/pixel_io.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

namespace {

constexpr const char* kSource = "RoVaraDivad";
constexpr int kFileHeaderBytes = 14;
// The 40-byte header and the first palette entry or the red mask.
constexpr int kInfoBytes = 44;
// The file header, the 40-byte header and 256 palette entries, zero-filled.
constexpr size_t kHeaderBlockBytes = kFileHeaderBytes + 40 + 256 * 4;

enum : uint32_t { kCompressNone = 0, kCompressRle8 = 1, kCompressRle4 = 2, kCompressBitFields = 3 };

// Everything a decode step needs about the file.
struct BmpHeader {
  uint32_t dataOffset = 0;
  int32_t width = 0;
  int32_t signedHeight = 0;
  int height = 0;
  bool topDown = false;
  int bitCount = 0;
  uint32_t compression = 0;
  uint32_t masks[3] = {};
  uint64_t sourceRow = 0;  // bytes of a stored row, rounded up to 4
};

uint64_t RoundUp4(uint64_t v) { return (v + 3) & ~uint64_t{3}; }

void CopyPalette(const uint8_t* block, int entries, PIXELFORMAT* format) {
  for (int i = 0; i < entries; ++i) {
    const uint8_t* e = block + kFileHeaderBytes + 40 + 4 * i;
    format->palette[i] = {e[0], e[1], e[2], 0};
  }
}

// The formats decoded here; false for layouts that go to the device-interface conversion.
bool ChooseFormat(const BmpHeader& h, const uint8_t* block, PIXELFORMAT* f, uint64_t* pitch) {
  const uint64_t widthPadded = RoundUp4(uint64_t(h.width));
  switch (h.compression) {
    case kCompressNone:
      switch (h.bitCount) {
        case 1:
        case 4:
          SetPixelFormatPAL8Blank(f);
          f->maxPaletteIndex = 15;
          CopyPalette(block, 1 << h.bitCount, f);
          *pitch = widthPadded;
          return true;
        case 8:
          SetPixelFormatPAL8Blank(f);
          f->maxPaletteIndex = 255;
          CopyPalette(block, 256, f);
          *pitch = h.sourceRow;
          return true;
        case 16: SetPixelFormatX1R5G5B5(f); *pitch = h.sourceRow; return true;
        case 24: SetPixelFormatRGB8(f); *pitch = h.sourceRow; return true;
        case 32: SetPixelFormatARGB8(f); *pitch = h.sourceRow; return true;
        default: return false;
      }
    case kCompressBitFields: {
      const uint32_t r = h.masks[0], g = h.masks[1], b = h.masks[2];
      *pitch = h.sourceRow;
      if (h.bitCount == 32 && r == 0xff000000u && g == 0x00ff0000u && b == 0x0000ff00u) {
        SetPixelFormatFromMasks(f, 32, r, g, b, 0, 0, 0, 0);
        return true;
      }
      if (h.bitCount == 32 && r == 0x00ff0000u && g == 0x0000ff00u && b == 0x000000ffu) {
        SetPixelFormatXRGB8(f);
        return true;
      }
      if (h.bitCount == 16 && r == 0xf800 && g == 0x07e0 && b == 0x001f) {
        SetPixelFormatR5G6B5(f);
        return true;
      }
      if (h.bitCount == 16 && r == 0x7c00 && g == 0x03e0 && b == 0x001f) {
        SetPixelFormatX1R5G5B5(f);
        return true;
      }
      return false;
    }
    case kCompressRle8:
      if (h.bitCount != 8) return false;
      SetPixelFormatPAL8Blank(f);
      f->maxPaletteIndex = 255;
      CopyPalette(block, 256, f);
      *pitch = h.sourceRow;
      return true;
    case kCompressRle4:
      if (h.bitCount > 8) return false;
      SetPixelFormatPAL8Blank(f);
      f->maxPaletteIndex = 255;
      CopyPalette(block, 16, f);
      *pitch = widthPadded;
      return true;
    default:
      return false;
  }
}

// Whether `dataBytes` of run-length data can reach the image's last row and its last column. A run pair or an
// absolute run (2 bytes and more) moves at most 255 pixels along a row; a delta (4 bytes) at most 127 rows on and
// to a column of at most 127; an end of line (2 bytes) one row on. So the fewest bytes that reach row
// height - 1 are a delta per 127 rows and, for the rest, a delta or an end of line per row, whichever is
// shorter; reaching column width - 1 takes a pair per 255 pixels past column 127 besides. A larger stated size
// is not a picture of this data: it would only let a few bytes claim a zero-filled image of any size.
bool RleDataCanReachCorners(const BmpHeader& h, uint64_t dataBytes) {
  const uint64_t rowsOn = uint64_t(h.height) - 1;
  const uint64_t rowBytes = 4 * (rowsOn / 127) + std::min<uint64_t>(4, 2 * (rowsOn % 127));
  const uint64_t columnBytes = h.width > 127 ? 2 * ((uint64_t(h.width) - 127 + 254) / 255) : 0;
  return rowBytes + columnBytes <= dataBytes;
}

// Run-length data of either kind into a zero-filled image of one index byte per pixel. Writes outside the
// image are dropped, and the end of the data ends the bitmap.
void DecodeRle(const BmpHeader& h, bool nibbles, const uint8_t* data, size_t size, uint8_t* out,
               uint64_t pitch) {
  const int step = h.topDown ? 1 : -1;
  int64_t row = h.topDown ? 0 : h.height - 1;
  int64_t x = 0;
  auto put = [&](uint8_t index) {
    if (row >= 0 && row < h.height && x >= 0 && x < h.width) out[uint64_t(row) * pitch + uint64_t(x)] = index;
    ++x;
  };
  size_t i = 0;
  while (i + 2 <= size) {
    const uint8_t count = data[i], value = data[i + 1];
    i += 2;
    if (count > 0) {
      for (int k = 0; k < count; ++k) put(nibbles ? uint8_t((k & 1) == 0 ? value >> 4 : value & 0xf) : value);
      continue;
    }
    if (value == 0) {
      row += step;
      x = 0;
    } else if (value == 1) {
      return;
    } else if (value == 2) {
      if (i + 2 > size) return;
      const int8_t dx = static_cast<int8_t>(data[i]), dy = static_cast<int8_t>(data[i + 1]);
      i += 2;
      row += int64_t(dy) * step;
      x = dx;
    } else {
      const size_t bytes = nibbles ? (size_t(value) + 1) / 2 : value;
      const size_t available = std::min(bytes, size - i);
      for (size_t k = 0; k < size_t(value); ++k) {
        const size_t at = nibbles ? k / 2 : k;
        if (at >= available) return;
        const uint8_t b = data[i + at];
        put(nibbles ? uint8_t((k & 1) == 0 ? b >> 4 : b & 0xf) : b);
      }
      i += bytes + (bytes & 1);
    }
  }
}

// 1- and 4-bit rows unpacked to one index byte per pixel, top row first.
void UnpackIndices(const BmpHeader& h, const uint8_t* data, uint8_t* out, uint64_t pitch) {
  const int perByte = 8 / h.bitCount;
  const int mask = (1 << h.bitCount) - 1;
  for (int y = 0; y < h.height; ++y) {
    const uint8_t* src = data + uint64_t(h.topDown ? y : h.height - 1 - y) * h.sourceRow;
    uint8_t* dst = out + uint64_t(y) * pitch;
    for (int x = 0; x < h.width; ++x) {
      const int shift = 8 - h.bitCount * (x % perByte + 1);
      dst[x] = uint8_t((src[x / perByte] >> shift) & mask);
    }
  }
}

void TurnRowsOver(uint8_t* pixels, uint64_t pitch, int height) {
  std::vector<uint8_t> tmp(pitch);
  for (int top = 0, bottom = height - 1; top < bottom; ++top, --bottom) {
    uint8_t* a = pixels + uint64_t(top) * pitch;
    uint8_t* b = pixels + uint64_t(bottom) * pitch;
    std::memcpy(tmp.data(), a, pitch);
    std::memcpy(a, b, pitch);
    std::memcpy(b, tmp.data(), pitch);
  }
}

struct Buffers {
  uint8_t* block = nullptr;
  uint8_t* data = nullptr;
  uint8_t* out = nullptr;
  ~Buffers() {
    TrackedFree(block);
    TrackedFree(data);
    TrackedFree(out);
  }
};

}  // namespace

int LoadBmpImage(STREAM_DATA* stream, BASEIMAGE* image, int getFormatOnly) {
  const int64_t streamSize = StreamMeasureSize(stream);
  if (streamSize < 0) return -1;
  stream->functions.Seek(stream->stream, 0, 0);
  Buffers b;
  b.block = static_cast<uint8_t*>(TrackedAllocZero(kHeaderBlockBytes, kSource, __LINE__));
  if (b.block == nullptr) return -1;
  uint8_t* block = b.block;
  if (!StreamReadExact(stream, block, kFileHeaderBytes) || block[0] != 'B' || block[1] != 'M') return -1;
  if (!StreamReadExact(stream, block + kFileHeaderBytes, kInfoBytes)) return -1;

  BmpHeader h;
  h.dataOffset = ReadLe32(block + 10);
  h.width = static_cast<int32_t>(ReadLe32(block + 18));
  h.signedHeight = static_cast<int32_t>(ReadLe32(block + 22));
  h.bitCount = ReadLe16(block + 28);
  h.compression = ReadLe32(block + 30);
  // A height of INT32_MIN has no positive counterpart.
  if (h.width <= 0 || h.signedHeight == 0 || h.signedHeight == INT32_MIN) return -1;
  h.topDown = h.signedHeight < 0;
  h.height = h.topDown ? -h.signedHeight : h.signedHeight;
  if (h.bitCount == 0 || h.bitCount > 32) return -1;
  h.sourceRow = RoundUp4((uint64_t(h.width) * uint64_t(h.bitCount) + 7) / 8);

  size_t headerBytes = kFileHeaderBytes + kInfoBytes;
  if (h.bitCount <= 8) {
    const size_t more = (size_t{1} << h.bitCount) * 4 - 4;
    if (!StreamReadExact(stream, block + headerBytes, more)) return -1;
    headerBytes += more;
  } else if (h.compression == kCompressBitFields) {
    if (!StreamReadExact(stream, block + headerBytes, 8)) return -1;
    headerBytes += 8;
  }
  h.masks[0] = ReadLe32(block + 54);
  h.masks[1] = ReadLe32(block + 58);
  h.masks[2] = ReadLe32(block + 62);

  if (h.dataOffset > uint64_t(streamSize)) return -1;
  stream->functions.Seek(stream->stream, h.dataOffset, 0);
  const uint64_t dataBytes = uint64_t(streamSize) - h.dataOffset;

  PIXELFORMAT format{};
  uint64_t pitch = 0;
  if (!ChooseFormat(h, block, &format, &pitch)) {
    // Layouts not decoded here are drawn through the device interface into 24-bit rows.
    if (dataBytes > kBaseImageMaxBytes) return -1;
    if (getFormatOnly == 0) {
      b.data = static_cast<uint8_t*>(TrackedAlloc(size_t(dataBytes) + 1, kSource, __LINE__));
      if (b.data == nullptr || !StreamReadExact(stream, b.data, dataBytes)) return -1;
    }
    return ConvertBmpThroughDevice(block, headerBytes, b.data, size_t(dataBytes), h.width, h.signedHeight,
                                   getFormatOnly, image);
  }
  // Sizes come from the file: checked in 64 bits against the cap before anything is allocated.
  const uint64_t outBytes = pitch * uint64_t(h.height);
  const uint64_t storedBytes = h.sourceRow * uint64_t(h.height);
  if (outBytes > kBaseImageMaxBytes || storedBytes > kBaseImageMaxBytes) return -1;
  const bool rle = h.compression == kCompressRle8 || h.compression == kCompressRle4;
  if (rle && !RleDataCanReachCorners(h, dataBytes)) return -1;
  image->format = format;
  image->width = h.width;
  image->height = h.height;
  image->pitch = static_cast<int32_t>(pitch);
  if (getFormatOnly != 0) return 0;

  // Uncompressed rows must all be there: a truncated file is refused rather than leaving rows past the data.
  if (!rle && dataBytes < storedBytes) return -1;
  const uint64_t readBytes = rle ? std::min(dataBytes, kBaseImageMaxBytes) : storedBytes;
  b.data = static_cast<uint8_t*>(TrackedAlloc(size_t(std::max<uint64_t>(readBytes, 1)), kSource, __LINE__));
  if (b.data == nullptr || !StreamReadExact(stream, b.data, readBytes)) return -1;

  if (rle || h.bitCount < 8) {
    b.out = static_cast<uint8_t*>(TrackedAllocZero(size_t(outBytes), kSource, __LINE__));
    if (b.out == nullptr) return -1;
    if (rle) {
      DecodeRle(h, h.compression == kCompressRle4, b.data, size_t(readBytes), b.out, pitch);
    } else {
      UnpackIndices(h, b.data, b.out, pitch);
    }
    image->pixels = b.out;
    b.out = nullptr;
    return 0;
  }
  if (!h.topDown) TurnRowsOver(b.data, pitch, h.height);
  image->pixels = b.data;
  b.data = nullptr;
  return 0;
}
