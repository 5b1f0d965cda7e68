// The per-pixel colour kernels: monochrome with tint, brightness clip and rescale, hue/saturation/brightness,
// invert, levels, two-tone, gradient lookup, colour replacement and the two alpha conversions. While the shaders
// are usable each hands its work to the device and gives back the device's result, so that a draw that failed
// (no shader, no device, a handle that is gone) reaches the caller instead of passing for success.
#include "library/core/base_functions.h"
#include "library/core/handle.h"
#include "library/graphics/graph_handle.h"
#include "library/graphics/graph_restore.h"
#include "library/graphics/graph_transfer.h"
#include "library/graphics/graphics_api.h"
#include "library/graphics/image_filter.h"
#include "library/graphics/image_filter_device.h"
#include "library/graphics/image_filter_pixels.h"

#include <cmath>
#include <cstring>

namespace {

// The levels filter's software gamma table and the gamma it was built for.
int LevelsTable[256];
// The sentinel is far from any gamma ImageFilter_Levels can pass (it clamps to at least 0.001), so
// the first Levels call builds the table. ImageFilter_ResetColourCaches puts the sentinel back to
// force a rebuild.
float LevelsTableGamma = -10000000.0f;

// Runs a per-pixel rule from a fresh destination image; -1 when the work images cannot be made.
template <typename F>
int RunPerPixel(GRAPHFILTER_INFO* info, F rule) {
  // A failed Begin returns before anything is drawn; otherwise every destination pixel receives
  // rule's result, and End runs only after the whole pass.
  if (ImageFilter_Begin(info, 1, -1, -1, nullptr) < 0) return -1;
  ForEachFilterPixel(info->sourceImage, info->destinationImage,
                     [&](const FilterPixel& s, uint8_t* d) { WriteFilterPixel(d, rule(s)); });
  ImageFilter_End(info);
  return 0;
}

// The device reads the gamma table from a 256 x 1 graph kept in two slots of the filter shader cache: the graph
// (its lost flag puts -1 back when it is deleted) and the gamma it holds, as float bits.
void PrepareGammaGraph(float gamma) {
  // These are references into the shared cache, so the handle and gamma written below persist, and
  // the lost flag can reset the handle slot in place.
  int& graph = ImageFilterShaderHandles[IMAGE_FILTER_SLOT_LEVEL_GRAPH];
  int& gammaBits = ImageFilterShaderHandles[IMAGE_FILTER_SLOT_LEVEL_GAMMA];
  float held = 0.0f;
  // This is true on first use, and after a device loss has deleted the graph and written -1 back
  // into the slot.
  if (!IsValidGraphHandle(graph)) {
    GRAPH_CREATE_PARAM param{};
    Graphics_InitGraphCreateParamDefault(&param, 32, 1, 0);
    graph = MakeEmptyGraphWithParam(&param, 256, 1, 0, 0, 0, 0, nullptr);
    // On failure the slot stays -1 and no table is uploaded, so the next call tries again to
    // create the graph.
    if (graph < 0) {
      graph = -1;
      return;
    }
    HandleSetLostFlag(graph, &graph);
    // Its texture would come back empty from a device loss while the held gamma says it is filled: a loss deletes
    // it instead, and the next use makes and fills it again.
    SetGraphDeleteOnLost(graph, 1);
    // The gamma slot may still hold the value of a deleted graph. Starting from the sentinel makes
    // the comparison below fail, so a new graph gets filled.
    held = -10000000.0f;
  } else {
    // memcpy reads the float bits out of the int slot without breaking aliasing rules.
    std::memcpy(&held, &gammaBits, sizeof(float));
  }
  if (std::fabs(gamma - held) <= 0.0001f) return;
  BASEIMAGE image{};
  // If the temporary image cannot be made, the held gamma stays unchanged, so a later call retries
  // the upload.
  if (AllocXRGB8BaseImage(256, 1, &image) < 0) return;
  uint8_t* row = static_cast<uint8_t*>(image.pixels);
  // Entry i becomes a texel carrying the table value in all four bytes.
  for (int i = 0; i < 256; ++i) std::memset(row + i * 4, LevelsTable[i], 4);
  TransferImageIntoGraph(nullptr, nullptr, nullptr, 0, &image, nullptr, 0, 0, graph);
  ReleaseBaseImage(&image);
  // The gamma is recorded only after the upload has been issued.
  std::memcpy(&gammaBits, &gamma, sizeof(float));
}

}  // namespace

