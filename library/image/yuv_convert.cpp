/*
 * Turns YUV movie frames into blue, green, red, 255 pixels using 15-bit fixed-point arithmetic, or
 * splits them into a Y buffer and an interleaved U,V buffer without any arithmetic. Terms works
 * out one chroma sample's contribution to each channel once, and PutPixel adds each covered
 * pixel's luma and clamps the result. ConvertQuarterChroma walks the 2x2-block layouts and
 * ConvertPacked the four-byte groups, while NV11 has its own loop. Every function returns 0 and
 * reads no sizes beyond width and height.
 */
#include "library/image/yuv_convert.h"

#include <cstring>

namespace {

// Coefficients times 32768 (15 fraction bits), truncated: 1.772, 0.344, 0.714, 1.402.
constexpr int32_t kUToBlue = 58064;
constexpr int32_t kUToGreen = 11272;
constexpr int32_t kVToGreen = 23396;
constexpr int32_t kVToRed = 45940;

// One chroma sample's contribution to each channel, scaled by 32768. It is shared by all the
// pixels the sample covers.
struct ChromaTerms {
  int32_t blue, green, red;
};

// Removes the 128 offset from U and V. For example, u = v = 128 gives three zero terms, a grey
// pixel at its luma. For u = 255 the blue term is 127 * 58064 = 7374128, and with luma 128
// (4194304) the sum exceeds 255 * 32768, so blue clamps to 255.
ChromaTerms Terms(int u, int v) {
  return ChromaTerms{u * kUToBlue - 128 * kUToBlue, 128 * kUToGreen + 128 * kVToGreen - u * kUToGreen - v * kVToGreen,
                     v * kVToRed - 128 * kVToRed};
}

// Negative sums give 0 and sums above 255 * 32768 give 255. Otherwise the fraction bits are
// dropped, so 100.5 * 32768 gives 100.
uint8_t Channel(int32_t v) { return v < 0 ? 0 : v > 255 * 32768 ? 255 : uint8_t(v >> 15); }

// Bytes go out as blue, green, red, then an opaque 255.
void PutPixel(uint8_t* out, int y, const ChromaTerms& t) {
  const int32_t luma = y * 32768;
  out[0] = Channel(luma + t.blue);
  out[1] = Channel(luma + t.green);
  out[2] = Channel(luma + t.red);
  out[3] = 255;
}

// The row offset is formed in 64 bits, so y * pitch does not overflow int on tall images.
uint8_t* DestRow(BASEIMAGE* destination, int y) {
  return static_cast<uint8_t*>(destination->pixels) + int64_t(y) * destination->pitch;
}

// Two rows at a time, one chroma pair per 2x2 block; uvAt gives the block's U and V.
template <typename UvAt>
void ConvertQuarterChroma(const uint8_t* source, int width, int height, BASEIMAGE* destination, UvAt uvAt) {
  // Rows go in pairs, so an odd last row is never written.
  for (int pair = 0; pair < height / 2; ++pair) {
    const uint8_t* y0 = source + size_t(pair) * 2 * size_t(width);
    const uint8_t* y1 = y0 + width;
    uint8_t* out0 = DestRow(destination, pair * 2);
    uint8_t* out1 = DestRow(destination, pair * 2 + 1);
    // Each block writes two pixels in each of the two rows, 8 bytes apart.
    for (int k = 0; k < width / 2; ++k) {
      int u = 0, v = 0;
      uvAt(pair, k, &u, &v);
      const ChromaTerms t = Terms(u, v);
      PutPixel(out0 + k * 8, y0[2 * k], t);
      PutPixel(out0 + k * 8 + 4, y0[2 * k + 1], t);
      PutPixel(out1 + k * 8, y1[2 * k], t);
      PutPixel(out1 + k * 8 + 4, y1[2 * k + 1], t);
    }
  }
}

// Packed layouts: byte offsets of Y0, U, Y1 and V within each four-byte group.
struct PackedOrder {
  int y0, u, y1, v;
};
// Offsets of Y0, U, Y1 and V within one four-byte group. For example, UYVY's U is byte 0 and its
// Y0 is byte 1.
constexpr PackedOrder kYuy2{0, 1, 2, 3};
constexpr PackedOrder kUyvy{1, 0, 3, 2};
constexpr PackedOrder kYvyu{0, 3, 2, 1};

// Each source row is 2 * width bytes, and each four-byte group becomes two pixels that share its U
// and V. An odd last column is left unwritten.
void ConvertPacked(const uint8_t* source, int width, int height, BASEIMAGE* destination, PackedOrder o) {
  for (int y = 0; y < height; ++y) {
    const uint8_t* in = source + size_t(y) * 2 * size_t(width);
    uint8_t* out = DestRow(destination, y);
    for (int g = 0; g < width / 2; ++g, in += 4, out += 8) {
      const ChromaTerms t = Terms(in[o.u], in[o.v]);
      PutPixel(out, in[o.y0], t);
      PutPixel(out + 4, in[o.y1], t);
    }
  }
}

// Y and chroma rows are both width bytes wide, because every two pixels give two Y bytes and one
// U,V pair.
void SplitPacked(const uint8_t* source, int width, int height, uint8_t* yBuffer, uint8_t* uvBuffer, PackedOrder o) {
  for (int y = 0; y < height; ++y) {
    const uint8_t* in = source + size_t(y) * 2 * size_t(width);
    uint8_t* yOut = yBuffer + size_t(y) * size_t(width);
    uint8_t* uvOut = uvBuffer + size_t(y) * size_t(width);
    for (int g = 0; g < width / 2; ++g, in += 4) {
      yOut[2 * g] = in[o.y0];
      yOut[2 * g + 1] = in[o.y1];
      uvOut[2 * g] = in[o.u];
      uvOut[2 * g + 1] = in[o.v];
    }
  }
}

}  // namespace

