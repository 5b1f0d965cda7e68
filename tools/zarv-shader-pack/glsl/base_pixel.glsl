// The fixed-function-compatible pixel shaders. SET -1: no texture; 0: the texture (tex0, coordinate set 0);
// 1-3 the texture (tex0, coordinate set 1) with a blend texture (tex1, coordinate set 0): 1 cross-fade by the
// factor alpha, 2 rule wipe (the factor's blue the scale, its alpha the offset), 3 alpha mask. KIND 0-6 the
// fixed-function kind; IGNORE_COLOUR: the texture's colour counts as white; TEXTURE_ALPHA: the texture's alpha
// is not used (the vertex alpha alone); COMPARE: the general alpha comparison instead of greater-than.
uniform sampler2D tex0;
uniform sampler2D tex1;

vec4 zTexel(vec2 uv) {
  vec4 t = texture(tex0, uv);
#if IGNORE_COLOUR
  t.rgb = vec3(1.0);
#endif
  return t;
}

void main() {
  vec4 d = zarv_color0;
  vec4 c;
#if SET < 0
  c = zKindColourUntextured(KIND, d);
#elif SET == 0
  c = zKindColour(KIND, zTexel(zarv_tex0.xy), d, TEXTURE_ALPHA == 0);
#else
  vec4 t = zTexel(zarv_tex1.xy);
  vec4 b = texture(tex1, zarv_tex0.xy);
#if KIND == 1 && SET != 2
  // Multiplied-with-alpha has no cross-fade or mask program: the vertex colour alone.
  c = d;
#elif SET == 1
  // Cross-fade: the blend texture by the factor alpha over the texture.
#if KIND == 3 || KIND == 6
  vec4 m = clamp(clamp(b - t, 0.0, 1.0) * zFactor + t, 0.0, 1.0);
  c = vec4(clamp(4.0 * m.rgb * d.rgb, 0.0, 1.0), m.a * d.a);
#else
  vec4 m = b * zFactor.a + t * (1.0 - zFactor.a);
  c = vec4(((KIND == 2 || KIND == 5) ? vec3(1.0) - m.rgb : m.rgb) * d.rgb, m.a * d.a);
#endif
#if KIND >= 4
  c.rgb *= d.a;
#endif
#elif SET == 2
  // Rule wipe: the rule image's alpha moved by the offset, then scaled, is a weight of its own, saturated before
  // the texture's and the vertex's alphas weigh it, as the software renderer weighs its blend image; the kind's
  // colour then takes the whole weight (multiplied-with-alpha moves toward white by it).
  float rule = clamp(zFactor.b * clamp(b.a + zFactor.a, 0.0, 1.0), 0.0, 1.0);
#if TEXTURE_ALPHA
  float weight = rule * d.a;
#else
  float weight = rule * t.a * d.a;
#endif
  c = zKindColour(KIND, t, vec4(d.rgb, weight), false);
#else
  // Alpha mask: the blend texture's alpha multiplies the texture's.
#if KIND == 4
  vec4 s = vec4(t.rgb * d.a, t.a * b.a);
#else
  vec4 s = vec4(t.rgb, t.a * b.a);
#endif
#if KIND == 3 || KIND == 6
  c = vec4(clamp(4.0 * s.rgb * d.rgb, 0.0, 1.0), s.a * d.a);
#elif KIND == 2 || KIND == 5
  c = vec4((vec3(1.0) - s.rgb) * d.rgb, s.a * d.a);
#else
  c = s * d;
#endif
#if KIND == 5 || KIND == 6
  c.rgb *= d.a;
#endif
#endif
#endif
  if (!zAlphaPasses(c.a)) discard;
  SV_Target0 = zFinish(c);
}
