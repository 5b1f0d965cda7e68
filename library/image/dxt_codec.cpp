/*
 * Decodes and encodes DXT1 to DXT5 blocks, one 4x4 square at a time, and whole images made of
 * them. A colour block holds two 5:6:5 endpoints and sixteen 2-bit indices into a palette derived
 * from them; DXT2/3 put sixteen explicit 4-bit alphas before it, and DXT4/5 put two alpha
 * endpoints and sixteen 3-bit indices. Decoding writes each square as blue, green, red, alpha
 * bytes and tiles the squares into an ARGB8 buffer, one block grid per cube face. Encoding reads
 * each source pixel through DecodeBaseImagePixel, repeats edge pixels to fill partial squares,
 * premultiplies DXT2/4, picks colour endpoints along the principal axis, and maps each pixel to
 * its nearest palette entry.
 */
#include "library/image/dxt_codec.h"

#include "library/core/tracked_memory.h"
#include "library/image/base_image_pixel.h"
#include "library/image/pixel_io.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

constexpr const char* kSource = "RoVaraDivad";

struct Rgb {
  int r, g, b;
};

// Scales 5- and 6-bit fields to 0..255 with truncation; for example, 31 gives 255 and 16 gives
// 131.
Rgb Expand565(uint16_t c) {
  return Rgb{((c >> 11) & 31) * 255 / 31, ((c >> 5) & 63) * 255 / 63, (c & 31) * 255 / 31};
}

// The four colours of a colour block; alpha of entry 3 is 0 in DXT1's three-colour mode.
void ColourPalette(uint16_t c0, uint16_t c1, bool fourColourOnly, Rgb colours[4], int alpha[4]) {
  const Rgb a = Expand565(c0);
  const Rgb b = Expand565(c1);
  colours[0] = a;
  colours[1] = b;
  alpha[0] = alpha[1] = alpha[2] = alpha[3] = 255;
  // In four-colour mode the two middle entries lie at thirds; for example, red endpoints 255 and 0
  // give 170 and 85.
  if (fourColourOnly || c0 > c1) {
    colours[2] = Rgb{(2 * a.r + b.r) / 3, (2 * a.g + b.g) / 3, (2 * a.b + b.b) / 3};
    colours[3] = Rgb{(a.r + 2 * b.r) / 3, (a.g + 2 * b.g) / 3, (a.b + 2 * b.b) / 3};
  } else {
    // In three-colour mode the midpoint fills entry 2, and entry 3 repeats it with alpha 0.
    colours[2] = Rgb{(a.r + b.r) / 2, (a.g + b.g) / 2, (a.b + b.b) / 2};
    colours[3] = colours[2];
    alpha[3] = 0;
  }
}

// The eight alphas of an interpolated alpha block.
void AlphaPalette(int a0, int a1, int out[8]) {
  out[0] = a0;
  out[1] = a1;
  // When a0 > a1 there are six interpolated steps; for example, 255 and 0 give 218 for the first
  // step. Otherwise there are four steps plus a fixed 0 and 255.
  if (a0 > a1) {
    for (int i = 1; i <= 6; ++i) out[i + 1] = ((7 - i) * a0 + i * a1) / 7;
  } else {
    for (int i = 1; i <= 4; ++i) out[i + 1] = ((5 - i) * a0 + i * a1) / 5;
    out[6] = 0;
    out[7] = 255;
  }
}

// Sixteen 3-bit alpha indices fill exactly 48 bits.
uint64_t ReadLe48(const uint8_t* p) {
  uint64_t v = 0;
  for (int i = 0; i < 6; ++i) v |= uint64_t(p[i]) << (8 * i);
  return v;
}

