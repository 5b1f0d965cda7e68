// The 3-D pack's pixel shaders. MODE 0 unlit, 1 lit per vertex (the vertex stage's colours), 2 lit per pixel by
// lights 0-5 of the types LIGHTn, 3 a shadow map (the depth as colour, alpha tested). KIND and COMPARE as in the
// base pixel shaders; the texture is tex0 at coordinate set 0; the fog factor arrives in extra0.x and the fog
// colour is the common constants'. The first pixel option (constant 15) leaves the texture alpha out.
// EXTRA: shadow maps in use.
uniform sampler2D tex0;

#if MODE == 2
void zAddLight(int i, int type, vec3 p, vec3 n, inout vec3 lit, inout vec3 shine, inout vec3 ambient) {
  vec4 position = zCommonPS[7 * i + 1], direction = zCommonPS[7 * i + 2], colour = zCommonPS[7 * i + 3];
  vec4 spec = zCommonPS[7 * i + 4];
  vec3 l;
  float atten = 1.0;
  if (type == 3) {
    l = -normalize(direction.xyz);
  } else {
    vec3 toLight = position.xyz - p;
    float d2 = dot(toLight, toLight);
    if (d2 > position.w) return;
    float d = sqrt(d2);
    l = d > 0.0 ? toLight / d : vec3(0.0, 0.0, 1.0);
    vec3 a = zCommonPS[7 * i + 6].xyz;
    float divisor = a.x + a.y * d + a.z * d2;
    atten = divisor > 0.0 ? 1.0 / divisor : 1.0;
    if (type == 2) {
      float rho = dot(-l, normalize(direction.xyz));
      float t = (rho - colour.w) * spec.w;
      atten *= rho <= colour.w ? 0.0 : (t >= 1.0 ? 1.0 : pow(max(t, 0.0), direction.w));
    }
  }
  float nl = dot(n, l);
  lit += atten * max(nl, 0.0) * colour.rgb;
  vec3 eye = length(p) > 0.0 ? normalize(-p) : vec3(0.0, 0.0, -1.0);
  if (nl > 0.0) shine += atten * pow(max(dot(n, normalize(l + eye)), 0.0), zCommonPS[45].x) * spec.rgb;
  ambient += atten * zCommonPS[7 * i + 5].rgb;
}
#endif

void main() {
#if MODE == 3
  vec4 t = texture(tex0, zarv_tex0.xy);
  if (!zAlphaPasses(t.a * zarv_color0.a)) discard;
  float depth = zarv_extra1.y != 0.0 ? zarv_extra1.x / zarv_extra1.y : 0.0;
  SV_Target0 = vec4(depth, depth, depth, 1.0);
#else
  vec4 d = zarv_color0;
  vec4 specular = zarv_color1;
#if MODE == 0
  specular = vec4(0.0);
#elif MODE == 2
  vec3 p = zarv_extra1.xyz;
  vec3 n = length(zarv_extra2.xyz) > 0.0 ? normalize(zarv_extra2.xyz) : vec3(0.0);
  vec3 lit = vec3(0.0), shine = vec3(0.0), ambient = vec3(0.0);
#if LIGHT0 != 0
  zAddLight(0, LIGHT0, p, n, lit, shine, ambient);
#endif
#if LIGHT1 != 0
  zAddLight(1, LIGHT1, p, n, lit, shine, ambient);
#endif
#if LIGHT2 != 0
  zAddLight(2, LIGHT2, p, n, lit, shine, ambient);
#endif
#if LIGHT3 != 0
  zAddLight(3, LIGHT3, p, n, lit, shine, ambient);
#endif
#if LIGHT4 != 0
  zAddLight(4, LIGHT4, p, n, lit, shine, ambient);
#endif
#if LIGHT5 != 0
  zAddLight(5, LIGHT5, p, n, lit, shine, ambient);
#endif
  vec4 material = zCommonPS[42];
  d = vec4(clamp(material.rgb * lit + ambient + zCommonPS[44].rgb, 0.0, 1.0), material.a);
  specular = vec4(clamp(zCommonPS[43].rgb * shine, 0.0, 1.0), 0.0);
#endif
  vec4 c = zKindColour(KIND, texture(tex0, zarv_tex0.xy), d, zIgnore.w < 0.5);
  c.rgb = clamp(c.rgb + specular.rgb, 0.0, 1.0);
  // Fog: the fog colour where the factor falls towards 0.
  c.rgb = mix(zCommonPS[47].rgb, c.rgb, clamp(zarv_extra0.x, 0.0, 1.0));
  if (!zAlphaPasses(c.a)) discard;
  SV_Target0 = zFinish(c);
#endif
}
