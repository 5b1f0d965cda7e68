// The Direct3D 11 filter shaders: FilterConstants is pixel constant slot 3 (registers c0 ..), the pass source is
// tex0 with coordinate set 0, the second texture tex1 with set 1. FILTER picks the filter; PM 1 takes and gives
// premultiplied colour; the other switches pick the variant of the entry.
CB3 { vec4 zFilter[80]; };
uniform sampler2D tex0;
uniform sampler2D tex1;

#define FILTER_MONO 0
#define FILTER_GAUSS 1
#define FILTER_DOWN_SCALE 2
#define FILTER_BRIGHT_CLIP 3
#define FILTER_BRIGHT_SCALE 4
#define FILTER_HSB 5
#define FILTER_INVERT 6
#define FILTER_LEVEL 7
#define FILTER_TWO_COLOR 8
#define FILTER_GRADIENT_MAP 9
#define FILTER_REPLACEMENT 10
#define FILTER_PREMUL_ALPHA 11
#define FILTER_INTERP_ALPHA 12
#define FILTER_Y2UV 13

// The source texel under this pixel.
ivec2 zfSourceTexel() { return ivec2(floor(zarv_tex0.xy * vec2(textureSize(tex0, 0)))); }

void main() {
  ivec4 c = zfBytes(texture(tex0, zarv_tex0.xy));
  bool pm = PM != 0;
#if FILTER == FILTER_MONO
  SV_Target0 = zfColour(zfMono(c, zFilter[0].xyz, zFilter[1].xyz));
#elif FILTER == FILTER_GAUSS
  // c0 .. c3 the weights; c4 .. c11 the sample offsets, horizontal when the second one has an x; c12.x 1 to blur
  // in byte steps.
  vec4 weights[4] = vec4[4](zFilter[0], zFilter[1], zFilter[2], zFilter[3]);
  ivec2 dir = zFilter[4].z != 0.0 ? ivec2(1, 0) : ivec2(0, 1);
  SV_Target0 = zfGauss(tex0, zfSourceTexel(), dir, weights, SIZE / 2, zFilter[12].x != 0.0);
#elif FILTER == FILTER_DOWN_SCALE
  // This pixel's block is centred on the source coordinate.
  ivec2 origin = ivec2(floor(zarv_tex0.xy * vec2(textureSize(tex0, 0)) - vec2(FACTOR / 2) + 0.5));
  SV_Target0 = zfDownScale(tex0, origin, FACTOR, FACTOR == 2 ? 2 : FACTOR == 4 ? 4 : 6);
#elif FILTER == FILTER_BRIGHT_CLIP
  if (!zfBrightClipped(c, zFilter[1].xyz, zFilter[0].x, GREATER != 0, pm)) {
    SV_Target0 = zfColour(c);
  } else {
#if FILL
    SV_Target0 = zfColour(zfColourBytes(zFilter[2], pm));
#else
    discard;
#endif
  }
#elif FILTER == FILTER_BRIGHT_SCALE
  int minimum = int(floor(zFilter[0].x * 255.0 + 0.5));
  int range = int(floor(255.0 / zFilter[0].y + 0.5));
  SV_Target0 = zfColour(zfBrightScale(c, minimum, range == 0 ? 1 : range, pm));
#elif FILTER == FILTER_HSB
  ivec3 hsb = ivec3(zFilter[0].xyz * 256.0);
  SV_Target0 = zfColour(zfHsb(c, MODE, hsb.x, hsb.y, hsb.z, pm));
#elif FILTER == FILTER_INVERT
  SV_Target0 = zfColour(zfInvert(c, pm));
#elif FILTER == FILTER_LEVEL
  // c0 = (input low, 1 / (input high - input low), output low, output high) as fractions; tex1 the gamma table.
  int lo = int(zFilter[0].x * 255.0);
  int range = max(1, int(floor(255.0 / zFilter[0].y + 0.5)));
  int outLo = int(zFilter[0].z * 255.0);
  int outRange = int(zFilter[0].w * 255.0) - outLo;
  ivec4 s = zfStraight(c, pm);
  ivec3 o;
  for (int i = 0; i < 3; ++i) {
    int t = zfBytes(texelFetch(tex1, ivec2(zfLevelIndex(s[i], lo, range), 0), 0)).r;
    o[i] = zfLevelOut(t, outLo, outRange);
  }
  SV_Target0 = zfColour(zfPremultiplied(ivec4(o, s.a), pm));
#elif FILTER == FILTER_TWO_COLOR
  bool below = zfTwoToneBelow(c, zFilter[0].xyz, zFilter[0].w, pm);
  SV_Target0 = zfColour(zfColourBytes(below ? zFilter[1] : zFilter[2], pm));
#elif FILTER == FILTER_GRADIENT_MAP
  // c1.x: the gradient's width in pixels; tex1 the gradient, its top row read.
  int column = zfGradientColumn(c, zFilter[0].xyz, REVERSE != 0, int(zFilter[1].x), pm);
  SV_Target0 = zfColour(zfPremultiplied(zfBytes(texelFetch(tex1, ivec2(column, 0), 0)), pm));
#elif FILTER == FILTER_REPLACEMENT
  SV_Target0 = zfColour(zfReplace(c, zfBytes(zFilter[0]), zfBytes(zFilter[1]), pm));
#elif FILTER == FILTER_PREMUL_ALPHA
  SV_Target0 = zfColour(zfToPremultiplied(c));
#elif FILTER == FILTER_INTERP_ALPHA
  SV_Target0 = zfColour(zfToStraight(c));
#elif FILTER == FILTER_Y2UV
  // Y is the source's blue byte. With a UV graph (tex1, its coordinates the source's scaled by c0.xy) U is its
  // blue and V its green byte; without one the source carries U in green and V in red. RRA: the alpha is the red
  // of the right half (c0.z further right in the source, c0.w in the UV graph).
#if UV
  // c1: the sizes of the Y and UV graphs when they are a video's layer graphs, else zero.
  if (zFilter[1].x > 0.0) {
    SV_Target0 = zfColour(zfVideoLayers(tex0, tex1, zfSourceTexel(), ivec4(zFilter[1]), RRA != 0));
    return;
  }
  vec2 uvAt = zarv_tex0.xy * zFilter[0].xy;
  ivec4 uv = zfBytes(texture(tex1, uvAt));
  ivec4 o = zfYuv(c.b, uv.b, uv.g);
#if RRA
  int yRight = zfBytes(texture(tex0, zarv_tex0.xy + vec2(zFilter[0].z, 0.0))).b;
  o.a = zfYuvRed(yRight, zfBytes(texture(tex1, uvAt + vec2(zFilter[0].w, 0.0))).g);
#endif
#else
  ivec4 o = zfYuv(c.b, c.g, c.r);
#if RRA
  ivec4 right = zfBytes(texture(tex0, zarv_tex0.xy + vec2(zFilter[0].z, 0.0)));
  o.a = zfYuvRed(right.b, right.r);
#endif
#endif
  SV_Target0 = zfColour(o);
#endif
}
