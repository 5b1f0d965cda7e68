/*
 * Converts between 8-bit red, green, blue and alpha values and single pixel values, and between
 * half and single floats. GetColorCode and GetColorComponents read the state kept by
 * SetColorCodeScreenState: with hardware drawing they use a fixed 0xAARRGGBB layout, otherwise the
 * memory-image format that ScreenFormat picks by screen depth. PackColorByFormat and
 * UnpackColorByFormat work on any given PIXELFORMAT, sharing ChannelToField and FieldTo255 for
 * packed fields.
 */
#include "library/image/color_code.h"

#include "library/image/mem_img_format.h"

#include <cstdint>
#include <cstring>

namespace {

// Software drawing and a 16-bit screen until SetColorCodeScreenState is called.
int HardwareRendering = 0;
int ScreenColorBits = 16;

// The first argument is 0 for a 16-bit screen and 1 for any other depth.
const PIXELFORMAT* ScreenFormat() { return GetMemImgPixelFormat(ScreenColorBits == 16 ? 0 : 1, 0, 0); }

// The top `width` bits of an 8-bit channel placed at `shift`; fields wider than 8 bits get the channel in their
// top bits.
uint32_t ChannelToField(int channel, int width, int shift) {
  if (width == 0) return 0;
  const uint32_t c = static_cast<uint32_t>(channel) & 0xffu;
  // For example, channel 200 into a 5-bit field gives 200 >> 3 = 25; into a 10-bit field, 200 << 2
  // = 800.
  const uint32_t field = width <= 8 ? c >> (8 - width) : c << (width - 8);
  // Shifting a 32-bit value by 32 or more is undefined in C++, so such a field yields 0.
  return shift >= 32 ? 0 : field << shift;
}

// A field scaled to 0..255; a format without the field gives 0.
int FieldTo255(uint32_t value, uint32_t mask, int shift, int width) {
  if (width == 0) return 0;
  // Worked in 64 bits so that a 32-bit field's maximum and field * 255 cannot overflow; e.g. a
  // 5-bit field of 25 gives 25 * 255 / 31 = 205, truncated.
  const uint64_t max = (uint64_t{1} << width) - 1;
  const uint64_t field = (value & mask) >> shift;
  return static_cast<int>(field * 255 / max);
}

}  // namespace

void SetColorCodeScreenState(int hardwareRendering, int screenColorBits) {
  // Any non-zero value is stored as 1.
  HardwareRendering = hardwareRendering != 0 ? 1 : 0;
  ScreenColorBits = screenColorBits;
}

uint32_t GetColorCode(int red, int green, int blue) {
  if (HardwareRendering) {
    // The components are not masked, so a value above 255 runs into the neighbouring field or the
    // forced alpha byte.
    return 0xFF000000u | static_cast<uint32_t>(red) << 16 | static_cast<uint32_t>(green) << 8 |
           static_cast<uint32_t>(blue);
  }
  const PIXELFORMAT* f = ScreenFormat();
  // The fields are added rather than ORed; the sum matches an OR only while the fields and
  // noneMask do not overlap.
  return ChannelToField(red, f->redWidth, f->redShift) + ChannelToField(green, f->greenWidth, f->greenShift) +
         ChannelToField(blue, f->blueWidth, f->blueShift) + f->noneMask;
}

int GetColorComponents(uint32_t colorCode, int* red, int* green, int* blue) {
  if (HardwareRendering) {
    if (red) *red = static_cast<int>((colorCode >> 16) & 0xff);
    if (green) *green = static_cast<int>((colorCode >> 8) & 0xff);
    if (blue) *blue = static_cast<int>(colorCode & 0xff);
    return 0;
  }
  const PIXELFORMAT* f = ScreenFormat();
  if (red) *red = FieldTo255(colorCode, f->redMask, f->redShift, f->redWidth);
  if (green) *green = FieldTo255(colorCode, f->greenMask, f->greenShift, f->greenWidth);
  if (blue) *blue = FieldTo255(colorCode, f->blueMask, f->blueShift, f->blueWidth);
  return 0;
}

