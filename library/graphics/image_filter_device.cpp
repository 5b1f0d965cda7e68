/*
 * Routes each image filter operation to the body of the active Direct3D back end and returns 0
 * when there is no such back end or the body is empty. The back end is picked from
 * ImageFilterBackEnds by GraphicsApiKind on every call. The pass protocol calls (plan, route, end,
 * final copy) follow the same rule, but when there is no device they give the software kernels a
 * single pass written straight into the caller's destination. ImageFilterShaderHandles is the
 * shader cache the back ends fill by slot.
 */
#include "library/graphics/image_filter_device.h"

#include "library/graphics/d3d11/d3d11_filter.h"
#include "library/graphics/d3d9/d3d9_filter.h"
#include "library/graphics/graphics_api.h"
#include "library/graphics/image_filter.h"

// Static storage leaves every slot at 0 until ImageFilter_ResetShaderHandles writes -1, the
// not-loaded mark, into all of them.
int ImageFilterShaderHandles[IMAGE_FILTER_SHADER_SLOTS];
// Indexed by GraphicsApiKind. Active only reads the two Direct3D entries, so the empty slot 0 is
// never dispatched through.
const IMAGE_FILTER_BACK_END* ImageFilterBackEnds[3] = {nullptr, &Direct3D9FilterBackEnd, &Direct3D11FilterBackEnd};

namespace {

// Any API kind other than the two Direct3D ones gives null, which every dispatcher turns into the
// "no device" result. The check also keeps the index inside the three-entry table.
const IMAGE_FILTER_BACK_END* Active() {
  if (GraphicsApiKind != GRAPHICS_API_D3D9 && GraphicsApiKind != GRAPHICS_API_D3D11) return nullptr;
  return ImageFilterBackEnds[GraphicsApiKind];
}

}  // namespace

// Expands to a whole function body. It declares its own local b, so it can appear only once per
// function and must be the last statement.
#define IMAGE_FILTER_FORWARD(name, ...)                \
  const IMAGE_FILTER_BACK_END* b = Active();            \
  if (!b || !b->name) return 0;                         \
  return b->name(__VA_ARGS__)

// Marks every cache slot not loaded and always returns 0.
int ImageFilter_ResetShaderHandles() {
  for (int& h : ImageFilterShaderHandles) h = -1;
  return 0;
}

int ImageFilter_Api_MonoTint(GRAPHFILTER_INFO* info, float u, float v) { IMAGE_FILTER_FORWARD(MonoTint, info, u, v); }
int ImageFilter_Api_GaussBlur(GRAPHFILTER_INFO* info, int size, float strength, const float* weights) {
  IMAGE_FILTER_FORWARD(GaussBlur, info, size, strength, weights);
}
int ImageFilter_Api_DownScale(GRAPHFILTER_INFO* info, int factor) { IMAGE_FILTER_FORWARD(DownScale, info, factor); }
int ImageFilter_Api_BrightnessClip(GRAPHFILTER_INFO* info, int comparison, float threshold, int fill,
                                   const float* color, int premultiplied) {
  IMAGE_FILTER_FORWARD(BrightnessClip, info, comparison, threshold, fill, color, premultiplied);
}
int ImageFilter_Api_BrightnessRescale(GRAPHFILTER_INFO* info, int minimum, int maximum, int premultiplied) {
  IMAGE_FILTER_FORWARD(BrightnessRescale, info, minimum, maximum, premultiplied);
}
int ImageFilter_Api_HueSatBright(GRAPHFILTER_INFO* info, int mode, float hue, float saturation, float brightness,
                                 int premultiplied) {
  IMAGE_FILTER_FORWARD(HueSatBright, info, mode, hue, saturation, brightness, premultiplied);
}
int ImageFilter_Api_InvertColors(GRAPHFILTER_INFO* info, int premultiplied) {
  IMAGE_FILTER_FORWARD(InvertColors, info, premultiplied);
}
int ImageFilter_Api_Levels(GRAPHFILTER_INFO* info, float inLow, float inHigh, float gamma, float outLow,
                           float outHigh, int premultiplied) {
  IMAGE_FILTER_FORWARD(Levels, info, inLow, inHigh, gamma, outLow, outHigh, premultiplied);
}
int ImageFilter_Api_TwoTone(GRAPHFILTER_INFO* info, float threshold, const float* below, const float* above,
                            int premultiplied) {
  IMAGE_FILTER_FORWARD(TwoTone, info, threshold, below, above, premultiplied);
}
int ImageFilter_Api_GradientLookup(GRAPHFILTER_INFO* info, int graph, int reverse, int premultiplied) {
  IMAGE_FILTER_FORWARD(GradientLookup, info, graph, reverse, premultiplied);
}
int ImageFilter_Api_ReplaceColor(GRAPHFILTER_INFO* info, uint32_t find, uint32_t write, int premultiplied) {
  IMAGE_FILTER_FORWARD(ReplaceColor, info, find, write, premultiplied);
}
int ImageFilter_Api_ToPremultipliedAlpha(GRAPHFILTER_INFO* info) { IMAGE_FILTER_FORWARD(ToPremultipliedAlpha, info); }
int ImageFilter_Api_ToStraightAlpha(GRAPHFILTER_INFO* info) { IMAGE_FILTER_FORWARD(ToStraightAlpha, info); }
int ImageFilter_Api_YuvToRgb(GRAPHFILTER_INFO* info, int uvGraph) { IMAGE_FILTER_FORWARD(YuvToRgb, info, uvGraph); }
int ImageFilter_Api_BicubicScale(GRAPHFILTER_INFO* info, int width, int height) {
  IMAGE_FILTER_FORWARD(BicubicScale, info, width, height);
}
int ImageFilter_Api_Lanczos3Scale(GRAPHFILTER_INFO* info, int width, int height) {
  IMAGE_FILTER_FORWARD(Lanczos3Scale, info, width, height);
}
int ImageFilter_Api_AmbientOcclusion(GRAPHFILTER_INFO* info, int graph, const float* params, int color, float extra,
                                     int colorGraph) {
  IMAGE_FILTER_FORWARD(AmbientOcclusion, info, graph, params, color, extra, colorGraph);
}
int ImageFilter_Api_FloatColorScale(GRAPHFILTER_INFO* info, const float* scale) {
  IMAGE_FILTER_FORWARD(FloatColorScale, info, scale);
}

