#include "library/image/dds_file.h"

#include "library/core/log.h"
#include "library/core/tracked_memory.h"
#include "library/file/file_handle.h"
#include "library/image/image_file_output.h"
#include "library/image/pixel_io.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

constexpr const char* kSource = "RoVaraDivad";

// Header flags, pixel-format flags and caps.
constexpr uint32_t kFlagPitch = 0x8;
constexpr uint32_t kFlagMipCount = 0x20000;
constexpr uint32_t kPixelFourCc = 0x4;
constexpr uint32_t kPixelRgb = 0x40;
constexpr uint32_t kPixelAlpha = 0x1;
constexpr uint32_t kCapsAlpha = 0x2;
constexpr uint32_t kCapsComplex = 0x8;
constexpr uint32_t kCapsTexture = 0x1000;
constexpr uint32_t kCapsMipMap = 0x400000;
constexpr uint32_t kCaps2Cube = 0x200;
constexpr uint32_t kCaps2AllFaces = 0xfc00;

// Byte offsets of the header fields from the start of the file.
constexpr int kOffHeaderSize = 4, kOffFlags = 8, kOffHeight = 12, kOffWidth = 16, kOffPitch = 20,
              kOffMipCount = 28, kOffPixelSize = 76, kOffPixelFlags = 80, kOffFourCc = 84, kOffBitCount = 88,
              kOffRedMask = 92, kOffGreenMask = 96, kOffBlueMask = 100, kOffAlphaMask = 104, kOffCaps = 108,
              kOffCaps2 = 112;
constexpr int kHeaderBytes = 128;
constexpr int kExtendedHeaderBytes = 20;
// With mip levels, each level of this system's files takes at least this many bytes.
constexpr uint64_t kMinLevelBytes = 8;

constexpr uint32_t FourCc(const char (&s)[5]) {
  return uint32_t(uint8_t(s[0])) | uint32_t(uint8_t(s[1])) << 8 | uint32_t(uint8_t(s[2])) << 16 |
         uint32_t(uint8_t(s[3])) << 24;
}

// DXGI formats of BC7 data in an extended header.
constexpr uint32_t kDxgiBc7 = 98;
constexpr uint32_t kDxgiBc7Srgb = 99;

// Direct3D 9 format numbers given as the four-character code.
struct D3d9Format {
  uint32_t number;
  int bits;
  uint32_t red, green, blue, alpha;
  int channels;
  int channelBits;
  int isFloat;
};

constexpr D3d9Format kD3d9Formats[] = {
    {20, 24, 0xff0000, 0xff00, 0xff, 0, 0, 0, 0},
    {21, 32, 0x00ff0000, 0x0000ff00, 0x000000ff, 0xff000000, 0, 0, 0},
    {22, 32, 0x00ff0000, 0x0000ff00, 0x000000ff, 0, 0, 0, 0},
    {23, 16, 0xf800, 0x07e0, 0x001f, 0, 0, 0, 0},
    {24, 16, 0x7c00, 0x03e0, 0x001f, 0, 0, 0, 0},
    {25, 16, 0x7c00, 0x03e0, 0x001f, 0x8000, 0, 0, 0},
    {26, 16, 0xf00, 0xf0, 0xf, 0xf000, 0, 0, 0},
    {27, 8, 0xe0, 0x1c, 0x3, 0, 0, 0, 0},
    {29, 16, 0xe0, 0x1c, 0x3, 0xff00, 0, 0, 0},
    {30, 16, 0xf00, 0xf0, 0xf, 0, 0, 0, 0},
    {31, 32, 0x3ff, 0xffc00, 0x3ff00000, 0xc0000000, 0, 0, 0},
    {32, 32, 0x000000ff, 0x0000ff00, 0x00ff0000, 0xff000000, 0, 0, 0},
    {33, 32, 0xff, 0xff00, 0xff0000, 0, 0, 0, 0},
    {34, 0, 0, 0, 0, 0, 2, 16, 0},
    {35, 32, 0x3ff00000, 0xffc00, 0x3ff, 0xc0000000, 0, 0, 0},
    {36, 0, 0, 0, 0, 0, 4, 16, 0},
    {81, 0, 0, 0, 0, 0, 1, 16, 0},
    {111, 0, 0, 0, 0, 0, 1, 16, 1},
    {112, 0, 0, 0, 0, 0, 2, 16, 1},
    {113, 0, 0, 0, 0, 0, 4, 16, 1},
    {114, 0, 0, 0, 0, 0, 1, 32, 1},
    {115, 0, 0, 0, 0, 0, 2, 32, 1},
    {116, 0, 0, 0, 0, 0, 4, 32, 1},
};

