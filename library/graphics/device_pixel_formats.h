// The pixel layouts of a back end's own texture formats, as the transfers between images and textures need them:
// a table of rows, each a device format with its masks or channels, made into PIXELFORMATs once.
#pragma once

#include "library/image/pixel_format.h"

#include <cstddef>
#include <cstdint>

template <class Format>
struct DEVICE_PIXEL_FORMAT_ROW {
  Format format;
  int colorBits;
  uint32_t red, green, blue, alpha;
  int channels, channelBits, isFloat;
};

template <class Format, size_t N>
class DevicePixelFormats {
 public:
  explicit DevicePixelFormats(const DEVICE_PIXEL_FORMAT_ROW<Format> (&rows)[N]) : rows_(rows) {
    for (size_t i = 0; i < N; ++i) {
      const DEVICE_PIXEL_FORMAT_ROW<Format>& r = rows[i];
      SetPixelFormatFromMasks(&formats_[i], r.colorBits, r.red, r.green, r.blue, r.alpha, r.channels, r.channelBits,
                              r.isFloat);
    }
  }
  // The layout of a format, or null for one the table does not hold.
  const PIXELFORMAT* Find(Format format) const {
    for (size_t i = 0; i < N; ++i) {
      if (rows_[i].format == format) return &formats_[i];
    }
    return nullptr;
  }

 private:
  const DEVICE_PIXEL_FORMAT_ROW<Format> (&rows_)[N];
  PIXELFORMAT formats_[N]{};
};
