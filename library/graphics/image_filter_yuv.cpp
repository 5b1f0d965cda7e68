// The YUV-to-RGB kernel: luminance from the source graph's blue bytes, colour differences from a UV graph at
// full, half or quarter resolution; the alpha variants take a mask from the right half of both graphs.
#include "library/graphics/graph_handle.h"
#include "library/graphics/graphics_api.h"
#include "library/graphics/image_filter.h"
#include "library/graphics/image_filter_constants.h"
#include "library/graphics/image_filter_device.h"
#include "library/graphics/image_filter_pixels.h"
#include "library/image/image_module.h"

namespace {

// BT.601 as JPEG uses it, in 1/32768, clamped to a byte.
int YuvByte(long long value) {
  if (value < 0) return 0;
  if (value > 255LL * 32768) return 255;
  return static_cast<int>(value >> 15);
}

struct UvLayout {
  int blockWidth, blockHeight;
};

// A half or a quarter of a size: rounded down, or up as a video keeps the chroma of an odd last column or row.
bool IsPart(int part, int whole, int divisor) {
  return part == whole / divisor || part == (whole + divisor - 1) / divisor;
}

// The block one UV sample serves, or false when the UV size matches none of the layouts.
bool ChooseLayout(int W, int H, int uvW, int uvH, UvLayout* out) {
  if (uvW == W && uvH == H) *out = {1, 1};
  else if (IsPart(uvW, W, 2) && IsPart(uvH, H, 2)) *out = {2, 2};
  else if (IsPart(uvW, W, 2) && uvH == H) *out = {2, 1};
  else if (uvW == W && IsPart(uvH, H, 2)) *out = {1, 2};
  else if (IsPart(uvW, W, 4) && uvH == H) *out = {4, 1};
  else return false;
  return true;
}

// A video's planes, as the movie players convert them on the CPU: BT.601 studio range through the image module's
// tables when the chroma is exactly half the size both ways, else in single precision truncated toward zero.
FilterPixel VideoPixel(int y, int u, int v, bool tables) {
  if (tables) {
    const YUV_TO_RGB_TABLES& t = YuvToRgbTables;
    const int l = t.y[y];
    return {ClampByte[(l + t.uToBlue[u]) >> 14], ClampByte[(l + t.uToGreen[u] + t.vToGreen[v]) >> 14],
            ClampByte[(l + t.vToRed[v]) >> 14], 255};
  }
  const auto channel = [](float value) {
    const int c = static_cast<int>(value);
    return c < 0 ? 0 : c > 255 ? 255 : c;
  };
  const float l = (static_cast<float>(y) - 16.0f) * 1.164f;
  const float fu = static_cast<float>(u) - 128.0f, fv = static_cast<float>(v) - 128.0f;
  return {channel(l + 2.018f * fu), channel(l - 0.391f * fu - 0.813f * fv), channel(l + 1.596f * fv), 255};
}

// The movie players' Y and UV layer graphs, read into work images with their first channel in red and the second
// in green: each pixel takes the chroma sample at its place scaled by the UV size, as the device shader does.
void ConvertVideoLayers(GRAPHFILTER_INFO* info, const BASEIMAGE& uv, int W, int H, int uvW, int uvH, bool alpha) {
  BuildBaseImageTables();
  const bool tables = uvW * 2 == W && uvH * 2 == H;
  // The work images hold the rectangle from its corner (the whole graph for the alpha variants, whose rectangle
  // starts at 0, 0); the chroma is counted from the UV graph's corner.
  const int x0 = info->sourceX1, y0 = info->sourceY1;
  const auto at = [&](int x, int y) {
    const int cx = static_cast<int>(static_cast<int64_t>(x0 + x) * uvW / W);
    const int cy = static_cast<int>(static_cast<int64_t>(y0 + y) * uvH / H);
    const uint8_t* c = FilterRow(uv, cy) + cx * 4;
    return VideoPixel(FilterRow(info->sourceImage, y)[x * 4 + 2], c[2], c[1], tables);
  };
  for (int y = 0; y < info->workHeight; ++y) {
    uint8_t* dst = FilterRow(info->destinationImage, y);
    for (int x = 0; x < info->workWidth; ++x) {
      FilterPixel out = at(x, y);
      if (alpha) out.a = at(x + W / 2, y).r;
      WriteFilterPixel(dst + x * 4, out);
    }
  }
}

}  // namespace

