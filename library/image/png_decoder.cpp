#include "library/core/tracked_memory.h"
#include "library/file/memory_stream.h"
#include "library/image/image_loaders.h"

#include <zlib.h>

#include <cstdlib>
#include <cstring>

namespace {

constexpr const char* kSource = "UseCLib";
constexpr uint8_t kSignature[8] = {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A};

constexpr uint64_t kMaxInflateRatio = 1032;
constexpr uint64_t kInflateSlack = 1024;

enum : uint8_t { kGrey = 0, kTrueColor = 2, kPalette = 3, kGreyAlpha = 4, kTrueColorAlpha = 6 };

constexpr uint8_t kScale1[2] = {0, 255};
constexpr uint8_t kScale2[4] = {0, 85, 170, 255};
constexpr uint8_t kScale4[16] = {0, 17, 34, 51, 68, 85, 102, 119, 136, 153, 170, 187, 204, 221, 238, 255};

uint32_t ReadBe32(const uint8_t* p) {
  return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | uint32_t(p[3]);
}

bool IsType(const uint8_t* p, const char* name) { return std::memcmp(p, name, 4) == 0; }

struct Chunk {
  const uint8_t* data = nullptr;
  uint32_t length = 0;
  bool present = false;
};

struct PngInfo {
  uint64_t imageDataBytes = 0;  // all IDAT chunks together
  uint32_t width = 0, height = 0;
  int depth = 0, colorType = 0;
  int samples = 0;
  Chunk palette, transparency;
  // Keys of a grey or truecolour tRNS, compared with the raw sample (depths below 8) or its high byte.
  bool keyed = false;
  uint8_t keyGrey = 0, keyRed = 0, keyGreen = 0, keyBlue = 0;
};

// The chunk walk up to IEND; false for a chunk running past the data, a second IHDR or PLTE, no IHDR or no
// IDAT.
bool WalkChunks(const uint8_t* data, size_t size, Chunk* ihdr, PngInfo* info) {
  bool sawIdat = false;
  size_t pos = 8;
  for (;;) {
    if (size - pos < 8) return false;
    const uint32_t length = ReadBe32(data + pos);
    const uint8_t* type = data + pos + 4;
    if (length > size - pos - 8) return false;
    const uint8_t* body = data + pos + 8;
    if (IsType(type, "IEND")) break;
    if (IsType(type, "IHDR")) {
      if (ihdr->present) return false;
      *ihdr = {body, length, true};
    } else if (IsType(type, "PLTE")) {
      if (info->palette.present) return false;
      info->palette = {body, length, true};
    } else if (IsType(type, "tRNS")) {
      info->transparency = {body, length, true};
    } else if (IsType(type, "IDAT")) {
      sawIdat = true;
      info->imageDataBytes += length;
    }
    // The CRC may lie beyond the data: the next header check catches it.
    if (size - pos - 8 - length < 4) return false;
    pos += size_t(length) + 12;
  }
  return ihdr->present && sawIdat;
}

// Chooses the output format; false for what this decoder leaves to the next loader.
bool ChooseFormat(PngInfo* info, PIXELFORMAT* f) {
  const int d = info->depth;
  const Chunk& t = info->transparency;
  switch (info->colorType) {
    case kGrey:
      if (d != 1 && d != 2 && d != 4 && d != 8 && d != 16) return false;
      info->samples = 1;
      // A key too short to hold its sample is taken as no key.
      info->keyed = t.present && t.length >= 2;
      if (info->keyed) {
        info->keyGrey = d == 16 ? t.data[0] : t.data[1];
        SetPixelFormatARGB8(f);
      } else {
        SetPixelFormatGray(f);
      }
      return true;
    case kTrueColor:
      if (d != 8 && d != 16) return false;
      info->samples = 3;
      info->keyed = t.present && t.length >= 6;
      if (info->keyed) {
        const int o = d == 16 ? 0 : 1;
        info->keyRed = t.data[o];
        info->keyGreen = t.data[2 + o];
        info->keyBlue = t.data[4 + o];
        SetPixelFormatARGB8(f);
      } else {
        SetPixelFormatRGB8(f);
      }
      return true;
    case kPalette: {
      // Depths other than these would leave pixels straddling bytes in ways no PNG writer makes.
      if (d != 1 && d != 2 && d != 4 && d != 8 && d != 16) return false;
      info->samples = 1;
      const Chunk& p = info->palette;
      const uint32_t entries = p.present ? (p.length / 3 > 256 ? 256 : p.length / 3) : 0;
      if (entries == 0) return false;
      // Entries beyond PLTE keep the setter's colour ramp, which indices past the chunk then show.
      SetPixelFormatPAL8(f, t.present ? 1 : 0);
      for (uint32_t i = 0; i < entries; ++i) {
        f->palette[i].red = p.data[3 * i];
        f->palette[i].green = p.data[3 * i + 1];
        f->palette[i].blue = p.data[3 * i + 2];
      }
      if (t.present) {
        for (uint32_t i = 0; i < 256; ++i) f->palette[i].alpha = i < t.length ? t.data[i] : 255;
      }
      f->maxPaletteIndex = int32_t(entries) - 1;
      return true;
    }
    case kGreyAlpha:
    case kTrueColorAlpha:
      if (d != 8 && d != 16) return false;
      info->samples = info->colorType == kGreyAlpha ? 2 : 4;
      SetPixelFormatARGB8(f);
      return true;
    default:
      return false;
  }
}

// p - a, p - b and p - c written out, so that the compiler can choose by conditional moves instead of branches
// that the data makes unpredictable.
inline uint8_t Paeth(int a, int b, int c) {
  const int pa = std::abs(b - c);
  const int pb = std::abs(a - c);
  const int pc = std::abs(a + b - 2 * c);
  const int bc = pb <= pc ? b : c;
  return uint8_t(pa <= pb && pa <= pc ? a : bc);
}

// Undoes one row's filter in place; prev is the unfiltered row above, null for the first row. false for a
// filter type above 4 (left to the next loader).
bool Unfilter(int type, uint8_t* row, const uint8_t* prev, size_t bytes, size_t distance) {
  switch (type) {
    case 0:
      return true;
    case 1:
      for (size_t i = distance; i < bytes; ++i) row[i] = uint8_t(row[i] + row[i - distance]);
      return true;
    case 2:
      if (prev != nullptr) {
        for (size_t i = 0; i < bytes; ++i) row[i] = uint8_t(row[i] + prev[i]);
      }
      return true;
    case 3:
      if (prev == nullptr) {
        for (size_t i = distance; i < bytes; ++i) row[i] = uint8_t(row[i] + (row[i - distance] >> 1));
        return true;
      }
      for (size_t i = 0; i < distance && i < bytes; ++i) row[i] = uint8_t(row[i] + (prev[i] >> 1));
      for (size_t i = distance; i < bytes; ++i) row[i] = uint8_t(row[i] + ((row[i - distance] + prev[i]) >> 1));
      return true;
    case 4:
      if (prev == nullptr) {
        // Above and above-left are 0: the predictor is the left byte.
        for (size_t i = distance; i < bytes; ++i) row[i] = uint8_t(row[i] + row[i - distance]);
        return true;
      }
      for (size_t i = 0; i < distance && i < bytes; ++i) row[i] = uint8_t(row[i] + prev[i]);
      for (size_t i = distance; i < bytes; ++i) {
        row[i] = uint8_t(row[i] + Paeth(row[i - distance], prev[i], prev[i - distance]));
      }
      return true;
    default:
      return false;
  }
}

// One unfiltered row into the output format.
void WriteRow(const PngInfo& info, const uint8_t* src, uint8_t* dst) {
  const uint32_t w = info.width;
  const int d = info.depth;
  if (d < 8) {
    const uint8_t* scale = d == 1 ? kScale1 : d == 2 ? kScale2 : kScale4;
    const int perByte = 8 / d;
    const int mask = (1 << d) - 1;
    for (uint32_t x = 0; x < w; ++x) {
      const int sample = (src[x / perByte] >> (8 - d * int(x % perByte + 1))) & mask;
      if (info.colorType == kPalette) {
        dst[x] = uint8_t(sample);
      } else if (info.keyed) {
        uint8_t* p = dst + 4 * x;
        p[0] = p[1] = p[2] = scale[sample];
        p[3] = sample == info.keyGrey ? 0 : 255;
      } else {
        dst[x] = scale[sample];
      }
    }
    return;
  }
  // Of a 16-bit sample only its high (first) byte is used.
  const size_t step = size_t(d / 8);
  switch (info.colorType) {
    case kGrey:
      if (!info.keyed) {
        for (uint32_t x = 0; x < w; ++x) dst[x] = src[x * step];
      } else {
        for (uint32_t x = 0; x < w; ++x, dst += 4) {
          const uint8_t s = src[x * step];
          dst[0] = dst[1] = dst[2] = s;
          dst[3] = s == info.keyGrey ? 0 : 255;
        }
      }
      return;
    case kPalette:
      for (uint32_t x = 0; x < w; ++x) dst[x] = src[x * step];
      return;
    case kTrueColor:
      if (!info.keyed) {
        for (uint32_t x = 0; x < w; ++x, src += 3 * step, dst += 3) {
          dst[0] = src[2 * step];
          dst[1] = src[step];
          dst[2] = src[0];
        }
      } else {
        for (uint32_t x = 0; x < w; ++x, src += 3 * step, dst += 4) {
          const uint8_t r = src[0], g = src[step], b = src[2 * step];
          dst[0] = b;
          dst[1] = g;
          dst[2] = r;
          dst[3] = r == info.keyRed && g == info.keyGreen && b == info.keyBlue ? 0 : 255;
        }
      }
      return;
    case kGreyAlpha:
      for (uint32_t x = 0; x < w; ++x, src += 2 * step, dst += 4) {
        dst[0] = dst[1] = dst[2] = src[0];
        dst[3] = src[step];
      }
      return;
    default:  // truecolour with alpha
      for (uint32_t x = 0; x < w; ++x, src += 4 * step, dst += 4) {
        dst[0] = src[2 * step];
        dst[1] = src[step];
        dst[2] = src[0];
        dst[3] = src[3 * step];
      }
      return;
  }
}

// Inflates every IDAT chunk in one pass into work, which must come out exactly full.
bool InflateImageData(const uint8_t* data, uint8_t* work, size_t workBytes) {
  z_stream z{};
  if (inflateInit(&z) != Z_OK) return false;
  z.next_out = work;
  z.avail_out = static_cast<uInt>(workBytes);
  int result = Z_OK;
  // The first walk checked every chunk header and length up to IEND.
  for (size_t pos = 8; result == Z_OK;) {
    const uint32_t length = ReadBe32(data + pos);
    const uint8_t* type = data + pos + 4;
    if (IsType(type, "IEND")) break;
    if (IsType(type, "IDAT") && length > 0) {
      z.next_in = const_cast<Bytef*>(data + pos + 8);
      z.avail_in = length;
      result = inflate(&z, Z_NO_FLUSH);
    }
    pos += size_t(length) + 12;
  }
  const bool whole = result == Z_STREAM_END && z.total_out == workBytes;
  inflateEnd(&z);
  return whole;
}

}  // namespace

