// The model pixel shaders: texture slot 0 modulated by the lit colour, the specular added (SPECULAR 1), the fog
// colour (Z_FOG_COLOUR, where the back end keeps it) where the factor falls towards 0, then the alpha test
// (COMPARE as in the base pixel shaders), the additive colour and the multiply-by-alpha switch. TOON 1 takes the
// lit colour at full brightness (the same hue and saturation, its largest channel 1; white for greys and black).
uniform sampler2D tex0;

void main() {
  vec4 lit = zarv_color0;
#if TOON
  float high = max(lit.r, max(lit.g, lit.b)), low = min(lit.r, min(lit.g, lit.b));
  lit.rgb = lit.r + lit.g + lit.b < 1e-5 || high - low < 1e-5 ? vec3(1.0) : lit.rgb / high;
#endif
  vec4 c = texture(tex0, zarv_tex0.xy) * lit;
#if SPECULAR
  c.rgb = clamp(c.rgb + zarv_color1.rgb, 0.0, 1.0);
#endif
  c.rgb = mix(Z_FOG_COLOUR.rgb, c.rgb, clamp(zarv_extra0.x, 0.0, 1.0));
  if (!zAlphaPasses(c.a)) discard;
  SV_Target0 = zFinish(c);
}
