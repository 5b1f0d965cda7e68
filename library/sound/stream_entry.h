// STREAM_ENTRY: one sound source of a stream "Sound" handle. The stream code fills and refills from it; the
// handle's delete callback releases it.
#pragma once

#include "library/file/file_system.h"
#include "library/sound/sound_convert.h"

#include <cstdint>

struct STREAM_ENTRY {
  int8_t loopCount;        // -1 for ever; N >= 0: N + 1 passes, then the next entry
  int32_t dataKind;        // 0 decoded and kept as a WAVE image, 2 the file image in memory, 3 the caller's stream
  void* image;             // owned file image (kinds 0 and 2), else null
  int64_t imageSize;       // bytes
  STREAM_DATA ownStream;   // memory stream over the image (kinds 0 and 2), else empty
  int64_t loopBackSample;  // sample frame a loop jump continues from
  int64_t loopTriggerSample;  // sample frame a loop jump is taken at; -1 the end of the data
  SOUND_CONVERTER converter;
};