int ImageFilter_MonoTint(GRAPHFILTER_INFO* info, float cb, float cr) {
  // cb and cr are divided by 200 and clamped: cb 100 gives u 0.5, cb 300 also gives 0.5, and cb
  // -40 gives -0.2.
  const float u = std::clamp(cb / 200.0f, -0.5f, 0.5f), v = std::clamp(cr / 200.0f, -0.5f, 0.5f);
  if (GraphicsShadersAvailable == 1) return ImageFilter_Api_MonoTint(info, u, v);
  // The chroma offsets use YCbCr-to-RGB coefficients in FilterLuminance's fixed point (value ×
  // 4096 on a 0..255 scale). For example, v 0.5 gives offsetR 732180, which adds about 178 levels
  // of red to the grey.
  const int offsetR = static_cast<int>(v * 1.402f * 255.0f * 4096.0f);
  const int offsetG = static_cast<int>((-u * 0.34414f - v * 0.71414f) * 255.0f * 4096.0f);
  const int offsetB = static_cast<int>(u * 1.772f * 255.0f * 4096.0f);
  return RunPerPixel(info, [&](const FilterPixel& s) {
    const int y = FilterLuminance(s);
    // FilterPixel is ordered blue, green, red, alpha. The tint is added to the grey and each
    // channel is clamped, while alpha is kept.
    return FilterPixel{std::clamp((y + offsetB) >> 12, 0, 255), std::clamp((y + offsetG) >> 12, 0, 255),
                       std::clamp((y + offsetR) >> 12, 0, 255), s.a};
  });
}

int ImageFilter_BrightnessClip(GRAPHFILTER_INFO* info, int comparison, float threshold, int fillFlag,
                               const float* fillColor, int premultiplied) {
  // Only comparison 2 (clip pixels darker than the threshold) and 5 (clip brighter ones) are
  // accepted, and fill mode 1 needs a colour.
  if (comparison != 2 && comparison != 5) return -1;
  if (fillFlag == 1 && !fillColor) return -1;
  const float t = std::clamp(threshold / 255.0f, 0.0f, 1.0f);
  if (GraphicsShadersAvailable == 1) {
    return ImageFilter_Api_BrightnessClip(info, comparison, t, fillFlag, fillColor, premultiplied);
  }
  const int limit = static_cast<int>(t * 255.0f * 4096.0f);
  FilterPixel fill{};
  // This is converted once. With no colour given it stays all zero, and a nonzero fillFlag other
  // than 1 then writes that.
  if (fillColor) fill = PremultipliedColor(FilterColorBytes(fillColor), premultiplied);
  // The destination starts as it is: clipped pixels without a fill keep it.
  if (ImageFilter_Begin(info, 0, -1, -1, nullptr) < 0) return -1;
  ForEachFilterPixel(info->sourceImage, info->destinationImage, [&](const FilterPixel& s, uint8_t* d) {
    // The test runs on straight colour, so premultiplication cannot darken a pixel into being
    // clipped. What gets written is still the source pixel as stored.
    const int y = FilterLuminance(StraightColor(s, premultiplied));
    // The comparisons are strict: a pixel exactly at the limit is never clipped.
    const bool clipped = comparison == 2 ? y < limit : y > limit;
    if (!clipped) WriteFilterPixel(d, s);
    else if (fillFlag != 0) WriteFilterPixel(d, fill);
  });
  ImageFilter_End(info);
  return 0;
}

