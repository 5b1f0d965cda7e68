// The vertex stage's constant buffers. Common (slot 0): per light i the vectors 7i .. 7i + 6 (type; view-space
// position, range squared; view-space direction, falloff; diffuse, cos(phi / 2); specular,
// 1 / (cos(theta / 2) - cos(phi / 2)); ambient x material ambient; attenuation 0-2), then material diffuse,
// specular, scene ambient x material ambient + emissive, power, the fog factors and the fog colour.
CB0 { vec4 zCommon[48]; };
// Vertex base (slot 1): the screen and projection matrices, three columns of the view and world matrices, the
// model value and the three switches.
CB1 { mat4 zScreen; mat4 zProjection; vec4 zView[3]; vec4 zWorld[3]; vec4 zModelValue; vec4 zSwitch; };
// Texture transform (slot 2): its first two columns.
CB2 { vec4 zTexturePad[12]; vec4 zTextureTransform[2]; };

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
