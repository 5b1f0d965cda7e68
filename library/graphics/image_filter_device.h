// The device path of the image filters: one dispatcher per device operation, each forwarding to the active
// back end's body (Direct3D 11 or Direct3D 9) and giving the "no device" result otherwise, the pass protocol
// that ImageFilter_Run drives, and the filter shader cache. The kernels reach the dispatchers only while
// GraphicsShadersAvailable is 1.
#pragma once

#include <cstdint>

struct GRAPHFILTER_INFO;
struct IMAGE_FILTER_PARAMS;

inline constexpr int IMAGE_FILTER_SHADER_SLOTS = 638;
// Shader handles by slot, -1 for not loaded; deleting a cached handle puts -1 back.
extern int ImageFilterShaderHandles[IMAGE_FILTER_SHADER_SLOTS];
int ImageFilter_ResetShaderHandles();
// Where each group of shader variants starts in the cache (both back ends use the same slots).
enum IMAGE_FILTER_SHADER_SLOT : int {
  IMAGE_FILTER_SLOT_GAUSS = 0,           // 8, 16, 32 pixels
  IMAGE_FILTER_SLOT_BRIGHT_CLIP = 3,     // (greater x 2 + fill) x 2 + premultiplied
  IMAGE_FILTER_SLOT_BRIGHT_SCALE = 11,   // + premultiplied
  IMAGE_FILTER_SLOT_DOWN_SCALE = 13,     // factor 2, 4, 8
  IMAGE_FILTER_SLOT_HSB = 16,            // pair x 2 + premultiplied
  IMAGE_FILTER_SLOT_MONO = 22,
  IMAGE_FILTER_SLOT_INVERT = 23,
  IMAGE_FILTER_SLOT_LEVEL = 25,
  IMAGE_FILTER_SLOT_LEVEL_GRAPH = 27,    // the levels filter's 256 x 1 gamma graph
  IMAGE_FILTER_SLOT_LEVEL_GAMMA = 28,    // the gamma it holds (float bits)
  IMAGE_FILTER_SLOT_TWO_COLOR = 29,
  IMAGE_FILTER_SLOT_GRADIENT_MAP = 31,   // reverse x 2 + premultiplied
  IMAGE_FILTER_SLOT_REPLACEMENT = 35,
  IMAGE_FILTER_SLOT_PREMUL_ALPHA = 37,
  IMAGE_FILTER_SLOT_INTERP_ALPHA = 38,
  IMAGE_FILTER_SLOT_Y2UV = 39,           // UV graph given x 2 + alpha from the right half
  IMAGE_FILTER_SLOT_BICUBIC = 43,
  IMAGE_FILTER_SLOT_LANCZOS3 = 44,
  IMAGE_FILTER_SLOT_SSAO = 45,           // the three passes
  IMAGE_FILTER_SLOT_FLOAT_COLOR_SCALE = 48,
  IMAGE_FILTER_SLOT_BLEND = 49,          // blend type 0 to 33
  IMAGE_FILTER_SLOT_MIX_GENERAL = 83,    // + premultiplied
  IMAGE_FILTER_SLOT_MIX_SOURCE = 85,     // blend channel for alpha x 2 + premultiplied
  IMAGE_FILTER_SLOT_MIX_ONE = 93,        // (source channel x 4 + blend channel for alpha) x 2 + premultiplied
  IMAGE_FILTER_SLOT_MIX_ALL = 117,       // the 512 precompiled selections
};

