/*
 * Static storage starts zeroed, so every entry is unbuilt until first asked for; each is then
 * filled once and later calls return the same pointer. Colour entries are chosen by index, alpha
 * and palette flag, and the two single-channel entries by index alone.
 */
#include "library/image/mem_img_format.h"

#include <cstring>

namespace {

struct SharedFormat {
  bool built;
  PIXELFORMAT format;
};

// [format index][alpha][palette] for the colour formats; the single-channel ones apart.
SharedFormat ColourFormats[2][2][2];
SharedFormat SingleChannelFormats[2];

void BuildSingleChannel(PIXELFORMAT* f, int bytes) {
  std::memset(f, 0, sizeof(*f));
  // All four channels get the same mask and width, so one stored value reads as red, green, blue
  // and alpha at once.
  const uint32_t mask = bytes == 1 ? 0xffu : 0xffffu;
  const uint8_t width = static_cast<uint8_t>(bytes * 8);
  f->bytesPerPixel = static_cast<uint8_t>(bytes);
  f->colorBits = width;
  f->redWidth = f->greenWidth = f->blueWidth = f->alphaWidth = width;
  f->redMask = f->greenMask = f->blueMask = f->alphaMask = mask;
}

}  // namespace

PIXELFORMAT* GetMemImgPixelFormat(int formatIndex, int alphaFlag, int paletteFlag) {
  if (formatIndex < 0 || formatIndex > 3) return nullptr;
  if (formatIndex >= 2) {
    SharedFormat& s = SingleChannelFormats[formatIndex - 2];
    if (!s.built) {
      BuildSingleChannel(&s.format, formatIndex == 2 ? 1 : 2);
      s.built = true;
    }
    return &s.format;
  }
  const int a = alphaFlag != 0 ? 1 : 0;
  const int p = paletteFlag != 0 ? 1 : 0;
  SharedFormat& s = ColourFormats[formatIndex][a][p];
  if (!s.built) {
    // Palette images take 8 bits; format 0 without alpha takes 16; every other case takes 32, e.g.
    // format 0 with alpha puts alpha in 0x00FF0000.
    const int bits = p ? 8 : (formatIndex == 0 && !a ? 16 : 32);
    if (formatIndex == 0) {
      SetPixelFormatFromMasks(&s.format, bits, 0xF800, 0x07E0, 0x001F, a ? 0x00FF0000u : 0u, 0, 0, 0);
    } else {
      SetPixelFormatFromMasks(&s.format, bits, 0x00FF0000, 0x0000FF00, 0x000000FF, a ? 0xFF000000u : 0u, 0, 0, 0);
    }
    s.built = true;
  }
  return &s.format;
}
