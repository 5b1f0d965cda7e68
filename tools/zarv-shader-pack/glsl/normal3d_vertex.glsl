// The 3-D pack's vertex shaders for VERTEX3D. MODE 0 unlit, 1 lit per vertex by lights 0 .. LIGHTS - 1 of the
// types LIGHTn (1 point, 2 spot, 3 directional, 0 none), 2 lit per pixel (the view-space position and normal go
// to the pixel stage), 3 a shadow map's depth. FOG: the fog mode (0 none, 1 exponential, 2 squared exponential,
// 3 linear); the factor goes to the pixel stage in extra0.x. EXTRA: shadow maps in use (the view position is
// passed on as well).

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
