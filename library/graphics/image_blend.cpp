// The image-blend kernels: a blend graph mixed into the source by one of 34 blend types, or the output channels
// picked from the source's and the blend graph's channels. Both run on the device while its shaders are usable,
// else over the ARGB8 work images (stored blue, green, red, alpha).
#include "library/graphics/image_blend.h"

#include "library/graphics/graphics_api.h"
#include "library/graphics/image_filter.h"
#include "library/graphics/image_filter_device.h"
#include "library/graphics/image_filter_pixels.h"
#include "library/image/image_module.h"

#include <algorithm>
#include <cmath>

namespace {

// f(s, d) of the colour blend types 0 and 2 to 13 (0..255 each).
int BlendChannel(int type, int s, int d) {
  switch (type) {
    case 0: return d;
    case 2: return s * d / 256;
    case 3: return std::max(0, s - d);
    case 4: return std::min(255, s + d);
    case 5: return 255 - (255 - s) * (255 - d) / 256;
    case 6: return s < 128 ? s * d / 128 : std::min(255, 2 * s + 2 * d - s * d / 128 - 255);
    case 7: return d == 255 ? 255 : std::min(255, s * 256 / (255 - d));
    case 8: return std::max(0, 255 - (255 - s) * 256 / (d + 1));
    case 9: return std::min(s, d);
    case 10: return std::max(s, d);
    case 11: {
      const double e = d >= 128 ? 0.5 / (d / 255.0) : 2.0 * (1.0 - d / 255.0);
      return std::clamp(static_cast<int>(std::lround(255.0 * std::pow(s / 255.0, e))), 0, 255);
    }
    case 12: return d < 128 ? d * s / 128 : std::min(255, 2 * d + 2 * s - d * s / 128 - 255);
    case 13: return std::min(255, s + d - s * d / 128);
    default: return s;
  }
}

// One pixel of a straight-alpha blend of type 0 and 2 to 16; false when the pixel is left unwritten.
bool BlendPixel(int type, float ratio, const FilterPixel& s, const FilterPixel& d, FilterPixel* out) {
  const int ratio256 = static_cast<int>(ratio * 256.0f);
  if (type <= 13) {
    const int k = ratio256 * d.a;  // the weight in 1/65536
    auto mix = [&](int sc, int dc) { return sc + (BlendChannel(type, sc, dc) - sc) * k / 65536; };
    *out = FilterPixel{mix(s.b, d.b), mix(s.g, d.g), mix(s.r, d.r), s.a};
    return true;
  }
  if (type == 14 || type == 15) {
    const int w = ratio256 * d.a / 256;
    if (type == 14) {
      const int den = w * 256 + (256 - w) * s.a;
      if (den == 0) return false;
      auto mix = [&](int sc, int dc) { return std::min(255, (sc * s.a * (256 - w) + dc * w * 256) / den); };
      *out = FilterPixel{mix(s.b, d.b), mix(s.g, d.g), mix(s.r, d.r), std::min(255, den / 256)};
      return true;
    }
    const int a = w + s.a * (256 - w) / 256;
    if (a == 0) return false;
    auto mix = [&](int sc, int dc) { return std::min(255, (dc * w + sc * s.a) / a); };
    *out = FilterPixel{mix(s.b, d.b), mix(s.g, d.g), mix(s.r, d.r), std::min(255, a)};
    return true;
  }
  // 16: alpha only.
  const int a = static_cast<int>(s.a - ratio * (s.a - s.a * d.a / 256) * 255.0f / 256.0f);
  *out = FilterPixel{s.b, s.g, s.r, std::clamp(a, 0, 255)};
  return true;
}

FilterPixel Straight(const FilterPixel& c) {
  return FilterPixel{AlphaDivTable[c.b][c.a], AlphaDivTable[c.g][c.a], AlphaDivTable[c.r][c.a], c.a};
}

FilterPixel Premultiplied(const FilterPixel& c) {
  return FilterPixel{AlphaMulTable[c.b][c.a], AlphaMulTable[c.g][c.a], AlphaMulTable[c.r][c.a], c.a};
}

// Runs a rule over the source and blend work images into a fresh destination image.
template <typename F>
int RunBlend(GRAPHFILTER_INFO* info, F rule) {
  if (ImageFilter_Begin(info, 1, -1, -1, nullptr) < 0) return -1;
  const BASEIMAGE& s = info->sourceImage;
  const BASEIMAGE& b = info->blendImage;
  BASEIMAGE& d = info->destinationImage;
  const int w = std::min({s.width, b.width, d.width}), h = std::min({s.height, b.height, d.height});
  for (int y = 0; y < h; ++y) {
    const uint8_t* sr = FilterRow(s, y);
    const uint8_t* br = FilterRow(b, y);
    uint8_t* dr = FilterRow(d, y);
    for (int x = 0; x < w; ++x) rule(ReadFilterPixel(sr + x * 4), ReadFilterPixel(br + x * 4), dr + x * 4);
  }
  ImageFilter_End(info);
  return 0;
}

}  // namespace

int ImageBlend_Generic(GRAPHFILTER_INFO* info, int premultiplied) {
  if (GraphicsShadersAvailable == 1) return ImageFilter_Api_BlendGeneric(info, premultiplied);
  int type = info->type;
  bool pm = premultiplied != 0;
  if (type >= 17) {
    type -= 17;
    pm = true;
  }
  if (type == 1) return 0;  // channel selection: ImageBlend_SelectChannels
  BuildBaseImageTables();
  return RunBlend(info, [&](const FilterPixel& s, const FilterPixel& d, uint8_t* out) {
    FilterPixel result{};
    if (!BlendPixel(type, info->blendRatio, pm ? Straight(s) : s, pm ? Straight(d) : d, &result)) return;
    WriteFilterPixel(out, pm ? Premultiplied(result) : result);
  });
}

int ImageBlend_SelectChannels(GRAPHFILTER_INFO* info, int red, int green, int blue, int alpha, int premultiplied) {
  if (GraphicsShadersAvailable == 1) {
    return ImageFilter_Api_BlendSelectChannels(info, red, green, blue, alpha, premultiplied);
  }
  const int selectors[4] = {blue, green, red, alpha};  // in the stored order
  return RunBlend(info, [&](const FilterPixel& s, const FilterPixel& d, uint8_t* out) {
    const int channels[8] = {s.r, s.g, s.b, s.a, d.r, d.g, d.b, d.a};
    for (int i = 0; i < 4; ++i) {
      if (selectors[i] >= 0 && selectors[i] <= 7) out[i] = static_cast<uint8_t>(channels[selectors[i]]);
    }
  });
}
