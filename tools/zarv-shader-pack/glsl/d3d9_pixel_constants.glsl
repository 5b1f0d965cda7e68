// The Direct3D 9 pixel registers the library's shaders read, under the names the shared templates use: c5 the
// factor colour (stored blue, green, red, alpha), c22 the additive colour (0, red, green, blue). The alpha test
// is a render state of the device there, and so is blending by the alpha: the shaders pass every pixel on.
#define zFactor (ps_c[5].zyxw)
#define zAdditive vec4(ps_c[22].yzw, 0.0)
#define zIgnore vec4(0.0)

bool zAlphaPasses(float alpha) { return true; }
vec4 zFinish(vec4 c) {
  c.rgb = clamp(c.rgb + zAdditive.rgb, 0.0, 1.0);
  return c;
}
// Where the fog colour is kept.
#define Z_FOG_COLOUR ps_c[8]
// The shadow-map parameters: five values per shadow-map slot from c18.x on.
float zShadowParam(int slot, int i) {
  int k = 5 * slot + i;
  return ps_c[18 + k / 4][k % 4];
}
// The model constant set's c24: the material-map words of the model pixel shaders.
#define Z_MAP_WORDS ps_c[24]
