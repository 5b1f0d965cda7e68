// What the GPU back ends share of a filter pass: the shader entries they number alike and their cache slots, the
// work graphs' power-of-two sizes, and the pixel-shader constants each filter computes from the front end's
// parameters (registers of four floats, written from c0).
#pragma once

#include <cstdint>

#include "platform/include/windows_types.h"

struct GRAPHFILTER_INFO;

// The shader entries both back ends number alike, mono to Lanczos3; a back end's own entries follow them.
enum IMAGE_FILTER_ENTRY {
  IMAGE_FILTER_ENTRY_MONO = 0,
  IMAGE_FILTER_ENTRY_GAUSS = 1,         // + 0, 1, 2 for 8, 16, 32 pixels
  IMAGE_FILTER_ENTRY_DOWN_SCALE = 4,    // + 0, 1, 2 for factor 2, 4, 8
  IMAGE_FILTER_ENTRY_BRIGHT_CLIP = 7,   // + (greater x 2 + fill) x 2 + premultiplied
  IMAGE_FILTER_ENTRY_BRIGHT_SCALE = 15, // + premultiplied
  IMAGE_FILTER_ENTRY_HSB = 17,          // six entries
  IMAGE_FILTER_ENTRY_INVERT = 23,
  IMAGE_FILTER_ENTRY_LEVEL = 25,
  IMAGE_FILTER_ENTRY_TWO_COLOR = 27,
  IMAGE_FILTER_ENTRY_GRADIENT_MAP = 29, // + reverse x 2 + premultiplied
  IMAGE_FILTER_ENTRY_REPLACEMENT = 33,
  IMAGE_FILTER_ENTRY_PREMUL_ALPHA = 35,
  IMAGE_FILTER_ENTRY_INTERP_ALPHA = 36,
  IMAGE_FILTER_ENTRY_Y2UV = 37,         // + (UV graph given) + 2 x (alpha from the right half)
  IMAGE_FILTER_ENTRY_BICUBIC = 41,
  IMAGE_FILTER_ENTRY_LANCZOS3 = 42,
  IMAGE_FILTER_ENTRY_SHARED_COUNT = 43,
};

// The texture size of a graph or shadow map; false when the handle is neither.
bool ImageFilter_TextureSize(int handle, int* w, int* h);
// Where a pass writes in its destination. A pass into the ping-pong work graph is read by the next pass at the
// source rectangle, so it writes there; the others write at the destination position.
POINT ImageFilter_PassPosition(const GRAPHFILTER_INFO* info);
// Whether a blur pass goes between graphs (no shadow map at either end) and reads 8-bit channels. Those are
// blurred in the software kernel's byte steps, so that a game looks the same on every renderer; shadow maps
// (through whatever work graph) and float or 16-bit graphs keep their precision, which a depth needs.
bool ImageFilter_BlursInByteSteps(const GRAPHFILTER_INFO* info);

// The shader cache slot of a shared entry; -1 past them.
int ImageFilter_EntrySlot(int entry);
// The exponent of the smallest power of two not below size (at most 17): a work graph's side.
int ImageFilter_WorkSizeLog(int size);

// c0 the luminance weights, c1 the colour added for Cb and Cr.
void ImageFilter_MonoConstants(float cb, float cr, float c[8]);
// c0 the threshold, c1 the luminance weights, c2 the fill colour (zero without one).
void ImageFilter_BrightClipConstants(float threshold, const float* color, float c[12]);
// c0 the low bound and the scale of the range; an empty range counts one.
void ImageFilter_BrightnessScaleConstants(int minimum, int maximum, float c[4]);
// c0 hue, saturation (raised five times when positive) and brightness; c1 halves; c2 ones.
void ImageFilter_HsbConstants(float hue, float saturation, float brightness, float c[12]);
// c0 the input low bound, one over the input range (an empty range is one step wide), the output bounds.
void ImageFilter_LevelsConstants(float inLow, float inHigh, float outLow, float outHigh, float c[4]);
// c0 the luminance weights and the threshold in 0..1, c1 the colour below, c2 the colour above (zero when absent).
void ImageFilter_TwoToneConstants(float threshold, const float* below, const float* above, float c[12]);
// c0 the luminance weights, c1.x the gradient's width in pixels, which its texture's size does not tell.
void ImageFilter_GradientMapConstants(int gradientWidth, float c[8]);
// c0 the colour to find, c1 the colour written, each as red, green, blue, alpha in 0..1.
void ImageFilter_ReplaceConstants(uint32_t find, uint32_t write, float c[8]);
// True for a movie's Y and UV layer graphs: one and two 8-bit integer channels.
bool ImageFilter_AreVideoLayers(int yGraph, int uvGraph);
// The YUV conversion's c0 from the graphs' sizes against their textures and, with a UV graph, c1: the sizes of
// both graphs when they are a video's Y and UV layer graphs (one and two 8-bit channels), else zero; the count of
// registers it needs (0 when neither a UV graph nor the right-half alpha is used).
int ImageFilter_YuvConstants(int source, int uvGraph, int rightHalfAlpha, float c[8]);

// The blend entries by blend type 0 to 33 (types 1 and 18, the channel selections, are empty), the general
// channel-selection entries (straight, premultiplied) and the channel letters of the named selections.
extern const char* const ImageFilterBlendEntryNames[34];
extern const char* const ImageFilterChannelMixEntryNames[2];
extern const char* const ImageFilterChannelLetters[4];

// How a channel selection is drawn: the general entry (every selector from c0), one of the 512 precompiled
// selections (every channel from one image) or a named entry (one source channel or the source colour, a blend
// channel for alpha).
enum IMAGE_FILTER_MIX_KIND : int { IMAGE_FILTER_MIX_GENERAL, IMAGE_FILTER_MIX_PRECOMPILED, IMAGE_FILTER_MIX_NAMED };
struct IMAGE_FILTER_MIX_PLAN {
  int kind;
  int exchange;      // 1: the source and the blend graph trade places for the draw
  int selectors[4];  // red, green, blue, alpha as sent in c0 (selector + 0.5)
  int slot;          // the filter shader cache slot
  int precompiled;   // the precompiled selection's index
  char name[64];     // the entry of the general and named kinds
};
// Selectors 0 to 3 name the source's red, green, blue, alpha, 4 to 7 the blend graph's, 8 to 15 go to the general
// entry. A selection that would need a named entry without a blend channel for alpha takes the general one with
// the caller's selectors.
void ImageFilter_PlanChannelMix(int red, int green, int blue, int alpha, int premultiplied,
                                IMAGE_FILTER_MIX_PLAN* plan);
