// The vertex stage's constant buffers. Common (slot 0): per light i the vectors 7i .. 7i + 6 (type; view-space
// position, range squared; view-space direction, falloff; diffuse, cos(phi / 2); specular,
// 1 / (cos(theta / 2) - cos(phi / 2)); ambient x material ambient; attenuation 0-2), then material diffuse,
// specular, scene ambient x material ambient + emissive, power, the fog factors and the fog colour.
CB0 { vec4 zCommon[48]; };
// Vertex base (slot 1): the screen and projection matrices, three columns of the view and world matrices, the
// model value and the three switches.
CB1 { mat4 zScreen; mat4 zProjection; vec4 zView[3]; vec4 zWorld[3]; vec4 zModelValue; vec4 zSwitch; };
// Texture transform (slot 2): the light view-projection matrices of the three shadow-map slots (four columns
// each), then the texture transform's first two columns.
CB2 { vec4 zShadowMatrix[12]; vec4 zTextureTransform[2]; };
