// Device-independent bitmaps drawn into the DIB section selected into a memory DC: how the library turns any
// bitmap layout into 24-bit colour and mirrors one. Pixels go through 8-bit red, green and blue.
#include "platform/gdi/gdi_objects.h"

#include <cstring>
#include <vector>

namespace gdi {

namespace {

struct Rgb {
  uint8_t r, g, b;
};

uint32_t Le(const uint8_t* p, int bytes) {
  uint32_t v = 0;
  for (int i = 0; i < bytes; ++i) v |= uint32_t(p[i]) << (8 * i);
  return v;
}

int LowestBit(uint32_t mask) {
  int shift = 0;
  while (shift < 32 && (mask >> shift & 1u) == 0) ++shift;
  return shift;
}

// A masked field scaled to 0..255, rounding.
uint8_t Field(uint32_t value, uint32_t mask) {
  if (mask == 0) return 0;
  const int shift = LowestBit(mask);
  const uint64_t max = uint64_t(mask >> shift);
  return uint8_t((uint64_t((value & mask) >> shift) * 255 + max / 2) / max);
}

// The largest run-length bitmap decoded (pixels), as the sections it is drawn into are bounded.
inline constexpr uint64_t kMaxRlePixels = uint64_t{1} << 29;

// Run-length data (biSizeImage bytes, rows from the bottom) into one index a pixel, rows from the bottom, and
// which pixels it painted: the codes skip over pixels with their end-of-line, delta and end codes, and those
// stay as the destination had them. Codes that would write outside the bitmap write nothing; the end of the data
// ends the bitmap.
void DecodeRle(const uint8_t* data, size_t size, bool fourBits, int width, int height, std::vector<uint8_t>* indices,
               std::vector<uint8_t>* painted) {
  indices->assign(size_t(width) * size_t(height), 0);
  painted->assign(indices->size(), 0);
  int x = 0, y = 0;
  auto put = [&](uint32_t index) {
    if (x >= 0 && x < width && y >= 0 && y < height) {
      const size_t at = size_t(y) * size_t(width) + size_t(x);
      (*indices)[at] = uint8_t(index);
      (*painted)[at] = 1;
    }
    ++x;
  };
  size_t i = 0;
  while (i + 1 < size && y < height) {
    const uint8_t count = data[i], value = data[i + 1];
    i += 2;
    if (count != 0) {
      // A run: the value (or its two nibbles in turn, the high one first) count times.
      for (int k = 0; k < count; ++k) put(fourBits ? (k % 2 == 0 ? value >> 4 : value & 0x0F) : value);
      continue;
    }
    if (value == 0) {
      x = 0;
      ++y;
    } else if (value == 1) {
      break;
    } else if (value == 2) {
      if (i + 1 >= size) break;
      x += data[i];
      y += data[i + 1];
      i += 2;
    } else {
      // Absolute: value indices (bytes, or nibbles high first), the data padded to a whole 16-bit word.
      const size_t bytes = fourBits ? (size_t(value) + 1) / 2 : size_t(value);
      for (int k = 0; k < value; ++k) {
        const size_t at = i + (fourBits ? size_t(k) / 2 : size_t(k));
        if (at >= size) break;
        put(fourBits ? (k % 2 == 0 ? data[at] >> 4 : data[at] & 0x0F) : data[at]);
      }
      i += bytes + (bytes & 1);
    }
  }
}

// The layout of a source bitmap as far as drawing needs it.
struct Source {
  const uint8_t* bits = nullptr;
  const uint8_t* colours = nullptr;  // colour table, blue green red reserved
  uint32_t colourCount = 0;
  int width = 0, height = 0, bpp = 0;
  bool topDown = false;
  size_t pitch = 0;
  uint32_t masks[3] = {};
  // Run-length sources, decoded: an index a pixel and whether the data painted it, rows from the bottom.
  bool runLength = false;
  std::vector<uint8_t> indices, painted;

