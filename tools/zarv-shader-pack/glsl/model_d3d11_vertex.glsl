// The Direct3D 11 side of the model vertex stage: the bone matrices in constant buffer 3 (three rows each), and
// the constant buffers' names are the shared stage's own.
CB3 { vec4 zBones[162]; };

vec3 zRows(int r, vec3 p, float w) {
  vec4 q = vec4(p, w);
  return vec3(dot(q, zBones[r]), dot(q, zBones[r + 1]), dot(q, zBones[r + 2]));
}

void zModelPrologue() {}
