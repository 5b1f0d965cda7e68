// The model vertex shaders, for the model vertex layouts. SKIN 0 rigid (the world rows), 1 up to four bones,
// 2 up to eight: the bone numbers are rows of the bone matrices (three per matrix, as the vertex stores them;
// zRows reads them where the back end keeps them) and the weights blend the bones' transforms. NORMAL_MAP 1 when
// the vertex carries a tangent and binormal: lit, the vertex passes on the view-space position (extra1.xyz),
// normal (extra2.xyz), tangent (extra3.xyz) and binormal (the w of extra1-3), its unlit material colour, and the
// light types (extra0.z, two bits each, as Z_LIGHT_TYPES gives them) with extra0.w 1, for the pixel stage to light
// through the normal map. Every variant passes on the view-space normal (tex2), where the sphere map is read.
// LIT 1 lights the vertex by lights 0 .. 2 of the types LIGHTn (0 none, 1 point, 2 spot, 3 directional) as the
// fixed-function pipeline does; LIT 0 takes the vertex diffuse colour as it is; PER_PIXEL 1 leaves the lighting
// to the pixel stage, passing on the view-space position (extra1) and normal (extra2); SHADOW_DEPTH 1 draws into
// a shadow map, passing on the clip depth and w (extra1). OUTLINE 1 draws the toon outline: the colour is the
// material's diffuse colour. FOG: the fog mode (0 none, 1 exponential, 2 squared exponential, 3 linear). The
// model value (x) pushes the position out along the normal: the width of the toon outline pass, 0 for the mesh
// pass. SHADOW_MAPS: the shadow-map slots the pixel stage reads (0 .. 3); for each the vertex passes on its
// light-space clip position (the world position through the slot's light view-projection, zShadowMatrix) in
// zarv_tex5 + slot, and a lit vertex leaves its lighting to the pixel stage as NORMAL_MAP does (without the
// tangent frame), so that each light can be shadowed on its own. Z_LIGHT_TYPES: the light types packed two bits
// each, the light class's unless the back end reads them from its registers. zModelPrologue gathers what the back
// end's constants hold into the names used here.
#ifndef Z_LIGHT_TYPES
#define Z_LIGHT_TYPES float(LIGHT0 + 4 * LIGHT1 + 16 * LIGHT2)
#endif
vec4 zShadowPosition(int slot, vec3 world) {
  vec4 q = vec4(world, 1.0);
  return vec4(dot(q, zShadowMatrix[4 * slot]), dot(q, zShadowMatrix[4 * slot + 1]),
              dot(q, zShadowMatrix[4 * slot + 2]), dot(q, zShadowMatrix[4 * slot + 3]));
}
vec3 zToViewDirection(vec3 d) {
  return vec3(dot(d, zView[0].xyz), dot(d, zView[1].xyz), dot(d, zView[2].xyz));
}

