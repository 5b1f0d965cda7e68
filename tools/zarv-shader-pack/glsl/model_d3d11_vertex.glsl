// The Direct3D 11 side of the model vertex stage: the bone matrices in constant buffer 3 (three rows each), and
// the constant buffers' names are the shared stage's own; the light types are the variant's.
CB3 { vec4 zBones[162]; };

vec3 zRows(int r, vec3 p, float w) {
  vec4 q = vec4(p, w);
  return vec3(dot(q, zBones[r]), dot(q, zBones[r + 1]), dot(q, zBones[r + 2]));
}

void zModelPrologue() {}

// The types of lights 0-2 (two bits each) for the per-pixel lighting of a normal-mapped list: the variant's own.
float zLightTypes() { return float(LIGHT0 + 4 * LIGHT1 + 16 * LIGHT2); }
