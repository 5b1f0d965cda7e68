// A converter opened over a memory image, for the sound tests. The converter is not movable once open, so the
// object is made in place and never copied.
#pragma once

#include "library/file/memory_stream.h"
#include "library/sound/sound_convert.h"
#include "tools/zarv-sound/sound_writer.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <vector>

namespace sound_test {

using sound_kit::Bytes;

// Skip flags that leave out the platform stages (Audio Compression Manager, MP3 frames, DirectShow, Media
// Foundation), for tests of what the earlier stages alone accept.
inline constexpr int kSkipPlatformStages =
    kSoundSkipAcm | kSoundSkipMp3Frames | kSoundSkipDirectShowMp3 | kSoundSkipMediaFoundation;

class OpenedSound {
 public:
  explicit OpenedSound(Bytes bytes) : bytes_(std::move(bytes)) {
    stream_ = CreateMemStream(bytes_.empty() ? reinterpret_cast<const uint8_t*>("") : bytes_.data(), bytes_.size());
  }
  OpenedSound(const OpenedSound&) = delete;
  OpenedSound& operator=(const OpenedSound&) = delete;
  ~OpenedSound() {
    CloseSoundConverter(&converter);
    MemStream_Close(stream_);
  }

  int Open(int skipFlags = 0, int oggBytesPerSample = 2, int variant = 0) {
    const STREAM_DATA data{*GetMemStreamFunctions(), stream_};
    return OpenSoundConverter(&converter, &data, skipFlags, oggBytesPerSample, variant);
  }

  // Runs in steps of stepBytes until the converter reports the end.
  Bytes RunAll(uint32_t stepBytes = 1000) {
    Bytes out;
    Bytes step(stepBytes);
    for (;;) {
      const uint32_t got = RunSoundConverter(&converter, step.data(), stepBytes);
      out.insert(out.end(), step.begin(), step.begin() + got);
      if (got < stepBytes) return out;
    }
  }

  Bytes Run(uint32_t bytes) {
    Bytes out(bytes);
    out.resize(RunSoundConverter(&converter, out.data(), bytes));
    return out;
  }

  SOUND_CONVERTER converter{};

 private:
  Bytes bytes_;
  MEMORY_STREAM* stream_ = nullptr;
};

inline int16_t Sample16(const Bytes& pcm, size_t index) {
  return static_cast<int16_t>(pcm[index * 2] | pcm[index * 2 + 1] << 8);
}

inline Bytes FloatBytes(const std::vector<float>& values) {
  Bytes b;
  for (float v : values) {
    sound_kit::PutLe32(b, std::bit_cast<uint32_t>(v));
  }
  return b;
}

}  // namespace sound_test
