// The image filters' per-pixel maths, shared by the filter shaders of both Direct3D back ends (each wraps them in
// its own main with its own registers and samplers). Pixels are bytes 0..255 as (red, green, blue, alpha), and
// the steps are the integer steps of the software kernels, so that a device pass gives what the software gives.

ivec4 zfBytes(vec4 c) { return ivec4(floor(clamp(c, 0.0, 1.0) * 255.0 + 0.5)); }
vec4 zfColour(ivec4 b) { return vec4(clamp(b, ivec4(0), ivec4(255))) / 255.0; }

// Division truncating toward zero whatever the signs (GLSL leaves negative operands to the implementation);
// GLSL's >> on a signed int keeps the sign, as the kernels' shifts do.
int zfDiv(int a, int b) {
  int q = abs(a) / abs(b);
  return (a < 0) != (b < 0) ? -q : q;
}

// The 12-bit luminance: weights given as fractions (0.299, 0.587, 0.114) truncate to 1224, 2404 and 466.
ivec3 zfWeights(vec3 w) { return ivec3(w * 4096.0); }
int zfLuminance(ivec4 c, ivec3 w) { return w.x * c.r + w.y * c.g + w.z * c.b; }

// Premultiplied colour divided by its alpha, and straight colour multiplied by it (only with pm).
ivec4 zfStraight(ivec4 c, bool pm) {
  if (!pm) return c;
  if (c.a == 0) return ivec4(0, 0, 0, 0);
  return ivec4(min(ivec3(255), c.rgb * 255 / c.a), c.a);
}
ivec4 zfPremultiplied(ivec4 c, bool pm) { return pm ? ivec4(c.rgb * c.a / 255, c.a) : c; }
// A colour given as four fractions, as bytes (times 255, truncated, kept within 0..255).
ivec4 zfColourBytes(vec4 f, bool pm) { return zfPremultiplied(clamp(ivec4(f * 255.0), ivec4(0), ivec4(255)), pm); }

// Monochrome: the luminance with the red, green and blue offsets (fractions of 255) added.
ivec4 zfMono(ivec4 c, vec3 weights, vec3 offsets) {
  ivec3 o = ivec3(offsets * (255.0 * 4096.0));
  ivec3 y = ivec3(zfLuminance(c, zfWeights(weights)));
  return ivec4(clamp((y + o) >> 12, ivec3(0), ivec3(255)), c.a);
}

// Brightness clip: whether the pixel is clipped at threshold t (0..1) below it (less) or above it (greater).
bool zfBrightClipped(ivec4 c, vec3 weights, float t, bool greater, bool pm) {
  int y = zfLuminance(zfStraight(c, pm), zfWeights(weights));
  int limit = int(t * 255.0 * 4096.0);
  return greater ? y > limit : y < limit;
}

// The 8-bit HSL model.
struct ZfHsl {
  int mx, mn, d, sum, l, s, hue, hr, hg, hb;
};
ZfHsl zfHsl(ivec3 c) {
  ZfHsl h;
  h.mx = max(c.r, max(c.g, c.b));
  h.mn = min(c.r, min(c.g, c.b));
  h.d = h.mx - h.mn;
  h.sum = h.mx + h.mn;
  h.l = h.sum >> 1;
  h.s = 0;
  h.hue = 0;
  h.hr = 0;
  h.hg = 0;
  h.hb = 0;
  if (h.d == 0) return h;
  h.s = (h.d * 256) / (h.l <= 128 ? h.sum : 512 - h.sum);
  h.hr = ((h.mx - c.r) * 256) / h.d;
  h.hg = ((h.mx - c.g) * 256) / h.d;
  h.hb = ((h.mx - c.b) * 256) / h.d;
  if (c.r == h.mx) h.hue = h.hb - h.hg;
  else if (c.g == h.mx) h.hue = 512 + h.hr - h.hb;
  else h.hue = 1024 + h.hg - h.hr;
  if (h.hue < 0) h.hue += 1536;
  return h;
}
ivec3 zfPureHue(int hue) {
  int f = hue & 255;
  int sixth = hue >> 8;
  if (sixth == 0) return ivec3(255, f, 0);
  if (sixth == 1) return ivec3(255 - f, 255, 0);
  if (sixth == 2) return ivec3(0, 255, f);
  if (sixth == 3) return ivec3(0, 255 - f, 255);
  if (sixth == 4) return ivec3(f, 0, 255);
  return ivec3(255, 0, 255 - f);
}
ivec3 zfDesaturate(ivec3 c, int s) { return c + (((ivec3(128) - c) * (256 - s)) >> 8); }
ivec3 zfLightness(ivec3 c, int l) {
  if (l <= 128) return (c * 2 * l) >> 8;
  return (c + (((ivec3(255) - c) * (l - 128) * 2) >> 8)) & ivec3(255);
}

