// The material maps the model pixel stages lay over the colour, as the words Z_MAP_WORDS (where the back end keeps
// them) say: x the sphere map (0 none, 1 multiplies the lit colour, 2 adds to it), y the second texture layer
// (0 none, 1 laid over the first texture by its own alpha, 2 multiplies it, 3 adds to it), z the specular map in
// slot 2 (0 none, 1 it scales the highlight). A word, not the texture, tells a bound map: an empty slot's size or
// texels say nothing reliable.
uniform sampler2D tex2;
uniform sampler2D tex5;
uniform sampler2D tex7;

int zMapWord(float w) { return int(w + 0.5); }

// The first texture with the second layer (slot 7, at coordinate set 1) over it; the alpha stays the first's.
vec4 zSecondLayer(vec4 base, vec2 uv) {
  int mode = zMapWord(Z_MAP_WORDS.y);
  if (mode == 0) return base;
  vec4 t = texture(tex7, uv);
  if (mode == 2) return vec4(base.rgb * t.rgb, base.a);
  if (mode == 3) return vec4(min(base.rgb + t.rgb, 1.0), base.a);
  return vec4(mix(base.rgb, t.rgb, t.a), base.a);
}

// The sphere map (slot 5) read where the view-space normal n points, as fixed-function sphere mapping reads it:
// u = n.x / 2 + 0.5, v = -n.y / 2 + 0.5 (view-space y up, texture v down).
vec3 zSphereMap(vec3 c, vec3 n) {
  int mode = zMapWord(Z_MAP_WORDS.x);
  if (mode == 0) return c;
  n = length(n) > 0.0 ? normalize(n) : vec3(0.0, 0.0, -1.0);
  vec3 s = texture(tex5, vec2(n.x * 0.5 + 0.5, -n.y * 0.5 + 0.5)).rgb;
  return mode == 2 ? min(c + s, 1.0) : c * s;
}

// The highlight scaled by the specular map (slot 2, at the material's coordinates) when there is one.
vec3 zSpecularMap(vec3 shine, vec2 uv) {
  return zMapWord(Z_MAP_WORDS.z) != 0 ? shine * texture(tex2, uv).rgb : shine;
}
