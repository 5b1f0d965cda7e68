// The pixel stage's constant buffers: common (slot 0, as the vertex stage reads it but under another name, since a
// block member's name is shared by both stages of a program) and pixel base (slot 1): factor colour; multiply-
// alpha-colour switch, alpha reference / 255; word 8 the alpha comparison (integer), word 9 the second pixel
// option; ignore-texture-colour three times, the first pixel option; additive colour.
CB0 { vec4 zCommonPS[48]; };
CB1 { vec4 zFactor; vec4 zMisc; vec4 zWords; vec4 zIgnore; vec4 zAdditive; };
// Words 10 and 11: the model material's sphere-map and second-layer words; slot 2 of a model draw always holds
// a specular map or white.
#define Z_MAP_WORDS vec4(zWords.z, zWords.w, 1.0, 0.0)
// Shadow maps (slot 2): eight values per shadow-map slot.
CB2 { vec4 zShadowParamsPS[6]; };
float zShadowParam(int slot, int i) { return zShadowParamsPS[2 * slot + i / 4][i % 4]; }

// The alpha test: the general comparison (Direct3D numbering, 1 never .. 8 always) with COMPARE 1, else
// greater-than; a reference of -1 lets everything pass.
bool zAlphaPasses(float alpha) {
  int a = int(floor(clamp(alpha, 0.0, 1.0) * 255.0 + 0.5));
  int ref = int(floor(zMisc.y * 255.0 + 0.5));
#if COMPARE
  switch (floatBitsToInt(zWords.x)) {
    case 1: return false;
    case 2: return a < ref;
    case 3: return a == ref;
    case 4: return a <= ref;
    case 5: return a > ref;
    case 6: return a != ref;
    case 7: return a >= ref;
    default: return true;
  }
#else
  return a > ref;
#endif
}

// The additive colour after the kind step, and the colour multiplied by the alpha when the switch asks.
vec4 zFinish(vec4 c) {
  c.rgb = clamp(c.rgb + zAdditive.rgb, 0.0, 1.0);
  if (zMisc.x > 0.5) c.rgb *= c.a;
  return c;
}
// Where the fog colour is kept.
#define Z_FOG_COLOUR zCommonPS[47]
// The pixel stages read these buffers directly: nothing to gather.
void zPixelPrologue() {}
