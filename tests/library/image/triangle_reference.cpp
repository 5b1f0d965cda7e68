/*
 * Draws one triangle into a 16-bit (format 0) or 32-bit (format 1) software image without palette
 * or alpha, as a slow reference of the rasteriser. RasterTriangle rejects unsupported inputs and
 * reads the global draw state (blend mode, parameter, bright, draw area) once into a Pixel. It
 * turns the vertices into 14.18 fixed point, builds every row's left and right edge in closed
 * form, and derives u and v gradients from the vertex plane. For each covered pixel it fetches the
 * texel and blend weight, and Shade returns the new destination word or declines to write. Shade
 * builds its results from SplitChannels, Mix, DiffRule, Add, Subtract and Pack.
 */
#include "triangle_reference.h"

#include "library/image/mem_img_state.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace triangle_reference {
namespace {

// One pixel in 14.18 fixed point (1 << 18).
constexpr int64_t kOne = 262144;

int32_t Pix(int64_t fixed14_18) {
  // Wrap to 32 bits as the rasteriser's sums do, then truncate toward zero.
  const int32_t v = int32_t(uint32_t(uint64_t(fixed14_18)));
  // Truncation toward zero, not floor: 917504 (3.5) gives 3, and -393216 (-1.5) gives -1.
  return v / int32_t(kOne);
}

int32_t Trunc(double value) {
  // NaN and values outside the int32 range all become INT32_MIN.
  if (std::isnan(value) || value >= 2147483648.0 || value <= -2147483649.0) return INT32_MIN;
  return int32_t(std::trunc(value));
}

// Mul(128, 200) = 25600 / 255 = 100, and Mul(255, c) = c, so white bright leaves a channel
// unchanged.
int Mul(int i, int j) { return i * j / 255; }  // the product table's entry, truncated

// One scanline: y in pixels; edges in 14.18, truncated to pixels by Pix when the row is drawn.
struct Row {
  int32_t y;
  int64_t left, right;  // 14.18, wrapped when read
};

struct Pixel {
  bool d32;
  int kind;  // 0 paletted, 1 direct, 2 direct with alpha, 3 flat
  bool blend, coloured, trans;
  int mode;
  int p;
  int br[3];  // bright for channels b, g, r
};

// Channel widths for 16-bit fields: B 5, G 6, R 5.
int FieldBits(bool d32, int i) { return d32 ? 8 : (i == 1 ? 6 : 5); }

// Index 0 is blue, 1 green, 2 red, in both layouts.
void SplitChannels(bool d32, uint32_t value, int c[3]) {
  if (d32) {
    c[0] = value & 0xFF;
    c[1] = (value >> 8) & 0xFF;
    c[2] = (value >> 16) & 0xFF;
  } else {
    c[0] = value & 0x1F;
    c[1] = (value >> 5) & 0x3F;
    c[2] = (value >> 11) & 0x1F;
  }
}

// Rounds toward minus infinity: FloorDiv(-1, 8) is -1, where -1 / 256 would give 0.
int64_t FloorDiv(int64_t a, int n) {
  const int64_t d = int64_t(1) << n;
  return a >= 0 ? a / d : -((-a + d - 1) / d);
}

// Moves d toward x by k / 2^n. For d = 1, x = 0, k = 128, n = 8 this floors -0.5 to -1, giving 0.
int Mix(int d, int x, int64_t k, int n) { return int(d + FloorDiv((int64_t(x) - d) * k, n)); }
// For the same d = 1, x = 0, p = 128, -128 / 255 truncates to 0, giving 1, unlike Mix.
int DiffRule(int d, int x, int p) { return d + (x - d) * p / 255; }  // truncates toward zero

uint32_t Pack(bool d32, const int o[3], uint32_t old) {
  // The 32-bit form keeps the old top byte; the 16-bit form drops it. Channels are not masked, so
  // they must already fit their fields.
  if (d32) return (old & 0xFF000000u) | uint32_t(o[2]) << 16 | uint32_t(o[1]) << 8 | uint32_t(o[0]);
  return uint32_t(o[2]) << 11 | uint32_t(o[1]) << 5 | uint32_t(o[0]);
}

// The per-channel reading of the saturating add.
uint32_t Add(bool d32, const int q[3], uint32_t dWord) {
  int d[3];
  SplitChannels(d32, dWord, d);
  int o[3];
  if (d32) {
    const int sb = q[0] + d[0];
    const int cb = sb >= 256;
    o[0] = cb ? 255 : sb;
    const int gs = (q[1] & 0xFE) + (d[1] & 0xFE);
    const int cg = gs >= 256;
    o[1] = cg ? 255 : (gs | cb | (q[1] & 1) | (d[1] & 1));
    const int rs = (q[2] & 0xFE) + (d[2] & 0xFE);
    const int cr = rs >= 256;
    o[2] = cr ? 255 : (rs | cg | (q[2] & 1) | (d[2] & 1));
    // The top byte holds red's carry, not the destination's old top byte.
    return uint32_t(cr) << 24 | uint32_t(o[2]) << 16 | uint32_t(o[1]) << 8 | uint32_t(o[0]);
  }
  const int sb = q[0] + d[0];
  const int cb = sb >= 32;
  o[0] = cb ? 31 : sb;
  const int gs = (q[1] & 0x3E) + (d[1] & 0x3E);
  const int k = cb | (q[1] & 1) | (d[1] & 1);
  const int cg = gs >= 64;
  // A saturated 16-bit green is 62 with only k as its low bit, so it can stay 62.
  o[1] = cg ? (62 | k) : (gs | k);
  const int rs = (q[2] & 0x1E) + (d[2] & 0x1E);
  o[2] = rs >= 32 ? 31 : (rs | cg | (q[2] & 1) | (d[2] & 1));
  return Pack(false, o, 0);
}

// The per-channel reading of the clamped subtraction.
uint32_t Subtract(bool d32, const int q[3], uint32_t dWord) {
  int d[3];
  SplitChannels(d32, dWord, d);
  int o[3];
  if (d32) {
    const int fb = d[0] >= q[0];
    o[0] = fb ? d[0] - q[0] : 0;
    const int fg = (d[1] >> 1) >= (q[1] >> 1);
    o[1] = fg ? 2 * ((d[1] >> 1) - (q[1] >> 1)) + fb : 0;
    const int fr = (d[2] >> 1) >= (q[2] >> 1);
    o[2] = fr ? 2 * ((d[2] >> 1) - (q[2] >> 1)) + fg : 0;
    return uint32_t(o[2]) << 16 | uint32_t(o[1]) << 8 | uint32_t(o[0]);
  }
  o[0] = d[0] >= q[0] ? d[0] - q[0] : 0;
  const int fg = (d[1] >> 1) >= (q[1] >> 1);
  o[1] = fg ? 2 * ((d[1] >> 1) - (q[1] >> 1)) : 0;
  o[2] = (d[2] >> 1) >= (q[2] >> 1) ? 2 * ((d[2] >> 1) - (q[2] >> 1)) + fg : 0;
  return Pack(false, o, 0);
}

// Returns false when the pixel is not written; else the new destination word (whole 32-bit or 16-bit value).
bool Shade(const Pixel& px, uint32_t stored, int a, bool isKey, int w, uint32_t dWord, uint32_t* out) {
  const bool d32 = px.d32;
  const bool textured = px.kind != 3;
  const bool alphaSrc = px.kind == 2;
  // An alpha texel that is fully opaque under transparency is drawn as if it had no alpha
  // weighting.
  const bool opaqueShortcut = alphaSrc && px.trans && a == 255;
  const bool alphaWeighted = alphaSrc && !opaqueShortcut;
  // Key-coloured texels of paletted or direct sources are skipped whenever transparency is on, in
  // every mode.
  if (textured && !alphaSrc && px.trans && isKey) return false;

  int t[3], s[3], d[3], o[3];
  SplitChannels(d32, stored, t);
  // s is the texel tinted by bright; t keeps the raw texel for modes that need it.
  for (int i = 0; i < 3; ++i) s[i] = px.coloured ? Mul(px.br[i], t[i]) : t[i];
  SplitChannels(d32, dWord, d);
  const int p = px.p;

  switch (px.mode) {
    case 0: {
      if (alphaSrc && px.trans && a == 0) return false;
      // Plain copy when there is neither a blend weight nor alpha weighting; uncoloured, the
      // stored word goes out whole, top byte included.
      if (!px.blend && !alphaWeighted) {
        if (!px.coloured) {
          *out = stored;
          return true;
        }
        *out = Pack(d32, s, dWord);
        return true;
      }
      for (int i = 0; i < 3; ++i) {
        // With both weights the shift is 16. With w alone: s 200, d 100, w 128 gives (12800 +
        // 25600) >> 8 = 150.
        if (px.blend && alphaWeighted) o[i] = ((s[i] - d[i]) * w * a + (d[i] << 16)) >> 16;
        else if (px.blend) o[i] = ((s[i] - d[i]) * w + (d[i] << 8)) >> 8;
        else o[i] = ((s[i] - d[i]) * a + (d[i] << 8)) >> 8;
      }
      *out = Pack(d32, o, dWord);
      return true;
    }
    // Interpolate from the destination toward x by p, scaled further by w and a where they apply.
    case 1:
    case 10:
    case 11: {
      if (px.mode == 1 && alphaSrc && px.trans && a == 0) return false;
      // In mode 10 alpha-zero texels are skipped only on 16-bit destinations.
      if (px.mode == 10 && !d32 && alphaSrc && px.trans && a == 0) return false;
      int x[3];
      for (int i = 0; i < 3; ++i) {
        if (px.mode == 1) x[i] = s[i];
        if (px.mode == 10) {
          // Inverted within the field width: a 16-bit green of 10 becomes 63 - 10 = 53.
          const int inverted = (1 << FieldBits(d32, i)) - 1 - t[i];
          x[i] = px.coloured ? Mul(px.br[i], inverted) : inverted;
        }
        // Product scaled by the field width: 32-bit 128 and 200 give 25600 >> 8 = 100.
        if (px.mode == 11) x[i] = (s[i] * d[i]) >> FieldBits(d32, i);
      }
      for (int i = 0; i < 3; ++i) {
        if (px.blend && alphaWeighted) o[i] = Mix(d[i], x[i], int64_t(p) * w * a, 24);
        else if (px.blend) o[i] = Mix(d[i], x[i], p * w, 16);
        else if (alphaWeighted) o[i] = Mix(d[i], x[i], p * a, 16);
        else if (d32) o[i] = Mix(d[i], x[i], p, 8);
        else o[i] = DiffRule(d[i], x[i], p);
      }
      // In this one case green is recomputed on the 16-bit field at bits 5 to 10, then masked and
      // shifted back to 6 bits.
      if (px.mode == 11 && !d32 && alphaSrc && !px.blend && !px.coloured && alphaWeighted) {
        // G on the masked field in place.
        const int sg = int(stored & 0x07E0), dg = int(dWord & 0x07E0);
        // Example: full fields 0x07E0 each give 2016 * 2016 >> 11 = 1984 (0x07C0).
        const int g = (sg * dg) >> 11;
        o[1] = (Mix(dg, g, p * a, 16) & 0x07E0) >> 5;
      }
      *out = Pack(d32, o, dWord);
      return true;
    }
    // Scale the tinted source into q, then add it to or subtract it from the destination per
    // channel.
    case 2:
    case 3: {
      if (alphaSrc && px.trans && a == 0) return false;
      int q[3];
      for (int i = 0; i < 3; ++i) {
        int x;
        if (d32) {
          // 64-bit because 255^4 overflows int.
          if (px.blend && alphaWeighted) x = int((uint64_t(s[i]) * a * w * p) >> 24);
          else if (px.blend) x = (s[i] * w * p) >> 16;
          else if (alphaWeighted) x = (s[i] * a * p) >> 16;
          else x = Mul(p, s[i]);
          q[i] = x;
        } else {
          if (alphaWeighted && !px.blend) {
            // Here alpha scales the raw texel before bright tints it, an order that can change the
            // truncated result.
            x = (t[i] * a) >> 8;
            if (px.coloured) x = Mul(px.br[i], x);
          } else if (px.blend && alphaWeighted) {
            x = (s[i] * a * w) >> 16;
          } else if (px.blend) {
            x = (s[i] * w) >> 8;
          } else {
            x = s[i];
          }
          q[i] = Mul(p, x);
        }
      }
      *out = px.mode == 2 ? Add(d32, q, dWord) : Subtract(d32, q, dWord);
      return true;
    }
    // Multiply source by destination, shifting by the field width plus 8 for each weight. For
    // 16-bit red, 31 and 16 give 496 >> 5 = 15.
    case 4: {
      if (textured && !alphaSrc && px.trans && isKey) return false;
      for (int i = 0; i < 3; ++i) {
        uint64_t prod = uint64_t(s[i]) * d[i];
        int shift = FieldBits(d32, i);
        if (px.blend) {
          prod *= w;
          shift += 8;
        }
        if (alphaWeighted) {
          prod *= a;
          shift += 8;
        }
        o[i] = int(prod >> shift);
      }
      *out = Pack(d32, o, dWord);
      return true;
    }
  }
  // Other modes write nothing; RasterTriangle turns them away before drawing.
  return false;
}

// Each coordinate must lie in [-8192, 8191] and the triangle's extent be at most 8191, so -8192
// with 0 is refused.
bool InLimits(int32_t a, int32_t b, int32_t c) {
  const int32_t lo = std::min({a, b, c}), hi = std::max({a, b, c});
  return lo >= -8192 && hi <= 8191 && hi - lo <= 8191;
}

}  // namespace

