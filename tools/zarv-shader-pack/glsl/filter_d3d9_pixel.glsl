// The Direct3D 9 filter shaders: the constants are pixel registers c0 .. (ps_c), the pass source is sampler 0
// with coordinate set 0, the second texture sampler 1. FILTER picks the filter; PM 1 takes and gives premultiplied
// colour; the other switches pick the variant of the entry. Registers: Gauss c0 the texture size (c0.z 1 to blur
// in byte steps), c1 .. c4 the weights, c5 .. c20 the tap offsets (horizontal when c6 has an x); the others as the
// Direct3D 11 filters have them.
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
  SV_Target0 = zfColour(zfMono(c, ps_c[0].xyz, ps_c[1].xyz));
#elif FILTER == FILTER_GAUSS
  vec4 weights[4] = vec4[4](ps_c[1], ps_c[2], ps_c[3], ps_c[4]);
  ivec2 dir = ps_c[6].x != 0.0 ? ivec2(1, 0) : ivec2(0, 1);
  SV_Target0 = zfGauss(tex0, zfSourceTexel(), dir, weights, SIZE / 2, ps_c[0].z != 0.0);
#elif FILTER == FILTER_DOWN_SCALE
  // This pixel's block is centred on the source coordinate.
  ivec2 origin = ivec2(floor(zarv_tex0.xy * vec2(textureSize(tex0, 0)) - vec2(FACTOR / 2) + 0.5));
  SV_Target0 = zfDownScale(tex0, origin, FACTOR, FACTOR == 2 ? 2 : FACTOR == 4 ? 4 : 6);
#elif FILTER == FILTER_BRIGHT_CLIP
  if (!zfBrightClipped(c, ps_c[1].xyz, ps_c[0].x, GREATER != 0, pm)) {
    SV_Target0 = zfColour(c);
  } else {
#if FILL
    SV_Target0 = zfColour(zfColourBytes(ps_c[2], pm));
#else
    discard;
#endif
  }
#elif FILTER == FILTER_BRIGHT_SCALE
  int minimum = int(floor(ps_c[0].x * 255.0 + 0.5));
  int range = int(floor(255.0 / ps_c[0].y + 0.5));
  SV_Target0 = zfColour(zfBrightScale(c, minimum, range == 0 ? 1 : range, pm));
#elif FILTER == FILTER_HSB
  // An 8-bit work texture cannot carry hue (11 bits), saturation (9), lightness and alpha between two passes:
  // the first pass of mode 0 applies the brightness to the straight colour, the second the HSL round trip.
  ivec3 hsb = ivec3(ps_c[0].xyz * 256.0);
#if HSB_PASS == 0
  SV_Target0 = zfColour(zfHsbBrightness(zfStraight(c, pm), hsb.z));
#elif HSB_PASS == 1
  SV_Target0 = zfColour(zfPremultiplied(zfHsbShift(c, 0, hsb.x, hsb.y), pm));
#else
  SV_Target0 = zfColour(zfHsb(c, MODE, hsb.x, hsb.y, hsb.z, pm));
#endif
#elif FILTER == FILTER_INVERT
  SV_Target0 = zfColour(zfInvert(c, pm));
#elif FILTER == FILTER_LEVEL
  // c0 = (input low, 1 / (input high - input low), output low, output high) as fractions; tex1 the gamma table.
  int lo = int(ps_c[0].x * 255.0);
  int range = max(1, int(floor(255.0 / ps_c[0].y + 0.5)));
  int outLo = int(ps_c[0].z * 255.0);
  int outRange = int(ps_c[0].w * 255.0) - outLo;
  ivec4 s = zfStraight(c, pm);
  ivec3 o;
  for (int i = 0; i < 3; ++i) {
    int t = zfBytes(texelFetch(tex1, ivec2(zfLevelIndex(s[i], lo, range), 0), 0)).r;
    o[i] = zfLevelOut(t, outLo, outRange);
  }
  SV_Target0 = zfColour(zfPremultiplied(ivec4(o, s.a), pm));
#elif FILTER == FILTER_TWO_COLOR
  bool below = zfTwoToneBelow(c, ps_c[0].xyz, ps_c[0].w, pm);
  SV_Target0 = zfColour(zfColourBytes(below ? ps_c[1] : ps_c[2], pm));
#elif FILTER == FILTER_GRADIENT_MAP
  // c1.x: the gradient's width in pixels; tex1 the gradient, its top row read.
  int column = zfGradientColumn(c, ps_c[0].xyz, REVERSE != 0, int(ps_c[1].x), pm);
  SV_Target0 = zfColour(zfPremultiplied(zfBytes(texelFetch(tex1, ivec2(column, 0), 0)), pm));
#elif FILTER == FILTER_REPLACEMENT
  SV_Target0 = zfColour(zfReplace(c, zfBytes(ps_c[0]), zfBytes(ps_c[1]), pm));
#elif FILTER == FILTER_PREMUL_ALPHA
  SV_Target0 = zfColour(zfToPremultiplied(c));
#elif FILTER == FILTER_INTERP_ALPHA
  SV_Target0 = zfColour(zfToStraight(c));
#elif FILTER == FILTER_Y2UV
  // As the Direct3D 11 entries: Y in the source's blue byte, U and V from the UV graph (tex1, coordinates scaled
  // by c0.xy) or the source's green and red; RRA takes the alpha from the right half.
#if UV
  // c1: the sizes of the Y and UV graphs when they are a video's layer graphs, else zero.
  if (ps_c[1].x > 0.0) {
    SV_Target0 = zfColour(zfVideoLayers(tex0, tex1, zfSourceTexel(), ivec4(ps_c[1]), RRA != 0));
    return;
  }
  vec2 uvAt = zarv_tex0.xy * ps_c[0].xy;
  ivec4 uv = zfBytes(texture(tex1, uvAt));
  ivec4 o = zfYuv(c.b, uv.b, uv.g);
#if RRA
  int yRight = zfBytes(texture(tex0, zarv_tex0.xy + vec2(ps_c[0].z, 0.0))).b;
  o.a = zfYuvRed(yRight, zfBytes(texture(tex1, uvAt + vec2(ps_c[0].w, 0.0))).g);
#endif
#else
  ivec4 o = zfYuv(c.b, c.g, c.r);
#if RRA
  ivec4 right = zfBytes(texture(tex0, zarv_tex0.xy + vec2(ps_c[0].z, 0.0)));
  o.a = zfYuvRed(right.b, right.r);
#endif
#endif
  SV_Target0 = zfColour(o);
#endif
}
