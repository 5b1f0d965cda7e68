// The kind maths every library pixel shader of both Direct3D back ends shares (appended after each back end's
// constants).
// The colour of a fixed-function kind (0 plain, 1 multiplied with alpha, 2 inverted, 3 four times, 4 premultiplied,
// 5 premultiplied inverted, 6 premultiplied four times) of texel t and vertex colour d, with the texel's alpha
// used or not: the stages texture x diffuse, the kind-1 blend towards white by the alpha, and the premultiplying
// by the vertex alpha.
vec4 zKindColour(int kind, vec4 t, vec4 d, bool useTextureAlpha) {
  vec3 tc = (kind == 2 || kind == 5) ? vec3(1.0) - t.rgb : t.rgb;
  vec3 c = (kind == 3 || kind == 6) ? clamp(4.0 * tc * d.rgb, 0.0, 1.0) : tc * d.rgb;
  float a = useTextureAlpha ? t.a * d.a : d.a;
  if (kind == 1) c = c * a + vec3(1.0 - a);
  if (kind >= 4) c *= d.a;
  return vec4(c, a);
}
// The same without a texture: the vertex colour through the kind.
vec4 zKindColourUntextured(int kind, vec4 d) {
  vec3 c = d.rgb;
  if (kind == 1) c = d.rgb * d.a + vec3(1.0 - d.a);
  if (kind == 2 || kind == 5) c = vec3(1.0) - d.rgb;
  if (kind == 3 || kind == 6) c = clamp(4.0 * d.rgb, 0.0, 1.0);
  if (kind >= 4) c *= d.a;
  return vec4(c, d.a);
}