void RasterTriangle(MEMIMG* dest, const MEMIMG* src, const MEMIMG_VERTEX* vx, int trans, const MEMIMG* blend,
                    uint32_t color) {
  const MEMIMG_DATA* dd = dest->body;
  // A source with no key colour has transparency turned off.
  if (src && src->body->hasKeyColor == 0) trans = 0;
  if (src && src->body->formatIndex != dd->formatIndex) return;
  if (dd->hasPalette || dd->hasAlpha) return;
  if (dd->formatIndex != 0 && dd->formatIndex != 1) return;
  if (!InLimits(vx[0].x, vx[1].x, vx[2].x) || !InLimits(vx[0].y, vx[1].y, vx[2].y)) return;
  if (src && (!InLimits(vx[0].u, vx[1].u, vx[2].u) || !InLimits(vx[0].v, vx[1].v, vx[2].v))) return;
  // The weight image is indexed by texel position, so it must cover the source.
  if (src && blend && (blend->width < src->width || blend->height < src->height)) return;

  Pixel px{};
  px.d32 = dd->formatIndex == 1;
  // kind is 3 for a flat fill, else paletted, alpha or direct, in that order of test.
  px.kind = !src ? 3 : src->body->hasPalette ? 0 : src->body->hasAlpha ? 2 : 1;
  px.blend = src && blend;
  // Flat fills are tinted by bright at 343 regardless of this flag.
  px.coloured = src && (MemImgDrawBright & 0xFFFFFF) != 0xFFFFFF;
  px.trans = src && trans != 0;
  px.p = std::clamp<int>(MemImgBlendParam, 0, 255);
  px.br[0] = MemImgDrawBright & 0xFF;
  px.br[1] = (MemImgDrawBright >> 8) & 0xFF;
  px.br[2] = (MemImgDrawBright >> 16) & 0xFF;
  px.mode = MemImgBlendMode;
  // Mode 1 at full parameter is treated as a copy. Mode 1 or 2 at zero draws nothing, as does mode
  // 3 at zero unless the source is paletted.
  if (px.mode == 1 && px.p == 255) px.mode = 0;
  if (px.mode == 1 && px.p == 0) return;
  if (px.mode == 2 && px.p == 0) return;
  if (px.mode == 3 && px.p == 0 && px.kind != 0) return;
  if (px.mode != 0 && px.mode != 1 && px.mode != 2 && px.mode != 3 && px.mode != 4 && px.mode != 10 &&
      px.mode != 11)
    return;

  int64_t X[3], Y[3], U[3], V[3];
  for (int i = 0; i < 3; ++i) {
    // Positions sit at pixel centres (half a pixel added); u and v are not offset.
    X[i] = int64_t(vx[i].x) * kOne + kOne / 2;
    Y[i] = int64_t(vx[i].y) * kOne + kOne / 2;
    U[i] = src ? int64_t(vx[i].u) * kOne : 0;
    V[i] = src ? int64_t(vx[i].v) * kOne : 0;
  }
  // Stable orders: the lowest-numbered vertex first among equals.
  int byY[3] = {0, 1, 2}, byX[3] = {0, 1, 2};
  // Ties keep the lower vertex number first, which fixes the edge choice for equal coordinates.
  std::stable_sort(byY, byY + 3, [&](int a, int b) { return Y[a] < Y[b]; });
  std::stable_sort(byX, byX + 3, [&](int a, int b) { return X[a] < X[b]; });
  // T, M, B run top to bottom; A0, A1, A2 run left to right, and A0 is the origin of the u and v
  // gradients.
  const int T = byY[0], M = byY[1], B = byY[2], A0 = byX[0], A1 = byX[1], A2 = byX[2];
  const int64_t dx1 = vx[A1].x - vx[A0].x, dy1 = vx[A1].y - vx[A0].y, dx2 = vx[A2].x - vx[A0].x,
                dy2 = vx[A2].y - vx[A0].y;
  // Texture differences in whole texels.
  const int64_t du1 = (U[A1] - U[A0]) / kOne, dv1 = (V[A1] - V[A0]) / kOne, du2 = (U[A2] - U[A0]) / kOne,
                dv2 = (V[A2] - V[A0]) / kOne;
  const int64_t den = dx2 * dy1 - dx1 * dy2;
  // Zero means the vertices are collinear, including all on one row, so every row count below is
  // positive.
  if (den == 0) return;
  // Gradients in 14.18 per pixel by Cramer's rule. With A1 at (0, 2), A2 at (2, 0) and du2 = 4,
  // den = 4 and dudx = 8 * 262144 / 4 = 524288, that is 2 texels per pixel.
  const int32_t dudx = Trunc(double(du2 * dy1 - du1 * dy2) * 262144.0 / double(den));
  const int32_t dudy = Trunc(double(du1 * dx2 - du2 * dx1) * 262144.0 / double(den));
  const int32_t dvdx = Trunc(double(dv2 * dy1 - dv1 * dy2) * 262144.0 / double(den));
  const int32_t dvdy = Trunc(double(dv1 * dx2 - dv2 * dx1) * 262144.0 / double(den));
  const int32_t x0 = Pix(X[A0]), y0 = Pix(Y[A0]);

  // Rows run from the upper vertex's row up to, not including, the lower one's.
  auto rowsOf = [&](int from, int to) { return int64_t(vx[to].y) - vx[from].y; };
  auto stepOf = [&](int64_t fromX, int64_t toX, int64_t rows) { return (toX - fromX) / rows; };
  std::vector<Row> rows;
  // Flat top or flat bottom: one section bounded by two edges.
  if (Y[T] == Y[M] || Y[M] == Y[B]) {
    int l0, l1, r0, r1;
    if (Y[T] == Y[M]) {
      l0 = X[T] > X[M] ? M : T;
      r0 = X[T] > X[M] ? T : M;
      l1 = r1 = B;
    } else {
      l0 = r0 = T;
      l1 = X[M] > X[B] ? B : M;
      r1 = X[M] > X[B] ? M : B;
    }
    const int64_t n = rowsOf(l0, l1);
    const int64_t ls = stepOf(X[l0], X[l1], n), rs = stepOf(X[r0], X[r1], n);
    for (int64_t k = 0; k < n; ++k) rows.push_back({int32_t(Pix(Y[l0]) + k), X[l0] + k * ls, X[r0] + k * rs});
  } else {
    // Slopes in 14.18 x per row. s2 > s1 puts the long edge right of the middle vertex, so the two
    // short edges form the left side.
    const double s1 = double(X[M] - X[T]) / (double(Y[M] - Y[T]) / 262144.0);
    const double s2 = double(X[B] - X[T]) / (double(Y[B] - Y[T]) / 262144.0);
    const int64_t n1 = rowsOf(T, M), n2 = rowsOf(M, B), n = rowsOf(T, B);
    const int64_t longStep = stepOf(X[T], X[B], n);
    if (s2 > s1) {
      const int64_t st1 = stepOf(X[T], X[M], n1), st2 = stepOf(X[M], X[B], n2);
      for (int64_t k = 0; k < n1; ++k) rows.push_back({int32_t(Pix(Y[T]) + k), X[T] + k * st1, X[T] + k * longStep});
      for (int64_t j = 0; j < n2; ++j)
        rows.push_back({int32_t(Pix(Y[M]) + j), X[M] + j * st2, X[T] + (n1 + j) * longStep});
    } else {
      // The long edge is the left side. The right side's lower edge starts one unit right of M,
      // and its step is shortened by one unit to match.
      const int64_t st1 = stepOf(X[T], X[M], n1), st2 = (X[B] - X[M] - 1) / n2;
      for (int64_t k = 0; k < n; ++k) {
        const int64_t right = k < n1 ? X[T] + k * st1 : X[M] + 1 + (k - n1) * st2;
        rows.push_back({int32_t(Pix(Y[T]) + k), X[T] + k * longStep, right});
      }
    }
  }

  // Clip to the draw area intersected with the destination; right and bottom are exclusive.
  const int32_t aL = std::max<int32_t>(MemImgDrawArea.left, 0), aT = std::max<int32_t>(MemImgDrawArea.top, 0);
  const int32_t aR = std::min<int32_t>(MemImgDrawArea.right, dest->width);
  const int32_t aB = std::min<int32_t>(MemImgDrawArea.bottom, dest->height);
  const int destBytes = px.d32 ? 4 : 2;

  // A flat colour is tinted once. 16-bit uses its low half; 32-bit keeps its top byte through
  // Pack.
  uint32_t flat = 0;
  if (!src) {
    int c[3], m[3];
    const uint32_t masked = px.d32 ? color : (color & 0xFFFF);
    SplitChannels(px.d32, masked, c);
    for (int i = 0; i < 3; ++i) m[i] = Mul(px.br[i], c[i]);
    flat = Pack(px.d32, m, color);
  }

  for (const Row& r : rows) {
    if (r.y < aT || r.y >= aB) continue;
    // Spans include both end pixels.
    const int32_t first = Pix(r.left), last = Pix(r.right);
    for (int32_t x = std::max(first, aL); x <= last && x < aR; ++x) {
      uint8_t* dst = dest->pixels + intptr_t(r.y) * dd->pitch + intptr_t(x) * destBytes;
      uint32_t dWord = 0;
      std::memcpy(&dWord, dst, destBytes);
      uint32_t stored = flat;
      int a = 255, w = 255;
      bool isKey = false;
      if (src) {
        // Wrapping 32-bit sums from A0's texel. A negative result wraps high and fails the bound
        // test below, so the pixel is skipped.
        const uint32_t u = uint32_t(vx[A0].u) * uint32_t(kOne) + uint32_t(x - x0) * uint32_t(dudx) +
                           uint32_t(r.y - y0) * uint32_t(dudy);
        const uint32_t v = uint32_t(vx[A0].v) * uint32_t(kOne) + uint32_t(x - x0) * uint32_t(dvdx) +
                           uint32_t(r.y - y0) * uint32_t(dvdy);
        if (uint64_t(u) >= uint64_t(src->width) * kOne || uint64_t(v) >= uint64_t(src->height) * kOne) continue;
        const int col = int(u / kOne), row = int(v / kOne);
        const MEMIMG_DATA* sd = src->body;
        const uint8_t* rowStart = src->pixels + intptr_t(row) * sd->pitch;
        // Paletted sources hold one index byte, and the key is compared with the index, not the
        // colour.
        if (px.kind == 0) {
          const int index = rowStart[col];
          isKey = uint32_t(index) == sd->keyColor;
          if (px.d32) std::memcpy(&stored, static_cast<const uint8_t*>(sd->paletteEntries) + 4 * index, 4);
          else {
            uint16_t e;
            std::memcpy(&e, static_cast<const uint8_t*>(sd->paletteEntries) + 2 * index, 2);
            stored = e;
          }
        } else if (px.kind == 1) {
          stored = 0;
          std::memcpy(&stored, rowStart + col * destBytes, destBytes);
          isKey = stored == sd->keyColor;
        } else {
          // Alpha texels take 4 bytes: 32-bit alpha sits in the top byte, 16-bit alpha in bits 16
          // to 23 above the colour.
          uint32_t texel;
          std::memcpy(&texel, rowStart + col * 4, 4);
          a = px.d32 ? int(texel >> 24) : int((texel >> 16) & 0xFF);
          stored = px.d32 ? texel : (texel & 0xFFFF);
        }
        // The weight image's byte at the same texel, mapped through the weight table.
        if (px.blend) w = MemImgBlendGraphTable[blend->pixels[intptr_t(row) * blend->body->pitch + col]];
      }
      uint32_t out;
      if (!Shade(px, stored, a, isKey, w, dWord, &out)) continue;
      // Only the destination's pixel size is written; for 32-bit this includes the top byte Shade
      // produced.
      std::memcpy(dst, &out, destBytes);
    }
  }
}

}  // namespace triangle_reference