int ConvertNV12ToXRGB32(const uint8_t* source, int width, int height, BASEIMAGE* destination) {
  // The chroma plane starts right after width * height Y bytes. Its rows are width bytes, one U,V
  // pair per two columns.
  const uint8_t* uv = source + size_t(width) * size_t(height);
  ConvertQuarterChroma(source, width, height, destination, [&](int pair, int k, int* u, int* v) {
    const uint8_t* p = uv + size_t(pair) * size_t(width) + size_t(k) * 2;
    *u = p[0];
    *v = p[1];
  });
  return 0;
}

// V comes before U in YV12. Each plane is width / 2 bytes wide and height / 2 rows tall.
int ConvertYV12ToXRGB32(const uint8_t* source, int width, int height, BASEIMAGE* destination) {
  const size_t chromaPitch = size_t(width / 2);
  const uint8_t* vPlane = source + size_t(width) * size_t(height);
  const uint8_t* uPlane = vPlane + chromaPitch * size_t(height / 2);
  ConvertQuarterChroma(source, width, height, destination, [&](int pair, int k, int* u, int* v) {
    *u = uPlane[size_t(pair) * chromaPitch + size_t(k)];
    *v = vPlane[size_t(pair) * chromaPitch + size_t(k)];
  });
  return 0;
}

// Each chroma row is width / 2 bytes, and one U,V pair covers four pixels. For example, width 10
// gives 2 groups, so the last 2 pixels of each row are not written.
int ConvertNV11ToXRGB32(const uint8_t* source, int width, int height, BASEIMAGE* destination) {
  const uint8_t* uv = source + size_t(width) * size_t(height);
  for (int y = 0; y < height; ++y) {
    const uint8_t* yRow = source + size_t(y) * size_t(width);
    const uint8_t* uvRow = uv + size_t(y) * size_t(width / 2);
    uint8_t* out = DestRow(destination, y);
    for (int g = 0; g < width / 4; ++g) {
      const ChromaTerms t = Terms(uvRow[2 * g], uvRow[2 * g + 1]);
      for (int i = 0; i < 4; ++i) PutPixel(out + (g * 4 + i) * 4, yRow[g * 4 + i], t);
    }
  }
  return 0;
}