int ImageFilter_BrightnessRescale(GRAPHFILTER_INFO* info, int minimum, int maximum, int premultiplied) {
  // Equal ends are split to min and min+1, so the divisor below is never zero. A minimum above the
  // maximum is kept, which makes k negative and inverts the ramp.
  minimum = std::clamp(minimum, 0, 254);
  maximum = std::clamp(maximum, 1, 255);
  if (minimum == maximum) maximum = minimum + 1;
  if (GraphicsShadersAvailable == 1) return ImageFilter_Api_BrightnessRescale(info, minimum, maximum, premultiplied);
  // 0xFF000 is 255 × 4096, so k is the gain in 12-bit fixed point. With minimum 50 and maximum
  // 200, k is 6963, and lightness 125 maps to (75 × 6963) >> 12 = 127.
  const int k = 0xFF000 / (maximum - minimum);
  return RunPerPixel(info, [&](const FilterPixel& source) {
    const FilterPixel s = StraightColor(source, premultiplied);
    const FilterHsl h = ToFilterHsl(s.r, s.g, s.b);
    const int lightness = std::clamp(((h.lightness - minimum) * k) >> 12, 0, 255);
    int r = 255, g = 0, b = 0;  // a grey pixel
    if (h.delta != 0) {
      // The maximum channel 255, the minimum 0, the third the difference of the hue terms.
      if (s.r == h.max) {
        r = 255;
        if (h.hb > h.hg) g = std::min(255, h.hb - h.hg), b = 0;
        else b = std::min(255, h.hg - h.hb), g = 0;
      } else if (s.g == h.max) {
        g = 255;
        if (h.hr > h.hb) b = std::min(255, h.hr - h.hb), r = 0;
        else r = std::min(255, h.hb - h.hr), b = 0;
      } else {
        b = 255;
        if (h.hg > h.hr) r = std::min(255, h.hg - h.hr), g = 0;
        else g = std::min(255, h.hr - h.hg), r = 0;
      }
    }
    // The pixel keeps its own hue and saturation; only its lightness is replaced by the stretched
    // value.
    FilterPixel out{ApplyLightness(Desaturate(b, h.saturation), lightness),
                    ApplyLightness(Desaturate(g, h.saturation), lightness),
                    ApplyLightness(Desaturate(r, h.saturation), lightness), source.a};
    return PremultipliedColor(out, premultiplied);
  });
}

int ImageFilter_HueSatBright(GRAPHFILTER_INFO* info, int mode, float hue, float saturation, float brightness,
                             int premultiplied) {
  float hf = hue / 360.0f;
  // Mode 0 shifts each pixel's hue by at most ±180 degrees, while mode 1 sets every hue to one
  // absolute angle in 0..360.
  hf = mode == 0 ? std::clamp(hf, -0.5f, 0.5f) : std::clamp(hf, 0.0f, 1.0f);
  const float sixths = hf * 6.0f;
  float s = std::clamp(saturation / 100.0f, -1.0f, 1.0f);
  const float b = brightness / 100.0f;
  if (GraphicsShadersAvailable == 1) return ImageFilter_Api_HueSatBright(info, mode, sixths, s, b, premultiplied);
  // There are 256 steps per sixth of the circle and 1536 per full turn: 90 degrees gives sixths
  // 1.5 and hueShift 384.
  int hueShift = static_cast<int>(sixths * 256.0f);
  // Positive saturation is stretched fivefold, as ImageFilter_HsbConstants does for the device.
  // For example, 20 gives satScale 256, which doubles saturation up to the cap.
  if (s > 0.0f) s *= 5.0f;
  const int satScale = static_cast<int>(s * 256.0f);
  const int bright = static_cast<int>(b * 256.0f);
  // An absolute 360 degrees is the same hue as 0, so it is wrapped into 0..1535.
  if (mode == 1 && hueShift == 1536) hueShift = 0;
  return RunPerPixel(info, [&](const FilterPixel& source) {
    FilterPixel c = StraightColor(source, premultiplied);
    // Brightness is applied first, in 8-bit fixed point. At +50 (bright 128) a channel of 100
    // becomes 177; at -50 it becomes 50.
    for (int* ch : {&c.r, &c.g, &c.b}) {
      // A brightness beyond +-255 would leave the 0..255 range the HSL steps work in.
      *ch = std::clamp(bright > 0 ? *ch + (((255 - *ch) * bright) >> 8) : (*ch * (bright + 256)) >> 8, 0, 255);
    }
    const FilterHsl h = ToFilterHsl(c.r, c.g, c.b);
    int newHue = hueShift;
    if (mode == 0) {
      // The shift is at most ±768, so one wrap brings a hue in 0..1535 back into range. The clamp
      // at PureHueColor covers anything else.
      newHue = h.hue + hueShift;
      if (newHue < 0) newHue += 1536;
      if (newHue >= 1536) newHue -= 1536;
    }
    // Saturation is scaled by (satScale + 256) / 256 and capped at 256, so -100 gives zero.
    const int sat = std::min(256, ((satScale + 256) * h.saturation) >> 8);
    int r, g, bl;
    PureHueColor(std::clamp(newHue, 0, 1535), &r, &g, &bl);
    FilterPixel out{ApplyLightness(Desaturate(bl, sat), h.lightness), ApplyLightness(Desaturate(g, sat), h.lightness),
                    ApplyLightness(Desaturate(r, sat), h.lightness), source.a};
    return PremultipliedColor(out, premultiplied);
  });
}