void WriteLeN(uint8_t* p, uint64_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

// The pixel bytes are blue, green, red, so px[2] is red; the result is the squared distance.
int ColourDistance(const Rgb& c, const uint8_t* px) {
  const int dr = c.r - px[2], dg = c.g - px[1], db = c.b - px[0];
  return dr * dr + dg * dg + db * db;
}

// Clamps, scales and rounds; for example, 128 becomes lround(15.56) = 16 of 31.
uint16_t Quantize565(double r, double g, double b) {
  auto q = [](double v, int max) {
    return static_cast<int>(std::lround(std::clamp(v, 0.0, 255.0) * max / 255.0));
  };
  return static_cast<uint16_t>(q(r, 31) << 11 | q(g, 63) << 5 | q(b, 31));
}

// Endpoints along the colours' principal axis (of the pixels flagged in use), as 5:6:5 values.
void ChooseEndpoints(const uint8_t* px, const bool* use, uint16_t* e0, uint16_t* e1) {
  double mean[3] = {0, 0, 0};
  int n = 0;
  for (int i = 0; i < 16; ++i) {
    if (!use[i]) continue;
    mean[0] += px[4 * i + 2];
    mean[1] += px[4 * i + 1];
    mean[2] += px[4 * i + 0];
    ++n;
  }
  // With no pixels in use, both endpoints are 0.
  if (n == 0) {
    *e0 = *e1 = 0;
    return;
  }
  for (double& m : mean) m /= n;
  double cov[3][3] = {};
  for (int i = 0; i < 16; ++i) {
    if (!use[i]) continue;
    const double d[3] = {px[4 * i + 2] - mean[0], px[4 * i + 1] - mean[1], px[4 * i + 0] - mean[2]};
    for (int a = 0; a < 3; ++a) {
      for (int b = 0; b < 3; ++b) cov[a][b] += d[a] * d[b];
    }
  }
  double axis[3] = {1, 1, 1};
  for (int step = 0; step < 16; ++step) {
    double next[3] = {};
    for (int a = 0; a < 3; ++a) {
      for (int b = 0; b < 3; ++b) next[a] += cov[a][b] * axis[b];
    }
    const double len = std::sqrt(next[0] * next[0] + next[1] * next[1] + next[2] * next[2]);
    // Identical colours give a zero covariance, so the loop stops; every projection is then 0 and
    // both endpoints equal the mean.
    if (len < 1e-9) break;
    for (int a = 0; a < 3; ++a) axis[a] = next[a] / len;
  }
  // lo and hi start at 0, so the range always includes the mean.
  double lo = 0, hi = 0;
  for (int i = 0; i < 16; ++i) {
    if (!use[i]) continue;
    const double t = (px[4 * i + 2] - mean[0]) * axis[0] + (px[4 * i + 1] - mean[1]) * axis[1] +
                     (px[4 * i + 0] - mean[2]) * axis[2];
    lo = std::min(lo, t);
    hi = std::max(hi, t);
  }
  *e0 = Quantize565(mean[0] + hi * axis[0], mean[1] + hi * axis[1], mean[2] + hi * axis[2]);
  *e1 = Quantize565(mean[0] + lo * axis[0], mean[1] + lo * axis[1], mean[2] + lo * axis[2]);
}

// Writes the 8-byte colour block for the pixels; transparent pixels (DXT1 only) take index 3.
void EncodeColourBlock(const uint8_t* px, bool dxt1, uint8_t* block) {
  bool use[16];
  bool anyTransparent = false;
  for (int i = 0; i < 16; ++i) {
    // Only DXT1 leaves pixels out: those with alpha below 128 are transparent.
    use[i] = !dxt1 || px[4 * i + 3] >= 128;
    anyTransparent = anyTransparent || !use[i];
  }
  uint16_t c0, c1;
  ChooseEndpoints(px, use, &c0, &c1);
  // DXT1 chooses its mode by the endpoint order: four colours when c0 > c1, three and transparent otherwise.
  if (dxt1 && anyTransparent ? c0 > c1 : c0 < c1) std::swap(c0, c1);
  Rgb colours[4];
  int alpha[4];
  // For DXT2 to DXT5 the palette is always four-colour, whatever the order.
  ColourPalette(c0, c1, !dxt1, colours, alpha);
  // Equal endpoints in DXT1 also select three-colour mode, so only entries 0 to 2 are candidates.
  const int choices = dxt1 && c0 <= c1 ? 3 : 4;
  uint32_t indices = 0;
  for (int i = 0; i < 16; ++i) {
    // Unused pixels keep index 3, the transparent entry.
    int best = 3;
    if (use[i]) {
      int bestDistance = INT32_MAX;
      for (int k = 0; k < choices; ++k) {
        const int d = ColourDistance(colours[k], px + 4 * i);
        if (d < bestDistance) {
          bestDistance = d;
          best = k;
        }
      }
    }
    indices |= uint32_t(best) << (2 * i);
  }
  WriteLe16(block, c0);
  WriteLe16(block + 2, c1);
  WriteLe32(block + 4, indices);
}

}  // namespace

