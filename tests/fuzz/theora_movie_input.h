// Feeds arbitrary bytes to the Theora movie decoder: opens it over a memory stream, seeks and steps across the
// movie converting each frame, then closes it. Shared by the libFuzzer target and the ordinary test that replays
// its saved inputs; it must never read outside the input, hang or end the process.
#pragma once

#include "library/file/file_system.h"
#include "library/file/memory_stream.h"
#include "library/movie/theora_movie_decoder.h"

#include <cstddef>
#include <cstdint>

namespace fuzz {

// 1 when the input opened as a movie, else 0.
inline int ExerciseTheoraMovie(const uint8_t* data, size_t size) {
  MEMORY_STREAM* stream = CreateMemStream(size ? data : reinterpret_cast<const uint8_t*>(""), size);
  if (!stream) return 0;
  THEORA_MOVIE_DECODER* decoder = TheoraMovie_Open(GetMemStreamFunctions(), stream, 4, 0, 0, nullptr);
  if (decoder) {
    for (int t : {5, 1, 11, 0}) {
      TheoraMovie_SeekTimeFrame(decoder, t);
      TheoraMovie_ConvertFrame(decoder, 1, 0, 0, nullptr);
      TheoraMovie_AdvanceTimeFrames(decoder, 3);
      TheoraMovie_ConvertFrame(decoder, 1, 0, 0, nullptr);
    }
    TheoraMovie_Close(decoder);
  }
  MemStream_Close(stream);
  return decoder ? 1 : 0;
}

}  // namespace fuzz
