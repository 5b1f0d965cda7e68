// The transfer pixel shader: the source texel as it is.
uniform sampler2D tex0;

void main() { SV_Target0 = texture(tex0, zarv_tex0.xy); }