void DecodeDxtBlock(int kind, const uint8_t* block, uint8_t out[64]) {
  const bool dxt1 = kind == PIXEL_KIND_DXT1;
  // DXT1 blocks are colour only; the other kinds place 8 bytes of alpha before the colour half.
  const uint8_t* colour = dxt1 ? block : block + 8;
  Rgb colours[4];
  int colourAlpha[4];
  ColourPalette(ReadLe16(colour), ReadLe16(colour + 2), !dxt1, colours, colourAlpha);
  const uint32_t indices = ReadLe32(colour + 4);
  int alphas[8] = {};
  if (kind == PIXEL_KIND_DXT4 || kind == PIXEL_KIND_DXT5) AlphaPalette(block[0], block[1], alphas);
  // Both alpha readings are taken for every kind; only the one matching the kind is used.
  const uint64_t explicitAlpha = ReadLe64(block);
  const uint64_t alphaIndices = ReadLe48(block + 2);
  for (int i = 0; i < 16; ++i) {
    const int k = (indices >> (2 * i)) & 3;
    int a = colourAlpha[k];
    // Scaling by 17 maps the 4-bit range onto 0..255, with 15 giving 255.
    if (kind == PIXEL_KIND_DXT2 || kind == PIXEL_KIND_DXT3) a = int((explicitAlpha >> (4 * i)) & 15) * 17;
    if (kind == PIXEL_KIND_DXT4 || kind == PIXEL_KIND_DXT5) a = alphas[(alphaIndices >> (3 * i)) & 7];
    int rgb[3] = {colours[k].r, colours[k].g, colours[k].b};
    // DXT2 and DXT4 store premultiplied colour, so it is divided back by alpha; for example, 64 at
    // alpha 128 gives 127. At alpha 0, DXT2 colour becomes 0 and DXT4 colour is left as decoded.
    if (kind == PIXEL_KIND_DXT2 || kind == PIXEL_KIND_DXT4) {
      for (int& c : rgb) {
        if (a != 0) {
          c = std::min(255, c * 255 / a);
        } else if (kind == PIXEL_KIND_DXT2) {
          c = 0;
        }
      }
    }
    // Output order is blue, green, red, alpha.
    out[4 * i + 0] = static_cast<uint8_t>(rgb[2]);
    out[4 * i + 1] = static_cast<uint8_t>(rgb[1]);
    out[4 * i + 2] = static_cast<uint8_t>(rgb[0]);
    out[4 * i + 3] = static_cast<uint8_t>(a);
  }
}

