/*
 * Loads two raw image layouts from a stream: a BGRA file with a fixed 16-byte header and 8- or
 * 16-bit channels, and a DBIM file that spells out a whole BASEIMAGE, including its pixel format,
 * levels and faces. Both loaders check the header fields and the sizes against kBaseImageMaxBytes.
 * They fill in the format and size, and return 0 before touching pixel data when getFormatOnly is
 * set. Before reading pixels, each loader measures the stream so that a short file is refused
 * before its buffer is allocated. Every failure returns -1.
 */
#include "library/core/tracked_memory.h"
#include "library/image/image_loaders.h"
#include "library/image/image_stream.h"
#include "library/image/pixel_io.h"

#include <cstring>

namespace {

constexpr const char* kSource = "RoVaraDivad";
constexpr uint32_t kBgraDepth8 = 0x08080808u;
constexpr uint32_t kBgraDepth16 = 0x10101010u;

bool ReadU8(STREAM_DATA* s, uint8_t* v) { return StreamReadExact(s, v, 1); }
bool ReadU32(STREAM_DATA* s, uint32_t* v) {
  uint8_t b[4];
  if (!StreamReadExact(s, b, 4)) return false;
  *v = ReadLe32(b);
  return true;
}
bool ReadI32(STREAM_DATA* s, int32_t* v) {
  uint32_t u;
  if (!ReadU32(s, &u)) return false;
  *v = static_cast<int32_t>(u);
  return true;
}

// What later pixel code relies on: a layout it can walk without reading past a pixel or shifting past a word.
bool IsSoundFormat(const PIXELFORMAT& f) {
  // Kinds past the last compressed kind are refused; any non-plain kind needs only these base
  // checks.
  if (f.kind > PIXEL_KIND_BC7_SRGB || f.bytesPerPixel == 0 || f.bytesPerPixel > 16 || f.isFloat > 1) return false;
  if (f.kind != PIXEL_KIND_PLAIN) return true;
  // A channel description must fit in the pixel: 4 channels × 16 bits = 8 bytes, so bytesPerPixel
  // must be at least 8.
  if (f.channelCount != 0 && f.channelBits != 0) {
    if (f.channelCount > 4) return false;
    if (f.channelBits != 8 && f.channelBits != 16 && f.channelBits != 32) return false;
    return uint32_t(f.channelCount) * f.channelBits / 8 <= f.bytesPerPixel;
  }
  if (f.colorBits == 0 || f.colorBits > 32 || f.colorBits > f.bytesPerPixel * 8) return false;
  const uint8_t widths[] = {f.redWidth, f.greenWidth, f.blueWidth, f.alphaWidth, f.noneWidth};
  const uint8_t shifts[] = {f.redShift, f.greenShift, f.blueShift, f.alphaShift, f.noneShift};
  for (int i = 0; i < 5; ++i) {
    // Each field must end within a 32-bit word: width 8 at shift 24 ends at 32 and passes, while
    // width 8 at shift 28 is refused.
    if (widths[i] > 32 || shifts[i] >= 32 || widths[i] + shifts[i] > 32) return false;
  }
  return f.maxPaletteIndex >= 0 && f.maxPaletteIndex <= 255;
}

}  // namespace

int LoadBgraImage(STREAM_DATA* stream, BASEIMAGE* image, int getFormatOnly) {
  uint8_t h[16];
  if (!StreamReadExact(stream, h, sizeof(h)) || std::memcmp(h, "BGRA", 4) != 0) return -1;
  const uint32_t depth = ReadLe32(h + 4);
  // Only these two depth words are accepted; the first is read straight into the output, the
  // second two bytes per channel.
  if (depth != kBgraDepth8 && depth != kBgraDepth16) return -1;
  const uint32_t width = ReadLe32(h + 8), height = ReadLe32(h + 12);
  if (width == 0 || height == 0 || width > INT32_MAX || height > INT32_MAX) return -1;
  const uint64_t outBytes = uint64_t(width) * height * 4;
  if (outBytes > kBaseImageMaxBytes) return -1;
  SetPixelFormatARGB8(&image->format);
  image->width = static_cast<int32_t>(width);
  image->height = static_cast<int32_t>(height);
  image->pitch = static_cast<int32_t>(width * 4);
  if (getFormatOnly != 0) return 0;
  // The pixels must be there before memory is taken for them.
  const int64_t size = StreamMeasureSize(stream);
  // Example: 2 × 3 pixels need outBytes 24, so a 16-bit file must hold 48 bytes after the 16-byte
  // header.
  if (size < 16 || uint64_t(size) - 16 < outBytes * (depth == kBgraDepth8 ? 1 : 2)) return -1;
  uint8_t* out = static_cast<uint8_t*>(TrackedAlloc(size_t(outBytes), kSource, __LINE__));
  if (out == nullptr) return -1;
  bool ok = true;
  if (depth == kBgraDepth8) {
    ok = StreamReadExact(stream, out, outBytes);
  } else {
    // One source row holds four channels of two bytes per pixel.
    uint8_t* row = static_cast<uint8_t*>(TrackedAlloc(size_t(width) * 8, kSource, __LINE__));
    ok = row != nullptr;
    for (uint32_t y = 0; ok && y < height; ++y) {
      ok = StreamReadExact(stream, row, uint64_t(width) * 8);
      uint8_t* dst = out + uint64_t(y) * width * 4;
      // Little-endian channels: the high byte of each is the second.
      for (uint32_t x = 0; ok && x < width * 4; ++x) dst[x] = row[2 * x + 1];
    }
    TrackedFree(row);
  }
  if (!ok) {
    TrackedFree(out);
    return -1;
  }
  image->pixels = out;
  return 0;
}

