// The model pixel shaders: texture slot 0 modulated by the lit colour, the specular added (SPECULAR 1), the fog
// colour (Z_FOG_COLOUR, where the back end keeps it) where the factor falls towards 0, then the alpha test
// (COMPARE as in the base pixel shaders), the additive colour and the multiply-by-alpha switch.
uniform sampler2D tex0;

void main() {
  vec4 c = texture(tex0, zarv_tex0.xy) * zarv_color0;
#if SPECULAR
  c.rgb = clamp(c.rgb + zarv_color1.rgb, 0.0, 1.0);
#endif
  c.rgb = mix(Z_FOG_COLOUR.rgb, c.rgb, clamp(zarv_extra0.x, 0.0, 1.0));
  if (!zAlphaPasses(c.a)) discard;
  SV_Target0 = zFinish(c);
}
