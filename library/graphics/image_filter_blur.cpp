// The neighbourhood kernels: the separable Gaussian blur and the box down-scale by 2, 4 or 8.
#include "library/core/base_functions.h"
#include "library/graphics/graphics_api.h"
#include "library/graphics/image_filter.h"
#include "library/graphics/image_filter_device.h"
#include "library/graphics/image_filter_pixels.h"

#include <cmath>

namespace {

// The weight table with the strength and kernel size it was built for; shared with the device path.
float GaussWeights[16];
float GaussWeightsStrength = -10000000.0f;
int GaussWeightsSize = 0;

int KernelSize(int pixelWidth) { return pixelWidth <= 8 ? 8 : pixelWidth <= 16 ? 16 : 32; }

void BuildWeights(int size, float strength) {
  if (std::fabs(strength - GaussWeightsStrength) <= 0.0002f && size == GaussWeightsSize) return;
  const int n = size / 2;
  const float v = std::max(strength, 1e-10f);
  for (int j = 0; j < n; ++j) GaussWeights[j] = MathExpF(static_cast<float>(j * j) * -0.5f / v);
  float rest = 0.0f;
  for (int j = 1; j < n; ++j) rest += GaussWeights[j];
  const float sum = GaussWeights[0] + 2.0f * rest;
  for (int j = 0; j < n; ++j) GaussWeights[j] /= sum;
  GaussWeightsStrength = strength;
  GaussWeightsSize = size;
}

// One direction of the blur over `count` pixels spaced `step` bytes apart, every channel alike; reads past the
// ends take the first or last pixel.
void BlurLine(const uint8_t* in, uint8_t* out, int count, int step, const int* weights, int n) {
  for (int i = 0; i < count; ++i) {
    for (int c = 0; c < 4; ++c) {
      auto p = [&](int offset) {
        const int at = std::clamp(i + offset, 0, count - 1);
        return static_cast<int>(in[at * step + c]);
      };
      int acc = 0;
      for (int k = 1; k < n; ++k) acc += weights[k] * (p(-(2 * k - 1)) + p(-2 * k) + p(2 * k - 1) + p(2 * k));
      out[i * step + c] = static_cast<uint8_t>(((acc >> 1) + weights[0] * p(0)) >> 16);
    }
  }
}

}  // namespace

int ImageFilter_GaussBlur(GRAPHFILTER_INFO* info, int pixelWidth, float strength) {
  const int size = KernelSize(pixelWidth), n = size / 2;
  BuildWeights(size, strength);
  if (GraphicsShadersAvailable == 1) return ImageFilter_Api_GaussBlur(info, size, strength, GaussWeights);
  int weights[16];
  for (int j = 0; j < n; ++j) weights[j] = static_cast<int>(GaussWeights[j] * 65536.0f);
  if (ImageFilter_Begin(info, 1, -1, -1, nullptr) < 0) return -1;
  BASEIMAGE& src = info->sourceImage;
  BASEIMAGE& dst = info->destinationImage;
  if (strength < 1e-7f) {
    ForEachFilterPixel(src, dst, [](const FilterPixel& s, uint8_t* d) { WriteFilterPixel(d, s); });
    ImageFilter_End(info);
    return 0;
  }
  BASEIMAGE across{};
  if (AllocARGB8BaseImage(src.width, src.height, &across) < 0) {
    // Without its temporary image the blur writes the source unchanged rather than a blank rectangle.
    ForEachFilterPixel(src, dst, [](const FilterPixel& s, uint8_t* d) { WriteFilterPixel(d, s); });
    ImageFilter_End(info);
    return 0;
  }
  for (int y = 0; y < src.height; ++y) BlurLine(FilterRow(src, y), FilterRow(across, y), src.width, 4, weights, n);
  for (int x = 0; x < src.width; ++x) {
    BlurLine(FilterRow(across, 0) + x * 4, FilterRow(dst, 0) + x * 4, src.height, across.pitch, weights, n);
  }
  ReleaseBaseImage(&across);
  ImageFilter_End(info);
  return 0;
}

int ImageFilter_DownScale(GRAPHFILTER_INFO* info, int factor) {
  if (GraphicsShadersAvailable == 1) return ImageFilter_Api_DownScale(info, factor);
  const int shift = factor == 2 ? 2 : factor == 4 ? 4 : 6;
  factor = factor == 2 ? 2 : factor == 4 ? 4 : 8;
  const int outWidth = (info->sourceX2 - info->sourceX1) / factor;
  const int outHeight = (info->sourceY2 - info->sourceY1) / factor;
  // A rectangle narrower or lower than one block reduces to nothing: nothing is written.
  if (outWidth <= 0 || outHeight <= 0) return 0;
  if (ImageFilter_Begin(info, 1, outWidth, outHeight, nullptr) < 0) return -1;
  for (int y = 0; y < outHeight; ++y) {
    uint8_t* d = FilterRow(info->destinationImage, y);
    for (int x = 0; x < outWidth; ++x) {
      int sum[4] = {0, 0, 0, 0};
      for (int j = 0; j < factor; ++j) {
        const uint8_t* s = FilterRow(info->sourceImage, y * factor + j) + x * factor * 4;
        for (int i = 0; i < factor; ++i) {
          for (int c = 0; c < 4; ++c) sum[c] += s[i * 4 + c];
        }
      }
      for (int c = 0; c < 4; ++c) d[x * 4 + c] = static_cast<uint8_t>(sum[c] >> shift);
    }
  }
  ImageFilter_End(info);
  return 0;
}

void ImageFilter_ResetBlurCache() {
  GaussWeightsStrength = -10000000.0f;
  GaussWeightsSize = 0;
}

int TerminateGraphFilter() {
  ImageFilter_ResetBlurCache();
  ImageFilter_ResetColourCaches();
  return 0;
}
