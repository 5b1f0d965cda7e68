// The model pixel shaders: texture slot 0 modulated by the lit colour, the specular added (SPECULAR 1), the fog
// colour (Z_FOG_COLOUR, where the back end keeps it) where the factor falls towards 0, then the alpha test
// (COMPARE as in the base pixel shaders), the additive colour and the multiply-by-alpha switch.
// TOON 1 shades through the gradation textures: the lit colour at full brightness (the same hue and saturation,
// its largest channel 1; white for greys and black) times the diffuse gradation (slot 3) read at the lit colour's
// largest channel, and the specular the same way through the specular gradation (slot 4).
// NORMAL_MAP 1 lights each pixel (with Z_NORMAL_MAP_LIGHTING, which the normal-mapped shaders of both packs
// define): the normal map (slot 1, at the material's coordinates, each channel 2t - 1) turns the normal in the
// tangent frame the vertex stage passes on, and the lights the vertex stage names light it with the material it
// passes on.
// The material maps (material_maps.glsl): the specular map scales the highlight before the toon step, the second
// layer joins the first texture before the lit colour modulates it, the sphere map (at the view-space normal the
// vertex stage passes on in tex2) meets the lit, textured colour before the highlight is added.
// SHADOW_MAPS: the shadow-map slots read (0 .. 3). A pixel the vertex stage left to be lit here (extra0.w 1) has
// each light scaled by the share of it the shadow maps let through (zLightVisibility); where lighting is off the
// colours arrive as they are and no shadow falls. Z_GATHER_PIXEL_CONSTANTS: the back end's registers are gathered
// into the common names first (zPixelPrologue).
uniform sampler2D tex0;
uniform sampler2D tex1;
uniform sampler2D tex3;
uniform sampler2D tex4;

#if TOON
vec3 zFullBrightness(vec3 c) {
  float high = max(c.r, max(c.g, c.b)), low = min(c.r, min(c.g, c.b));
  return c.r + c.g + c.b < 1e-5 || high - low < 1e-5 ? vec3(1.0) : c / high;
}
vec3 zGradation(sampler2D ramp, vec3 c) {
  float high = clamp(max(c.r, max(c.g, c.b)), 0.0, 1.0);
  return zFullBrightness(c) * texture(ramp, vec2(high, 0.5)).rgb;
}
#endif

void main() {
  vec4 lit = zarv_color0;
  vec4 shine = zarv_color1;
#if (NORMAL_MAP && defined(Z_NORMAL_MAP_LIGHTING)) || SHADOW_MAPS > 0
  if (zarv_extra0.w > 0.5) {
#ifdef Z_GATHER_PIXEL_CONSTANTS
    zPixelPrologue();
#endif
#if NORMAL_MAP && defined(Z_NORMAL_MAP_LIGHTING)
    vec3 t = vec3(zarv_extra3.xyz), b = vec3(zarv_extra1.w, zarv_extra2.w, zarv_extra3.w);
    vec3 m = texture(tex1, zarv_tex0.xy).rgb * 2.0 - 1.0;
    vec3 n = t * m.x + b * m.y + zarv_extra2.xyz * m.z;
#else
    vec3 n = zarv_extra2.xyz;
#endif
    n = length(n) > 0.0 ? normalize(n) : n;
    vec3 sum = vec3(0.0), highlight = vec3(0.0), ambient = vec3(0.0);
    int types = int(zarv_extra0.z + 0.5);
    for (int i = 0; i < 3; ++i) {
      int type = (types >> (2 * i)) & 3;
      if (type == 0) continue;
      vec3 lightSum = vec3(0.0), lightHighlight = vec3(0.0);
      zAddLight(i, type, zarv_extra1.xyz, n, lightSum, lightHighlight, ambient);
      float share = zLightVisibility(i);
      sum += share * lightSum;
      highlight += share * lightHighlight;
    }
    lit = vec4(clamp(zarv_color0.rgb * sum + ambient + Z_COMMON[44].rgb, 0.0, 1.0), zarv_color0.a);
    shine = vec4(clamp(Z_COMMON[43].rgb * highlight, 0.0, 1.0), 0.0);
  }
#endif
  shine.rgb = zSpecularMap(shine.rgb, zarv_tex0.xy);
#if TOON
  lit.rgb = zGradation(tex3, lit.rgb);
  shine.rgb = max(shine.r, max(shine.g, shine.b)) > 0.0 ? zGradation(tex4, shine.rgb) : vec3(0.0);
#endif
  vec4 c = zSecondLayer(texture(tex0, zarv_tex0.xy), zarv_tex1.xy) * lit;
  c.rgb = zSphereMap(c.rgb, zarv_tex2.xyz);
#if SPECULAR
  c.rgb = clamp(c.rgb + shine.rgb, 0.0, 1.0);
#endif
  c.rgb = mix(Z_FOG_COLOUR.rgb, c.rgb, clamp(zarv_extra0.x, 0.0, 1.0));
  if (!zAlphaPasses(c.a)) discard;
  SV_Target0 = zFinish(c);
}
