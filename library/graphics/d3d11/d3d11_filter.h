// Image filters on Direct3D 11: every filter pass is one rectangle drawn from the pass source into the pass
// destination through a filter pixel shader of the filter archive (loaded by name on first use and kept in the
// filter shader cache), its parameters in FilterConstants; intermediate results live in power-of-two work graphs
// that later runs reuse. The pass planning, routing and final copy of the filter module's pass protocol are
// here too.
#pragma once

#include "library/graphics/image_filter_constants.h"

#include <cstdint>

struct GRAPHFILTER_INFO;
struct IMAGE_FILTER_PARAMS;
struct IMAGE_FILTER_BACK_END;

// The filter part of the filter archive's entry names in table order (the blend part, the general
// channel-selection entries and the channel letters both back ends share: image_filter_constants.h).
inline constexpr int D3D11_FILTER_ENTRY_COUNT = 47;
extern const char* const D3D11FilterEntryNames[D3D11_FILTER_ENTRY_COUNT];

// The filter shader cache slot of each filter-part entry (the cache groups its variants its own way).
int D3D11_FilterEntrySlot(int entry);
// Filter-part entry indices the bodies pick from.
// Filter-part entry indices the bodies pick from: the shared filter entries (the HSB ones the base and the hue lock,
// each straight and premultiplied, then two empty entries), then the ambient occlusion's three and the float colour
// scale.
inline constexpr int D3D11_FE_SSAO = IMAGE_FILTER_ENTRY_SHARED_COUNT;
inline constexpr int D3D11_FE_FLOAT_COLOR_SCALE = 46;

// Work graphs by float flag, log2 width, log2 height and slot: a graph handle, or a value that is not a live one.
inline constexpr int D3D11_WORK_GRAPH_ENTRIES = 2 * 18 * 18 * 2;
extern int D3D11FilterWorkGraphs[D3D11_WORK_GRAPH_ENTRIES];

// The sample kernel of the ambient occlusion: 64 vectors (x, y, z, 1) in the hemisphere z >= 0, entry i of length
// 0.1 + 0.9 (i / 64)^2.
extern const float D3D11SsaoKernel[64][4];

// The Direct3D 11 bodies of the filter dispatchers.
extern const IMAGE_FILTER_BACK_END Direct3D11FilterBackEnd;

// A "Shader" handle made from the archive's entry, or -1 (archive not open, no such entry, not made).
int ImageFilter_D3D11_LoadShader(const char* name, int kind);
// The work graph of the float flag, size (rounded up to powers of two) and slot, made when missing; -1 (logged)
// when it cannot be made.
int ImageFilter_D3D11_GetWorkTexture(int floatFlag, int width, int height, int slot);
// One filter draw from the record's source rectangle into its destination. 0, or -1 when a handle is not valid.
int ImageFilter_D3D11_RenderRect(int shader, GRAPHFILTER_INFO* info, int bilinear, int divisor, int secondGraph,
                                 int secondDepth, const float* cornerVertices, int thirdGraph, int thirdWrap);
int ImageFilter_D3D11_PlanPasses(GRAPHFILTER_INFO* info, const IMAGE_FILTER_PARAMS* params);
int ImageFilter_D3D11_RoutePass(GRAPHFILTER_INFO* info, int* currentSource, int* passDestination);
int ImageFilter_D3D11_FinalCopy(GRAPHFILTER_INFO* info, int lastDestination, int kernelResult);

int ImageFilter_D3D11_MonoTint(GRAPHFILTER_INFO* info, float u, float v);
int ImageFilter_D3D11_GaussBlur(GRAPHFILTER_INFO* info, int size, float strength, const float* weights);
int ImageFilter_D3D11_DownScale(GRAPHFILTER_INFO* info, int factor);
int ImageFilter_D3D11_BrightnessClip(GRAPHFILTER_INFO* info, int comparison, float threshold, int fill,
                                     const float* color, int premultiplied);
int ImageFilter_D3D11_BrightnessRescale(GRAPHFILTER_INFO* info, int minimum, int maximum, int premultiplied);
int ImageFilter_D3D11_HueSatBright(GRAPHFILTER_INFO* info, int mode, float hue, float saturation, float brightness,
                                   int premultiplied);
int ImageFilter_D3D11_InvertColors(GRAPHFILTER_INFO* info, int premultiplied);
int ImageFilter_D3D11_Levels(GRAPHFILTER_INFO* info, float inLow, float inHigh, float gamma, float outLow,
                             float outHigh, int premultiplied);
int ImageFilter_D3D11_TwoTone(GRAPHFILTER_INFO* info, float threshold, const float* below, const float* above,
                              int premultiplied);
int ImageFilter_D3D11_GradientLookup(GRAPHFILTER_INFO* info, int graph, int reverse, int premultiplied);
int ImageFilter_D3D11_ReplaceColor(GRAPHFILTER_INFO* info, uint32_t find, uint32_t write, int premultiplied);
int ImageFilter_D3D11_ToPremultipliedAlpha(GRAPHFILTER_INFO* info);
int ImageFilter_D3D11_ToStraightAlpha(GRAPHFILTER_INFO* info);
int ImageFilter_D3D11_YuvToRgb(GRAPHFILTER_INFO* info, int uvGraph);
int ImageFilter_D3D11_BicubicScale(GRAPHFILTER_INFO* info, int width, int height);
int ImageFilter_D3D11_Lanczos3Scale(GRAPHFILTER_INFO* info, int width, int height);
int ImageFilter_D3D11_AmbientOcclusion(GRAPHFILTER_INFO* info, int graph, const float* params, int color,
                                       float strength, int colorGraph);
int ImageFilter_D3D11_FloatColorScale(GRAPHFILTER_INFO* info, const float* scale);
int ImageFilter_D3D11_BlendGeneric(GRAPHFILTER_INFO* info, int premultiplied);
int ImageFilter_D3D11_BlendSelectChannels(GRAPHFILTER_INFO* info, int red, int green, int blue, int alpha,
                                          int premultiplied);
