// The Direct3D 9 base 2-D vertex shader: the back end's vertices come pre-transformed (x, y in target pixels, z,
// and rhw), with the diffuse and specular colours and up to eight coordinate sets passed on as they are. The GL
// layer gives every program zarv_target = (2 / target width, 2 / target height); pixel (x, y) lands where
// Direct3D 9 puts it, the layer moving every program's position by half a pixel after this shader.
uniform vec4 zarv_target;

void main() {
  float w = POSITIONT0.w == 0.0 ? 1.0 : 1.0 / POSITIONT0.w;
  vec2 p = vec2(POSITIONT0.x * zarv_target.x - 1.0, 1.0 - POSITIONT0.y * zarv_target.y);
  gl_Position = vec4(p * w, POSITIONT0.z * w, w);
  zarv_color0 = COLOR0;
  zarv_color1 = COLOR1;
  zarv_tex0 = TEXCOORD0;
  zarv_tex1 = TEXCOORD1;
  zarv_tex2 = TEXCOORD2;
  zarv_tex3 = TEXCOORD3;
  zarv_tex4 = TEXCOORD4;
  zarv_tex5 = TEXCOORD5;
  zarv_tex6 = TEXCOORD6;
  zarv_tex7 = TEXCOORD7;
}
