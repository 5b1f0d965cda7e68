// Feeds arbitrary bytes to the sound converter: opens it over a memory stream with the stages chosen,
// converts the sound whole, then reads it again in steps after a seek. Shared by the libFuzzer target and the
// ordinary test that replays its saved inputs; it must never read outside the input, hang or end the process.
#pragma once

#include "library/core/tracked_memory.h"
#include "library/file/memory_stream.h"
#include "library/sound/sound_convert.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace fuzz {

struct SoundOutcome {
  int opened = -1;
  int stageKind = -1;
  uint32_t wholeBytes = 0;
  uint64_t steppedBytes = 0;
};

// skipFlags chooses the stages under test (0: all of them, as a sound load tries them).
inline SoundOutcome ExerciseSoundConverter(const uint8_t* data, size_t size, int skipFlags = 0) {
  SoundOutcome outcome;
  // The platform stages need the module started (it loads the Audio Compression Manager); again is harmless.
  InitializeSoundConvert();
  MEMORY_STREAM* ms = CreateMemStream(size ? data : reinterpret_cast<const uint8_t*>(""), size);
  if (!ms) return outcome;
  const STREAM_DATA stream{*GetMemStreamFunctions(), ms};
  SOUND_CONVERTER converter{};
  outcome.opened = OpenSoundConverter(&converter, &stream, skipFlags, 2, 0);
  if (outcome.opened == 0) {
    outcome.stageKind = converter.stageKind;
    void* pcm = nullptr;
    uint32_t bytes = 0;
    WAVEFORMATEX format{};
    // A whole conversion of a huge claimed size may fail for lack of memory; that is an answer too.
    if (GetSoundConverterOutputSize(&converter) <= (64 << 20) &&
        ConvertWholeSound(&converter, &format, &pcm, &bytes) == 0) {
      outcome.wholeBytes = bytes;
      TrackedFree(pcm);
    }
    SeekSoundConverter(&converter, 1000);
    std::vector<uint8_t> step(1500);
    for (int i = 0; i < 4096; ++i) {
      const uint32_t got = RunSoundConverter(&converter, step.data(), static_cast<uint32_t>(step.size()));
      outcome.steppedBytes += got;
      if (got < step.size()) break;
    }
    int64_t start = 0, end = 0;
    GetSoundConverterLoopArea(&converter, &start, &end);
    CloseSoundConverter(&converter);
  }
  MemStream_Close(ms);
  return outcome;
}

}  // namespace fuzz
