// The blend graph mixed into the source, per pixel, in the integer steps of the software blend kernel: s a source
// channel, d the blend channel (bytes), the blend weight k = floor(ratio x 256) x blend alpha in 1/65536.

// f(s, d) of the colour blend modes 0 and 2 to 13.
int zbChannel(int mode, int s, int d) {
  if (mode == 0) return d;
  if (mode == 2) return s * d / 256;
  if (mode == 3) return max(0, s - d);
  if (mode == 4) return min(255, s + d);
  if (mode == 5) return 255 - (255 - s) * (255 - d) / 256;
  if (mode == 6) return s < 128 ? s * d / 128 : min(255, 2 * s + 2 * d - s * d / 128 - 255);
  if (mode == 7) return d == 255 ? 255 : min(255, s * 256 / (255 - d));
  if (mode == 8) return max(0, 255 - zfDiv((255 - s) * 256, d + 1));
  if (mode == 9) return min(s, d);
  if (mode == 10) return max(s, d);
  if (mode == 11) {
    // Soft light: 255 (s / 255)^e, e = 0.5 / (d / 255) from d = 128 on, else 2 (1 - d / 255); rounded.
    float e = d >= 128 ? 0.5 / (float(d) / 255.0) : 2.0 * (1.0 - float(d) / 255.0);
    return s == 0 ? 0 : clamp(int(floor(255.0 * pow(float(s) / 255.0, e) + 0.5)), 0, 255);
  }
  if (mode == 12) return d < 128 ? d * s / 128 : min(255, 2 * d + 2 * s - d * s / 128 - 255);
  if (mode == 13) return min(255, s + d - s * d / 128);
  return s;
}

// One straight pixel of blend mode 0 and 2 to 16; ivec4(0) for a pixel the kernel leaves unwritten (its work
// image starts transparent black).
ivec4 zbBlend(int mode, float ratio, ivec4 s, ivec4 d) {
  int ratio256 = int(ratio * 256.0);
  if (mode <= 13) {
    int k = ratio256 * d.a;
    ivec4 o = s;
    for (int i = 0; i < 3; ++i) o[i] = s[i] + zfDiv((zbChannel(mode, s[i], d[i]) - s[i]) * k, 65536);
    return o;
  }
  int w = ratio256 * d.a / 256;
  if (mode == 14) {
    int den = w * 256 + (256 - w) * s.a;
    if (den == 0) return ivec4(0);
    ivec4 o;
    for (int i = 0; i < 3; ++i) o[i] = min(255, (s[i] * s.a * (256 - w) + d[i] * w * 256) / den);
    o.a = min(255, den / 256);
    return o;
  }
  if (mode == 15) {
    int a = w + s.a * (256 - w) / 256;
    if (a == 0) return ivec4(0);
    ivec4 o;
    for (int i = 0; i < 3; ++i) o[i] = min(255, (d[i] * w + s[i] * s.a) / a);
    o.a = min(255, a);
    return o;
  }
  // 16: the alpha alone, a_s - r (a_s - a_s a_d / 256) 255 / 256.
  float a = float(s.a) - ratio * float(s.a - s.a * d.a / 256) * 255.0 / 256.0;
  return ivec4(s.rgb, clamp(int(a), 0, 255));
}

// A blend of premultiplied pixels: both made straight, blended, and premultiplied by the resulting alpha.
ivec4 zbBlendPixel(int mode, float ratio, ivec4 s, ivec4 d, bool pm) {
  if (!pm) return zbBlend(mode, ratio, s, d);
  return zfPremultiplied(zbBlend(mode, ratio, zfStraight(s, true), zfStraight(d, true)), true);
}

// Channel selection: the channel a selector names, 0 to 3 the source's red, green, blue, alpha, 4 to 7 the blend
// graph's; any other selector leaves the channel as the kernel's cleared work image has it, 0.
int zbSelect(float selector, ivec4 s, ivec4 d) {
  int i = int(floor(selector));
  if (i >= 0 && i <= 3) return s[i];
  if (i >= 4 && i <= 7) return d[i - 4];
  return 0;
}