void EncodeDxtBlock(int kind, const uint8_t pixels[64], uint8_t* block) {
  uint8_t px[64];
  std::memcpy(px, pixels, sizeof(px));
  if (kind == PIXEL_KIND_DXT2 || kind == PIXEL_KIND_DXT4) {
    for (int i = 0; i < 16; ++i) {
      // Premultiplies with rounding; for example, colour 200 at alpha 128 gives (25600 + 127) /
      // 255 = 100.
      for (int c = 0; c < 3; ++c) px[4 * i + c] = static_cast<uint8_t>((px[4 * i + c] * px[4 * i + 3] + 127) / 255);
    }
  }
  if (kind == PIXEL_KIND_DXT1) {
    EncodeColourBlock(px, true, block);
    return;
  }
  if (kind == PIXEL_KIND_DXT2 || kind == PIXEL_KIND_DXT3) {
    uint64_t word = 0;
    // Alpha is rounded to 4 bits; for example, 128 gives 2047 / 255 = 8.
    for (int i = 0; i < 16; ++i) word |= uint64_t((px[4 * i + 3] * 15 + 127) / 255) << (4 * i);
    WriteLeN(block, word, 8);
  } else {
    // a0 is the largest alpha and a1 the smallest, so a0 > a1 selects the eight-level palette; a
    // flat block (a0 == a1) gets the six-level one with 0 and 255.
    int a0 = 0, a1 = 255;
    for (int i = 0; i < 16; ++i) {
      a0 = std::max<int>(a0, px[4 * i + 3]);
      a1 = std::min<int>(a1, px[4 * i + 3]);
    }
    int alphas[8];
    AlphaPalette(a0, a1, alphas);
    uint64_t word = 0;
    for (int i = 0; i < 16; ++i) {
      int best = 0;
      for (int k = 1; k < 8; ++k) {
        // Ties keep the lower index.
        if (std::abs(alphas[k] - px[4 * i + 3]) < std::abs(alphas[best] - px[4 * i + 3])) best = k;
      }
      word |= uint64_t(best) << (3 * i);
    }
    block[0] = static_cast<uint8_t>(a0);
    block[1] = static_cast<uint8_t>(a1);
    WriteLeN(block + 2, word, 6);
  }
  // The colour half follows the 8 alpha bytes and always uses four-colour mode.
  EncodeColourBlock(px, false, block + 8);
}

// Plain images are left untouched with result 0, and kinds from BC7 up are refused with -1.
int DecodeBlockCompressedImage(BASEIMAGE* image, int freeOld) {
  const int kind = image->format.kind;
  if (kind == PIXEL_KIND_PLAIN) return 0;
  if (kind >= PIXEL_KIND_BC7) return -1;
  const uint64_t w = image->width < 0 ? 0 : uint64_t(image->width);
  const uint64_t h = image->height < 0 ? 0 : uint64_t(image->height);
  const uint64_t blocksWide = (w + 3) / 4;
  const uint64_t blocksHigh = (h + 3) / 4;
  const int faces = image->cubeFaceCount != 0 ? 6 : 1;
  // Each block column adds 4 pixels of 4 bytes.
  const uint64_t pitch = blocksWide * 16;
  // The buffer covers whole blocks; for example, 10x6 gives 3x2 blocks, a pitch of 48 and 48 * 8 =
  // 384 bytes per face. Width and height keep their own values.
  const uint64_t bytes = uint64_t(faces) * pitch * blocksHigh * 4;
  if (bytes > kBaseImageMaxBytes || pitch > INT32_MAX) return -1;
  uint8_t* decoded = static_cast<uint8_t*>(TrackedAlloc(static_cast<size_t>(bytes), kSource, __LINE__));
  if (decoded == nullptr) return -1;

  // A face's blocks start after every level of the faces before it.
  uint64_t faceStride = 0;
  const int levels = image->mipCount >= 2 ? image->mipCount : 1;
  for (int level = 0; level < levels; ++level) {
    faceStride += BaseImageLevelBytes(image->format, MipLevelSize(w, level), MipLevelSize(h, level));
  }
  const int blockBytes = BlockBytesOfKind(kind);
  const uint8_t* compressed = static_cast<const uint8_t*>(image->pixels);
  uint8_t square[64];
  for (int face = 0; face < faces && compressed != nullptr; ++face) {
    const uint8_t* blocks = compressed + face * faceStride;
    uint8_t* faceOut = decoded + uint64_t(face) * pitch * blocksHigh * 4;
    for (uint64_t by = 0; by < blocksHigh; ++by) {
      for (uint64_t bx = 0; bx < blocksWide; ++bx) {
        DecodeDxtBlock(kind, blocks + (by * blocksWide + bx) * blockBytes, square);
        for (int row = 0; row < 4; ++row) {
          std::memcpy(faceOut + (by * 4 + row) * pitch + bx * 16, square + row * 16, 16);
        }
      }
    }
  }
  // The old pixels are freed only when freeOld is set; otherwise the caller still owns them.
  if (freeOld) TrackedFree(image->pixels);
  image->pixels = decoded;
  // The pitch covers the whole blocks, which can be wider than the width.
  SetPixelFormatARGB8(&image->format);
  image->pitch = static_cast<int32_t>(pitch);
  return 0;
}

