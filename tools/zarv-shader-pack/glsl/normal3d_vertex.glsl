// The 3-D pack's vertex shaders for VERTEX3D. MODE 0 unlit, 1 lit per vertex by lights 0 .. LIGHTS - 1 of the
// types LIGHTn (1 point, 2 spot, 3 directional, 0 none), 2 lit per pixel (the view-space position and normal go
// to the pixel stage), 3 a shadow map's depth. FOG: the fog mode (0 none, 1 exponential, 2 squared exponential,
// 3 linear); the factor goes to the pixel stage in extra0.x. EXTRA: shadow maps in use (the view position is
// passed on as well).

#if MODE == 1
// One light of a known type at the view-space position p with normal n, added to the sums.
void zAddLight(int i, int type, vec3 p, vec3 n, inout vec3 lit, inout vec3 shine, inout vec3 ambient) {
  vec4 position = zCommon[7 * i + 1], direction = zCommon[7 * i + 2], colour = zCommon[7 * i + 3];
  vec4 spec = zCommon[7 * i + 4];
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
    vec3 a = zCommon[7 * i + 6].xyz;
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
  if (nl > 0.0) shine += atten * pow(max(dot(n, normalize(l + eye)), 0.0), zCommon[45].x) * spec.rgb;
  ambient += atten * zCommon[7 * i + 5].rgb;
}
#endif

void main() {
  vec3 view = zToView(zToWorld(POSITION0.xyz));
  gl_Position = vec4(view, 1.0) * zProjection;
  zarv_color0 = COLOR0;
  zarv_color1 = COLOR1;
  zarv_tex0 = vec4(zTransformTexture(TEXCOORD0.xy), 0.0, 1.0);
  zarv_tex1 = vec4(TEXCOORD1.xy, 0.0, 1.0);
  zarv_extra0 = vec4(zFogFactor(FOG, view.z), view.z, 0.0, 0.0);
#if MODE == 1
  vec3 n = zNormalToView(NORMAL0.xyz);
  vec3 lit = vec3(0.0), shine = vec3(0.0), ambient = vec3(0.0);
#if LIGHTS > 0 && LIGHT0 != 0
  zAddLight(0, LIGHT0, view, n, lit, shine, ambient);
#endif
#if LIGHTS > 1 && LIGHT1 != 0
  zAddLight(1, LIGHT1, view, n, lit, shine, ambient);
#endif
#if LIGHTS > 2 && LIGHT2 != 0
  zAddLight(2, LIGHT2, view, n, lit, shine, ambient);
#endif
  vec4 material = zCommon[42];
  if (zSwitch.x > 0.5) material *= COLOR0;
  zarv_color0 = vec4(clamp(material.rgb * lit + ambient + zCommon[44].rgb, 0.0, 1.0), material.a);
  zarv_color1 = vec4(clamp(zCommon[43].rgb * shine, 0.0, 1.0), 0.0);
#elif MODE == 2
  zarv_extra1 = vec4(view, 1.0);
  zarv_extra2 = vec4(zNormalToView(NORMAL0.xyz), 0.0);
#elif MODE == 3
  zarv_extra1 = vec4(gl_Position.zw, 0.0, 0.0);
#endif
#if EXTRA
  zarv_extra3 = vec4(view, 1.0);
#endif
}
