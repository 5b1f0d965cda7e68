// Feeds arbitrary bytes to the DDS reader and to what a loaded image goes through next: the block decoder and
// pixel reads. Shared by the libFuzzer target and the ordinary test that replays the saved inputs; it must never
// read outside the input or the image, hang or end the process.
#pragma once

#include "library/file/file_system.h"
#include "library/file/memory_stream.h"
#include "library/image/base_image_pixel.h"
#include "library/image/dds_file.h"
#include "library/image/dxt_codec.h"

#include <cstddef>
#include <initializer_list>
#include <cstdint>

namespace fuzz {

// 0 when the reader refused the bytes, 1 when it loaded them.
inline int ExerciseDdsReader(const uint8_t* data, size_t size) {
  int loaded = 0;
  for (int infoOnly : {1, 0}) {
    STREAM_DATA stream{};
    stream.functions = {MemStream_Tell, MemStream_Seek, MemStream_Read, MemStream_Eof, MemStream_IdleCheck,
                        MemStream_Close};
    stream.stream = CreateMemStream(data, size);
    if (stream.stream == nullptr) return 0;
    BASEIMAGE image{};
    if (DecodeDdsToBaseImage(&stream, &image, infoOnly) == 0) {
      loaded = 1;
      if (!infoOnly) {
        // The size the layout claims must be what was read: touch its last byte.
        const int64_t bytes = GetBaseImageDataSize(&image);
        if (bytes > 0 && image.pixels != nullptr) {
          volatile uint8_t last = static_cast<const uint8_t*>(image.pixels)[bytes - 1];
          (void)last;
        }
        int r, g, b, a;
        GetBaseImagePixel(&image, image.width - 1, image.height - 1, &r, &g, &b, &a);
        GetBaseImagePixel(&image, 0, 0, &r, &g, &b, &a);
      }
    }
    ReleaseBaseImage(&image);
    MemStream_Close(stream.stream);
  }
  return loaded;
}

}  // namespace fuzz
