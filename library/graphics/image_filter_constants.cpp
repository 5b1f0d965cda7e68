/*
 * Fills the float constant blocks the device shaders read for each filter, maps filter entry
 * numbers to shader cache slots, and picks the channel-mix shader a selector combination needs.
 * The constants follow the software kernels: the same luminance weights, the same fivefold
 * positive saturation, and the same YCbCr coefficients for the mono tint. The other helpers answer
 * questions from the device path: how much of its texture a graph uses, whether two graphs are a
 * movie's Y and UV layers, a handle's texture size, whether a blur can run in byte steps, and
 * where a pass draws.
 */
#include "library/graphics/image_filter_constants.h"

#include "library/core/char_base_wrappers.h"
#include "library/graphics/graph_handle.h"
#include "library/graphics/image_filter.h"
#include "library/graphics/image_filter_device.h"
#include "library/graphics/shader_handle.h"

#include <algorithm>

// The straight-alpha blend shaders come first, then their _PMA forms in the same order, so a
// mode's premultiplied shader sits 17 entries later.
const char* const ImageFilterBlendEntryNames[34] = {
    "BasBF_Normal.pso", "", "BasBF_Multiple.pso", "BasBF_Difference.pso", "BasBF_Add.pso", "BasBF_Screen.pso",
    "BasBF_Overlay.pso", "BasBF_Dodge.pso", "BasBF_Burn.pso", "BasBF_Darken.pso", "BasBF_Lighten.pso",
    "BasBF_SoftLight.pso", "BasBF_HardLight.pso", "BasBF_Exclusion.pso", "BasBF_Normal_AlphaCh.pso",
    "BasBF_Add_AlphaCh.pso", "BasBF_Multiple_AOnly.pso",
    "BasBF_Normal_PMA.pso", "", "BasBF_Multiple_PMA.pso", "BasBF_Difference_PMA.pso", "BasBF_Add_PMA.pso",
    "BasBF_Screen_PMA.pso", "BasBF_Overlay_PMA.pso", "BasBF_Dodge_PMA.pso", "BasBF_Burn_PMA.pso",
    "BasBF_Darken_PMA.pso", "BasBF_Lighten_PMA.pso", "BasBF_SoftLight_PMA.pso", "BasBF_HardLight_PMA.pso",
    "BasBF_Exclusion_PMA.pso", "BasBF_Normal_AlphaCh_PMA.pso", "BasBF_Add_AlphaCh_PMA.pso",
    "BasBF_Multiple_AOnly_PMA.pso",
};
const char* const ImageFilterChannelMixEntryNames[2] = {"RGBAMix_Base.pso", "RGBAMix_Base_PMA.pso"};
const char* const ImageFilterChannelLetters[4] = {"R", "G", "B", "A"};

namespace {

// These are Rec. 601 luma weights; the zero makes a four-component dot product ignore alpha.
constexpr float kLuminance[4] = {0.299f, 0.587f, 0.114f, 0.0f};

// The graph's size over its texture's, per axis; 1 where the texture size is unknown.
void UsedPart(int graph, float* u, float* v) {
  // A failed texture query leaves zero, which gives ratio 1. A 100 × 50 graph in a 128 × 64
  // texture gives 0.78125 on both axes.
  int gw = 0, gh = 0, tw = 0, th = 0;
  QueryGraphSize(graph, &gw, &gh);
  QueryGraphTextureSize(graph, &tw, &th);
  *u = tw > 0 ? static_cast<float>(gw) / static_cast<float>(tw) : 1.0f;
  *v = th > 0 ? static_cast<float>(gh) / static_cast<float>(th) : 1.0f;
}

}  // namespace

