// The Direct3D 9 side of the per-pixel lit model pixel stage: the shared 3-D pixel stage reads the Direct3D 11
// common layout, which the prologue gathers from the pixel registers: c1 scene ambient x material ambient +
// emissive, c2-c4 the material diffuse, specular and power, c8 the fog colour, c32 + 7i the block of light i
// (as the vertex registers hold it).
vec4 zCommonPS[48];

void zPixelPrologue() {
  for (int i = 0; i < 6; ++i) {
    int b = 32 + 7 * i;
    zCommonPS[7 * i] = vec4(0.0);
    zCommonPS[7 * i + 1] = vec4(ps_c[b].xyz, ps_c[b + 5].x);
    zCommonPS[7 * i + 2] = vec4(ps_c[b + 1].xyz, ps_c[b + 5].y);
    zCommonPS[7 * i + 3] = vec4(ps_c[b + 2].rgb, ps_c[b + 6].y);
    zCommonPS[7 * i + 4] = vec4(ps_c[b + 3].rgb, ps_c[b + 6].z);
    zCommonPS[7 * i + 5] = ps_c[b + 4];
    zCommonPS[7 * i + 6] = vec4(ps_c[b + 5].z, ps_c[b + 5].w, ps_c[b + 6].x, 0.0);
  }
  zCommonPS[42] = ps_c[2];
  zCommonPS[43] = ps_c[3];
  zCommonPS[44] = ps_c[1];
  zCommonPS[45] = ps_c[4];
  zCommonPS[46] = vec4(0.0);
  zCommonPS[47] = ps_c[8];
}
