// The Direct3D 9 side of the model vertex stage: the shared stage reads the Direct3D 11 constant layout, which
// the prologue gathers from the vertex registers. c1 scene ambient x material ambient + emissive; c2-c5 the
// projection and c6-c9 the view matrix (transposed); c10 the fog factors; c11-c13 the material diffuse,
// specular and power; c14 + 7i the block of light i (position, direction, diffuse, specular, ambient x material
// ambient, (range squared, falloff, attenuation 0, 1), (attenuation 2, cos(phi / 2), 1 / (cos(theta / 2) -
// cos(phi / 2)))); c42 the outline width; c43 x the vertex-colour switch; c88, c89 the texture-coordinate
// columns; c44-c55 the light view-projection matrices of the three shadow-map slots (four columns each); from c94
// the world matrix or the bone matrices, three registers each. Z_LIGHTS_FROM_REGISTERS: the light types come from
// the light bools b4 + 3i .. b6 + 3i instead of the light class.
vec4 zCommon[48];
vec4 zView[3];
vec4 zWorld[3];
mat4 zProjection;
vec4 zModelValue;
vec4 zSwitch;
vec4 zTextureTransform[2];
vec4 zShadowMatrix[12];

#ifdef Z_LIGHTS_FROM_REGISTERS
// The types of lights 0 .. 2 (two bits each) as b4 + 3i .. b6 + 3i tell them: enabled, point or spot, spot.
float zRegisterLightTypes() {
  int types = 0;
  for (int i = 0; i < 3; ++i) {
    int t = vs_b[4 + 3 * i].x == 0 ? 0 : vs_b[6 + 3 * i].x != 0 ? 2 : vs_b[5 + 3 * i].x != 0 ? 1 : 3;
    types += t << (2 * i);
  }
  return float(types);
}
#define Z_LIGHT_TYPES zRegisterLightTypes()
#endif

vec3 zRows(int r, vec3 p, float w) {
  vec4 q = vec4(p, w);
  return vec3(dot(q, vs_c[94 + r]), dot(q, vs_c[95 + r]), dot(q, vs_c[96 + r]));
}

void zModelPrologue() {
  for (int i = 0; i < 4; ++i) {
    int b = 14 + 7 * i;
    zCommon[7 * i] = vec4(0.0);
    zCommon[7 * i + 1] = vec4(vs_c[b].xyz, vs_c[b + 5].x);
    zCommon[7 * i + 2] = vec4(vs_c[b + 1].xyz, vs_c[b + 5].y);
    zCommon[7 * i + 3] = vec4(vs_c[b + 2].rgb, vs_c[b + 6].y);
    zCommon[7 * i + 4] = vec4(vs_c[b + 3].rgb, vs_c[b + 6].z);
    zCommon[7 * i + 5] = vs_c[b + 4];
    zCommon[7 * i + 6] = vec4(vs_c[b + 5].z, vs_c[b + 5].w, vs_c[b + 6].x, 0.0);
  }
  zCommon[42] = vs_c[11];
  zCommon[43] = vs_c[12];
  zCommon[44] = vs_c[1];
  zCommon[45] = vs_c[13];
  zCommon[46] = vs_c[10];
  zCommon[47] = vec4(0.0);
  for (int r = 0; r < 3; ++r) {
    zView[r] = vs_c[6 + r];
    zWorld[r] = vs_c[94 + r];
  }
  zProjection = mat4(vs_c[2], vs_c[3], vs_c[4], vs_c[5]);
  zModelValue = vec4(OUTLINE != 0 ? vs_c[42].x : 0.0);
  zSwitch = vec4(vs_c[43].x, 0.0, 0.0, 0.0);
  zTextureTransform[0] = vs_c[88];
  zTextureTransform[1] = vs_c[89];
  for (int r = 0; r < 12; ++r) zShadowMatrix[r] = vs_c[44 + r];
}
