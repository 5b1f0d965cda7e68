// Emulating fixed-function blending on Direct3D 11: the draw-setting part of the shadow becomes an effective blend
// kind (a row of the blend table), an alpha test done by the pixel shader, a factor colour, the pixel-shader
// resources and one pixel shader of the base sets; the blend kind becomes a blend-state object.
#pragma once

#include "platform/include/win_d3d11.h"

// The rule wipe's factor blue (scale) and alpha (offset) for a border and a range above 1.
struct D3D11_WIPE_FACTORS {
  float scale;
  float offset;
};
D3D11_WIPE_FACTORS D3D11_WipeFactors(int border, int range);

// The blend description of a blend kind: 0..31 the table's row (alpha kept: ZERO, ONE, ADD for alpha), 32 the
// seven custom parameters through the factor and operation maps.
void Graphics_D3D11_BlendDescOfKind(int kind, const int params[7], int keepDestAlpha, D3D11_BLEND_DESC* desc);

// Makes (or takes from the cache) the blend object of the state cache's blend kind and sends it: 0, or -1 without
// a device or when it cannot be made (logged; the previous object stays bound). Run when BlendChanged is set.
int Graphics_D3D11_StateCache_CreateBlendState();

// What the blend-and-shader step chose, for tests.
struct D3D11_BLEND_CHOICE {
  int kind;          // the effective blend kind
  int alphaTestOn;
  int alphaFunc;     // comparison when on
  int alphaRef;
  int compare;       // the general-comparison shader variant
  int set;           // -1 untextured, 0 texture only, 1-3 blend-graph modes 0-2
  int shaderIndex;   // within the set
  int textureKind;   // 0, 1, 2
  int hasFactor;
  float factor[4];
};
// The choice for the current draw state (no device needed).
D3D11_BLEND_CHOICE D3D11_ChooseBlendAndShader();

// 0, -1 without a device or when the chosen pixel shader was not made (nothing is bound then).
int Graphics_D3D11_StateCache_ApplyBlendAndShaders();
