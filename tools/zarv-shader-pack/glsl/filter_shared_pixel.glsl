// The filter shaders whose body both back ends share: the blends, the channel selections, the bicubic and
// Lanczos-3 scalers, the float colour scale and the three ambient-occlusion passes. Each back end's header names
// register i ZF_C(i) (Direct3D 11's FilterConstants or Direct3D 9's pixel registers); tex0 is the pass source
// with coordinate set 0, tex1 the second texture with set 1, tex2 the third (wrapped noise).
uniform sampler2D tex0;
uniform sampler2D tex1;
uniform sampler2D tex2;

#define FILTER_BLEND 14
#define FILTER_CHANNEL_MIX 15
#define FILTER_BICUBIC 16
#define FILTER_LANCZOS3 17
#define FILTER_FLOAT_COLOR_SCALE 18
#define FILTER_SSAO 19

// The texel of a sampler under a coordinate, and that texel's bytes; texels past the edge read the edge.
ivec2 zsTexel(sampler2D s, vec2 at) { return ivec2(floor(at * vec2(textureSize(s, 0)))); }
vec4 zsFetch(sampler2D s, ivec2 p) { return texelFetch(s, clamp(p, ivec2(0), textureSize(s, 0) - ivec2(1)), 0); }
ivec4 zsBytes(sampler2D s, vec2 at) { return zfBytes(zsFetch(s, zsTexel(s, at))); }

// Cubic convolution with a = -0.5 (Keys): the weight of a tap x texels from the sample point.
float zsCubic(float x) {
  x = abs(x);
  if (x <= 1.0) return (1.5 * x - 2.5) * x * x + 1.0;
  if (x < 2.0) return ((-0.5 * x + 2.5) * x - 4.0) * x + 2.0;
  return 0.0;
}
// Lanczos-3: sinc(x) sinc(x / 3) inside |x| < 3.
float zsLanczos3(float x) {
  if (abs(x) < 1e-5) return 1.0;
  if (abs(x) >= 3.0) return 0.0;
  float p = 3.14159265358979 * x;
  return 3.0 * sin(p) * sin(p / 3.0) / (p * p);
}

// A view-space position from a texture coordinate and a depth through the inverse projection (registers c6 to
// c9, one column each, row vectors times the matrix).
vec3 zsViewPosition(vec2 uv, float depth) {
  vec4 p = vec4(uv.x * 2.0 - 1.0, 1.0 - uv.y * 2.0, depth, 1.0);
  vec4 v = vec4(dot(p, ZF_C(6)), dot(p, ZF_C(7)), dot(p, ZF_C(8)), dot(p, ZF_C(9)));
  return v.xyz / v.w;
}
// The texture coordinate a view-space position projects to (projection columns c2 to c5).
vec2 zsProject(vec3 v) {
  vec4 p = vec4(v, 1.0);
  vec4 c = vec4(dot(p, ZF_C(2)), dot(p, ZF_C(3)), dot(p, ZF_C(4)), dot(p, ZF_C(5)));
  vec2 ndc = c.xy / c.w;
  return vec2(ndc.x * 0.5 + 0.5, 0.5 - ndc.y * 0.5);
}