// Brightness rescale: the lightness range minimum .. minimum + range stretched over 0..255, hue and saturation
// kept.
ivec4 zfBrightScale(ivec4 source, int minimum, int range, bool pm) {
  ivec4 c = zfStraight(source, pm);
  ZfHsl h = zfHsl(c.rgb);
  int k = zfDiv(0xFF000, range);
  int l = clamp(((h.l - minimum) * k) >> 12, 0, 255);
  ivec3 pure = ivec3(255, 0, 0);
  if (h.d != 0) {
    if (c.r == h.mx) {
      pure = h.hb > h.hg ? ivec3(255, min(255, h.hb - h.hg), 0) : ivec3(255, 0, min(255, h.hg - h.hb));
    } else if (c.g == h.mx) {
      pure = h.hr > h.hb ? ivec3(0, 255, min(255, h.hr - h.hb)) : ivec3(min(255, h.hb - h.hr), 255, 0);
    } else {
      pure = h.hg > h.hr ? ivec3(min(255, h.hg - h.hr), 0, 255) : ivec3(0, min(255, h.hr - h.hg), 255);
    }
  }
  return zfPremultiplied(ivec4(zfLightness(zfDesaturate(pure, h.s), l), source.a), pm);
}

// Hue, saturation and brightness: hue in 1/256 of a sixth (a shift in mode 0, the hue itself in mode 1),
// saturation scale and brightness in 1/256. The brightness step and the HSL round trip are apart, so that a back
// end may run them as two passes with the straight colour between them.
ivec4 zfHsbBrightness(ivec4 c, int brightness) {
  ivec3 rgb = brightness > 0 ? c.rgb + (((ivec3(255) - c.rgb) * brightness) >> 8) : (c.rgb * (brightness + 256)) >> 8;
  return ivec4(clamp(rgb, ivec3(0), ivec3(255)), c.a);
}
ivec4 zfHsbShift(ivec4 c, int mode, int hue, int saturation) {
  ZfHsl h = zfHsl(c.rgb);
  if (mode == 1 && hue == 1536) hue = 0;
  int newHue = hue;
  if (mode == 0) {
    newHue = h.hue + hue;
    if (newHue < 0) newHue += 1536;
    if (newHue >= 1536) newHue -= 1536;
  }
  int s = min(256, ((saturation + 256) * h.s) >> 8);
  ivec3 pure = zfPureHue(clamp(newHue, 0, 1535));
  return ivec4(zfLightness(zfDesaturate(pure, s), h.l), c.a);
}
ivec4 zfHsb(ivec4 source, int mode, int hue, int saturation, int brightness, bool pm) {
  ivec4 c = zfHsbBrightness(zfStraight(source, pm), brightness);
  return zfPremultiplied(ivec4(zfHsbShift(c, mode, hue, saturation).rgb, source.a), pm);
}

ivec4 zfInvert(ivec4 source, bool pm) {
  ivec4 c = zfStraight(source, pm);
  return zfPremultiplied(ivec4(ivec3(255) - c.rgb, c.a), pm);
}

