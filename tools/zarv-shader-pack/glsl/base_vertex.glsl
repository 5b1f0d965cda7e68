// The base vertex shader of vertex format FORMAT. Formats 0-2 carry screen pixel positions, placed with the
// screen matrix; formats 3-6 are world positions, through the world, view and projection matrices, with the
// linear fog factor of the common constants for the pixel stage (extra0.x) and, for the formats with a normal
// (5 and 6), lit by the lights whose type constant is not 0; without such a light the vertex colours pass.
// Format 2 (a texture and a blend texture): coordinate set 0 is the blend texture's, set 1 the drawn texture's.

// The lit colour of a view-space position and normal: the material colours and every light of the common
// constants (1 point, 2 spot, 3 directional), as the fixed-function pipeline lights a vertex.
void zLight(vec3 p, vec3 n, vec4 vertexColour, out vec4 diffuse, out vec4 specular) {
  vec3 lit = vec3(0.0), shine = vec3(0.0), ambient = vec3(0.0);
  for (int i = 0; i < 6; ++i) {
    int type = int(zCommon[7 * i].x + 0.5);
    if (type >= 1 && type <= 3) zAddLight(i, type, p, n, lit, shine, ambient);
  }
  vec4 material = zCommon[42];
  // Switch 1 takes the material's diffuse colour from the vertex colour, as the vertex-colour material source.
  if (zSwitch.x > 0.5) material *= vertexColour;
  diffuse = vec4(clamp(material.rgb * lit + ambient + zCommon[44].rgb, 0.0, 1.0), material.a);
  specular = vec4(clamp(zCommon[43].rgb * shine, 0.0, 1.0), 0.0);
}

void main() {
#if FORMAT <= 2
  gl_Position = vec4(POSITION0.xy, POSITION0.z, 1.0) * zScreen;
  zarv_color0 = COLOR0;
#else
  vec3 world = zToWorld(POSITION0.xyz);
  vec3 view = zToView(world);
  gl_Position = vec4(view, 1.0) * zProjection;
  zarv_color0 = COLOR0;
#if FORMAT >= 5
  bool anyLight = false;
  for (int i = 0; i < 6; ++i) anyLight = anyLight || int(zCommon[7 * i].x + 0.5) != 0;
  if (anyLight) {
    vec4 diffuse, specular;
    zLight(view, zNormalToView(NORMAL0.xyz), COLOR0, diffuse, specular);
    zarv_color0 = diffuse;
    zarv_color1 = specular;
  } else {
    zarv_color1 = COLOR1;
  }
#endif
  // The fog factor for the pixel shaders that fog (the linear form, which the fog range sets up).
  zarv_extra0 = vec4(zFogFactor(3, view.z), view.z, 0.0, 0.0);
#endif
#if FORMAT == 1 || FORMAT == 4
  zarv_tex0 = vec4(zTransformTexture(TEXCOORD0.xy), 0.0, 1.0);
#elif FORMAT == 2
  zarv_tex0 = vec4(TEXCOORD0.xy, 0.0, 1.0);
  zarv_tex1 = vec4(zTransformTexture(TEXCOORD1.xy), 0.0, 1.0);
  zarv_color1 = COLOR1;
#elif FORMAT >= 5
  zarv_tex0 = vec4(zTransformTexture(TEXCOORD0.xy), 0.0, 1.0);
  zarv_tex1 = vec4(TEXCOORD1.xy, 0.0, 1.0);
#endif
}
