// Self-mixing worlds for the buffer and mixer tests: self-mixing on, an output format chosen by the test, a
// fresh mix list and limiter, and buffers made from sample lists.
#pragma once

#include "library/sound/sound_buffer.h"
#include "library/sound/sound_mixer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

namespace sound_test {

// containerBits is the width a sample takes in the output block and validBits the bits that carry
// its value, e.g. 24 valid in a 32-bit container. isFloat and bigEndian are 0 or 1.
struct OutputSetup {
  uint16_t channels;
  uint32_t rate;
  uint16_t containerBits;
  uint16_t validBits;
  int isFloat;
  int bigEndian;
};

class MixWorld : public ::testing::Test {
 protected:
  // Each test starts on 16-bit stereo integer output at 44100 Hz, with self-mixing on and the
  // mixed-frame counter at 0, so frame counts are per test.
  void SetUp() override {
    SoundBufferLayerInitialize();
    SelfMixingFlag = 1;
    OutputFramesMixed = 0;
    UseOutput({2, 44100, 16, 16, 0, 0});
  }
  void TearDown() override {
    // Only buffers still valid are released, since a test may already have released one.
    for (auto& b : buffers_) {
      if (b->valid) SndBuf_Release(b.get());
    }
    buffers_.clear();
    FreeMixWorkBuffer();
    SelfMixingFlag = 0;
  }

  // Rewrites the global output format from scratch and resets the limiter with half the rate as
  // its last field (22050 at 44100 Hz). It also sets up the work buffer for float or integer
  // mixing, so a test may call it again to switch layouts.
  void UseOutput(const OutputSetup& o) {
    SOUND_MIX_OUTPUT_FORMAT& f = SoundMixOutputFormat;
    f = SOUND_MIX_OUTPUT_FORMAT{};
    f.channels = o.channels;
    f.samplesPerSec = o.rate;
    f.bitsPerSample = o.containerBits;
    f.validBitsPerSample = o.validBits;
    // Bytes per frame: 16-bit stereo gives 4, and 24 valid bits in a 32-bit stereo container give
    // 8.
    f.blockAlign = static_cast<uint16_t>(o.containerBits / 8 * o.channels);
    f.floatFlag = o.isFloat;
    f.bigEndianFlag = o.bigEndian;
    OutputSampleRate = static_cast<int32_t>(o.rate);
    SoundMixLimiter = SOUND_MIX_LIMITER{0, 0.0f, 0, static_cast<int32_t>(o.rate / 2)};
    ASSERT_EQ(SetupMixWorkBuffer(o.isFloat, 256), 0);
  }

  // A buffer of the given format holding the bytes.
  SOUNDBUFFER* MakeBuffer(uint16_t bits, uint16_t channels, uint32_t rate, const std::vector<uint8_t>& bytes) {
    WAVEFORMATEX f{};
    f.wFormatTag = WAVE_FORMAT_PCM;
    f.nChannels = channels;
    f.nSamplesPerSec = rate;
    f.wBitsPerSample = bits;
    f.nBlockAlign = static_cast<WORD>(bits / 8 * channels);
    f.nAvgBytesPerSec = f.nBlockAlign * rate;
    buffers_.push_back(std::make_unique<SOUNDBUFFER>());
    SOUNDBUFFER* b = buffers_.back().get();
    // The buffer is exactly as long as the byte list. The copy is skipped when the list is empty.
    EXPECT_EQ(SndBuf_Create(b, static_cast<uint32_t>(bytes.size()), &f, nullptr, 0, 1, 0), 0);
    if (!bytes.empty()) std::memcpy(b->waveData->data, bytes.data(), bytes.size());
    return b;
  }
  // 16-bit frames from interleaved values.
  SOUNDBUFFER* Make16(uint16_t channels, uint32_t rate, const std::vector<int16_t>& samples) {
    std::vector<uint8_t> bytes;
    for (int16_t s : samples) {
      bytes.push_back(static_cast<uint8_t>(s));
      // The high byte is taken from the unsigned value, so the shift never acts on a negative
      // number.
      bytes.push_back(static_cast<uint8_t>(static_cast<uint16_t>(s) >> 8));
    }
    return MakeBuffer(16, channels, rate, bytes);
  }

  // Mixes frames into an interleaved block of the output format.
  std::vector<uint8_t> Mix(uint32_t frames) {
    const SOUND_MIX_OUTPUT_FORMAT& f = SoundMixOutputFormat;
    // The 0xAA fill makes any byte the mixer leaves unwritten stand out against real output.
    std::vector<uint8_t> out(static_cast<size_t>(f.blockAlign) * frames, 0xAA);
    const uint32_t sampleBytes = f.bitsPerSample / 8u;
    // The mixer is given the left and right sample addresses, one sample width apart, and the
    // frame stride.
    EXPECT_EQ(MixSoundBuffers(out.data(), out.data() + sampleBytes, f.blockAlign, frames), 0);
    return out;
  }
  static std::vector<int16_t> As16(const std::vector<uint8_t>& bytes) {
    std::vector<int16_t> v(bytes.size() / 2);
    // Rebuilds little-endian 16-bit values, low byte first. A trailing odd byte is ignored.
    for (size_t i = 0; i < v.size(); ++i) v[i] = static_cast<int16_t>(bytes[2 * i] | (bytes[2 * i + 1] << 8));
    return v;
  }
  static std::vector<float> AsFloat(const std::vector<uint8_t>& bytes) {
    std::vector<float> v(bytes.size() / 4);
    std::memcpy(v.data(), bytes.data(), v.size() * 4);
    return v;
  }

  // Owned here so that TearDown can release every buffer a test made, whether it is playing or
  // not.
  std::vector<std::unique_ptr<SOUNDBUFFER>> buffers_;
};

}  // namespace sound_test
