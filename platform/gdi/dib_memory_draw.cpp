// Device-independent bitmaps drawn into the DIB section selected into a memory DC: how the library turns any
// bitmap layout into 24-bit colour and mirrors one. Pixels go through 8-bit red, green and blue.
#include "platform/gdi/gdi_objects.h"

#include <cstring>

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

// The layout of a source bitmap as far as drawing needs it.
struct Source {
  const uint8_t* bits = nullptr;
  const uint8_t* colours = nullptr;  // colour table, blue green red reserved
  uint32_t colourCount = 0;
  int width = 0, height = 0, bpp = 0;
  bool topDown = false;
  size_t pitch = 0;
  uint32_t masks[3] = {};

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
      if (h.biCompression != BI_RGB) return false;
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

  // x and y inside, y counted from the top row.
  Rgb At(int x, int y) const {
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
  if (target->bitsPerPixel != 8 && target->bitsPerPixel != 16 && target->bitsPerPixel != 24 &&
      target->bitsPerPixel != 32) {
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
      if (dx < 0 || dx >= target->width || sx < 0 || sx >= s.width) continue;
      Put(target, dx, dy, s.At(sx, sy));
    }
  }
  return sh;
}

}  // namespace gdi