int ImageFilter_Api_BlendGeneric(GRAPHFILTER_INFO* info, int premultiplied) {
  IMAGE_FILTER_FORWARD(BlendGeneric, info, premultiplied);
}
int ImageFilter_Api_BlendSelectChannels(GRAPHFILTER_INFO* info, int red, int green, int blue, int alpha,
                                        int premultiplied) {
  IMAGE_FILTER_FORWARD(BlendSelectChannels, info, red, green, blue, alpha, premultiplied);
}

int ImageFilter_Api_PlanPasses(GRAPHFILTER_INFO* info, const IMAGE_FILTER_PARAMS* params) {
  const IMAGE_FILTER_BACK_END* b = Active();
  // The back end plans first (pass count, work graph), so the override below wins over that plan.
  // A back end that is present but has no shaders keeps its workGraphFlag while its pass count
  // drops to 1. Only when there is no back end at all is the flag cleared too.
  if (b && b->PlanPasses) b->PlanPasses(info, params);
  // Every software kernel does its whole work in one call, whatever the back end planned.
  if (!b || !b->PlanPasses || GraphicsShadersAvailable != 1) {
    info->passCount = 1;
    if (!b) info->workGraphFlag = 0;
  }
  return 0;
}

int ImageFilter_Api_RoutePass(GRAPHFILTER_INFO* info, int* currentSource, int* passDestination) {
  const IMAGE_FILTER_BACK_END* b = Active();
  // Without a back end's router, every pass goes to info->destination and currentSource is left as
  // it is. This matches the single pass PlanPasses sets in that case.
  if (b && b->RoutePass) return b->RoutePass(info, currentSource, passDestination);
  *passDestination = info->destination;
  return 0;
}

// Returns 0 when no back end or no EndPasses body is active; otherwise it returns the back end's
// own result.
int ImageFilter_Api_EndPasses() {
  const IMAGE_FILTER_BACK_END* b = Active();
  if (!b || !b->EndPasses) return 0;
  return b->EndPasses();
}

// kernelResult is handed to the back end unchanged. With no back end the result is 0, whatever the
// kernel returned.
int ImageFilter_Api_FinalCopy(GRAPHFILTER_INFO* info, int lastDestination, int kernelResult) {
  IMAGE_FILTER_FORWARD(FinalCopy, info, lastDestination, kernelResult);
}

#undef IMAGE_FILTER_FORWARD
