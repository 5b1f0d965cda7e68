// Feeds arbitrary bytes to the loaders over outside codec libraries (libjpeg, libpng, libtiff, and the platform
// loader's imaging component), each with and without the format-only flag, and through the JPEG loader's Exif
// mode; then reads the image as its users do. Shared by the libFuzzer target and the ordinary test that replays
// the saved inputs; it must never read outside the input or the image, hang, leak or end the process.
#pragma once

#include "library/file/file_system.h"
#include "library/file/memory_stream.h"
#include "library/image/base_image_pixel.h"
#include "library/image/image_load.h"
#include "library/image/image_loaders.h"

#include <cstddef>
#include <cstdint>
#include <initializer_list>

namespace fuzz {

// A bit per loader that accepted the bytes (JPEG, PNG, TIFF, platform), and bit 4 when an Exif block was found.
inline int ExerciseCodecLoaders(const uint8_t* data, size_t size) {
  // The platform loader needs the image module's imaging factory (made once, kept).
  if (GetWicFactory() == nullptr) CreateWicFactory();
  const IMAGE_LOADER loaders[] = {LoadJpegImage, LoadPngImageLib, LoadTiffImage, LoadWicImage};
  int accepted = 0;
  for (int i = 0; i < 4; ++i) {
    for (int formatOnly : {1, 0}) {
      STREAM_DATA stream{*GetMemStreamFunctions(), CreateMemStream(data, size)};
      if (stream.stream == nullptr) return accepted;
      BASEIMAGE image{};
      if (loaders[i](&stream, &image, formatOnly) == 0) {
        accepted |= 1 << i;
        if (image.pixels != nullptr) {
          const int64_t bytes = GetBaseImageDataSize(&image);
          if (bytes > 0) {
            volatile uint8_t last = static_cast<const uint8_t*>(image.pixels)[bytes - 1];
            (void)last;
          }
          int r, g, b, a;
          GetBaseImagePixel(&image, image.width - 1, image.height - 1, &r, &g, &b, &a);
        }
      }
      ReleaseBaseImage(&image);
      MemStream_Close(stream.stream);
    }
  }
  STREAM_DATA stream{*GetMemStreamFunctions(), CreateMemStream(data, size)};
  if (stream.stream != nullptr) {
    BASEIMAGE image{};
    uint8_t exif[256];
    if (LoadJpegImageCore(&stream, &image, 0, 1, exif, sizeof(exif)) > 0) accepted |= 1 << 4;
    MemStream_Close(stream.stream);
  }
  return accepted;
}

}  // namespace fuzz