int ImageFilter_InvertColors(GRAPHFILTER_INFO* info, int premultiplied) {
  if (GraphicsShadersAvailable == 1) return ImageFilter_Api_InvertColors(info, premultiplied);
  return RunPerPixel(info, [&](const FilterPixel& source) {
    const FilterPixel c = StraightColor(source, premultiplied);
    return PremultipliedColor(FilterPixel{255 - c.b, 255 - c.g, 255 - c.r, c.a}, premultiplied);
  });
}

int ImageFilter_Levels(GRAPHFILTER_INFO* info, float inputMin, float inputMax, float gamma, float outputMin,
                       float outputMax, int premultiplied) {
  const float inMin = std::clamp(inputMin / 255.0f, 0.0f, 1.0f), inMax = std::clamp(inputMax / 255.0f, 0.0f, 1.0f);
  const float outMin = std::clamp(outputMin / 255.0f, 0.0f, 1.0f);
  const float outMax = std::clamp(outputMax / 255.0f, 0.0f, 1.0f);
  gamma = std::max(gamma, 0.001f);
  // Reversed bounds collapse: with inputMin above inputMax, both ends become inputMax. The outputs
  // behave the same way, giving a flat result at outputMax.
  const float inLow = std::min(inMin, inMax), outLow = std::min(outMin, outMax);
  // The table is rebuilt before the device branch because PrepareGammaGraph uploads this same
  // table.
  if (std::fabs(gamma - LevelsTableGamma) > 0.0001f) {
    for (int i = 0; i < 256; ++i) {
      // With gamma 2, entry 64 gives (64/255)^0.5 × 255 ≈ 127.75, which is stored as 127.
      const float v = MathPowF(i / 255.0f, 1.0f / gamma) * 255.0f;
      LevelsTable[i] = std::min(255, static_cast<int>(v));
    }
    LevelsTableGamma = gamma;
  }
  if (GraphicsShadersAvailable == 1) {
    PrepareGammaGraph(gamma);
    return ImageFilter_Api_Levels(info, inLow, inMax, gamma, outLow, outMax, premultiplied);
  }
  const int lo = static_cast<int>(inLow * 255.0f), hi = static_cast<int>(inMax * 255.0f);
  const int range = hi - lo;
  const int outLo = static_cast<int>(outLow * 255.0f), outHi = static_cast<int>(outMax * 255.0f);
  const int outRange = outHi - outLo;
  auto level = [&](int c) {
    // An empty input range is a step at its one value instead of a division by zero.
    const int i = range != 0 ? ((c - lo) * 256) / range : (c < lo ? -1 : 256);
    const int t = i < 0 ? LevelsTable[0] : i > 255 ? LevelsTable[255] : LevelsTable[i];
    // The value is mapped into the output range: t 128 with an output range of 0..255 gives (128 ×
    // 255) >> 8 = 127.
    return ((t * outRange + outLo * 256) >> 8) & 0xFF;
  };
  return RunPerPixel(info, [&](const FilterPixel& source) {
    const FilterPixel c = StraightColor(source, premultiplied);
    return PremultipliedColor(FilterPixel{level(c.b), level(c.g), level(c.r), c.a}, premultiplied);
  });
}

