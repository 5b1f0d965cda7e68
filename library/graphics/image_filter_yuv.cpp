// The YUV-to-RGB kernel: luminance from the source graph's blue bytes, colour differences from a UV graph at
// full, half or quarter resolution; the alpha variants take a mask from the right half of both graphs.
#include "library/graphics/graph_handle.h"
#include "library/graphics/graphics_api.h"
#include "library/graphics/image_filter.h"
#include "library/graphics/image_filter_device.h"
#include "library/graphics/image_filter_pixels.h"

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

// The block one UV sample serves, or false when the UV size matches none of the layouts.
bool ChooseLayout(int W, int H, int uvW, int uvH, UvLayout* out) {
  if (uvW == W && uvH == H) *out = {1, 1};
  else if (uvW == W / 2 && uvH == H / 2) *out = {2, 2};
  else if (uvW == W / 2 && uvH == H) *out = {2, 1};
  else if (uvW == W && uvH == H / 2) *out = {1, 2};
  else if (uvW == W / 4 && uvH == H) *out = {4, 1};
  else return false;
  return true;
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