bool ReadExact(STREAM_DATA* s, void* buffer, uint64_t bytes) {
  if (bytes == 0) return true;
  return s->functions.Read(buffer, 1, static_cast<size_t>(bytes), s->stream) == bytes;
}

// Reads up to `bytes`; the count read (short at the end of the stream).
uint64_t ReadUpTo(STREAM_DATA* s, void* buffer, uint64_t bytes) {
  if (bytes == 0) return 0;
  return s->functions.Read(buffer, 1, static_cast<size_t>(bytes), s->stream);
}

// Bytes between the stream's position and its end; -1 when the stream cannot tell.
int64_t BytesLeft(STREAM_DATA* s) {
  if (s->functions.Tell == nullptr || s->functions.Seek == nullptr) return -1;
  const int64_t here = s->functions.Tell(s->stream);
  if (here < 0 || s->functions.Seek(s->stream, 0, 2) != 0) return -1;
  const int64_t end = s->functions.Tell(s->stream);
  s->functions.Seek(s->stream, here, 0);
  return end < here ? -1 : end - here;
}

// Levels in a full chain down to 1x1: a larger count in a file is cut to this.
int FullChainLevels(uint32_t width, uint32_t height) {
  uint32_t size = std::max(width, height);
  int levels = 1;
  while (size > 1) {
    size >>= 1;
    ++levels;
  }
  return levels;
}

// The format named by the header; false for a layout this reader does not know.
bool FormatFromHeader(STREAM_DATA* stream, const uint8_t* h, PIXELFORMAT* format) {
  const uint32_t pixelFlags = ReadLe32(h + kOffPixelFlags);
  const uint32_t fourCc = ReadLe32(h + kOffFourCc);
  if (pixelFlags == kPixelFourCc) {
    for (const D3d9Format& d : kD3d9Formats) {
      if (d.number != fourCc) continue;
      SetPixelFormatFromMasks(format, d.bits, d.red, d.green, d.blue, d.alpha, d.channels, d.channelBits,
                              d.isFloat);
      return true;
    }
  }
  if (pixelFlags & kPixelFourCc) {
    int kind = PIXEL_KIND_PLAIN;
    if (fourCc == FourCc("DX10")) {
      uint8_t extended[kExtendedHeaderBytes];
      if (!ReadExact(stream, extended, sizeof(extended))) return false;
      const uint32_t dxgi = ReadLe32(extended);
      if (dxgi == kDxgiBc7) kind = PIXEL_KIND_BC7;
      if (dxgi == kDxgiBc7Srgb) kind = PIXEL_KIND_BC7_SRGB;
    } else if (fourCc == FourCc("DXT1")) {
      kind = PIXEL_KIND_DXT1;
    } else if (fourCc == FourCc("DXT2")) {
      kind = PIXEL_KIND_DXT2;
    } else if (fourCc == FourCc("DXT3")) {
      kind = PIXEL_KIND_DXT3;
    } else if (fourCc == FourCc("DXT4")) {
      kind = PIXEL_KIND_DXT4;
    } else if (fourCc == FourCc("DXT5")) {
      kind = PIXEL_KIND_DXT5;
    }
    if (kind != PIXEL_KIND_PLAIN) {
      std::memset(format, 0, sizeof(*format));
      SetPixelFormatARGB8(format);
      format->kind = static_cast<uint8_t>(kind);
      format->colorBits = kind == PIXEL_KIND_DXT1 ? 4 : 8;
      return true;
    }
  }
  if ((pixelFlags & kPixelRgb) == 0) return false;
  const uint32_t bits = ReadLe32(h + kOffBitCount);
  const uint32_t red = ReadLe32(h + kOffRedMask);
  const uint32_t green = ReadLe32(h + kOffGreenMask);
  if (bits == 8 && red == 0xff) return SetPixelFormatFromMasks(format, 0, 0, 0, 0, 0, 1, 8, 0) == 0;
  if (bits == 16 && red == 0xff00 && green == 0xff) return SetPixelFormatFromMasks(format, 0, 0, 0, 0, 0, 2, 8, 0) == 0;
  // A packed pixel is one integer of 1 to 4 whole bytes.
  if (bits != 8 && bits != 16 && bits != 24 && bits != 32) return false;
  SetPixelFormatFromMasks(format, static_cast<int>(bits), red, green, ReadLe32(h + kOffBlueMask),
                          ReadLe32(h + kOffAlphaMask), 0, 0, 0);
  return true;
}

}  // namespace