int ImageFilter_YuvToRgb(GRAPHFILTER_INFO* info, int uvGraph) {
  if (GraphicsShadersAvailable == 1) return ImageFilter_Api_YuvToRgb(info, uvGraph);
  const bool alphaVariant = info->type == FILTER_YUV_TO_RGB_RRA || info->type == FILTER_Y2UV1_TO_RGB_RRA;
  int W = 0, H = 0, uvW = 0, uvH = 0;
  if (QueryGraphSize(info->source, &W, &H) < 0) return -1;
  if (QueryGraphSize(uvGraph, &uvW, &uvH) < 0) return -1;
  UvLayout layout{};
  // A UV size that fits no layout leaves the destination untouched rather than writing a blank picture.
  if (!ChooseLayout(W, H, uvW, uvH, &layout)) return -1;
  int begin;
  if (alphaVariant) {
    if (info->sourceX1 != 0 || info->sourceY1 != 0 || info->sourceX2 != W / 2 || info->sourceY2 != H) return -1;
    const RECT whole{0, 0, W, H};
    begin = ImageFilter_Begin(info, 1, W / 2, H, &whole);
  } else {
    begin = ImageFilter_Begin(info, 1, -1, -1, nullptr);
  }
  if (begin < 0) return -1;
  BASEIMAGE uv{};
  if (ImageFilter_ReadGraphRect(uvGraph, &uv, nullptr) < 0) {
    ImageFilter_ReleaseWorkImages(info);
    return -1;
  }
  if (ImageFilter_AreVideoLayers(info->source, uvGraph)) {
    ConvertVideoLayers(info, uv, W, H, uvW, uvH, alphaVariant);
    ReleaseBaseImage(&uv);
    ImageFilter_End(info);
    return 0;
  }
  const int w = info->workWidth, h = info->workHeight;
  const int columns = w / layout.blockWidth, rows = h / layout.blockHeight;
  for (int j = 0; j < rows && j < uv.height; ++j) {
    const uint8_t* uvRow = FilterRow(uv, j);
    for (int i = 0; i < columns && i < uv.width; ++i) {
      const int u = uvRow[i * 4] - 128, v = uvRow[i * 4 + 1] - 128;
      const int maskV = alphaVariant && i + uvW / 2 < uv.width ? uvRow[(i + uvW / 2) * 4 + 1] - 128 : 0;
      for (int by = 0; by < layout.blockHeight; ++by) {
        const int y = j * layout.blockHeight + by;
        const uint8_t* src = FilterRow(info->sourceImage, y);
        uint8_t* dst = FilterRow(info->destinationImage, y);
        for (int bx = 0; bx < layout.blockWidth; ++bx) {
          const int x = i * layout.blockWidth + bx;
          const long long luma = static_cast<long long>(src[x * 4]) * 32768;
          FilterPixel out{YuvByte(luma + 58064LL * u), YuvByte(luma - 11272LL * u - 23396LL * v),
                          YuvByte(luma + 45940LL * v), 255};
          if (alphaVariant) {
            const long long mask = static_cast<long long>(src[(x + W / 2) * 4]) * 32768;
            out.a = YuvByte(mask + 45940LL * maskV);
          }
          WriteFilterPixel(dst + x * 4, out);
        }
      }
    }
  }
  ReleaseBaseImage(&uv);
  ImageFilter_End(info);
  return 0;
}