int ConvertYUY2ToXRGB32(const uint8_t* source, int width, int height, BASEIMAGE* destination) {
  ConvertPacked(source, width, height, destination, kYuy2);
  return 0;
}
int ConvertUYVYToXRGB32(const uint8_t* source, int width, int height, BASEIMAGE* destination) {
  ConvertPacked(source, width, height, destination, kUyvy);
  return 0;
}
int ConvertYVYUToXRGB32(const uint8_t* source, int width, int height, BASEIMAGE* destination) {
  ConvertPacked(source, width, height, destination, kYvyu);
  return 0;
}

int ConvertNV12ToYUVBuffers(const uint8_t* source, int width, int height, uint8_t* yBuffer, uint8_t* uvBuffer) {
  // Width rounded down to even, so an odd width leaves the last byte of each U,V row uncopied.
  const size_t used = size_t(width / 2) * 2;
  std::memcpy(yBuffer, source, size_t(width) * size_t(height));
  const uint8_t* uv = source + size_t(width) * size_t(height);
  for (int row = 0; row < height / 2; ++row) {
    std::memcpy(uvBuffer + size_t(row) * size_t(width), uv + size_t(row) * size_t(width), used);
  }
  return 0;
}

int ConvertNV11ToYUVBuffers(const uint8_t* source, int width, int height, uint8_t* yBuffer, uint8_t* uvBuffer) {
  const size_t chromaPitch = size_t(width / 2);
  // Only whole four-pixel groups are copied. For example, width 10 copies 4 of each 5-byte chroma
  // row.
  const size_t used = size_t(width / 4) * 2;
  std::memcpy(yBuffer, source, size_t(width) * size_t(height));
  const uint8_t* uv = source + size_t(width) * size_t(height);
  for (int row = 0; row < height; ++row) {
    std::memcpy(uvBuffer + size_t(row) * chromaPitch, uv + size_t(row) * chromaPitch, used);
  }
  return 0;
}

int ConvertYV12ToYUVBuffers(const uint8_t* source, int width, int height, uint8_t* yBuffer, uint8_t* uvBuffer) {
  const size_t chromaPitch = size_t(width / 2);
  std::memcpy(yBuffer, source, size_t(width) * size_t(height));
  const uint8_t* vPlane = source + size_t(width) * size_t(height);
  const uint8_t* uPlane = vPlane + chromaPitch * size_t(height / 2);
  for (int row = 0; row < height / 2; ++row) {
    // Re-interleaves the separate planes into U,V pairs, matching the NV12 buffer layout.
    uint8_t* out = uvBuffer + size_t(row) * size_t(width);
    for (size_t k = 0; k < chromaPitch; ++k) {
      out[2 * k] = uPlane[size_t(row) * chromaPitch + k];
      out[2 * k + 1] = vPlane[size_t(row) * chromaPitch + k];
    }
  }
  return 0;
}

int ConvertYUY2ToYUVBuffers(const uint8_t* source, int width, int height, uint8_t* yBuffer, uint8_t* uvBuffer) {
  SplitPacked(source, width, height, yBuffer, uvBuffer, kYuy2);
  return 0;
}
int ConvertUYVYToYUVBuffers(const uint8_t* source, int width, int height, uint8_t* yBuffer, uint8_t* uvBuffer) {
  SplitPacked(source, width, height, yBuffer, uvBuffer, kUyvy);
  return 0;
}
int ConvertYVYUToYUVBuffers(const uint8_t* source, int width, int height, uint8_t* yBuffer, uint8_t* uvBuffer) {
  SplitPacked(source, width, height, yBuffer, uvBuffer, kYvyu);
  return 0;
}
