/*
 * Reads and writes single pixels of a BASEIMAGE in packed, paletted, per-channel integer and float
 * layouts, and applies whole-image edits. EncodeBaseImagePixel and DecodeBaseImagePixel hold the
 * layout rules; GetBaseImagePixel, SetBaseImagePixel and FillBaseImageRect call EnsurePlain first,
 * which decodes block-compressed images in place, so these calls can replace the caller's pixels.
 * ConvertBaseImageToPremultipliedAlpha converts other alpha layouts to ARGB8 through
 * CopyBaseImageRect, then scales with AlphaMulTable after BuildBaseImageTables has prepared it.
 */
#include "library/image/base_image_pixel.h"

#include "library/core/tracked_memory.h"
#include "library/image/base_image_copy.h"
#include "library/image/color_code.h"
#include "library/image/dxt_codec.h"
#include "library/image/image_module.h"
#include "library/image/pixel_io.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

namespace {

// No bounds check; callers test Inside first.
uint8_t* PixelAddress(const BASEIMAGE* image, int x, int y) {
  return static_cast<uint8_t*>(image->pixels) + int64_t(y) * image->pitch + int64_t(x) * image->format.bytesPerPixel;
}

// Casting to unsigned turns a negative coordinate into a huge value, so one comparison per axis
// rejects both sides: x -1 becomes 4294967295.
bool Inside(const BASEIMAGE* image, int x, int y) {
  return static_cast<uint32_t>(x) < static_cast<uint32_t>(image->width) &&
         static_cast<uint32_t>(y) < static_cast<uint32_t>(image->height);
}

// Float channel * 255, truncated toward zero; values past the int range (and not-a-numbers) saturate.
int FloatTo255(float v) {
  // Scaled in double before truncating: 0.5 gives 127.5, stored as 127.
  const double scaled = double(v) * 255.0;
  if (std::isnan(scaled)) return 0;
  if (scaled >= 2147483647.0) return INT32_MAX;
  if (scaled <= -2147483648.0) return INT32_MIN;
  return static_cast<int>(scaled);
}

float ReadFloatChannel(const uint8_t* p, int bits) {
  // 16-bit channels are half floats; all others are read as 32-bit floats by copying the raw bits.
  if (bits == 16) return HalfToFloat(ReadLe16(p));
  const uint32_t raw = ReadLe32(p);
  float f;
  std::memcpy(&f, &raw, sizeof(f));
  return f;
}

// Makes the image's pixels plain so they can be read or written.
bool EnsurePlain(BASEIMAGE* image) {
  if (!IsBlockCompressed(image->format)) return true;
  return DecodeBlockCompressedImage(image, 1) == 0;
}

}  // namespace

bool EncodeBaseImagePixel(const PIXELFORMAT& f, int red, int green, int blue, int alpha, uint8_t* out) {
  if (IsBlockCompressed(f)) return false;
  const int channels[4] = {red, green, blue, alpha};
  if (IsPerChannel(f)) {
    // At most four channels are encoded whatever channelCount says.
    const int count = std::min<int>(f.channelCount, 4);
    if (f.isFloat) {
      if (f.channelBits != 16 && f.channelBits != 32) return false;
      for (int i = 0; i < count; ++i) {
        // Integer input is divided by 255: 128 becomes about 0.502.
        const float v = static_cast<float>(channels[i] / 255.0);
        if (f.channelBits == 16) {
          WriteLe16(out + 2 * i, FloatToHalf(v));
        } else {
          uint32_t raw;
          std::memcpy(&raw, &v, sizeof(raw));
          WriteLe32(out + 4 * i, raw);
        }
      }
      return true;
    }
    if (f.channelBits == 16) {
      // Only the low byte is kept, then spread to 16 bits: 255 gives 65535, 1 gives 257.
      for (int i = 0; i < count; ++i) WriteLe16(out + 2 * i, static_cast<uint16_t>((channels[i] & 0xff) * 257));
      return true;
    }
    // 8-bit per-channel layouts fall through to the packed path below.
    if (f.channelBits != 8) return false;
  }
  // Packed values are at most 32 bits wide.
  if (f.bytesPerPixel < 1 || f.bytesPerPixel > 4) return false;
  WritePixelValue(out, f.bytesPerPixel, PackColorByFormat(&f, red, green, blue, alpha));
  return true;
}

