// libFuzzer target: the loop-back decoding of the converter's Audio Compression Manager stages (compressed WAVE
// data and MP3 frames): a second decoder trails the loop-back point while the sound plays, and each loop back
// seeks there, taking the trailing decoder's place when it is at or before the point. Input: four bytes of the
// loop-back sample (little-endian, signed), one byte of step size and loop count, then the sound file. Inputs
// worth keeping go to tests/fixtures/fuzz/sound_loop_back/.
#include "fuzz/platform_sound_input.h"

#include <cstddef>
#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 5 || size > 1 << 20) return 0;
  InitializeSoundConvert();
  const int32_t loopBack = static_cast<int32_t>(static_cast<uint32_t>(data[0]) | (static_cast<uint32_t>(data[1]) << 8) |
                                                (static_cast<uint32_t>(data[2]) << 16) |
                                                (static_cast<uint32_t>(data[3]) << 24));
  const int stepBytes = 64 << (data[4] & 7);
  const int loops = 1 + ((data[4] >> 3) & 3);
  const uint8_t* file = data + 5;
  const size_t fileBytes = size - 5;
  MEMORY_STREAM* ms = CreateMemStream(fileBytes ? file : reinterpret_cast<const uint8_t*>(""), fileBytes);
  if (!ms) return 0;
  const STREAM_DATA stream{*GetMemStreamFunctions(), ms};
  SOUND_CONVERTER converter{};
  if (OpenSoundConverter(&converter, &stream, fuzz::kMp3ScanSkipFlags, 2, 0) == 0) {
    SetSoundConverterLoopBackSample(&converter, loopBack);
    std::vector<uint8_t> step(static_cast<size_t>(stepBytes));
    for (int loop = 0; loop < loops; ++loop) {
      // A pass plays to the end (bounded), as a looping stream sound does, then goes back.
      for (int i = 0; i < 4096; ++i) {
        const uint32_t got = RunSoundConverter(&converter, step.data(), static_cast<uint32_t>(step.size()));
        if (got < step.size()) break;
      }
      SeekSoundConverter(&converter, loopBack);
    }
    CloseSoundConverter(&converter);
  }
  MemStream_Close(ms);
  return 0;
}