// The result is zeroed first, and on any failure after allocation it is released, so it never
// holds a partial image.
int EncodeBlockCompressedImage(const BASEIMAGE* source, int kind, BASEIMAGE* result) {
  std::memset(result, 0, sizeof(*result));
  if (kind < PIXEL_KIND_DXT1 || kind > PIXEL_KIND_DXT5) return -1;
  if (IsBlockCompressed(source->format) || source->pixels == nullptr || source->width <= 0 ||
      source->height <= 0) {
    return -1;
  }
  const PIXELFORMAT& sf = source->format;
  const uint64_t blocksWide = (uint64_t(source->width) + 3) / 4;
  const uint64_t blocksHigh = (uint64_t(source->height) + 3) / 4;
  const int blockBytes = BlockBytesOfKind(kind);
  const uint64_t bytes = blocksWide * blocksHigh * blockBytes;
  if (bytes > kBaseImageMaxBytes) return -1;
  SetPixelFormatARGB8(&result->format);
  result->format.kind = static_cast<uint8_t>(kind);
  // Bits per pixel follow the block size: 8 bytes for 16 pixels is 4 bits for DXT1, and 16 bytes
  // is 8 bits for the rest.
  result->format.colorBits = kind == PIXEL_KIND_DXT1 ? 4 : 8;
  result->width = source->width;
  result->height = source->height;
  result->pixels = TrackedAlloc(static_cast<size_t>(bytes), kSource, __LINE__);
  if (result->pixels == nullptr) {
    ReleaseBaseImage(result);
    return -1;
  }
  // Formats whose alpha field is absent are opaque.
  const bool opaque = !IsPerChannel(sf) && sf.alphaWidth == 0;
  uint8_t* out = static_cast<uint8_t*>(result->pixels);
  uint8_t square[64];
  for (uint64_t by = 0; by < blocksHigh; ++by) {
    for (uint64_t bx = 0; bx < blocksWide; ++bx) {
      for (int i = 0; i < 16; ++i) {
        // Positions past the edge repeat the last column or row; for example, width 5 maps x = 7
        // to 4.
        const int x = static_cast<int>(std::min<uint64_t>(bx * 4 + i % 4, uint64_t(source->width) - 1));
        const int y = static_cast<int>(std::min<uint64_t>(by * 4 + i / 4, uint64_t(source->height) - 1));
        const uint8_t* p = static_cast<const uint8_t*>(source->pixels) + int64_t(y) * source->pitch +
                           int64_t(x) * sf.bytesPerPixel;
        int rgba[4] = {0, 0, 0, 255};
        if (!DecodeBaseImagePixel(sf, p, rgba)) {
          ReleaseBaseImage(result);
          return -1;
        }
        if (opaque) rgba[3] = 255;
        // The square is built in the blue, green, red, alpha order that EncodeDxtBlock expects.
        square[4 * i + 0] = static_cast<uint8_t>(std::clamp(rgba[2], 0, 255));
        square[4 * i + 1] = static_cast<uint8_t>(std::clamp(rgba[1], 0, 255));
        square[4 * i + 2] = static_cast<uint8_t>(std::clamp(rgba[0], 0, 255));
        square[4 * i + 3] = static_cast<uint8_t>(std::clamp(rgba[3], 0, 255));
      }
      EncodeDxtBlock(kind, square, out + (by * blocksWide + bx) * blockBytes);
    }
  }
  return 0;
}
