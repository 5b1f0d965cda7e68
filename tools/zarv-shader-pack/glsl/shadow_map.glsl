// Shadow-map sampling for the model pixel stages. The vertex stage passes the light-space clip position of slot
// k in zarv_tex5 + k; the map (slot k in tex8 + k) holds the depth the light saw. A slot's parameters (through
// zShadowParam, which each back end defines over its own constants) are 0 the depth bias, 1 the gradation range
// and 2 .. 4 whether lights 0 .. 2 are shadowed by the map. An empty slot carries a bias of 1 and a matrix that
// puts every point at depth 0 or 1, or at a w of 0, so it never shadows anything.
uniform sampler2D tex8;
uniform sampler2D tex9;
uniform sampler2D tex10;

float zShadowDepth(int slot, vec2 uv) {
  if (slot == 0) return texture(tex8, uv).r;
  if (slot == 1) return texture(tex9, uv).r;
  return texture(tex10, uv).r;
}

// How much of the light reaches a pixel at the light-space position p: all of it where the map's depth, pushed
// back by the bias, is not nearer than the pixel's; beyond that it falls to nothing over the gradation range
// (at once when the range is 0). Outside the map's area, and for a degenerate position, nothing is shadowed.
float zShadowVisibility(int slot, vec4 p) {
  if (!(p.w != 0.0)) return 1.0;
  vec3 q = p.xyz / p.w;
  vec2 uv = vec2(0.5 + 0.5 * q.x, 0.5 - 0.5 * q.y);
  if (!(uv.x >= 0.0 && uv.x <= 1.0 && uv.y >= 0.0 && uv.y <= 1.0 && q.z >= 0.0 && q.z <= 1.0)) return 1.0;
  float over = q.z - (zShadowDepth(slot, uv) + zShadowParam(slot, 0));
  if (!(over > 0.0)) return 1.0;
  float range = zShadowParam(slot, 1);
  return range > 0.0 ? clamp(1.0 - over / range, 0.0, 1.0) : 0.0;
}

// The share of light i (0 .. 2) that reaches the pixel through the first SHADOW_MAPS slots.
float zLightVisibility(int i) {
  float v = 1.0;
#if SHADOW_MAPS > 0
  v *= mix(1.0, zShadowVisibility(0, zarv_tex5), zShadowParam(0, 2 + i));
#endif
#if SHADOW_MAPS > 1
  v *= mix(1.0, zShadowVisibility(1, zarv_tex6), zShadowParam(1, 2 + i));
#endif
#if SHADOW_MAPS > 2
  v *= mix(1.0, zShadowVisibility(2, zarv_tex7), zShadowParam(2, 2 + i));
#endif
  return v;
}