  bool Open(const BITMAPINFO* info, const void* pixels) {
    const BITMAPINFOHEADER& h = info->bmiHeader;
    if (pixels == nullptr || h.biWidth <= 0 || h.biHeight == 0 || h.biHeight == INT32_MIN) return false;
    bits = static_cast<const uint8_t*>(pixels);
    width = h.biWidth;
    topDown = h.biHeight < 0;
    height = topDown ? -h.biHeight : h.biHeight;
    bpp = h.biBitCount;
    const auto* after = reinterpret_cast<const uint8_t*>(info) + sizeof(BITMAPINFOHEADER);
    if (bpp == 1 || bpp == 4 || bpp == 8) {
      runLength = (bpp == 8 && h.biCompression == BI_RLE8) || (bpp == 4 && h.biCompression == BI_RLE4);
      if (h.biCompression != BI_RGB && !runLength) return false;
      if (runLength) {
        // Run-length bitmaps are bottom-up, and their data's length is biSizeImage.
        if (topDown || h.biSizeImage == 0 || uint64_t(width) * uint64_t(height) > kMaxRlePixels) return false;
        DecodeRle(bits, h.biSizeImage, bpp == 4, width, height, &indices, &painted);
      }
      colours = after;
      const uint32_t full = 1u << bpp;
      colourCount = h.biClrUsed != 0 && h.biClrUsed < full ? h.biClrUsed : full;
    } else if (bpp == 16 || bpp == 32) {
      if (h.biCompression == BI_BITFIELDS) {
        std::memcpy(masks, after, sizeof(masks));
      } else if (h.biCompression != BI_RGB) {
        return false;
      } else if (bpp == 16) {
        masks[0] = 0x7C00, masks[1] = 0x03E0, masks[2] = 0x001F;
      } else {
        masks[0] = 0xFF0000, masks[1] = 0xFF00, masks[2] = 0xFF;
      }
    } else if (bpp != 24 || h.biCompression != BI_RGB) {
      return false;
    }
    pitch = ((size_t(width) * size_t(bpp) + 31) / 32) * 4;
    return true;
  }

  // Whether the source gives pixel (x, y) a colour (y counted from the top row): run-length data skips pixels.
  bool Paints(int x, int y) const {
    return !runLength || painted[size_t(height - 1 - y) * size_t(width) + size_t(x)] != 0;
  }