int DecodeDdsToBaseImage(STREAM_DATA* stream, BASEIMAGE* image, int infoOnly) {
  std::memset(image, 0, sizeof(*image));
  // Fields a header shorter than 124 bytes leaves out count as 0.
  uint8_t h[kHeaderBytes] = {};
  if (!ReadExact(stream, h, 8) || h[0] != 'D' || h[1] != 'D' || h[2] != 'S') return -1;
  const uint32_t headerSize = ReadLe32(h + kOffHeaderSize);
  if (headerSize < 4 || headerSize > 124) return -1;
  if (!ReadExact(stream, h + 8, headerSize - 4)) return -1;

  const uint32_t flags = ReadLe32(h + kOffFlags);
  const uint32_t width = ReadLe32(h + kOffWidth);
  const uint32_t height = ReadLe32(h + kOffHeight);
  const uint32_t caps = ReadLe32(h + kOffCaps);
  const uint32_t caps2 = ReadLe32(h + kOffCaps2);
  if (width == 0 || height == 0 || width > INT32_MAX || height > INT32_MAX) return -1;

  PIXELFORMAT format;
  if (!FormatFromHeader(stream, h, &format)) return -1;

  int mipCount = 0;
  if ((flags & kFlagMipCount) && (caps & kCapsComplex) && (caps & kCapsMipMap)) {
    mipCount = static_cast<int>(std::min<uint32_t>(ReadLe32(h + kOffMipCount), FullChainLevels(width, height)));
  }
  const bool cube = (caps2 & kCaps2Cube) && (caps2 & kCaps2AllFaces) == kCaps2AllFaces;
  const int faces = cube ? 6 : 1;
  const int levels = mipCount >= 2 ? mipCount : 1;

  uint64_t pitch = 0;
  uint64_t faceBytes = 0;
  if (IsBlockCompressed(format)) {
    for (int level = 0; level < levels; ++level) {
      faceBytes += BaseImageLevelBytes(format, MipLevelSize(width, level), MipLevelSize(height, level));
    }
  } else {
    const uint64_t row = uint64_t(width) * format.bytesPerPixel;
    pitch = row;
    if (flags & kFlagPitch) {
      const uint32_t headerPitch = ReadLe32(h + kOffPitch);
      // A pitch below the row would make rows overlap and the last one run past the data.
      if (headerPitch < row) return -1;
      // Mip levels are stored packed, so only a single-level image keeps a wider pitch.
      if (levels == 1) pitch = headerPitch;
    }
    if (pitch > INT32_MAX) return -1;
    faceBytes = pitch * height;
    for (int level = 1; level < levels; ++level) {
      faceBytes += BaseImageLevelBytes(format, MipLevelSize(width, level), MipLevelSize(height, level));
    }
  }
  const uint64_t total = faceBytes * faces;
  if (faceBytes > kBaseImageMaxBytes || total > kBaseImageMaxBytes) return -1;

  image->format = format;
  image->width = static_cast<int32_t>(width);
  image->height = static_cast<int32_t>(height);
  image->mipCount = mipCount;
  image->cubeFaceCount = cube ? 6 : 0;
  if (infoOnly) return 0;

  const int64_t left = BytesLeft(stream);
  const bool knownLeft = left >= 0;
  auto levelBytes = [&](int level) {
    return BaseImageLevelBytes(format, MipLevelSize(width, level), MipLevelSize(height, level));
  };
  // This system's writer follows a mip level shorter than 8 bytes with zeros up to 8; other tools store the
  // levels packed (with mip levels the top level is packed too, so levelBytes holds for every level). The two
  // layouts differ only where a short level is followed by more data, and the length of the file alone cannot
  // tell them apart: a packed file may carry trailing bytes of any length. The padded layout is taken only
  // when the bytes show it on both counts:
  //  - the data ends exactly where the padded layout ends (where the stream cannot tell its length, at least
  //    that much data is there), and
  //  - every byte the padded layout reserves for padding is zero.
  // Anything else reads as packed, its trailing bytes ignored. A packed file could still pass both tests only
  // when its trailing bytes number exactly the padding's and the packed pixels at every padding place are zero.
  uint64_t paddedTotal = total;
  if (!IsBlockCompressed(format) && levels >= 2) {
    paddedTotal = 0;
    for (int level = 0; level < levels; ++level) paddedTotal += std::max(levelBytes(level), kMinLevelBytes);
    paddedTotal *= faces;
  }
  const bool mayBePadded = paddedTotal > total && (!knownLeft || uint64_t(left) == paddedTotal);
  // A single plain image keeps the whole levels that are there; everything else needs all its data.
  const bool partialLevels = !IsBlockCompressed(format) && levels >= 2 && faces == 1;
  uint64_t wanted = mayBePadded ? paddedTotal : total;
  if (knownLeft && uint64_t(left) < wanted) {
    if (!partialLevels) {
      std::memset(image, 0, sizeof(*image));
      return -1;
    }
    wanted = uint64_t(left);
  }
  if (wanted == 0) {
    std::memset(image, 0, sizeof(*image));
    return -1;
  }
  uint8_t* data = static_cast<uint8_t*>(TrackedAlloc(static_cast<size_t>(wanted), kSource, __LINE__));
  if (data == nullptr) {
    std::memset(image, 0, sizeof(*image));
    return -1;
  }
  // One read for everything; a stream that ends early has given what it has.
  const uint64_t got = ReadUpTo(stream, data, wanted);
  bool padded = mayBePadded && got == paddedTotal;
  // Every padding byte, at its place in the padded layout, must be zero.
  uint64_t at = 0;
  for (int face = 0; padded && face < faces; ++face) {
    for (int level = 0; padded && level < levels; ++level) {
      at += levelBytes(level);
      for (uint64_t k = levelBytes(level); padded && k < kMinLevelBytes; ++k) padded = data[at++] == 0;
    }
  }
  if (padded) {
    // Each level moves down over the padding before it; its packed place never lies after its padded one.
    uint64_t from = 0, to = 0;
    for (int face = 0; face < faces; ++face) {
      for (int level = 0; level < levels; ++level) {
        const uint64_t bytes = levelBytes(level);
        std::memmove(data + to, data + from, static_cast<size_t>(bytes));
        to += bytes;
        from += std::max(bytes, kMinLevelBytes);
      }
    }
  }
  const uint64_t packedBytes = padded ? total : std::min(got, total);
  if (!partialLevels) {
    if (packedBytes < total) {
      TrackedFree(data);
      std::memset(image, 0, sizeof(*image));
      return -1;
    }
  } else {
    // The whole levels that are there.
    uint64_t stored = 0;
    int levelsRead = 0;
    while (levelsRead < levels && stored + levelBytes(levelsRead) <= packedBytes) stored += levelBytes(levelsRead++);
    if (levelsRead == 0) {
      TrackedFree(data);
      std::memset(image, 0, sizeof(*image));
      return -1;
    }
    image->mipCount = levelsRead;
  }
  image->pixels = data;
  image->pitch = static_cast<int32_t>(pitch);
  return 0;
}

