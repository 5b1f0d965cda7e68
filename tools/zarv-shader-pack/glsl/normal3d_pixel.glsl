// The 3-D pack's pixel shaders. MODE 0 unlit, 1 lit per vertex (the vertex stage's colours), 2 lit per pixel by
// lights 0-5 of the types LIGHTn, 3 a shadow map (the depth as colour, alpha tested). KIND and COMPARE as in the
// base pixel shaders; the texture is tex0 at coordinate set 0; the fog factor arrives in extra0.x and the fog
// colour is the common constants'. The first pixel option (constant 15) leaves the texture alpha out.
// EXTRA: shadow maps in use. NO_SPECULAR 1 leaves the specular highlight out. zPixelPrologue gathers what the
// back end's constants hold into the names used here. Z_MATERIAL_MAPS (the Direct3D 9 model pack's combined
// shaders, which draw model lists lit by more than three lights) lays the material maps over the colour as the
// model pixel shaders do (material_maps.glsl).
uniform sampler2D tex0;

void main() {
  zPixelPrologue();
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
#if NO_SPECULAR
  specular = vec4(0.0);
#endif
#ifdef Z_MATERIAL_MAPS
  specular.rgb = zSpecularMap(specular.rgb, zarv_tex0.xy);
  vec4 c = zKindColour(KIND, zSecondLayer(texture(tex0, zarv_tex0.xy), zarv_tex1.xy), d, zIgnore.w < 0.5);
  c.rgb = zSphereMap(c.rgb, zarv_tex2.xyz);
#else
  vec4 c = zKindColour(KIND, texture(tex0, zarv_tex0.xy), d, zIgnore.w < 0.5);
#endif
  c.rgb = clamp(c.rgb + specular.rgb, 0.0, 1.0);
  // Fog: the fog colour where the factor falls towards 0.
  c.rgb = mix(Z_FOG_COLOUR.rgb, c.rgb, clamp(zarv_extra0.x, 0.0, 1.0));
  if (!zAlphaPasses(c.a)) discard;
  SV_Target0 = zFinish(c);
#endif
}