void main() {
#if FILTER == FILTER_BLEND
  // c0 = the blend ratio (0..1) four times; the source and the blend graph read texel for texel.
  ivec4 s = zsBytes(tex0, zarv_tex0.xy), d = zsBytes(tex1, zarv_tex1.xy);
  SV_Target0 = zfColour(zbBlendPixel(BLEND, ZF_C(0).x, s, d, PM != 0));
#elif FILTER == FILTER_CHANNEL_MIX
  // SELECT_R .. SELECT_A fix the selectors of the named entries (-1: the selector of that channel in c0, as
  // selector + 0.5). Premultiplied colour is copied as it is, as the kernel copies it.
  ivec4 s = zsBytes(tex0, zarv_tex0.xy), d = zsBytes(tex1, zarv_tex1.xy);
  vec4 fixedSelectors = vec4(SELECT_R, SELECT_G, SELECT_B, SELECT_A);
  vec4 selector = mix(ZF_C(0), fixedSelectors, greaterThanEqual(fixedSelectors, vec4(0.0)));
  SV_Target0 = zfColour(ivec4(zbSelect(selector.r, s, d), zbSelect(selector.g, s, d), zbSelect(selector.b, s, d),
                              zbSelect(selector.a, s, d)));
#elif FILTER == FILTER_BICUBIC
  // c0 = (W, H, 2 / W, 0). Set 4 is (U - 0.5 / W, V - 1.5 / H): x W is the sample point p in texels from the
  // first texel's centre, so the taps are the columns floor(p) - 1 .. floor(p) + 2 (sets 0 and 4, and both moved
  // two columns by c0.z) and the rows of sets 0 to 3. The output is the sum over the 4 x 4 taps of
  // cubic(p - column) cubic(q - row) texel, each channel (alpha too) on its own.
  vec2 p = vec2(zarv_tex4.x * ZF_C(0).x, (zarv_tex4.y + 1.0 / ZF_C(0).y) * ZF_C(0).y);
  vec2 base = floor(p);
  vec2 t = p - base;
  vec4 sum = vec4(0.0);
  for (int j = -1; j <= 2; ++j) {
    float wy = zsCubic(t.y - float(j));
    for (int i = -1; i <= 2; ++i) sum += zsCubic(t.x - float(i)) * wy * zsFetch(tex0, ivec2(base) + ivec2(i, j));
  }
  SV_Target0 = clamp(sum, 0.0, 1.0);
#elif FILTER == FILTER_LANCZOS3
  // c0 = (W, H, 1 / W, 0). Set 2 is (U - 0.5 / W, V - 0.5 / H): x (W, H) is the sample point p in texels from the
  // first texel's centre; the taps are the 6 x 6 texels floor(p) - 2 .. floor(p) + 3 (the rows of sets 0 to 5,
  // the columns c0.z apart), weighted lanczos3(p - column) lanczos3(q - row) and divided by the weights' sum.
  vec2 p = zarv_tex2.xy * ZF_C(0).xy;
  vec2 base = floor(p);
  vec2 t = p - base;
  vec4 sum = vec4(0.0);
  float wx[6], wy[6];
  float sx = 0.0, sy = 0.0;
  for (int i = 0; i < 6; ++i) {
    wx[i] = zsLanczos3(t.x - float(i - 2));
    wy[i] = zsLanczos3(t.y - float(i - 2));
    sx += wx[i];
    sy += wy[i];
  }
  for (int j = 0; j < 6; ++j) {
    for (int i = 0; i < 6; ++i) sum += wx[i] * wy[j] * zsFetch(tex0, ivec2(base) + ivec2(i - 2, j - 2));
  }
  SV_Target0 = clamp(sum / (sx * sy), 0.0, 1.0);
#elif FILTER == FILTER_FLOAT_COLOR_SCALE
  // Each channel (red, green, blue, alpha) times its scale in c0, plus its offset in c1.
  SV_Target0 = zsFetch(tex0, zsTexel(tex0, zarv_tex0.xy)) * ZF_C(0) + ZF_C(1);
#elif FILTER == FILTER_SSAO && SSAO_PASS == 0
  // The occlusion of each pixel. c0 = (radius, bias, range, intensity), c1 = (near, far, W, H), c2 to c5 the
  // projection, c6 to c9 its inverse, c10 to c73 the 64 kernel vectors (a hemisphere about +z); tex1 the scene's
  // depth, tex2 the noise (wrapped). With P the pixel's view position and N the normal towards the viewer (-z),
  // the kernel is turned about N by the noise texel's angle; sample i lies at S = P + radius x turned k_i, and
  // counts when the scene depth z' where S projects is at least bias nearer than S (z' <= S.z - bias) and, with
  // a range above 0, within range of P (|P.z - z'| <= range). ao = clamp(1 - intensity x count / 64, 0, 1), 1
  // for the background (depth 1); written as grey, alpha 1.
  float depth = zsFetch(tex1, zsTexel(tex1, zarv_tex1.xy)).r;
  float ao = 1.0;
  if (depth < 0.99999) {
    vec3 P = zsViewPosition(zarv_tex1.xy, depth);
    vec2 n = texture(tex2, gl_FragCoord.xy / vec2(textureSize(tex2, 0))).xy * 2.0 - 1.0;
    vec2 turn = dot(n, n) > 1e-6 ? normalize(n) : vec2(1.0, 0.0);
    float count = 0.0;
    for (int i = 0; i < 64; ++i) {
      vec3 k = ZF_C(10 + i).xyz;
      vec3 S = P + ZF_C(0).x * vec3(k.x * turn.x - k.y * turn.y, k.x * turn.y + k.y * turn.x, -k.z);
      vec2 at = zsProject(S);
      float z = zsViewPosition(at, zsFetch(tex1, zsTexel(tex1, at)).r).z;
      bool inRange = ZF_C(0).z <= 0.0 || abs(P.z - z) <= ZF_C(0).z;
      if (z <= S.z - ZF_C(0).y && inRange) count += 1.0;
    }
    float intensity = ZF_C(0).w > 0.0 ? ZF_C(0).w : 1.0;
    ao = clamp(1.0 - intensity * count / 64.0, 0.0, 1.0);
  }
  SV_Target0 = vec4(ao, ao, ao, 1.0);
#elif FILTER == FILTER_SSAO && SSAO_PASS == 1
  // The occlusion blurred over the 4 x 4 texels from (-2, -2) to (1, 1) about the pixel, keeping only the taps
  // whose scene depth lies within c0.x of the pixel's (so that edges stay sharp); c1 = (W, H).
  ivec2 at = zsTexel(tex0, zarv_tex0.xy);
  ivec2 depthAt = zsTexel(tex1, zarv_tex1.xy);
  float centre = zsFetch(tex1, depthAt).r;
  float sum = 0.0, taps = 0.0;
  for (int y = -2; y < 2; ++y) {
    for (int x = -2; x < 2; ++x) {
      if (abs(zsFetch(tex1, depthAt + ivec2(x, y)).r - centre) > ZF_C(0).x) continue;
      sum += zsFetch(tex0, at + ivec2(x, y)).r;
      taps += 1.0;
    }
  }
  float ao = taps > 0.0 ? sum / taps : 1.0;
  SV_Target0 = vec4(ao, ao, ao, 1.0);
#elif FILTER == FILTER_SSAO && SSAO_PASS == 2
  // The scene (tex1) drawn toward the occlusion colour c0 by the occlusion: o = (1 - ao) x strength (c1.x),
  // colour = scene (1 - o) + c0 o, the scene's alpha kept.
  float ao = zsFetch(tex0, zsTexel(tex0, zarv_tex0.xy)).r;
  vec4 scene = zsFetch(tex1, zsTexel(tex1, zarv_tex1.xy));
  float o = clamp((1.0 - ao) * ZF_C(1).x, 0.0, 1.0);
  SV_Target0 = vec4(mix(scene.rgb, ZF_C(0).rgb, o), scene.a);
#endif
}
