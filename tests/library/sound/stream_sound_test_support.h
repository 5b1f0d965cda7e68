// Stream tests driven by hand: the sound system runs on the headless device, then the device's play thread is
// stopped as after a failed device restart (the output stays the self-mixing one, silent), so nothing mixes and
// the sound thread here has no passes to run: nothing refills unless the test calls ProcessStreamSounds, and
// each MixSoundBuffers call moves playback by exactly the frames asked.
#pragma once

#include "sound_system_test_support.h"

#include "library/sound/sound_mixer.h"
#include "library/sound/sound_settings.h"
#include "library/sound/stream_sound.h"

#include <cmath>
#include <cstring>

namespace sound_test {

class HandDrivenStreams : public SoundSystemWorld {
 protected:
  void SetUp() override {
    SoundSystemWorld::SetUp();
    StopWasapiOutput();
    // A limiter still holding the gain down after an earlier test would scale the samples.
    SoundMixLimiter.active = 0;
    SoundMixLimiter.counter = 0;
  }

  static uint32_t OutputRate() { return SoundMixOutputFormat.samplesPerSec; }

  // Mono PCM whose every sample equals its frame index (16 bits), at the output rate so nothing resamples.
  static Bytes Ramp16(uint32_t frames, uint32_t rate = OutputRate()) {
    std::vector<uint8_t> pcm(static_cast<size_t>(frames) * 2);
    for (uint32_t i = 0; i < frames; ++i) {
      pcm[2 * i] = static_cast<uint8_t>(i);
      pcm[2 * i + 1] = static_cast<uint8_t>(i >> 8);
    }
    return sound_kit::PcmWave(1, rate, 16, pcm.data(), pcm.size());
  }

  // Mixes frames frames; the left channel as 16-bit values (full volume, centre: the source samples).
  static std::vector<int> Mix(uint32_t frames) {
    const SOUND_MIX_OUTPUT_FORMAT& f = SoundMixOutputFormat;
    std::vector<uint8_t> out(static_cast<size_t>(f.blockAlign) * frames);
    const uint32_t sampleBytes = f.bitsPerSample / 8u;
    EXPECT_EQ(MixSoundBuffers(out.data(), out.data() + sampleBytes, f.blockAlign, frames), 0);
    std::vector<int> left(frames);
    for (uint32_t i = 0; i < frames; ++i) {
      const uint8_t* at = out.data() + static_cast<size_t>(i) * f.blockAlign;
      if (f.floatFlag) {
        float v;
        std::memcpy(&v, at, 4);
        left[i] = static_cast<int>(std::lround(v * 32768.0f));
      } else if (f.bitsPerSample == 16) {
        left[i] = static_cast<int16_t>(at[0] | (at[1] << 8));
      } else {
        int32_t v;
        std::memcpy(&v, at, 4);
        left[i] = v >> 16;
      }
    }
    return left;
  }

  static std::vector<int> Range(int from, int to) {  // from..to-1
    std::vector<int> v;
    for (int i = from; i < to; ++i) v.push_back(i);
    return v;
  }
  static void Append(std::vector<int>& to, const std::vector<int>& more) { to.insert(to.end(), more.begin(), more.end()); }

  static int LoadStream(const Bytes& image) {
    SoundCreateSettings.dataKind = 2;
    const int handle = Load(image, 1);
    SoundCreateSettings.dataKind = 0;
    return handle;
  }
};

}  // namespace sound_test
