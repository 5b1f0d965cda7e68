// The transfer vertex shaders: positions already in clip space, COORDINATES coordinate sets passed straight
// through.
void main() {
  gl_Position = vec4(POSITION0.xy, 0.0, 1.0);
  zarv_tex0 = TEXCOORD0;
  zarv_tex1 = TEXCOORD1;
#if COORDINATES == 8
  zarv_tex2 = TEXCOORD2;
  zarv_tex3 = TEXCOORD3;
  zarv_tex4 = TEXCOORD4;
  zarv_tex5 = TEXCOORD5;
  zarv_tex6 = TEXCOORD6;
  zarv_tex7 = TEXCOORD7;
#endif
}