void main() {
  zModelPrologue();
  vec3 position = POSITION0.xyz + NORMAL0.xyz * zModelValue.x;
#if SKIN == 0
  vec3 world = zToWorld(position);
  vec3 worldNormal = vec3(dot(NORMAL0.xyz, zWorld[0].xyz), dot(NORMAL0.xyz, zWorld[1].xyz),
                          dot(NORMAL0.xyz, zWorld[2].xyz));
#if NORMAL_MAP
  vec3 worldTangent = vec3(dot(TANGENT0.xyz, zWorld[0].xyz), dot(TANGENT0.xyz, zWorld[1].xyz),
                           dot(TANGENT0.xyz, zWorld[2].xyz));
  vec3 worldBinormal = vec3(dot(BINORMAL0.xyz, zWorld[0].xyz), dot(BINORMAL0.xyz, zWorld[1].xyz),
                            dot(BINORMAL0.xyz, zWorld[2].xyz));
#endif
#else
  vec3 world = vec3(0.0), worldNormal = vec3(0.0), worldTangent = vec3(0.0), worldBinormal = vec3(0.0);
  for (int k = 0; k < 4; ++k) {
    int b = int(BLENDINDICES0[k] + 0.5);
    world += BLENDWEIGHT0[k] * zRows(b, position, 1.0);
    worldNormal += BLENDWEIGHT0[k] * zRows(b, NORMAL0.xyz, 0.0);
#if NORMAL_MAP
    worldTangent += BLENDWEIGHT0[k] * zRows(b, TANGENT0.xyz, 0.0);
    worldBinormal += BLENDWEIGHT0[k] * zRows(b, BINORMAL0.xyz, 0.0);
#endif
  }
#if SKIN == 2
  for (int k = 0; k < 4; ++k) {
    int b = int(BLENDINDICES1[k] + 0.5);
    world += BLENDWEIGHT1[k] * zRows(b, position, 1.0);
    worldNormal += BLENDWEIGHT1[k] * zRows(b, NORMAL0.xyz, 0.0);
#if NORMAL_MAP
    worldTangent += BLENDWEIGHT1[k] * zRows(b, TANGENT0.xyz, 0.0);
    worldBinormal += BLENDWEIGHT1[k] * zRows(b, BINORMAL0.xyz, 0.0);
#endif
  }
#endif
#endif
  vec3 view = zToView(world);
  gl_Position = vec4(view, 1.0) * zProjection;
  zarv_tex0 = vec4(zTransformTexture(TEXCOORD0.xy), 0.0, 1.0);
  zarv_tex1 = vec4(TEXCOORD1.xy, 0.0, 1.0);
  zarv_extra0 = vec4(zFogFactor(FOG, view.z), view.z, 0.0, 0.0);
  zarv_tex2 = vec4(zToViewDirection(worldNormal), 0.0);
#if SHADOW_MAPS > 0
  zarv_tex5 = zShadowPosition(0, world);
#endif
#if SHADOW_MAPS > 1
  zarv_tex6 = zShadowPosition(1, world);
#endif
#if SHADOW_MAPS > 2
  zarv_tex7 = zShadowPosition(2, world);
#endif
#if LIT
  vec3 n = zToViewDirection(worldNormal);
  n = length(n) > 0.0 ? normalize(n) : n;
  vec3 lit = vec3(0.0), shine = vec3(0.0), ambient = vec3(0.0);
#if LIGHT0 != 0
  zAddLight(0, LIGHT0, view, n, lit, shine, ambient);
#endif
#if LIGHT1 != 0
  zAddLight(1, LIGHT1, view, n, lit, shine, ambient);
#endif
#if LIGHT2 != 0
  zAddLight(2, LIGHT2, view, n, lit, shine, ambient);
#endif
  vec4 material = zCommon[42];
  if (zSwitch.x > 0.5) material *= COLOR0;
  zarv_color0 = vec4(clamp(material.rgb * lit + ambient + zCommon[44].rgb, 0.0, 1.0), material.a);
  zarv_color1 = vec4(clamp(zCommon[43].rgb * shine, 0.0, 1.0), 0.0);
#if NORMAL_MAP
  vec3 t = zToViewDirection(worldTangent), b = zToViewDirection(worldBinormal);
  t = length(t) > 0.0 ? normalize(t) : t;
  b = length(b) > 0.0 ? normalize(b) : b;
  zarv_extra0.zw = vec2(Z_LIGHT_TYPES, 1.0);
  zarv_extra1 = vec4(view, b.x);
  zarv_extra2 = vec4(n, b.y);
  zarv_extra3 = vec4(t, b.z);
  zarv_color0 = material;
  zarv_color1 = vec4(0.0);
#elif SHADOW_MAPS > 0
  zarv_extra0.zw = vec2(Z_LIGHT_TYPES, 1.0);
  zarv_extra1 = vec4(view, 0.0);
  zarv_extra2 = vec4(n, 0.0);
  zarv_extra3 = vec4(0.0);
  zarv_color0 = material;
  zarv_color1 = vec4(0.0);
#endif
#elif SHADOW_DEPTH
  zarv_extra1 = vec4(gl_Position.zw, 0.0, 0.0);
  zarv_color0 = zCommon[42];
  zarv_color1 = vec4(0.0);
#elif PER_PIXEL
  vec3 n = vec3(dot(worldNormal, zView[0].xyz), dot(worldNormal, zView[1].xyz), dot(worldNormal, zView[2].xyz));
  zarv_extra1 = vec4(view, 1.0);
  zarv_extra2 = vec4(length(n) > 0.0 ? normalize(n) : n, 0.0);
  zarv_color0 = COLOR0;
  zarv_color1 = vec4(0.0);
#elif OUTLINE
  zarv_color0 = zCommon[42];
  zarv_color1 = vec4(0.0);
#else
  zarv_color0 = COLOR0;
  zarv_color1 = vec4(0.0);
#endif
}
