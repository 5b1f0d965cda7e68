// Image filters on Direct3D 9: every filter pass draws one screen-aligned quad from the pass source into the pass
// destination through a filter pixel shader of the model archive (loaded by name on first use and kept in the
// front end's filter shader table), its parameters in shader constant set 1 from c0. Intermediate results live in
// power-of-two work graphs that later runs reuse; a run keeps the draw settings it changes and gives them back.
#pragma once

#include "library/graphics/image_filter_constants.h"
#include "platform/include/win_d3d9.h"

#include <cstdint>

struct GRAPHFILTER_INFO;
struct IMAGE_FILTER_PARAMS;
struct IMAGE_FILTER_BACK_END;

// The filter shaders' file names in the model archive, in their table order.
inline constexpr int D3D9_FILTER_SHADER_COUNT = IMAGE_FILTER_ENTRY_SHARED_COUNT;
extern const char* const D3D9FilterShaderNames[D3D9_FILTER_SHADER_COUNT];
// The shaders are numbered as the shared filter entries; the HSB entries are RGB to HSB, HSB to RGB and the hue
// lock, each straight and premultiplied.

// The front end's filter shader table slot of each shader.
int D3D9_FilterShaderSlot(int shader);

// Work graphs by float flag, 32-bit channels, log2 width, log2 height and slot: a graph handle, or a value that is
// not a live one.
inline constexpr int D3D9_WORK_GRAPH_ENTRIES = 2 * 2 * 18 * 18 * 2;
extern int D3D9FilterWorkGraphs[D3D9_WORK_GRAPH_ENTRIES];

// What a run changes of the device and the draw settings, kept from run begin to run end.
struct GRAPHFILTER_PASS_STATE {
  IDirect3DSurface9* renderTargets[8];
  IDirect3DSurface9* depthStencil;  // a held reference
  int blendMode, blendParam;
  int alphaTestMode, alphaTestRef;
  int depthTest2D;
  int drawMode;
  int fog;
  int lighting;
};
extern GRAPHFILTER_PASS_STATE D3D9FilterPassState;

// The user shader settings a filter body replaces for its pass.
struct GRAPHFILTER_USER_SHADER_SAVE {
  int vertexShader, pixelShader;
  int textureStages[2];
  int count;  // 1 or 2
};

// The Direct3D 9 bodies of the filter dispatchers.
extern const IMAGE_FILTER_BACK_END Direct3D9FilterBackEnd;

int ImageFilter_D3D9_RunBegin(GRAPHFILTER_INFO* info, const IMAGE_FILTER_PARAMS* params);
int ImageFilter_D3D9_SetupPassTargets(GRAPHFILTER_INFO* info, int* passSource, int* passDestination);
int ImageFilter_D3D9_RunEnd();
int ImageFilter_D3D9_FinishRun(GRAPHFILTER_INFO* info, int lastDestination, int result);
// One pass drawn: the built quad (vertices null) or the caller's four 84-byte vertices. 0, or -1 for a bad source
// or destination.
int ImageFilter_D3D9_RenderRect(GRAPHFILTER_INFO* info, int divisor, const void* vertices);
// The work graph of the format, size (rounded up to powers of two) and slot, made when missing; -1 (logged) when
// it cannot be made.
int ImageFilter_D3D9_GetWorkTexture(int floatFlag, int bits, int width, int height, int slot);
void ImageFilter_D3D9_PushBaseDrawParams(GRAPHFILTER_PASS_STATE* state, int blendMode);
int ImageFilter_D3D9_PopBaseDrawParams(GRAPHFILTER_PASS_STATE* state);
void ImageFilter_D3D9_RestoreUserShaders(const GRAPHFILTER_USER_SHADER_SAVE* save);
// A "Shader" handle made from the model archive's file, or -1 (packs not set up, no such file, not made).
int ImageFilter_D3D9_LoadShader(const char* name, int kind);

int ImageFilter_D3D9_MonoTint(GRAPHFILTER_INFO* info, float cb, float cr);
int ImageFilter_D3D9_GaussBlur(GRAPHFILTER_INFO* info, int size, float strength, const float* weights);
int ImageFilter_D3D9_DownScale(GRAPHFILTER_INFO* info, int factor);
int ImageFilter_D3D9_BrightnessClip(GRAPHFILTER_INFO* info, int comparison, float threshold, int fill,
                                    const float* color, int premultiplied);
int ImageFilter_D3D9_BrightnessRescale(GRAPHFILTER_INFO* info, int minimum, int maximum, int premultiplied);
int ImageFilter_D3D9_HueSatBright(GRAPHFILTER_INFO* info, int mode, float hue, float saturation, float brightness,
                                  int premultiplied);
int ImageFilter_D3D9_InvertColors(GRAPHFILTER_INFO* info, int premultiplied);
int ImageFilter_D3D9_Levels(GRAPHFILTER_INFO* info, float inLow, float inHigh, float gamma, float outLow,
                            float outHigh, int premultiplied);
int ImageFilter_D3D9_TwoTone(GRAPHFILTER_INFO* info, float threshold, const float* below, const float* above,
                             int premultiplied);
int ImageFilter_D3D9_GradientLookup(GRAPHFILTER_INFO* info, int graph, int reverse, int premultiplied);
int ImageFilter_D3D9_ReplaceColor(GRAPHFILTER_INFO* info, uint32_t find, uint32_t write, int premultiplied);
int ImageFilter_D3D9_ToPremultipliedAlpha(GRAPHFILTER_INFO* info);
int ImageFilter_D3D9_ToStraightAlpha(GRAPHFILTER_INFO* info);
int ImageFilter_D3D9_YuvToRgb(GRAPHFILTER_INFO* info, int uvGraph);
int ImageFilter_D3D9_BicubicScale(GRAPHFILTER_INFO* info, int width, int height);
int ImageFilter_D3D9_Lanczos3Scale(GRAPHFILTER_INFO* info, int width, int height);
// The blend of the run's blend graph by blend type (0 to 33), and the channel selection (selectors 0 to 3 the
// source's channels, 4 to 7 the blend graph's): the blend graph is user stage 1 with coordinate set 1. The
// selections the Direct3D 11 back end draws with its precompiled set take the general entry here.
int ImageFilter_D3D9_BlendGeneric(GRAPHFILTER_INFO* info, int premultiplied);
int ImageFilter_D3D9_BlendSelectChannels(GRAPHFILTER_INFO* info, int red, int green, int blue, int alpha,
                                         int premultiplied);
