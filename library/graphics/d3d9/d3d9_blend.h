// Blend and texture-stage state on Direct3D 9: the draw settings' blend mode, blend texture, texture-alpha flags
// and alpha test become blend render states plus either one of the library's pixel shaders or a fixed-function
// texture-stage program. The programs are generated once from a few rules (one per blend-texture slot and kind)
// instead of being typed in as 336 blocks, so that a rule can be read, changed and tested in one place.
#pragma once

#include "platform/include/win_d3d9.h"

#include <cstdint>

// One stage of a setting; -1 in any field leaves that value as the device has it. In a program block the first
// entry's texture field holds the stage count.
struct D3D9_STAGE_SETUP {
  intptr_t texture;  // texture pointer or graph / shadow-map handle
  int texCoordIndex;
  int resultToTemp;
  int16_t alphaArg1, alphaArg2, alphaOp, colourArg1, colourArg2, colourOp;
};

// A complete alpha-test, blend and stage setting applied in one call (masks, filters, the flip, models).
struct D3D9_USER_BLEND_INFO {
  int alphaTestEnable, alphaRef, alphaFunc;
  int alphaBlendEnable, separateAlphaBlendEnable;
  int textureFactor;
  int srcBlend, destBlend, blendOp;  // -1: unchanged
  int srcBlendAlpha, destBlendAlpha, blendOpAlpha;
  int stageCount;
  D3D9_STAGE_SETUP stages[16];
};

// A row of the blend-mode table: six factors and ops (-1: unchanged), the pixel-shader kind, blending on,
// separate alpha, and whether blending also tests alpha GREATER 0.
struct D3D9_BLEND_MODE_ROW {
  int src, dest, op, srcAlpha, destAlpha, opAlpha;
  int kind, blendOn, separateAlpha, test;
};
inline constexpr int D3D9_BLEND_MODES = 33;
inline constexpr int D3D9_BLEND_MODE_CUSTOM = 32;
extern const D3D9_BLEND_MODE_ROW D3D9_BLEND_MODE_TABLE[D3D9_BLEND_MODES];
// Custom blend factor 0..10 to D3DBLEND.
extern const int D3D9_BLEND_FACTOR_MAP[11];
// Custom blend operation 0..4 to D3DBLENDOP: ADD, SUBTRACT, REVSUBTRACT, MIN, MAX.
extern const int D3D9_BLEND_OP_MAP[5];
// The Direct3D value of a custom factor or operation; anything outside its map gives ONE or ADD.
int Graphics_D3D9_CustomBlendFactor(int value);
int Graphics_D3D9_CustomBlendOp(int value);

// The fixed-function programs: 336 blocks of 16 stages, indexed by kind 0..6, blend-texture slot 0..3 (0 none,
// 1 + blend texture type), A (modulate by vertex colour), B (vertex alpha used) and H (texture-alpha mode 0..2).
inline constexpr int D3D9_FIXED_STAGE_BLOCKS = 336;
int Graphics_D3D9_FixedStageBlockIndex(int kind, int slot, int a, int b, int h);
// The generated table (built on first use).
const D3D9_STAGE_SETUP* Graphics_D3D9_FixedStageBlock(int index);

// The rule wipe for ranges above 1: the alpha op of stage 1, the op of stage 0 and the factor alpha.
struct D3D9_RULE_RANGE {
  int stage1AlphaOp;
  int stage0AlphaOp;
  int factorAlpha;
};
D3D9_RULE_RANGE Graphics_D3D9_RuleRange(int border, int range);

// Drawn-target alpha: 1 while the draw target is a render-target graph with an alpha channel (kept by the
// draw-target refresh); blend mode 0 then draws as mode 14.
extern int D3D9TargetAlphaFlag;

// Sends the blend and stage state of the draw settings (info null) or of the record. 0, or -1 without a device
// or when nothing was to be done.
int Graphics_D3D9_StateCache_ApplyBlendAndShaders(const D3D9_USER_BLEND_INFO* info, int skipStageOperations,
                                                  int resolveHandles, int programmable);
// Draws what is pending, applies the record, and leaves the draw settings to rebuild their own state at the
// next draw. 0.
int Graphics_D3D9_StateCache_SetUserBlendInfo(const D3D9_USER_BLEND_INFO* info, int skipStageOperations,
                                              int resolveHandles, int programmable);
