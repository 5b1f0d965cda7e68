// The mask shaders: the mask screen (tex0, coordinate set 0) drawn back where the mask source (tex1, coordinate
// set 1) allows. CHANNEL -1: the mask image's byte; the pixel is kept where it is 0 (INVERT: where it is not 0)
// and left out elsewhere. CHANNEL 0-3: the red, green, blue or alpha channel of a mask graph, drawn with
// blending: the kept share is 1 - channel (INVERT: the channel).
uniform sampler2D tex0;
uniform sampler2D tex1;

void main() {
  vec4 c = texture(tex0, zarv_tex0.xy);
  vec4 m = texture(tex1, zarv_tex1.xy);
#if CHANNEL < 0
  bool zero = floor(m.r * 255.0 + 0.5) == 0.0;
#if INVERT
  if (zero) discard;
#else
  if (!zero) discard;
#endif
  SV_Target0 = c;
#else
  float v = m[CHANNEL];
  SV_Target0 = vec4(c.rgb, INVERT != 0 ? v : 1.0 - v);
#endif
}