// A back end's filter bodies; an empty entry gives the "no device" result.
struct IMAGE_FILTER_BACK_END {
  int (*MonoTint)(GRAPHFILTER_INFO* info, float u, float v);
  int (*GaussBlur)(GRAPHFILTER_INFO* info, int size, float strength, const float* weights);
  int (*DownScale)(GRAPHFILTER_INFO* info, int factor);
  int (*BrightnessClip)(GRAPHFILTER_INFO* info, int comparison, float threshold, int fill, const float* color,
                        int premultiplied);
  int (*BrightnessRescale)(GRAPHFILTER_INFO* info, int minimum, int maximum, int premultiplied);
  int (*HueSatBright)(GRAPHFILTER_INFO* info, int mode, float hue, float saturation, float brightness,
                      int premultiplied);
  int (*InvertColors)(GRAPHFILTER_INFO* info, int premultiplied);
  int (*Levels)(GRAPHFILTER_INFO* info, float inLow, float inHigh, float gamma, float outLow, float outHigh,
                int premultiplied);
  int (*TwoTone)(GRAPHFILTER_INFO* info, float threshold, const float* below, const float* above, int premultiplied);
  int (*GradientLookup)(GRAPHFILTER_INFO* info, int graph, int reverse, int premultiplied);
  int (*ReplaceColor)(GRAPHFILTER_INFO* info, uint32_t find, uint32_t write, int premultiplied);
  int (*ToPremultipliedAlpha)(GRAPHFILTER_INFO* info);
  int (*ToStraightAlpha)(GRAPHFILTER_INFO* info);
  int (*YuvToRgb)(GRAPHFILTER_INFO* info, int uvGraph);
  int (*BicubicScale)(GRAPHFILTER_INFO* info, int width, int height);
  int (*Lanczos3Scale)(GRAPHFILTER_INFO* info, int width, int height);
  int (*AmbientOcclusion)(GRAPHFILTER_INFO* info, int graph, const float* params, int color, float extra,
                          int colorGraph);
  int (*FloatColorScale)(GRAPHFILTER_INFO* info, const float* scale);
  int (*BlendGeneric)(GRAPHFILTER_INFO* info, int premultiplied);
  int (*BlendSelectChannels)(GRAPHFILTER_INFO* info, int red, int green, int blue, int alpha, int premultiplied);
  int (*PlanPasses)(GRAPHFILTER_INFO* info, const IMAGE_FILTER_PARAMS* params);
  int (*RoutePass)(GRAPHFILTER_INFO* info, int* currentSource, int* passDestination);
  int (*FinalCopy)(GRAPHFILTER_INFO* info, int lastDestination, int kernelResult);
  int (*EndPasses)();
};

// The filter bodies of each GraphicsApiKind (index 1 Direct3D 9, 2 Direct3D 11; slot 0 stays empty).
extern const IMAGE_FILTER_BACK_END* ImageFilterBackEnds[3];

int ImageFilter_Api_MonoTint(GRAPHFILTER_INFO* info, float u, float v);
int ImageFilter_Api_GaussBlur(GRAPHFILTER_INFO* info, int size, float strength, const float* weights);
int ImageFilter_Api_DownScale(GRAPHFILTER_INFO* info, int factor);
int ImageFilter_Api_BrightnessClip(GRAPHFILTER_INFO* info, int comparison, float threshold, int fill,
                                   const float* color, int premultiplied);
int ImageFilter_Api_BrightnessRescale(GRAPHFILTER_INFO* info, int minimum, int maximum, int premultiplied);
int ImageFilter_Api_HueSatBright(GRAPHFILTER_INFO* info, int mode, float hue, float saturation, float brightness,
                                 int premultiplied);
int ImageFilter_Api_InvertColors(GRAPHFILTER_INFO* info, int premultiplied);
int ImageFilter_Api_Levels(GRAPHFILTER_INFO* info, float inLow, float inHigh, float gamma, float outLow,
                           float outHigh, int premultiplied);
int ImageFilter_Api_TwoTone(GRAPHFILTER_INFO* info, float threshold, const float* below, const float* above,
                            int premultiplied);
int ImageFilter_Api_GradientLookup(GRAPHFILTER_INFO* info, int graph, int reverse, int premultiplied);
int ImageFilter_Api_ReplaceColor(GRAPHFILTER_INFO* info, uint32_t find, uint32_t write, int premultiplied);
int ImageFilter_Api_ToPremultipliedAlpha(GRAPHFILTER_INFO* info);
int ImageFilter_Api_ToStraightAlpha(GRAPHFILTER_INFO* info);
int ImageFilter_Api_YuvToRgb(GRAPHFILTER_INFO* info, int uvGraph);
int ImageFilter_Api_BicubicScale(GRAPHFILTER_INFO* info, int width, int height);
int ImageFilter_Api_Lanczos3Scale(GRAPHFILTER_INFO* info, int width, int height);
int ImageFilter_Api_AmbientOcclusion(GRAPHFILTER_INFO* info, int graph, const float* params, int color, float extra,
                                     int colorGraph);
int ImageFilter_Api_FloatColorScale(GRAPHFILTER_INFO* info, const float* scale);
int ImageFilter_Api_BlendGeneric(GRAPHFILTER_INFO* info, int premultiplied);
int ImageFilter_Api_BlendSelectChannels(GRAPHFILTER_INFO* info, int red, int green, int blue, int alpha,
                                        int premultiplied);
// Pass protocol. Without a device (or without programmable shaders) the plan is one pass into the caller's
// destination, the pass end and the final copy do nothing.
int ImageFilter_Api_PlanPasses(GRAPHFILTER_INFO* info, const IMAGE_FILTER_PARAMS* params);
int ImageFilter_Api_RoutePass(GRAPHFILTER_INFO* info, int* currentSource, int* passDestination);
int ImageFilter_Api_EndPasses();
int ImageFilter_Api_FinalCopy(GRAPHFILTER_INFO* info, int lastDestination, int kernelResult);
