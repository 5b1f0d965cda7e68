// Pixel helpers shared by the software filter kernels: ARGB8 work pixels in the memory order blue, green, red,
// alpha, the 12-bit luminance, premultiplied-alpha conversions and the 8-bit HSL model.
#pragma once

#include "library/image/base_image.h"

#include <algorithm>
#include <cstdint>

struct FilterPixel {
  int b, g, r, a;
};

inline uint8_t* FilterRow(const BASEIMAGE& image, int y) {
  return static_cast<uint8_t*>(image.pixels) + static_cast<ptrdiff_t>(y) * image.pitch;
}
inline FilterPixel ReadFilterPixel(const uint8_t* p) { return FilterPixel{p[0], p[1], p[2], p[3]}; }
inline void WriteFilterPixel(uint8_t* p, const FilterPixel& c) {
  p[0] = static_cast<uint8_t>(c.b);
  p[1] = static_cast<uint8_t>(c.g);
  p[2] = static_cast<uint8_t>(c.r);
  p[3] = static_cast<uint8_t>(c.a);
}

// Y in 1/4096: the weights add up to 4094, so white gives 254 after >> 12.
inline int FilterLuminance(const FilterPixel& c) { return 1224 * c.r + 2404 * c.g + 466 * c.b; }

inline int Premultiply(int c, int a) { return c * a / 255; }
inline int Unpremultiply(int c, int a) { return a == 0 ? 0 : std::min(255, c * 255 / a); }
// The straight colour of a pixel (unchanged without the premultiplied flag).
inline FilterPixel StraightColor(FilterPixel c, int premultiplied) {
  if (premultiplied) c = FilterPixel{Unpremultiply(c.b, c.a), Unpremultiply(c.g, c.a), Unpremultiply(c.r, c.a), c.a};
  return c;
}
// Multiplies red, green and blue by alpha when the flag is set.
inline FilterPixel PremultipliedColor(FilterPixel c, int premultiplied) {
  if (premultiplied) c = FilterPixel{Premultiply(c.b, c.a), Premultiply(c.g, c.a), Premultiply(c.r, c.a), c.a};
  return c;
}

// A colour given as four fractions r, g, b, a as bytes (each times 255, truncated, kept within 0..255).
inline FilterPixel FilterColorBytes(const float* rgba) {
  auto byte = [](float f) { return std::clamp(static_cast<int>(f * 255.0f), 0, 255); };
  return FilterPixel{byte(rgba[2]), byte(rgba[1]), byte(rgba[0]), byte(rgba[3])};
}

// Runs f(source pixel, destination pixel pointer) over every pixel of the destination image, the source pixel
// taken at the same place.
template <typename F>
void ForEachFilterPixel(const BASEIMAGE& source, BASEIMAGE& destination, F f) {
  const int w = std::min(source.width, destination.width), h = std::min(source.height, destination.height);
  for (int y = 0; y < h; ++y) {
    const uint8_t* s = FilterRow(source, y);
    uint8_t* d = FilterRow(destination, y);
    for (int x = 0; x < w; ++x) f(ReadFilterPixel(s + x * 4), d + x * 4);
  }
}

// The 8-bit HSL model. All divisions truncate toward zero; right shifts are arithmetic.
struct FilterHsl {
  int max, min, delta, sum, lightness, saturation, hue;
  int hr, hg, hb;  // the hue terms
};

inline FilterHsl ToFilterHsl(int r, int g, int b) {
  FilterHsl h{};
  h.max = std::max({r, g, b});
  h.min = std::min({r, g, b});
  h.delta = h.max - h.min;
  h.sum = h.max + h.min;
  h.lightness = h.sum >> 1;
  if (h.delta == 0) return h;
  h.saturation = (h.delta * 256) / (h.lightness <= 128 ? h.sum : 512 - h.sum);
  h.hr = ((h.max - r) * 256) / h.delta;
  h.hg = ((h.max - g) * 256) / h.delta;
  h.hb = ((h.max - b) * 256) / h.delta;
  if (r == h.max) h.hue = h.hb - h.hg;
  else if (g == h.max) h.hue = 512 + h.hr - h.hb;
  else h.hue = 1024 + h.hg - h.hr;
  if (h.hue < 0) h.hue += 1536;
  return h;
}

// The pure colour of a hue 0..1535 as r, g, b.
inline void PureHueColor(int hue, int* r, int* g, int* b) {
  const int f = hue & 255;
  switch (hue >> 8) {
    case 0: *r = 255, *g = f, *b = 0; break;
    case 1: *r = 255 - f, *g = 255, *b = 0; break;
    case 2: *r = 0, *g = 255, *b = f; break;
    case 3: *r = 0, *g = 255 - f, *b = 255; break;
    case 4: *r = f, *g = 0, *b = 255; break;
    default: *r = 255, *g = 0, *b = 255 - f; break;
  }
}

inline int Desaturate(int c, int saturation) { return c + (((128 - c) * (256 - saturation)) >> 8); }

inline int ApplyLightness(int c, int lightness) {
  if (lightness <= 128) return (c * 2 * lightness) >> 8;
  return (c + (((255 - c) * (lightness - 128) * 2) >> 8)) & 0xFF;
}