int ImageFilter_TwoTone(GRAPHFILTER_INFO* info, float threshold, const float* below, const float* above,
                        int premultiplied) {
  if (!below || !above) return -1;
  if (GraphicsShadersAvailable == 1) return ImageFilter_Api_TwoTone(info, threshold, below, above, premultiplied);
  // The threshold is taken on the 0..255 scale into FilterLuminance's fixed point, so 128 gives
  // 524288. A pixel exactly at the limit takes the upper tone, including its alpha.
  const int limit = static_cast<int>(threshold * 4096.0f);
  const FilterPixel low = PremultipliedColor(FilterColorBytes(below), premultiplied);
  const FilterPixel high = PremultipliedColor(FilterColorBytes(above), premultiplied);
  return RunPerPixel(info, [&](const FilterPixel& source) {
    return FilterLuminance(StraightColor(source, premultiplied)) < limit ? low : high;
  });
}

int ImageFilter_GradientLookup(GRAPHFILTER_INFO* info, int gradientGraph, int reverse, int premultiplied) {
  if (GraphicsShadersAvailable == 1) return ImageFilter_Api_GradientLookup(info, gradientGraph, reverse, premultiplied);
  int w = 0, h = 0;
  if (!IsValidGraphHandle(gradientGraph) || QueryGraphSize(gradientGraph, &w, &h) < 0 || w <= 0) return -1;
  BASEIMAGE gradient{};
  if (ImageFilter_ReadGraphRect(gradientGraph, &gradient, nullptr) < 0) return -1;
  FilterPixel table[256];
  const uint8_t* top = FilterRow(gradient, 0);
  for (int i = 0; i < 256; ++i) {
    // Entry i samples column (i × w) >> 8 of the top row. For w 100, entry 128 reads column 50 and
    // entry 255 reads column 99.
    const FilterPixel c = PremultipliedColor(ReadFilterPixel(top + ((i * w) >> 8) * 4), premultiplied);
    table[reverse ? 255 - i : i] = c;
  }
  ReleaseBaseImage(&gradient);
  return RunPerPixel(info, [&](const FilterPixel& source) {
    // The gradient entry's colour and alpha replace the pixel's.
    return table[FilterLuminance(StraightColor(source, premultiplied)) >> 12];
  });
}

int ImageFilter_ReplaceColor(GRAPHFILTER_INFO* info, uint32_t find, uint32_t write, int premultiplied) {
  if (GraphicsShadersAvailable == 1) return ImageFilter_Api_ReplaceColor(info, find, write, premultiplied);
  // Blue is in the low byte, then green and red, with alpha in the top byte.
  const FilterPixel wanted{int(find & 0xFF), int((find >> 8) & 0xFF), int((find >> 16) & 0xFF), int(find >> 24)};
  const FilterPixel written = PremultipliedColor(
      FilterPixel{int(write & 0xFF), int((write >> 8) & 0xFF), int((write >> 16) & 0xFF), int(write >> 24)},
      premultiplied);
  return RunPerPixel(info, [&](const FilterPixel& source) {
    const FilterPixel c = StraightColor(source, premultiplied);
    // All four straight channels must match exactly. Unmatched pixels are returned exactly as
    // stored.
    const bool match = c.b == wanted.b && c.g == wanted.g && c.r == wanted.r && c.a == wanted.a;
    return match ? written : source;
  });
}

int ImageFilter_ToPremultipliedAlpha(GRAPHFILTER_INFO* info) {
  if (GraphicsShadersAvailable == 1) return ImageFilter_Api_ToPremultipliedAlpha(info);
  // (c * a) >> 8, not / 255: white at alpha 255 becomes 254.
  return RunPerPixel(info, [](const FilterPixel& s) {
    return FilterPixel{(s.b * s.a) >> 8, (s.g * s.a) >> 8, (s.r * s.a) >> 8, s.a};
  });
}

int ImageFilter_ToStraightAlpha(GRAPHFILTER_INFO* info) {
  if (GraphicsShadersAvailable == 1) return ImageFilter_Api_ToStraightAlpha(info);
  return RunPerPixel(info, [](const FilterPixel& s) {
    // A fully transparent pixel becomes all zero, whatever colour it held.
    if (s.a == 0) return FilterPixel{0, 0, 0, 0};
    return StraightColor(s, 1);
  });
}

// This resets only the software table; the gamma graph in the shader cache keeps its own held
// gamma.
void ImageFilter_ResetColourCaches() { LevelsTableGamma = -10000000.0f; }