// Levels: the gamma table's index of a channel for the input range (lo in bytes, range in bytes), and the output
// of a table value t over outLo .. outLo + outRange.
int zfLevelIndex(int c, int lo, int range) { return clamp(zfDiv((c - lo) * 256, range), 0, 255); }
int zfLevelOut(int t, int outLo, int outRange) { return ((t * outRange + outLo * 256) >> 8) & 255; }

// Two-tone: whether the pixel lies below the threshold (0..255; the fraction of 255 read back to the value it
// was given as).
bool zfTwoToneBelow(ivec4 source, vec3 weights, float thresholdFraction, bool pm) {
  float t = thresholdFraction * 255.0;
  if (abs(t - floor(t + 0.5)) < 0.001) t = floor(t + 0.5);
  return zfLuminance(zfStraight(source, pm), zfWeights(weights)) < int(t * 4096.0);
}

// Gradient lookup: the column of the gradient's top row a pixel takes (the table entry at its luminance).
int zfGradientColumn(ivec4 source, vec3 weights, bool reverse, int width, bool pm) {
  int index = zfLuminance(zfStraight(source, pm), zfWeights(weights)) >> 12;
  int i = reverse ? 255 - index : index;
  return (i * width) >> 8;
}

// Colour replacement: the write colour where the straight colour and the raw alpha equal the find colour.
ivec4 zfReplace(ivec4 source, ivec4 find, ivec4 write, bool pm) {
  ivec4 c = zfStraight(source, pm);
  bool match = c.rgb == find.rgb && source.a == find.a;
  return match ? zfPremultiplied(write, pm) : source;
}

// (c a) >> 8, so that white at alpha 255 becomes 254, as the kernel has it.
ivec4 zfToPremultiplied(ivec4 c) { return ivec4((c.rgb * c.a) >> 8, c.a); }
ivec4 zfToStraight(ivec4 c) {
  if (c.a == 0) return ivec4(0);
  return ivec4(min(ivec3(255), c.rgb * 255 / c.a), c.a);
}

// YUV to RGB in 15-bit fixed point; the red formula alone gives the alpha of the right-half variants.
int zfYuvChannel(int v) { return v < 0 ? 0 : v > 255 * 32768 ? 255 : v >> 15; }
ivec4 zfYuv(int y, int u, int v) {
  int Y = y * 32768, U = u - 128, V = v - 128;
  return ivec4(zfYuvChannel(Y + 45940 * V), zfYuvChannel(Y - 11272 * U - 23396 * V), zfYuvChannel(Y + 58064 * U),
               255);
}
int zfYuvRed(int y, int v) { return zfYuvChannel(y * 32768 + 45940 * (v - 128)); }

// A video's own planes (the movie players' layer graphs) as the players convert them on the CPU: BT.601 studio
// range, in the image module's 14-bit tables when the chroma is exactly half the size both ways, else in single
// precision truncated toward zero. A movie looks the same whichever renderer shows it.
ivec4 zfVideoYuv(int y, int u, int v, bool tables) {
  if (tables) {
    int l = 19070 * (y - 16);
    ivec3 o = ivec3(l + 26148 * (v - 128), l + 6406 * (128 - u) + 13320 * (128 - v), l + 33062 * (u - 128)) >> 14;
    return ivec4(clamp(o, ivec3(0), ivec3(255)), 255);
  }
  float l = (float(y) - 16.0) * 1.164, fu = float(u) - 128.0, fv = float(v) - 128.0;
  ivec3 o = ivec3(int(l + 1.596 * fv), int(l - 0.391 * fu - 0.813 * fv), int(l + 2.018 * fu));
  return ivec4(clamp(o, ivec3(0), ivec3(255)), 255);
}