  // x and y inside, y counted from the top row.
  Rgb At(int x, int y) const {
    if (runLength) {
      const uint32_t index = indices[size_t(height - 1 - y) * size_t(width) + size_t(x)];
      if (index >= colourCount) return Rgb{0, 0, 0};
      const uint8_t* c = colours + size_t(index) * 4;
      return Rgb{c[2], c[1], c[0]};
    }
    const uint8_t* row = bits + size_t(topDown ? y : height - 1 - y) * pitch;
    if (bpp <= 8) {
      const int perByte = 8 / bpp;
      const int shift = 8 - bpp * (x % perByte + 1);
      const uint32_t index = (row[x / perByte] >> shift) & ((1u << bpp) - 1);
      if (index >= colourCount) return Rgb{0, 0, 0};
      const uint8_t* c = colours + size_t(index) * 4;
      return Rgb{c[2], c[1], c[0]};
    }
    if (bpp == 24) {
      const uint8_t* p = row + size_t(x) * 3;
      return Rgb{p[2], p[1], p[0]};
    }
    const uint32_t v = Le(row + size_t(x) * (bpp / 8), bpp / 8);
    return Rgb{Field(v, masks[0]), Field(v, masks[1]), Field(v, masks[2])};
  }
};

uint32_t Place(uint8_t value, uint32_t mask) {
  if (mask == 0) return 0;
  const int shift = LowestBit(mask);
  const uint64_t max = uint64_t(mask >> shift);
  return uint32_t((uint64_t(value) * max + 127) / 255) << shift;
}

uint8_t NearestColour(const BitmapObject* b, Rgb c) {
  int best = 0, bestDistance = 1 << 30;
  for (size_t i = 0; i < b->colours.size(); ++i) {
    const RGBQUAD& q = b->colours[i];
    const int dr = q.rgbRed - c.r, dg = q.rgbGreen - c.g, db = q.rgbBlue - c.b;
    const int distance = dr * dr + dg * dg + db * db;
    if (distance < bestDistance) {
      bestDistance = distance;
      best = int(i);
    }
  }
  return uint8_t(best);
}

void Put(BitmapObject* b, int x, int y, Rgb c) {
  uint8_t* row = b->pixels.data() + size_t(b->topDown ? y : b->height - 1 - y) * size_t(b->pitch);
  if (b->bitsPerPixel == 1) {
    const uint8_t bit = uint8_t(0x80u >> (x % 8));
    row[x / 8] = NearestColour(b, c) != 0 ? uint8_t(row[x / 8] | bit) : uint8_t(row[x / 8] & ~bit);
    return;
  }
  if (b->bitsPerPixel == 8) {
    row[x] = NearestColour(b, c);
    return;
  }
  if (b->bitsPerPixel == 24) {
    uint8_t* p = row + size_t(x) * 3;
    p[0] = c.b, p[1] = c.g, p[2] = c.r;
    return;
  }
  const int bytes = b->bitsPerPixel / 8;
  const uint32_t v = Place(c.r, b->redMask) | Place(c.g, b->greenMask) | Place(c.b, b->blueMask);
  uint8_t* p = row + size_t(x) * size_t(bytes);
  for (int i = 0; i < bytes; ++i) p[i] = uint8_t(v >> (8 * i));
}

// Left (or top) edge of a signed source extent: a negative one runs backwards from its origin.
int Start(int origin, int extent) { return extent < 0 ? origin + extent + 1 : origin; }
int Count(int extent) { return extent < 0 ? -extent : extent; }

}  // namespace

int DrawDibIntoBitmap(BitmapObject* target, int xDest, int yDest, int destWidth, int destHeight, int xSrc, int ySrc,
                      int srcWidth, int srcHeight, const void* bits, const BITMAPINFO* info) {
  Source s;
  if (target == nullptr || info == nullptr || !s.Open(info, bits)) return 0;
  if (target->bitsPerPixel != 1 && target->bitsPerPixel != 8 && target->bitsPerPixel != 16 &&
      target->bitsPerPixel != 24 && target->bitsPerPixel != 32) {
    return 0;
  }
  const int dw = Count(destWidth), dh = Count(destHeight), sw = Count(srcWidth), sh = Count(srcHeight);
  if (dw == 0 || dh == 0 || sw == 0 || sh == 0) return 0;
  const bool flipX = (destWidth < 0) != (srcWidth < 0);
  const bool flipY = ((destHeight < 0) != (srcHeight < 0)) != s.topDown;
  const int dx0 = xDest, dy0 = yDest;
  const int sx0 = Start(xSrc, srcWidth), sy0 = Start(ySrc, srcHeight);
  for (int j = 0; j < dh; ++j) {
    const int dy = dy0 + j;
    const int t = int((int64_t(2 * j + 1) * sh) / (2 * int64_t(dh)));
    const int sy = sy0 + (flipY ? sh - 1 - t : t);
    if (dy < 0 || dy >= target->height || sy < 0 || sy >= s.height) continue;
    for (int i = 0; i < dw; ++i) {
      const int dx = dx0 + i;
      const int u = int((int64_t(2 * i + 1) * sw) / (2 * int64_t(dw)));
      const int sx = sx0 + (flipX ? sw - 1 - u : u);
      if (dx < 0 || dx >= target->width || sx < 0 || sx >= s.width || !s.Paints(sx, sy)) continue;
      Put(target, dx, dy, s.At(sx, sy));
    }
  }
  return sh;
}

}  // namespace gdi
