// The vertex stages' helpers over the constants under their shared names (zTextureTransform, zWorld, zView and
// the fog factors in zCommon[46]), whichever back end's registers hold them.
vec2 zTransformTexture(vec2 uv) {
  vec4 p = vec4(uv, 1.0, 0.0);
  return vec2(dot(p, zTextureTransform[0]), dot(p, zTextureTransform[1]));
}
vec3 zToWorld(vec3 p) {
  vec4 q = vec4(p, 1.0);
  return vec3(dot(q, zWorld[0]), dot(q, zWorld[1]), dot(q, zWorld[2]));
}
vec3 zToView(vec3 p) {
  vec4 q = vec4(p, 1.0);
  return vec3(dot(q, zView[0]), dot(q, zView[1]), dot(q, zView[2]));
}
vec3 zNormalToView(vec3 n) {
  vec3 w = vec3(dot(n, zWorld[0].xyz), dot(n, zWorld[1].xyz), dot(n, zWorld[2].xyz));
  vec3 v = vec3(dot(w, zView[0].xyz), dot(w, zView[1].xyz), dot(w, zView[2].xyz));
  return length(v) > 0.0 ? normalize(v) : v;
}
// The fog factor (1 clear .. 0 all fog) of a view-space depth: 1 exponential, 2 squared exponential, 3 linear.
float zFogFactor(int mode, float depth) {
  vec4 f = zCommon[46];
  if (mode == 1) return clamp(pow(f.w, -depth * f.z), 0.0, 1.0);
  if (mode == 2) return clamp(pow(f.w, -(depth * f.z) * (depth * f.z)), 0.0, 1.0);
  if (mode == 3) return clamp(f.x + depth * f.y, 0.0, 1.0);
  return 1.0;
}