int ImageFilter_EntrySlot(int entry) {
  struct GROUP {
    int first, count, slot;
  };
  // Each group maps count consecutive entries onto consecutive slots, so the third Gauss entry
  // goes to IMAGE_FILTER_SLOT_GAUSS + 2.
  static const GROUP groups[] = {
      {IMAGE_FILTER_ENTRY_MONO, 1, IMAGE_FILTER_SLOT_MONO},
      {IMAGE_FILTER_ENTRY_GAUSS, 3, IMAGE_FILTER_SLOT_GAUSS},
      {IMAGE_FILTER_ENTRY_DOWN_SCALE, 3, IMAGE_FILTER_SLOT_DOWN_SCALE},
      {IMAGE_FILTER_ENTRY_BRIGHT_CLIP, 8, IMAGE_FILTER_SLOT_BRIGHT_CLIP},
      {IMAGE_FILTER_ENTRY_BRIGHT_SCALE, 2, IMAGE_FILTER_SLOT_BRIGHT_SCALE},
      {IMAGE_FILTER_ENTRY_HSB, 6, IMAGE_FILTER_SLOT_HSB},
      {IMAGE_FILTER_ENTRY_INVERT, 2, IMAGE_FILTER_SLOT_INVERT},
      {IMAGE_FILTER_ENTRY_LEVEL, 2, IMAGE_FILTER_SLOT_LEVEL},
      {IMAGE_FILTER_ENTRY_TWO_COLOR, 2, IMAGE_FILTER_SLOT_TWO_COLOR},
      {IMAGE_FILTER_ENTRY_GRADIENT_MAP, 4, IMAGE_FILTER_SLOT_GRADIENT_MAP},
      {IMAGE_FILTER_ENTRY_REPLACEMENT, 2, IMAGE_FILTER_SLOT_REPLACEMENT},
      {IMAGE_FILTER_ENTRY_PREMUL_ALPHA, 1, IMAGE_FILTER_SLOT_PREMUL_ALPHA},
      {IMAGE_FILTER_ENTRY_INTERP_ALPHA, 1, IMAGE_FILTER_SLOT_INTERP_ALPHA},
      {IMAGE_FILTER_ENTRY_BICUBIC, 1, IMAGE_FILTER_SLOT_BICUBIC},
      {IMAGE_FILTER_ENTRY_LANCZOS3, 1, IMAGE_FILTER_SLOT_LANCZOS3},
  };
  // The YUV entries count (UV graph) + 2 x (right-half alpha); their slots (UV graph) x 2 + (right-half alpha).
  if (entry >= IMAGE_FILTER_ENTRY_Y2UV && entry < IMAGE_FILTER_ENTRY_Y2UV + 4) {
    const int i = entry - IMAGE_FILTER_ENTRY_Y2UV;
    // Index 1 goes to slot + 2, index 2 to slot + 1, and index 3 to slot + 3.
    return IMAGE_FILTER_SLOT_Y2UV + (i & 1) * 2 + (i >> 1);
  }
  for (const GROUP& g : groups) {
    if (entry >= g.first && entry < g.first + g.count) return g.slot + entry - g.first;
  }
  return -1;
}

int ImageFilter_WorkSizeLog(int size) {
  // This finds the smallest e with 2^e at least size, capped at 17: 100 gives 7, and any size up
  // to 1 gives 0.
  int e = 0;
  while (e < 17 && (1 << e) < size) ++e;
  return e;
}

// c[4..6] are the red, green and blue chroma offsets, the same coefficients the software kernel
// scales into fixed point.
void ImageFilter_MonoConstants(float cb, float cr, float c[8]) {
  // Green takes minus 0.34414 Cb, as in the colour conversion and the software kernel.
  const float values[8] = {kLuminance[0], kLuminance[1], kLuminance[2], kLuminance[3],
                           1.402f * cr,   -0.34414f * cb - 0.71414f * cr, 1.772f * cb, 0.0f};
  std::copy(values, values + 8, c);
}

void ImageFilter_BrightClipConstants(float threshold, const float* color, float c[12]) {
  const float values[8] = {threshold, threshold, threshold, threshold, kLuminance[0], kLuminance[1], kLuminance[2],
                           kLuminance[3]};
  std::copy(values, values + 8, c);
  std::fill(c + 8, c + 12, 0.0f);
  if (color != nullptr) std::copy(color, color + 4, c + 8);
}

void ImageFilter_BrightnessScaleConstants(int minimum, int maximum, float c[4]) {
  // c[1] is the gain 255 / range: minimum 50 and maximum 200 give c[0] ≈ 0.196 and c[1] = 1.7.
  const int range = maximum != minimum ? maximum - minimum : 1;
  const float values[4] = {static_cast<float>(minimum) / 255.0f, 255.0f / static_cast<float>(range), 0.0f, 0.0f};
  std::copy(values, values + 4, c);
}

void ImageFilter_HsbConstants(float hue, float saturation, float brightness, float c[12]) {
  // Positive saturation is multiplied by five, as in the software path.
  const float values[12] = {hue,  saturation > 0.0f ? saturation * 5.0f : saturation, brightness, 0.0f,
                            0.5f, 0.5f, 0.5f, 0.5f, 1.0f, 1.0f, 1.0f, 1.0f};
  std::copy(values, values + 12, c);
}

void ImageFilter_LevelsConstants(float inLow, float inHigh, float outLow, float outHigh, float c[4]) {
  // The front end orders the input bounds but may leave them equal: an empty range is one step wide instead of a
  // division by zero.
  const float range = std::max(inHigh - inLow, 1.0f / 255.0f);
  const float values[4] = {inLow, 1.0f / range, outLow, outHigh};
  std::copy(values, values + 4, c);
}