// The video conversion of the pixel at Y texel p, from layer graphs of the sizes s (Y width and height, UV width
// and height): each layer keeps its bytes in the texture's first channels (Y in red, U in red and V in green),
// and the chroma sample of a pixel is the one at p x the UV size / the Y size, as the CPU conversion takes it
// (so an odd width's last column reads the last of its rounded-up chroma columns). RRA: the alpha is the red of
// the pixel half the width further right.
ivec4 zfVideoLayers(sampler2D ySampler, sampler2D uvSampler, ivec2 p, ivec4 s, bool rra) {
  bool tables = s.z * 2 == s.x && s.w * 2 == s.y;
  ivec4 uv = zfBytes(texelFetch(uvSampler, p * s.zw / s.xy, 0));
  ivec4 o = zfVideoYuv(zfBytes(texelFetch(ySampler, p, 0)).r, uv.r, uv.g, tables);
  if (rra) {
    ivec2 r = p + ivec2(s.x / 2, 0);
    ivec4 uvRight = zfBytes(texelFetch(uvSampler, r * s.zw / s.xy, 0));
    o.a = zfVideoYuv(zfBytes(texelFetch(ySampler, r, 0)).r, uvRight.r, uvRight.g, tables).r;
  }
  return o;
}

// The separable blur along one direction, from texel p of a sampler: n weights as fractions, each covering the
// pair of texels at 2k - 1 and 2k on each side with half its value; texels past the edge read the edge. In byte
// steps (8-bit graphs) it is the software kernel's sum: weights in 16-bit fixed point over 8-bit texels, rounded
// down, so that every renderer draws the same blur. Otherwise (shadow maps, float or 16-bit graphs) the weights
// make 1 and the sum is taken as the centre plus the weighted differences from it, so that a uniform depth keeps
// its value exactly, where the fixed-point sum, or a plain float sum rounded down into a half-float target, lowers
// it a step each pass.
vec4 zfGauss(sampler2D s, ivec2 p, ivec2 dir, vec4 weights[4], int n, bool byteSteps) {
  ivec2 last = textureSize(s, 0) - ivec2(1);
  if (byteSteps) {
    ivec4 acc = ivec4(0);
    int w0 = int(weights[0].x * 65536.0);
    for (int k = 1; k < n; ++k) {
      int w = int(weights[k >> 2][k & 3] * 65536.0);
      ivec4 sum = zfBytes(texelFetch(s, clamp(p - dir * (2 * k - 1), ivec2(0), last), 0)) +
                  zfBytes(texelFetch(s, clamp(p - dir * (2 * k), ivec2(0), last), 0)) +
                  zfBytes(texelFetch(s, clamp(p + dir * (2 * k - 1), ivec2(0), last), 0)) +
                  zfBytes(texelFetch(s, clamp(p + dir * (2 * k), ivec2(0), last), 0));
      acc += w * sum;
    }
    ivec4 centre = zfBytes(texelFetch(s, clamp(p, ivec2(0), last), 0));
    return zfColour(((acc >> 1) + w0 * centre) >> 16);
  }
  vec4 centre = texelFetch(s, clamp(p, ivec2(0), last), 0);
  vec4 acc = vec4(0.0);
  for (int k = 1; k < n; ++k) {
    vec4 sum = texelFetch(s, clamp(p - dir * (2 * k - 1), ivec2(0), last), 0) +
               texelFetch(s, clamp(p - dir * (2 * k), ivec2(0), last), 0) +
               texelFetch(s, clamp(p + dir * (2 * k - 1), ivec2(0), last), 0) +
               texelFetch(s, clamp(p + dir * (2 * k), ivec2(0), last), 0);
    acc += weights[k >> 2][k & 3] * (sum - 4.0 * centre);
  }
  return centre + acc * 0.5;
}

// The box average of the factor x factor block from texel p (the floor of the mean).
vec4 zfDownScale(sampler2D s, ivec2 p, int factor, int shift) {
  ivec2 last = textureSize(s, 0) - ivec2(1);
  ivec4 sum = ivec4(0);
  for (int y = 0; y < factor; ++y) {
    for (int x = 0; x < factor; ++x) sum += zfBytes(texelFetch(s, clamp(p + ivec2(x, y), ivec2(0), last), 0));
  }
  return zfColour(sum >> shift);
}