int LoadDbimImage(STREAM_DATA* stream, BASEIMAGE* image, int getFormatOnly) {
  uint8_t magic[4];
  if (!StreamReadExact(stream, magic, 4) || std::memcmp(magic, "DBIM", 4) != 0) return -1;
  // The caller's image is cleared before any check, and fields are built in im and copied only on
  // success, so each later failure leaves it zeroed.
  std::memset(image, 0, sizeof(*image));
  BASEIMAGE im{};
  PIXELFORMAT& f = im.format;
  uint32_t dataOffset = 0;
  uint8_t sizeBytes[8];
  if (!ReadI32(stream, &im.width) || !ReadI32(stream, &im.height) || !ReadI32(stream, &im.pitch) ||
      !ReadI32(stream, &im.mipCount) || !ReadI32(stream, &im.cubeFaceCount) || !ReadU32(stream, &dataOffset) ||
      !StreamReadExact(stream, sizeBytes, 8) || !ReadU8(stream, &f.kind) || !ReadU8(stream, &f.channelCount) ||
      !ReadU8(stream, &f.channelBits) || !ReadU8(stream, &f.isFloat) || !ReadU8(stream, &f.bytesPerPixel)) {
    return -1;
  }
  // The 64-bit data size is stored low half first.
  const uint64_t dataSize = uint64_t(ReadLe32(sizeBytes)) | uint64_t(ReadLe32(sizeBytes + 4)) << 32;
  // A plain format without a channel description carries packed widths, shifts and masks instead.
  if (f.kind == PIXEL_KIND_PLAIN && (f.channelCount == 0 || f.channelBits == 0)) {
    uint8_t packed[11];
    uint32_t masks[5];
    if (!StreamReadExact(stream, packed, sizeof(packed))) return -1;
    for (uint32_t& m : masks) {
      if (!ReadU32(stream, &m)) return -1;
    }
    f.colorBits = packed[0];
    f.noneShift = packed[1];
    f.noneWidth = packed[2];
    f.redWidth = packed[3], f.greenWidth = packed[4], f.blueWidth = packed[5], f.alphaWidth = packed[6];
    f.redShift = packed[7], f.greenShift = packed[8], f.blueShift = packed[9], f.alphaShift = packed[10];
    f.redMask = masks[0], f.greenMask = masks[1], f.blueMask = masks[2], f.alphaMask = masks[3];
    f.noneMask = masks[4];
    // A palette follows only for colorBits of 8 or less, taking 4 << colorBits bytes: 8 bits give
    // 1024 bytes (256 entries, the whole buffer) and 4 bits give 64 bytes (16 entries). Other
    // formats keep maxPaletteIndex 0 from im{}, which IsSoundFormat accepts.
    if (f.colorBits <= 8) {
      if (!ReadI32(stream, &f.maxPaletteIndex)) return -1;
      uint8_t entries[4 * 256];
      const size_t bytes = size_t{4} << f.colorBits;
      if (!StreamReadExact(stream, entries, bytes)) return -1;
      for (size_t i = 0; i < bytes / 4; ++i) {
        f.palette[i] = {entries[4 * i], entries[4 * i + 1], entries[4 * i + 2], entries[4 * i + 3]};
      }
    }
  }
  // The file's fields must describe an image the rest of the library can walk.
  if (im.width <= 0 || im.height <= 0 || im.mipCount < 0 || im.mipCount > 32 ||
      (im.cubeFaceCount != 0 && im.cubeFaceCount != 6) || !IsSoundFormat(f)) {
    return -1;
  }
  if (f.kind == PIXEL_KIND_PLAIN) {
    if (im.pitch < 0 || uint64_t(im.pitch) < uint64_t(im.width) * f.bytesPerPixel) return -1;
  } else {
    // Non-plain kinds carry no pitch; GetBaseImageDataSize sizes them from the other fields.
    im.pitch = 0;
  }
  const int64_t needed = GetBaseImageDataSize(&im);
  // The data must hold every face and level the fields describe; more is refused too, beyond the cap.
  if (needed < 0 || dataSize < uint64_t(needed) || dataSize > kBaseImageMaxBytes) return -1;
  // A format-only load returns here, without checking the stream's length or the data offset.
  if (getFormatOnly != 0) {
    *image = im;
    return 0;
  }
  const int64_t size = StreamMeasureSize(stream);
  // dataOffset is absolute: the check and the seek (origin 0) both count from the start of the
  // stream.
  if (size < 0 || uint64_t(size) < uint64_t(dataOffset) + dataSize) return -1;
  if (stream->functions.Seek(stream->stream, dataOffset, 0) != 0) return -1;
  // A zero dataSize still asks for one byte, so the allocator is never asked for zero.
  void* pixels = TrackedAlloc(size_t(dataSize > 0 ? dataSize : 1), kSource, __LINE__);
  if (pixels == nullptr) return -1;
  if (!StreamReadExact(stream, pixels, dataSize)) {
    TrackedFree(pixels);
    return -1;
  }
  im.pixels = pixels;
  *image = im;
  return 0;
}