bool DecodeBaseImagePixel(const PIXELFORMAT& f, const uint8_t* p, int rgba[4]) {
  if (IsBlockCompressed(f)) return false;
  if (IsPerChannel(f)) {
    const int count = std::min<int>(f.channelCount, 4);
    if (f.isFloat) {
      if (f.channelBits != 16 && f.channelBits != 32) return false;
      // Channel i starts i * (channelBits / 8) bytes into the pixel.
      for (int i = 0; i < count; ++i) rgba[i] = FloatTo255(ReadFloatChannel(p + i * (f.channelBits / 8), f.channelBits));
      return true;
    }
    if (f.channelBits == 8 || f.channelBits == 16) {
      // 16-bit channels keep their top byte: 0x1234 reads as 0x12.
      for (int i = 0; i < count; ++i) rgba[i] = f.channelBits == 8 ? p[i] : ReadLe16(p + 2 * i) >> 8;
      return true;
    }
    return false;
  }
  // A one-byte pixel that is not per-channel is a palette index.
  if (f.bytesPerPixel == 1) {
    const PALETTE_ENTRY& e = f.palette[p[0]];
    rgba[0] = e.red;
    rgba[1] = e.green;
    rgba[2] = e.blue;
    rgba[3] = e.alpha;
    return true;
  }
  if (f.bytesPerPixel < 2 || f.bytesPerPixel > 4) return false;
  UnpackColorByFormat(&f, ReadPixelValue(p, f.bytesPerPixel), &rgba[0], &rgba[1], &rgba[2], &rgba[3]);
  return true;
}

uint32_t GetBaseImagePixelCode(const BASEIMAGE* image, int x, int y) {
  const PIXELFORMAT& f = image->format;
  if (image->pixels == nullptr || IsBlockCompressed(f) || IsPerChannel(f)) return 0;
  if (f.bytesPerPixel < 2 || f.bytesPerPixel > 4) return 0;
  const uint32_t v = ReadPixelValue(PixelAddress(image, x, y), f.bytesPerPixel);
  // Each field is scaled to 8 bits: a 5-bit field of 31 shifts up to 248, a 10-bit field of 1023
  // shifts down to 255.
  auto top = [v](uint32_t mask, int shift, int width) -> uint32_t {
    if (width == 0) return 0;
    const uint32_t field = (v & mask) >> shift;
    return width <= 8 ? (field << (8 - width)) & 0xff : (field >> (width - 8)) & 0xff;
  };
  uint32_t code = top(f.blueMask, f.blueShift, f.blueWidth) | top(f.greenMask, f.greenShift, f.greenWidth) << 8 |
                  top(f.redMask, f.redShift, f.redWidth) << 16;
  // Formats without alpha leave the top byte 0.
  if (f.alphaWidth != 0) code |= top(f.alphaMask, f.alphaShift, f.alphaWidth) << 24;
  return code;
}

int GetBaseImagePixel(BASEIMAGE* image, int x, int y, int* red, int* green, int* blue, int* alpha) {
  if (!EnsurePlain(image)) return -1;
  if (!Inside(image, x, y) || image->pixels == nullptr) return -1;
  int* outputs[4] = {red, green, blue, alpha};
  int rgba[4];
  // Channels the layout does not write keep the caller's values.
  for (int i = 0; i < 4; ++i) rgba[i] = outputs[i] ? *outputs[i] : 0;
  if (!DecodeBaseImagePixel(image->format, PixelAddress(image, x, y), rgba)) return -1;
  for (int i = 0; i < 4; ++i) {
    if (outputs[i]) *outputs[i] = rgba[i];
  }
  return 0;
}

int SetBaseImagePixel(BASEIMAGE* image, int x, int y, int red, int green, int blue, int alpha) {
  if (!EnsurePlain(image)) return -1;
  if (!Inside(image, x, y) || image->pixels == nullptr) return -1;
  uint8_t encoded[16];
  // The encoded pixel must fit the 16-byte buffer.
  if (image->format.bytesPerPixel > sizeof(encoded)) return -1;
  if (!EncodeBaseImagePixel(image->format, red, green, blue, alpha, encoded)) return -1;
  std::memcpy(PixelAddress(image, x, y), encoded, image->format.bytesPerPixel);
  return 0;
}