int LoadPngImageFast(STREAM_DATA* stream, BASEIMAGE* image, int getFormatOnly) {
  if (stream->functions.Read != MemStream_Read || stream->stream == nullptr) return -1;
  const auto* memory = static_cast<const MEMORY_STREAM*>(stream->stream);
  const uint8_t* data = memory->data;
  const size_t size = memory->size;
  if (data == nullptr || size < 8 || std::memcmp(data, kSignature, 8) != 0) return -1;

  PngInfo info;
  Chunk ihdr;
  if (!WalkChunks(data, size, &ihdr, &info) || ihdr.length < 13) return -1;
  info.width = ReadBe32(ihdr.data);
  info.height = ReadBe32(ihdr.data + 4);
  info.depth = ihdr.data[8];
  info.colorType = ihdr.data[9];
  if (ihdr.data[10] != 0 || ihdr.data[11] != 0 || ihdr.data[12] != 0) return -1;
  if (info.width == 0 || info.height == 0 || info.width > INT32_MAX || info.height > INT32_MAX) return -1;
  PIXELFORMAT format{};
  if (!ChooseFormat(&info, &format)) return -1;

  // Sizes in 64 bits, capped: the pixels and the inflated rows must both fit.
  const uint64_t rowBytes = (uint64_t(info.width) * uint64_t(info.depth) * uint64_t(info.samples) + 7) / 8;
  const uint64_t workBytes = uint64_t(info.height) * (rowBytes + 1);
  const uint64_t pitch = uint64_t(format.bytesPerPixel) * info.width;
  const uint64_t pixelBytes = pitch * info.height;
  if (workBytes > kBaseImageMaxBytes || pixelBytes > kBaseImageMaxBytes) return -1;
  // Deflate never expands more than 1032 to 1: rows the image data cannot hold are refused before a buffer
  // for them is allocated, so that a few bytes cannot ask for a gigabyte.
  if (getFormatOnly == 0 && workBytes > info.imageDataBytes * kMaxInflateRatio + kInflateSlack) return -1;
  image->format = format;
  image->width = static_cast<int32_t>(info.width);
  image->height = static_cast<int32_t>(info.height);
  image->pitch = static_cast<int32_t>(pitch);
  if (getFormatOnly != 0) return 0;

  auto* work = static_cast<uint8_t*>(TrackedAlloc(size_t(workBytes), kSource, __LINE__));
  auto* pixels = static_cast<uint8_t*>(TrackedAlloc(size_t(pixelBytes), kSource, __LINE__));
  bool ok = work != nullptr && pixels != nullptr && InflateImageData(data, work, size_t(workBytes));
  const size_t distance = info.depth < 8 ? 1 : size_t(info.depth / 8) * size_t(info.samples);
  const uint8_t* prev = nullptr;
  for (uint32_t y = 0; ok && y < info.height; ++y) {
    uint8_t* row = work + y * (rowBytes + 1);
    ok = Unfilter(row[0], row + 1, prev, size_t(rowBytes), distance);
    if (ok) WriteRow(info, row + 1, pixels + y * pitch);
    prev = row + 1;
  }
  TrackedFree(work);
  if (!ok) {
    TrackedFree(pixels);
    std::memset(image, 0, sizeof(*image));
    return -1;
  }
  image->pixels = pixels;
  return 0;
}
