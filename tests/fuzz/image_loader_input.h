// Feeds arbitrary bytes to the image loading frame and to each loader of its table on its own (so that data one
// loader accepts still reaches the others), then reads the loaded image the way its users do. Shared by the
// libFuzzer target and the ordinary test that replays the saved inputs; it must never read outside the input
// or the image, hang or end the process.
#pragma once

#include "library/file/file_system.h"
#include "library/file/memory_stream.h"
#include "library/image/base_image_pixel.h"
#include "library/image/image_load.h"

#include <cstddef>
#include <cstdint>
#include <initializer_list>

namespace fuzz {

inline void TouchImage(BASEIMAGE* image) {
  if (image->pixels == nullptr) return;
  // The size the layout claims must be what the loader allocated: touch its last byte.
  const int64_t bytes = GetBaseImageDataSize(image);
  if (bytes > 0) {
    volatile uint8_t last = static_cast<const uint8_t*>(image->pixels)[bytes - 1];
    (void)last;
  }
  int r, g, b, a;
  GetBaseImagePixel(image, image->width - 1, image->height - 1, &r, &g, &b, &a);
  GetBaseImagePixel(image, 0, 0, &r, &g, &b, &a);
}

// A bit per table entry that accepted the bytes, and bit 15 when the frame loaded them.
inline int ExerciseImageLoaders(const uint8_t* data, size_t size) {
  int accepted = 0;
  for (int i = 0; IMAGE_LOADER_TABLE[i] != nullptr; ++i) {
    for (int formatOnly : {1, 0}) {
      STREAM_DATA stream{};
      stream.functions = *GetMemStreamFunctions();
      stream.stream = CreateMemStream(data, size);
      if (stream.stream == nullptr) return accepted;
      BASEIMAGE image{};
      if (IMAGE_LOADER_TABLE[i](&stream, &image, formatOnly) == 0) {
        accepted |= 1 << i;
        if (formatOnly == 0) TouchImage(&image);
      }
      ReleaseBaseImage(&image);
      MemStream_Close(stream.stream);
    }
  }
  // Mirroring runs the finishing steps over whatever was loaded; images of more than 4 Mi pixels (which a few
  // bytes of run-length data may declare) would only make the run slow, not reach other code.
  LOAD_IMAGE_PARAMS formatOnly;
  InitLoadImageParams(&formatOnly, 1);
  BASEIMAGE shape{};
  const bool small = size <= size_t(INT32_MAX) &&
                     LoadBaseImageOrDIB(&formatOnly, nullptr, data, int32_t(size), 1, 0, 1, 0, &shape, nullptr,
                                        nullptr) == 0 &&
                     int64_t(shape.width) * shape.height <= (int64_t{1} << 22);
  if (small) {
    BASEIMAGE image{};
    if (LoadBaseImageOrDIBDefault(nullptr, data, int32_t(size), 1, 0, 1, 0, &image, nullptr, nullptr) == 0) {
      accepted |= 1 << 15;
      TouchImage(&image);
    }
    ReleaseBaseImage(&image);
  }
  return accepted;
}

}  // namespace fuzz