int SaveBaseImageToDds(const char16_t* path, const BASEIMAGE* images, int cubeFlag, int mipCount) {
  const int faces = cubeFlag ? 6 : 1;
  const int levels = mipCount >= 2 ? mipCount : 1;
  const BASEIMAGE& first = images[0];
  const PIXELFORMAT& f = first.format;
  for (int i = 0; i < faces * levels; ++i) {
    const BASEIMAGE& image = images[i];
    if (IsBlockCompressed(image.format) || image.width < 0 || image.height < 0) return -1;
    if (image.pixels == nullptr && image.width != 0 && image.height != 0) return -1;
  }

  uint32_t pixelFlags = 0, fourCc = 0, bitCount = 0, red = 0, green = 0, blue = 0, alpha = 0, capsExtra = 0;
  if (IsPerChannel(f) && f.isFloat) {
    static constexpr uint32_t kHalf[5] = {0, 111, 112, 0, 113};
    static constexpr uint32_t kSingle[5] = {0, 114, 115, 0, 116};
    if (f.channelBits != 16 && f.channelBits != 32) {
      LogWriteTextUTF16LE(u"ＤＤＳセーブエラー：非対応のfloat型ビット数です\n");
      return -1;
    }
    fourCc = f.channelCount <= 4 ? (f.channelBits == 16 ? kHalf : kSingle)[f.channelCount] : 0;
    if (fourCc == 0) {
      LogWriteTextUTF16LE(u"ＤＤＳセーブエラー：非対応のfloat型チャンネル数です\n");
      return -1;
    }
    pixelFlags = kPixelFourCc;
  } else if (IsPerChannel(f) && f.channelBits == 16) {
    static constexpr uint32_t kInt16[5] = {0, 81, 34, 0, 36};
    fourCc = f.channelCount <= 4 ? kInt16[f.channelCount] : 0;
    if (fourCc == 0) {
      LogWriteTextUTF16LE(u"ＤＤＳセーブエラー：非対応の整数型1チャンネル16ビットの型チャンネル数です\n");
      return -1;
    }
    pixelFlags = kPixelFourCc;
  } else if (IsPerChannel(f)) {
    if (f.channelBits != 8 || f.channelCount > 4) return -1;
    pixelFlags = kPixelRgb;
    bitCount = f.channelCount * 8u;
    static constexpr uint32_t kRed[5] = {0, 0xff, 0xff00, 0xff0000, 0xff0000};
    red = kRed[f.channelCount];
    green = f.channelCount >= 2 ? (f.channelCount == 2 ? 0xffu : 0xff00u) : 0u;
    blue = f.channelCount >= 3 ? 0xffu : 0u;
    alpha = f.channelCount == 4 ? 0xff000000u : 0u;
  } else {
    const bool hasAlpha = f.alphaMask != 0;
    pixelFlags = kPixelRgb | (hasAlpha ? kPixelAlpha : 0u);
    capsExtra = hasAlpha ? kCapsAlpha : 0u;
    bitCount = f.colorBits;
    red = f.redMask;
    green = f.greenMask;
    blue = f.blueMask;
    alpha = f.alphaMask;
  }

  uint8_t h[kHeaderBytes] = {'D', 'D', 'S', ' '};
  WriteLe32(h + kOffHeaderSize, 124);
  WriteLe32(h + kOffFlags, levels >= 2 ? 0x2100F : 0x100F);
  WriteLe32(h + kOffHeight, static_cast<uint32_t>(first.height));
  WriteLe32(h + kOffWidth, static_cast<uint32_t>(first.width));
  WriteLe32(h + kOffPitch, static_cast<uint32_t>(first.width) * f.bytesPerPixel);
  WriteLe32(h + kOffMipCount, levels >= 2 ? static_cast<uint32_t>(levels) : 0u);
  WriteLe32(h + kOffPixelSize, 32);
  WriteLe32(h + kOffPixelFlags, pixelFlags);
  WriteLe32(h + kOffFourCc, fourCc);
  WriteLe32(h + kOffBitCount, bitCount);
  WriteLe32(h + kOffRedMask, red);
  WriteLe32(h + kOffGreenMask, green);
  WriteLe32(h + kOffBlueMask, blue);
  WriteLe32(h + kOffAlphaMask, alpha);
  WriteLe32(h + kOffCaps, (levels >= 2 ? kCapsTexture | kCapsComplex | kCapsMipMap : kCapsTexture) | capsExtra);
  WriteLe32(h + kOffCaps2, cubeFlag ? 0xFE00u : 0u);

  IMAGE_FILE_OUTPUT output;
  if (OpenImageFileOutput(&output, path) != 0) {
    LogWriteTextUTF16LE(u"ＤＤＳセーブ用ファイルのオープンに失敗しました\n");
    return -1;
  }
  bool written = WriteImageFileOutput(&output, h, sizeof(h));
  for (int i = 0; written && i < faces * levels; ++i) {
    const BASEIMAGE& image = images[i];
    const size_t rowBytes = size_t(image.width) * image.format.bytesPerPixel;
    for (int y = 0; written && y < image.height && rowBytes != 0; ++y) {
      written = WriteImageFileOutput(&output, static_cast<const uint8_t*>(image.pixels) + int64_t(y) * image.pitch,
                                     rowBytes);
    }
    // Files of this system carry each mip level in at least 8 bytes: a shorter level is followed by zeros.
    const uint64_t levelBytes = uint64_t(rowBytes) * uint64_t(image.height > 0 ? image.height : 0);
    if (written && levels >= 2 && levelBytes < kMinLevelBytes) {
      static constexpr uint8_t kZeros[kMinLevelBytes] = {};
      written = WriteImageFileOutput(&output, kZeros, size_t(kMinLevelBytes - levelBytes));
    }
  }
  return CloseImageFileOutput(&output, written);
}
