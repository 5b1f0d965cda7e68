// A precompiled channel selection: every output channel copied from the source channel its selector names
// (SELECT_R .. SELECT_A, 0 to 3 red, green, blue, alpha), texel for texel; premultiplied colour is copied as it
// is, as the kernel copies it.
uniform sampler2D tex0;

void main() {
  ivec2 size = textureSize(tex0, 0);
  vec4 s = texelFetch(tex0, clamp(ivec2(floor(zarv_tex0.xy * vec2(size))), ivec2(0), size - ivec2(1)), 0);
  SV_Target0 = vec4(s[SELECT_R], s[SELECT_G], s[SELECT_B], s[SELECT_A]);
}
