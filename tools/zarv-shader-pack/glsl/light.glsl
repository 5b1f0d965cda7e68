// One light of a known type (1 point, 2 spot, 3 directional) at the view-space position p with normal n, added
// to the sums, as the fixed-function pipeline lights. Z_COMMON names the common constants of the including stage.
void zAddLight(int i, int type, vec3 p, vec3 n, inout vec3 lit, inout vec3 shine, inout vec3 ambient) {
  vec4 position = Z_COMMON[7 * i + 1], direction = Z_COMMON[7 * i + 2], colour = Z_COMMON[7 * i + 3];
  vec4 spec = Z_COMMON[7 * i + 4];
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
    vec3 a = Z_COMMON[7 * i + 6].xyz;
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
  if (nl > 0.0) shine += atten * pow(max(dot(n, normalize(l + eye)), 0.0), Z_COMMON[45].x) * spec.rgb;
  ambient += atten * Z_COMMON[7 * i + 5].rgb;
}
