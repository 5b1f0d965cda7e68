/*
 * Reads a TGA image from the loader's stream into a BASEIMAGE. It first checks the footer for the
 * signature so the end of run-length data is known, then checks the 18-byte header and sets the
 * size, pitch and pixel format, stopping there when only the format is asked for. Before
 * allocating, it checks that the stream can hold the pixels. It then copies the values as stored,
 * looks up colour-map indices, or decodes run-length packets, and turns the rows to top-down,
 * left-to-right order. Buffers frees every allocation on each return, and only the final pixel
 * buffer passes to the image.
 */
#include "library/core/tracked_memory.h"
#include "library/image/image_loaders.h"
#include "library/image/image_stream.h"
#include "library/image/pixel_io.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr const char* kSource = "RoVaraDivad";
constexpr int kHeaderBytes = 18;
// Two 4-byte offsets (extension area first), then the 18-byte signature with its terminating nul.
constexpr int kFooterBytes = 26;
constexpr int kMaxSide = 32768;
constexpr char kFooterSignature[18] = {'T', 'R', 'U', 'E', 'V', 'I', 'S', 'I', 'O',
                                       'N', '-', 'X', 'F', 'I', 'L', 'E', '.', '\0'};

enum : uint8_t { kColorMapped = 1, kTrueColor = 2, kColorMappedRle = 9, kTrueColorRle = 10 };

// Every allocation of one load, freed together when the load returns; a pointer set to nullptr is
// kept by whoever took it.
struct Buffers {
  uint8_t* decoded = nullptr;
  uint8_t* colorMap = nullptr;
  uint8_t* rle = nullptr;
  uint8_t* turned = nullptr;
  ~Buffers() {
    TrackedFree(decoded);
    TrackedFree(colorMap);
    TrackedFree(rle);
    TrackedFree(turned);
  }
};

// Run-length packets into count pixels of outBytes each. A packet is cut at the last pixel of the image; data
// that ends before the image is full refuses. valueBytes is the stored size of one value (an index or a
// colour); lookup, when set, turns an index into its colour-map entry.
bool DecodeRle(const uint8_t* data, size_t size, uint64_t count, int valueBytes, int outBytes,
               const uint8_t* lookup, uint8_t* out) {
  size_t i = 0;
  uint64_t done = 0;
  auto emit = [&](const uint8_t* value) {
    // The colour map has 256 entries, so any one-byte index stays inside it.
    const uint8_t* colour = lookup != nullptr ? lookup + size_t(*value) * outBytes : value;
    std::memcpy(out + done * outBytes, colour, outBytes);
    ++done;
  };
  while (done < count) {
    if (i >= size) return false;
    const uint8_t h = data[i++];
    // The low seven bits hold the pixel count minus one. With 10 pixels, 7 done and header 0x85,
    // the count is min(6, 3) = 3.
    const uint64_t n = std::min<uint64_t>((h & 0x7f) + 1, count - done);
    if ((h & 0x80) != 0) {
      // A run packet stores one value and repeats it n times.
      if (size - i < size_t(valueBytes)) return false;
      for (uint64_t k = 0; k < n; ++k) emit(data + i);
      i += valueBytes;
    } else {
      // A raw packet stores n values; dividing instead of multiplying cannot overflow.
      if ((size - i) / valueBytes < n) return false;
      for (uint64_t k = 0; k < n; ++k, i += valueBytes) emit(data + i);
    }
  }
  return true;
}

}  // namespace