void ImageFilter_TwoToneConstants(float threshold, const float* below, const float* above, float c[12]) {
  // The threshold is divided by 255 to meet normalised luminance. The colour below goes in c[4..7]
  // and the colour above in c[8..11], left zero when absent.
  const float values[4] = {kLuminance[0], kLuminance[1], kLuminance[2], threshold / 255.0f};
  std::copy(values, values + 4, c);
  std::fill(c + 4, c + 12, 0.0f);
  if (below != nullptr) std::copy(below, below + 4, c + 4);
  if (above != nullptr) std::copy(above, above + 4, c + 8);
}

void ImageFilter_GradientMapConstants(int gradientWidth, float c[8]) {
  const float values[8] = {kLuminance[0], kLuminance[1], kLuminance[2], kLuminance[3],
                           static_cast<float>(gradientWidth), 0.0f, 0.0f, 0.0f};
  std::copy(values, values + 8, c);
}

void ImageFilter_ReplaceConstants(uint32_t find, uint32_t write, float c[8]) {
  // Each byte is normalised to 0..1 and written as red, green, blue, alpha: find 0x80FF0000 gives
  // 1, 0, 0, 0.502.
  const auto byte = [](uint32_t colour, int shift) { return static_cast<float>((colour >> shift) & 0xFF) / 255.0f; };
  const float values[8] = {byte(find, 16),  byte(find, 8),  byte(find, 0),  byte(find, 24),
                           byte(write, 16), byte(write, 8), byte(write, 0), byte(write, 24)};
  std::copy(values, values + 8, c);
}

namespace {

// A layer graph of a video: 8-bit integer channels, as many as asked (one for Y, two for U and V).
bool IsVideoLayer(int graph, int channels) {
  const GRAPH_HANDLE_DATA* g = GetGraphHandleData(graph);
  if (g == nullptr || g->image == nullptr) return false;
  const TEXTURE_FORMAT_DESC& f = g->image->format;
  // A four-channel colour graph fails this test, as does any float format.
  return f.channelCount == channels && f.channelBits == 8 && f.floatType == 0;
}

}  // namespace

bool ImageFilter_AreVideoLayers(int yGraph, int uvGraph) { return IsVideoLayer(yGraph, 1) && IsVideoLayer(uvGraph, 2); }

int ImageFilter_YuvConstants(int source, int uvGraph, int rightHalfAlpha, float c[8]) {
  std::fill(c, c + 8, 0.0f);
  const bool withUv = uvGraph >= 0;
  // It returns 0 when neither a UV graph nor right-half alpha is in use, 1 for right-half alpha
  // alone, and 2 with a UV graph.
  if (!withUv && !rightHalfAlpha) return 0;
  float sU = 1, sV = 1;
  UsedPart(source, &sU, &sV);
  if (!withUv) {
    // This is half the used width of the source: 100 of 128 texels gives 0.390625.
    c[2] = sU * 0.5f;
    return 1;
  }
  float uU = 1, uV = 1;
  UsedPart(uvGraph, &uU, &uV);
  c[0] = uU / sU, c[1] = uV / sV, c[2] = sU * 0.5f, c[3] = uU * 0.5f;
  // A movie's Y and UV layer graphs: the shader reads their texels by the graphs' sizes and converts them as the
  // movie players do on the CPU. Zero for colour graphs, which keep the kernel's rule.
  int W = 0, H = 0, w = 0, h = 0;
  // c[4..7] stay zero unless both graphs are video layers and the source size is known and
  // positive.
  if (ImageFilter_AreVideoLayers(source, uvGraph) && QueryGraphSize(source, &W, &H) == 0 &&
      QueryGraphSize(uvGraph, &w, &h) == 0 && W > 0 && H > 0) {
    c[4] = static_cast<float>(W), c[5] = static_cast<float>(H), c[6] = static_cast<float>(w), c[7] = static_cast<float>(h);
  }
  return 2;
}

bool ImageFilter_TextureSize(int handle, int* w, int* h) {
  if (IsValidGraphHandle(handle)) return QueryGraphTextureSize(handle, w, h) == 0;
  // Shadow maps report their stored size. Any other handle gives false and leaves w and h
  // untouched.
  if (SHADOWMAP_HANDLE_DATA* s = GetShadowMapHandleData(handle)) {
    *w = s->width;
    *h = s->height;
    return true;
  }
  return false;
}

bool ImageFilter_BlursInByteSteps(const GRAPHFILTER_INFO* info) {
  if (!IsValidGraphHandle(info->source) || GetShadowMapHandleData(info->destination) != nullptr) return false;
  const GRAPH_HANDLE_DATA* graph = GetGraphHandleData(info->source);
  // A graph with no image data counts as byte-sized.
  if (graph == nullptr || graph->image == nullptr) return true;
  const TEXTURE_FORMAT_DESC& f = graph->image->format;
  return !f.floatType && f.channelBits <= 8;
}