uint32_t PackColorByFormat(const PIXELFORMAT* f, int red, int green, int blue, int alpha) {
  // Channel i goes to byte i, so red is the lowest byte: red 1, green 2, blue 3 with three
  // channels give 0x030201.
  if (f->channelCount != 0 && f->channelBits == 8) {
    const uint32_t channels[4] = {uint32_t(red) & 0xff, uint32_t(green) & 0xff, uint32_t(blue) & 0xff,
                                  uint32_t(alpha) & 0xff};
    uint32_t value = 0;
    for (int i = 0; i < f->channelCount && i < 4; ++i) value |= channels[i] << (8 * i);
    return value;
  }
  if (f->bytesPerPixel == 1) {
    // Squared distances of components in 0..255 stay below 3 * 255^2, so the starting bound takes the first
    // entry; a caller's component outside that range is measured in 64 bits, where its square cannot overflow.
    int best = 0;
    int64_t bestDistance = INT64_MAX;
    // All 256 entries are scanned; the strict comparison keeps the first of equal distance.
    for (int i = 0; i < 256; ++i) {
      const int64_t dr = int64_t{f->palette[i].red} - red;
      const int64_t dg = int64_t{f->palette[i].green} - green;
      const int64_t db = int64_t{f->palette[i].blue} - blue;
      const int64_t distance = dr * dr + dg * dg + db * db;
      if (distance < bestDistance) {
        bestDistance = distance;
        best = i;
      }
    }
    return static_cast<uint32_t>(best);
  }
  uint32_t value = ChannelToField(blue, f->blueWidth, f->blueShift) +
                   ChannelToField(green, f->greenWidth, f->greenShift) +
                   ChannelToField(red, f->redWidth, f->redShift);
  if (f->alphaWidth != 0) value += ChannelToField(alpha, f->alphaWidth, f->alphaShift);
  return value + f->noneMask;
}

int UnpackColorByFormat(const PIXELFORMAT* f, uint32_t value, int* red, int* green, int* blue, int* alpha) {
  // With 8-bit fields the raw field already is the 0..255 value, so no scaling is needed.
  if (f->redWidth == 8 && f->greenWidth == 8 && f->blueWidth == 8) {
    if (red) *red = static_cast<int>((value & f->redMask) >> f->redShift);
    if (green) *green = static_cast<int>((value & f->greenMask) >> f->greenShift);
    if (blue) *blue = static_cast<int>((value & f->blueMask) >> f->blueShift);
    // Without an alpha field the caller's alpha is left unchanged here, unlike the general path,
    // which writes 0.
    if (alpha && f->alphaWidth != 0) *alpha = FieldTo255(value, f->alphaMask, f->alphaShift, f->alphaWidth);
    return 0;
  }
  if (red) *red = FieldTo255(value, f->redMask, f->redShift, f->redWidth);
  if (green) *green = FieldTo255(value, f->greenMask, f->greenShift, f->greenWidth);
  if (blue) *blue = FieldTo255(value, f->blueMask, f->blueShift, f->blueWidth);
  if (alpha) *alpha = FieldTo255(value, f->alphaMask, f->alphaShift, f->alphaWidth);
  return 0;
}

float HalfToFloat(uint16_t half) {
  if (half == 0) return 0.0f;
  const uint32_t sign = uint32_t(half & 0x8000u) << 16;
  // The exponent bias is 15 in a half and 127 in a float, hence 112; half 0x3C00 has exponent 15,
  // which becomes 127, giving 1.0f.
  const uint32_t exponent = ((half >> 10) & 0x1fu) + 112u;
  const uint32_t mantissa = uint32_t(half & 0x3ffu) << 13;
  const uint32_t bits = sign | (exponent << 23) | mantissa;
  float result;
  std::memcpy(&result, &bits, sizeof(result));
  return result;
}

uint16_t FloatToHalf(float value) {
  uint32_t bits;
  std::memcpy(&bits, &value, sizeof(bits));
  if (bits == 0) return 0;
  // 1.0f has exponent 127, which becomes 15, so the result is 0x3C00; values too large clamp to
  // exponent 31.
  int exponent = static_cast<int>((bits >> 23) & 0xffu) - 112;
  if (exponent < 0) return 0;
  if (exponent > 31) exponent = 31;
  return static_cast<uint16_t>(((bits >> 16) & 0x8000u) | (uint32_t(exponent) << 10) | ((bits >> 13) & 0x3ffu));
}

COLOR_F* MakeFloatColor(COLOR_F* color, float red, float green, float blue, float alpha) {
  color->r = red;
  color->g = green;
  color->b = blue;
  color->a = alpha;
  return color;
}

uint32_t MakeArgbColorCode(int red, int green, int blue, int alpha) {
  // Alpha is not masked; its bits above the lowest eight fall off the top of the 32-bit value.
  return (uint32_t(red) & 0xff) << 16 | (uint32_t(green) & 0xff) << 8 | (uint32_t(blue) & 0xff) |
         static_cast<uint32_t>(alpha) << 24;
}
