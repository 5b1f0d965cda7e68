/*
 * Converts a frame held as a Y layer and an interleaved U/V layer into 32-bit pixels in a
 * BASEIMAGE. ConvertYuvLayersToXrgb8 rejects empty sizes, then picks ConvertHalfChroma when the
 * chroma is exactly half the luma size both ways, or ConvertScaledChroma for any other size. The
 * half path shares one U/V pair among each 2x2 luma block and works in integers from the shared
 * lookup tables, which BuildBaseImageTables fills first. The scaled path maps each pixel to the
 * chroma sample at or below its scaled place and converts in floating point, clamping through
 * ClampFloatChannel.
 */
#include "library/movie/yuv_layers_convert.h"

#include "library/image/base_image.h"
#include "library/image/image_module.h"

namespace {

inline uint8_t ClampFloatChannel(float value) {
  const int v = static_cast<int>(value);  // truncates toward zero
  // Truncation first, then the clamp: -0.7 gives 0, 255.9 gives 255.
  return static_cast<uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v);
}

void ConvertHalfChroma(const uint8_t* yLayer, int yWidth, int yHeight, int yPitch, const uint8_t* uvLayer,
                       int uvPitch, BASEIMAGE* image) {
  BuildBaseImageTables();
  const YUV_TO_RGB_TABLES& t = YuvToRgbTables;
  // The dispatch only sends sizes where yWidth and yHeight are twice the chroma size, so both are
  // even and the halved loops reach every row and column.
  for (int by = 0; by < yHeight / 2; ++by) {
    const uint8_t* uv = uvLayer + static_cast<ptrdiff_t>(by) * uvPitch;
    for (int row = 0; row < 2; ++row) {
      const int y = by * 2 + row;
      const uint8_t* luma = yLayer + static_cast<ptrdiff_t>(y) * yPitch;
      uint8_t* out = static_cast<uint8_t*>(image->pixels) + static_cast<ptrdiff_t>(y) * image->pitch;
      for (int bx = 0; bx < yWidth / 2; ++bx) {
        const int u = uv[bx * 2], v = uv[bx * 2 + 1];
        // The chroma terms are worked out once per U/V pair and reused for the four luma samples
        // of the block.
        const int red = t.vToRed[v], green = t.uToGreen[u] + t.vToGreen[v], blue = t.uToBlue[u];
        for (int i = 0; i < 2; ++i) {
          const int l = t.y[luma[bx * 2 + i]];
          uint8_t* p = out + (bx * 2 + i) * 4;
          // The table sums carry 14 fraction bits; the shift drops them before ClampByte limits
          // the result to a byte.
          p[0] = ClampByte[(l + blue) >> 14];
          p[1] = ClampByte[(l + green) >> 14];
          p[2] = ClampByte[(l + red) >> 14];
          p[3] = 255;
        }
      }
    }
  }
}

void ConvertScaledChroma(const uint8_t* yLayer, int yWidth, int yHeight, int yPitch, const uint8_t* uvLayer,
                         int uvWidth, int uvHeight, int uvPitch, BASEIMAGE* image) {
  for (int y = 0; y < yHeight; ++y) {
    const uint8_t* luma = yLayer + static_cast<ptrdiff_t>(y) * yPitch;
    // 64-bit product so large sizes cannot overflow; e.g. y 3, uvHeight 3, yHeight 4 gives 9 / 4 =
    // chroma row 2.
    const int cy = static_cast<int>(static_cast<int64_t>(y) * uvHeight / yHeight);
    const uint8_t* uv = uvLayer + static_cast<ptrdiff_t>(cy) * uvPitch;
    uint8_t* out = static_cast<uint8_t*>(image->pixels) + static_cast<ptrdiff_t>(y) * image->pitch;
    for (int x = 0; x < yWidth; ++x) {
      const int cx = static_cast<int>(static_cast<int64_t>(x) * uvWidth / yWidth);
      const float l = (static_cast<float>(luma[x]) - 16.0f) * 1.164f;
      const float u = static_cast<float>(uv[cx * 2]) - 128.0f;
      const float v = static_cast<float>(uv[cx * 2 + 1]) - 128.0f;
      uint8_t* p = out + x * 4;
      p[0] = ClampFloatChannel(l + 2.018f * u);
      p[1] = ClampFloatChannel(l - 0.391f * u - 0.813f * v);
      p[2] = ClampFloatChannel(l + 1.596f * v);
      p[3] = 255;
    }
  }
}

}  // namespace

int ConvertYuvLayersToXrgb8(const uint8_t* yLayer, int yWidth, int yHeight, int yPitch, const uint8_t* uvLayer,
                            int uvWidth, int uvHeight, int uvPitch, BASEIMAGE* image) {
  // Any non-positive size writes nothing and still returns 0.
  if (yWidth <= 0 || yHeight <= 0 || uvWidth <= 0 || uvHeight <= 0) return 0;
  if (uvWidth * 2 == yWidth && uvHeight * 2 == yHeight) {
    ConvertHalfChroma(yLayer, yWidth, yHeight, yPitch, uvLayer, uvPitch, image);
  } else {
    ConvertScaledChroma(yLayer, yWidth, yHeight, yPitch, uvLayer, uvWidth, uvHeight, uvPitch, image);
  }
  return 0;
}