POINT ImageFilter_PassPosition(const GRAPHFILTER_INFO* info) {
  // With 3 passes, passes 1 and 3 draw at the source corner and pass 2 at the destination
  // position.
  const bool pingPong = info->workGraphFlag == 1 && (info->passCount - info->pass) % 2 == 0;
  if (pingPong) return POINT{info->sourceX1, info->sourceY1};
  return POINT{info->destinationX, info->destinationY};
}

void ImageFilter_PlanChannelMix(int red, int green, int blue, int alpha, int premultiplied,
                                IMAGE_FILTER_MIX_PLAN* plan) {
  const int pm = premultiplied ? 1 : 0;
  IMAGE_FILTER_MIX_PLAN& p = *plan;
  p = IMAGE_FILTER_MIX_PLAN{};
  int* sel = p.selectors;
  const auto general = [&] {
    p.kind = IMAGE_FILTER_MIX_GENERAL;
    p.exchange = 0;
    // This reloads the caller's selectors, undoing any shift made below, and clears exchange.
    sel[0] = red, sel[1] = green, sel[2] = blue, sel[3] = alpha;
    p.slot = IMAGE_FILTER_SLOT_MIX_GENERAL + pm;
    CharSNPrintf(p.name, sizeof(p.name), "%s", ImageFilterChannelMixEntryNames[pm]);
  };
  const auto within = [&](int lo, int hi) {
    // Selectors 0..3 are source channels, 4..7 blend channels, and 8..15 general mixes.
    return std::all_of(sel, sel + 4, [&](int s) { return s >= lo && s <= hi; });
  };
  const auto precompiled = [&] {
    p.kind = IMAGE_FILTER_MIX_PRECOMPILED;
    // The four selectors form a base-4 number, doubled for the premultiplied flag: 0, 1, 2, 3
    // straight gives 54.
    p.precompiled = (((sel[0] * 4 + sel[1]) * 4 + sel[2]) * 4 + sel[3]) * 2 + pm;
    p.slot = IMAGE_FILTER_SLOT_MIX_ALL + p.precompiled;
  };
  // A named entry needs a blend channel for alpha; `slot` is its cache slot.
  const auto named = [&](int slot) {
    // This falls back to general when alpha is not a blend channel, including after a shift has
    // pushed it to 8 or beyond.
    if (sel[3] < 4 || sel[3] > 7) return general();
    p.kind = IMAGE_FILTER_MIX_NAMED;
    p.slot = slot;
    CharSNPrintf(p.name, sizeof(p.name), "RGBAMix_S%sS%sS%sB%s%s.pso", ImageFilterChannelLetters[sel[0]],
                 ImageFilterChannelLetters[sel[1]], ImageFilterChannelLetters[sel[2]],
                 ImageFilterChannelLetters[sel[3] - 4], pm ? "_PMA" : "");
  };
  // Setting general first means any path without a better match, including falling off the end,
  // leaves the general plan.
  general();
  const bool anyGeneral = std::any_of(sel, sel + 4, [](int s) { return s >= 8 && s <= 15; });
  if (anyGeneral) return;
  if (within(0, 3)) return precompiled();
  if (within(4, 7)) {
    p.exchange = 1;
    for (int i = 0; i < 4; ++i) sel[i] -= 4;
    return precompiled();
  }
  // One channel feeds red, green and blue. A blend triple is swapped to the source side: 5, 5, 5,
  // 1 becomes 1, 1, 1, 5, giving slot MIX_ONE + 10 + pm and name RGBAMix_SGSGSGBG.pso.
  if (sel[0] == sel[1] && sel[1] == sel[2] && sel[0] >= 0 && sel[0] <= 6 && sel[0] != 3) {
    if (sel[0] >= 4) {
      p.exchange = 1;
      for (int i = 0; i < 3; ++i) sel[i] -= 4;
      sel[3] += 4;
    }
    return named(IMAGE_FILTER_SLOT_MIX_ONE + (sel[0] * 4 + (sel[3] - 4)) * 2 + pm);
  }
  // This covers red, green and blue taken unchanged from either side, with a blend triple swapped
  // as above.
  if ((sel[0] == 0 && sel[1] == 1 && sel[2] == 2) || (sel[0] == 4 && sel[1] == 5 && sel[2] == 6)) {
    if (sel[0] == 4) {
      p.exchange = 1;
      sel[0] = 0, sel[1] = 1, sel[2] = 2;
      sel[3] += 4;
    }
    return named(IMAGE_FILTER_SLOT_MIX_SOURCE + (sel[3] - 4) * 2 + pm);
  }
}