int FillBaseImageRect(BASEIMAGE* image, int x, int y, int width, int height, int red, int green, int blue,
                      int alpha) {
  if (x >= image->width || y >= image->height || width <= 0 || height <= 0) return -1;
  if (!EnsurePlain(image) || image->pixels == nullptr) return -1;
  const int bytes = image->format.bytesPerPixel;
  uint8_t encoded[16];
  // One-byte packed formats take red as the index itself, without encoding.
  if (bytes == 1 && !IsPerChannel(image->format)) {
    encoded[0] = static_cast<uint8_t>(red);
  } else if (bytes > 4 || !EncodeBaseImagePixel(image->format, red, green, blue, alpha, encoded)) {
    return -1;
  }
  const int64_t left = std::max<int64_t>(x, 0);
  const int64_t top = std::max<int64_t>(y, 0);
  const int64_t right = std::min<int64_t>(int64_t(x) + width, image->width);
  const int64_t bottom = std::min<int64_t>(int64_t(y) + height, image->height);
  // After clipping, a rectangle wholly to the left of the image gives right <= left, and no pixel
  // is written.
  for (int64_t row = top; row < bottom; ++row) {
    uint8_t* p = PixelAddress(image, static_cast<int>(left), static_cast<int>(row));
    for (int64_t col = left; col < right; ++col, p += bytes) std::memcpy(p, encoded, bytes);
  }
  return 0;
}

int MirrorBaseImage(BASEIMAGE* image) {
  if (image->width == 0 || image->height == 0 || IsBlockCompressed(image->format)) return -1;
  const int bytes = image->format.bytesPerPixel;
  if (bytes < 1 || bytes > 4 || image->pixels == nullptr) return 0;
  for (int y = 0; y < image->height; ++y) {
    // Pixels are swapped in pairs up to width / 2, so the middle column of an odd width stays in
    // place.
    for (int x = 0; x < image->width / 2; ++x) {
      std::swap_ranges(PixelAddress(image, x, y), PixelAddress(image, x, y) + bytes,
                       PixelAddress(image, image->width - 1 - x, y));
    }
  }
  return 0;
}

int FlipBaseImageVertically(BASEIMAGE* image) {
  if (IsBlockCompressed(image->format)) return -1;
  const int bytes = image->format.bytesPerPixel;
  if (bytes < 1 || bytes > 4 || image->pixels == nullptr) return 0;
  // A row's pixel bytes only, without the pitch padding.
  const size_t rowBytes = size_t(image->width) * bytes;
  for (int y = 0; y < image->height / 2; ++y) {
    std::swap_ranges(PixelAddress(image, 0, y), PixelAddress(image, 0, y) + rowBytes,
                     PixelAddress(image, 0, image->height - 1 - y));
  }
  return 0;
}

int ConvertBaseImageToPremultipliedAlpha(BASEIMAGE* image) {
  // Returns 0 without decoding when the format has no alpha field.
  if (image->format.alphaWidth == 0) return 0;
  if (!EnsurePlain(image)) return -1;
  const PIXELFORMAT& f = image->format;
  // True only for the exact 32-bit ARGB8 masks; any other alpha layout is converted first.
  const bool argb8 = f.colorBits == 32 && f.bytesPerPixel == 4 && !f.isFloat && f.noneMask == 0 &&
                     f.redMask == 0x00ff0000 && f.greenMask == 0x0000ff00 && f.blueMask == 0x000000ff &&
                     f.alphaMask == 0xff000000;
  if (!argb8) {
    // The old record is kept so the image can be restored if allocation or copying fails.
    BASEIMAGE old = *image;
    if (AllocARGB8BaseImage(old.width, old.height, image) != 0) {
      *image = old;
      return -1;
    }
    // A source without pixels skips the copy.
    const int copied = old.pixels != nullptr ? CopyBaseImageRect(0, 0, old.width, old.height, 0, 0, &old, image) : 0;
    if (copied != 0) {
      // The image stays as it was rather than half converted.
      TrackedFree(image->pixels);
      *image = old;
      return -1;
    }
    // The old pixels are freed only once the copy has succeeded.
    TrackedFree(old.pixels);
  }
  BuildBaseImageTables();
  for (int y = 0; y < image->height; ++y) {
    uint8_t* p = PixelAddress(image, 0, y);
    for (int x = 0; x < image->width; ++x, p += 4) {
      // Byte 3 of each 4-byte pixel is taken as alpha, and bytes 0 to 2 are scaled through the
      // table by it.
      for (int c = 0; c < 3; ++c) p[c] = AlphaMulTable[p[c]][p[3]];
    }
  }
  return 0;
}