// Returns 0, or -1 with image->pixels untouched, though the size and format may already be set.
int LoadTgaImage(STREAM_DATA* stream, BASEIMAGE* image, int getFormatOnly) {
  const int64_t streamSize = StreamMeasureSize(stream);
  if (streamSize < 0) return -1;
  // The footer, when present with no extension area, marks where run-length data ends.
  bool footerEndsData = false;
  if (streamSize >= kFooterBytes) {
    uint8_t footer[kFooterBytes];
    stream->functions.Seek(stream->stream, streamSize - kFooterBytes, 0);
    if (StreamReadExact(stream, footer, kFooterBytes)) {
      // Only a matching signature with a zero extension-area offset moves the data end.
      footerEndsData = std::memcmp(footer + 8, kFooterSignature, sizeof(kFooterSignature)) == 0 &&
                       ReadLe32(footer) == 0;
    }
  }
  // Rewinds to the start, where the header is.
  stream->functions.Seek(stream->stream, 0, 0);
  uint8_t h[kHeaderBytes];
  if (!StreamReadExact(stream, h, kHeaderBytes)) return -1;
  const int idLength = h[0];
  const uint8_t type = h[2];
  const int firstEntry = ReadLe16(h + 3), mapLength = ReadLe16(h + 5), entryBits = h[7];
  const int width = ReadLe16(h + 12), height = ReadLe16(h + 14), pixelBits = h[16];
  const uint8_t descriptor = h[17];
  if (type != kColorMapped && type != kTrueColor && type != kColorMappedRle && type != kTrueColorRle) return -1;
  // Both origin fields must be zero.
  if (ReadLe16(h + 8) != 0 || ReadLe16(h + 10) != 0) return -1;
  // A side of 0 holds no image: taken as data of another format.
  if (width == 0 || height == 0 || width > kMaxSide || height > kMaxSide) return -1;
  const bool mapped = type == kColorMapped || type == kColorMappedRle;
  // A mapped image's depth is that of its colour-map entries; its pixels are always read as
  // one-byte indices.
  const int depth = mapped ? entryBits : pixelBits;
  if (depth != 16 && depth != 24 && depth != 32) return -1;
  // The map buffer holds 256 entries: first entry 200 with length 100 refuses.
  if (mapped && firstEntry + mapLength > 256) return -1;
  const int bytesPerPixel = depth / 8;
  // Width x height x bytes in 64 bits: 32768 x 32768 x 4 would wrap 32 bits.
  const uint64_t pixelCount = uint64_t(width) * uint64_t(height);
  const uint64_t outBytes = pixelCount * uint64_t(bytesPerPixel);
  if (outBytes > kBaseImageMaxBytes) return -1;
  // Skips the image ID field.
  if (stream->functions.Seek(stream->stream, kHeaderBytes + idLength, 0) != 0) return -1;

  PIXELFORMAT& f = image->format;
  if (depth == 32) {
    SetPixelFormatARGB8(&f);
  } else if (depth == 24) {
    SetPixelFormatRGB8(&f);
  } else {
    SetPixelFormatX1R5G5B5(&f);
  }
  image->width = width;
  image->height = height;
  image->pitch = width * bytesPerPixel;
  if (getFormatOnly != 0) return 0;

  // Before memory is taken for the pixels, the data must be able to make them: stored values one per pixel, or
  // packets of at most 128 pixels each.
  const int64_t here = stream->functions.Tell(stream->stream);
  // The footer counts as data unless it marks the end.
  const int64_t end = footerEndsData ? streamSize - kFooterBytes : streamSize;
  if (here < 0 || end < here) return -1;
  const uint64_t available = uint64_t(end - here);
  const int valueBytes = mapped ? 1 : bytesPerPixel;
  const uint64_t mapBytes = mapped ? uint64_t(mapLength) * bytesPerPixel : 0;
  const bool rle = type == kColorMappedRle || type == kTrueColorRle;
  if (available < mapBytes) return -1;
  if (!rle && uint64_t(streamSize - here) < mapBytes + pixelCount * uint64_t(valueBytes)) return -1;
  // Each packet takes at least one byte, so 1,000,000 pixels need at least 7,813 bytes after the
  // map.
  if (rle && (available - mapBytes) * 128 < pixelCount) return -1;

  Buffers b;
  b.decoded = static_cast<uint8_t*>(TrackedAlloc(size_t(outBytes), kSource, __LINE__));
  if (b.decoded == nullptr) return -1;
  if (mapped) {
    // Zero-filled, so an index outside the listed entries reads black.
    b.colorMap = static_cast<uint8_t*>(TrackedAllocZero(size_t(256) * bytesPerPixel, kSource, __LINE__));
    if (b.colorMap == nullptr) return -1;
    // Entries are stored from firstEntry onward, so a raw index addresses its entry directly.
    if (!StreamReadExact(stream, b.colorMap + size_t(firstEntry) * bytesPerPixel,
                         uint64_t(mapLength) * bytesPerPixel)) {
      return -1;
    }
  }
  if (type == kColorMapped) {
    // The rle buffer here holds the one-byte indices, one per pixel.
    b.rle = static_cast<uint8_t*>(TrackedAlloc(size_t(pixelCount), kSource, __LINE__));
    if (b.rle == nullptr || !StreamReadExact(stream, b.rle, pixelCount)) return -1;
    for (uint64_t i = 0; i < pixelCount; ++i) {
      std::memcpy(b.decoded + i * bytesPerPixel, b.colorMap + size_t(b.rle[i]) * bytesPerPixel, bytesPerPixel);
    }
  } else if (type == kTrueColor) {
    if (!StreamReadExact(stream, b.decoded, outBytes)) return -1;
  } else {
    const int64_t start = stream->functions.Tell(stream->stream);
    if (start < 0 || end < start) return -1;
    // Never more than the worst case of one header byte per value: the rest could not be used.
    const uint64_t rleBytes = std::min<uint64_t>(uint64_t(end - start), pixelCount * (uint64_t(valueBytes) + 1));
    // At least one byte, so the allocation is never empty; an empty stretch of data then fails in
    // DecodeRle.
    b.rle = static_cast<uint8_t*>(TrackedAlloc(size_t(std::max<uint64_t>(rleBytes, 1)), kSource, __LINE__));
    if (b.rle == nullptr || !StreamReadExact(stream, b.rle, rleBytes)) return -1;
    if (!DecodeRle(b.rle, size_t(rleBytes), pixelCount, valueBytes, bytesPerPixel, mapped ? b.colorMap : nullptr,
                   b.decoded)) {
      return -1;
    }
  }

  const bool rightToLeft = (descriptor & 0x10) != 0;
  // Bit 5 clear means the rows are stored bottom to top.
  const bool bottomUp = (descriptor & 0x20) == 0;
  if (rightToLeft || bottomUp) {
    b.turned = static_cast<uint8_t*>(TrackedAlloc(size_t(outBytes), kSource, __LINE__));
    if (b.turned == nullptr) return -1;
    const size_t pitch = size_t(width) * bytesPerPixel;
    for (int y = 0; y < height; ++y) {
      // When the rows are stored bottom-up with height 4, output row 0 takes stored row 3.
      const uint8_t* src = b.decoded + size_t(bottomUp ? height - 1 - y : y) * pitch;
      uint8_t* dst = b.turned + size_t(y) * pitch;
      if (!rightToLeft) {
        std::memcpy(dst, src, pitch);
        continue;
      }
      for (int x = 0; x < width; ++x) {
        // Mirrors each row: with width 5, column 0 takes stored column 4.
        std::memcpy(dst + size_t(x) * bytesPerPixel, src + size_t(width - 1 - x) * bytesPerPixel, bytesPerPixel);
      }
    }
    // After the swap, the destructor frees the unturned buffer.
    std::swap(b.decoded, b.turned);
  }
  image->pixels = b.decoded;
  // Clearing the pointer keeps the destructor from freeing the pixels the image now owns.
  b.decoded = nullptr;
  return 0;
}
