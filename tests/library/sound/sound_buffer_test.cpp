// The buffer layer in self-mixing mode: locks, positions, frequency, gains from volumes and pans (plain and
// 3-D), the 3-D change threshold, shared wave data and the fill from a converter.
#include "sound_mix_test_support.h"
#include "sound_test_support.h"

#include <cmath>

namespace {

using sound_test::MixWorld;

using SoundBufferTest = MixWorld;

TEST_F(SoundBufferTest, LockWrapsAtTheLengthAndOtherwiseGivesTheSizeAsPassed) {
  // 4000 samples in stereo are 2000 frames of 4 bytes, so 8000 bytes.
  SOUNDBUFFER* b = Make16(2, 44100, std::vector<int16_t>(2 * 2000));
  auto* data = static_cast<uint8_t*>(b->waveData->data);
  void* r1 = nullptr;
  void* r2 = nullptr;
  uint32_t n1 = 0, n2 = 0;
  // Starting at frame 1900 and asking for 1000 frames, 100 frames fit before the end and the other
  // 900 wrap to the buffer's start.
  ASSERT_EQ(SndBuf_Lock(b, (2000 - 100) * 4, 1000 * 4, &r1, &n1, &r2, &n2), 0);
  EXPECT_EQ(r1, data + (2000 - 100) * 4);
  EXPECT_EQ(n1, 100u * 4);
  EXPECT_EQ(r2, data);
  EXPECT_EQ(n2, 900u * 4);
  ASSERT_EQ(SndBuf_Lock(b, 40, 1001, &r1, &n1, &r2, &n2), 0);
  EXPECT_EQ(r1, data + 40);
  EXPECT_EQ(n1, 1001u) << "a lock that fits gives the size as passed, whole frames or not";
  EXPECT_EQ(r2, nullptr);
  EXPECT_EQ(n2, 0u);
}

TEST_F(SoundBufferTest, PositionAcceptsTheLastFrameOnly) {
  // 100 mono frames of 2 bytes: offset 198 starts the last frame and 200 is the end.
  SOUNDBUFFER* b = Make16(1, 44100, std::vector<int16_t>(100));
  EXPECT_EQ(SndBuf_SetPosition(b, 99 * 2), 0);
  EXPECT_EQ(SndBuf_SetPosition(b, 100 * 2), -1);
  uint32_t play = 0, write = 0;
  EXPECT_EQ(SndBuf_GetPosition(b, &play, &write), 0);
  // The refused set at 200 left the accepted 198 in place.
  EXPECT_EQ(play, 99u * 2) << "not playing: the reported position";
  EXPECT_EQ(write, 99u * 2);
}

TEST_F(SoundBufferTest, FrequencyZeroMeansTheOwnRateAndAFractionKeepsResampling) {
  SOUNDBUFFER* b = Make16(1, 44100, std::vector<int16_t>(100));
  int32_t rate = 0;
  EXPECT_EQ(SndBuf_SetFrequency(b, 0), 0);
  // 0 is stored as −1, and the get reports the buffer's own 44100.
  EXPECT_EQ(b->frequency.load(), -1);
  EXPECT_EQ(SndBuf_GetFrequency(b, &rate), 0);
  EXPECT_EQ(rate, 44100);
  EXPECT_EQ(b->resamplingFlag.load(), 0);

  SndBuf_SetFrequency(b, 22050);
  EXPECT_EQ(b->resamplingFlag.load(), 1);
  // Leaves half a frame pending, so setting the own rate again still resamples.
  b->exactPosition = b->mixPosition.load() + 0.5;
  SndBuf_SetFrequency(b, 44100);
  EXPECT_EQ(b->resamplingFlag.load(), 1) << "the pending half frame is stepped at own rate / output rate";
  SndBuf_Play(b, 1);
  std::vector<int16_t> out = As16(Mix(2));
  EXPECT_EQ(b->mixPosition.load(), 2);
  // After two output frames the integer position is 2 and the pending half is still carried: 0.5 +
  // 2 = 2.5.
  EXPECT_DOUBLE_EQ(b->exactPosition.load(), 2.5);
  (void)out;
}

TEST_F(SoundBufferTest, PansAndVolumesBecomeTheMixerGains) {
  SOUNDBUFFER* b = Make16(2, 44100, std::vector<int16_t>(2));
  struct PanCase {
    int32_t pan, stored;
    float gain;
  } pans[] = {{20000, 10000, 1.0f}, {-10000, -10000, -1.0f}, {0, 0, 0.0f}, {600, 600, 0.49881f}, {-600, -600, -0.49881f}};
  for (const PanCase& c : pans) {
    SCOPED_TRACE(c.pan);
    EXPECT_EQ(SndBuf_SetPan(b, c.pan), 0);
    int32_t stored = 0;
    SndBuf_GetPan(b, &stored);
    EXPECT_EQ(stored, c.stored);
    EXPECT_NEAR(b->panGain.load(), c.gain, 1e-4f);
  }
  struct VolumeCase {
    int32_t volume;
    float gain;
  } volumes[] = {{-10000, 0.0f}, {-600, 0.50119f}, {600, 1.99526f}, {0, 1.0f}};
  for (const VolumeCase& c : volumes) {
    SCOPED_TRACE(c.volume);
    EXPECT_EQ(SndBuf_SetVolume(b, c.volume), 0);
    EXPECT_NEAR(b->volumeGain.load(), c.gain, 1e-4f);
  }
  // Channel index 8 is refused by both the set and the get.
  EXPECT_EQ(SndBuf_SetChannelVolume(b, 8, 0), -1);
  EXPECT_EQ(SndBuf_GetChannelVolume(b, 8, nullptr), -1);
}

// Channel volumes 0, 3-D gain 1, 3-D pan 0.5, pan 0: dR = -602, L = 10000, R = 9398, C = -602, V = 0.
TEST_F(SoundBufferTest, ThreeDimensionalGainsCombineIntoPanAndVolume) {
  WAVEFORMATEX f{WAVE_FORMAT_PCM, 2, 44100, 44100 * 4, 4, 16, 0};
  SOUNDBUFFER b{};
  // The last argument 1 makes the buffer 3-D; `flat` below passes 0 and is refused every 3-D call.
  ASSERT_EQ(SndBuf_Create(&b, 400, &f, nullptr, 0, 1, 1), 0);
  b.gain3D = 1.0f;
  b.pan3D = 0.5f;
  ASSERT_EQ(SndBuf_UpdateGains(&b), 0);
  EXPECT_FLOAT_EQ(b.volumeGain.load(), 1.0f);
  // By the pan formula above, −602 gives −(1 − 10^(−0.301)), about −0.5.
  EXPECT_FLOAT_EQ(b.panGain.load(), SoundPanGainOfPan(-602));
  EXPECT_NEAR(b.panGain.load(), -0.5f, 0.001f);

  // A change below 0.001 on every axis changes nothing, not even the changed flag.
  b.changed3D = 0;
  // Both non-zero moves, 0.0005 and 0.0009, stay below 0.001.
  const float near[3] = {0.0005f, 0.0f, -0.0009f};
  EXPECT_EQ(SndBuf_Set3DPosition(&b, near), 0);
  EXPECT_EQ(b.changed3D, 0);
  EXPECT_FLOAT_EQ(b.position3D[0], 0.0f);
  const float far[3] = {0.5f, 0.0f, 0.0f};
  EXPECT_EQ(SndBuf_Set3DPosition(&b, far), 0);
  EXPECT_EQ(b.changed3D, 1) << "kept for the next start, the buffer does not play";
  SndBuf_Release(&b);

  SOUNDBUFFER flat{};
  ASSERT_EQ(SndBuf_Create(&flat, 400, &f, nullptr, 0, 1, 0), 0);
  EXPECT_EQ(SndBuf_Set3DPosition(&flat, far), -1);
  EXPECT_EQ(SndBuf_Apply3D(&flat, 1), -1);
  SndBuf_Release(&flat);
}

TEST_F(SoundBufferTest, DuplicatesShareTheWaveDataUntilTheLastRelease) {
  SOUNDBUFFER* source = Make16(2, 22050, {1, 2, 3, 4});
  SndBuf_SetPan(source, 300);
  SOUNDBUFFER copy{};
  // The duplicate takes the source's wave data block, raising its reference count to 2, and copies
  // settings such as the pan.
  ASSERT_EQ(SndBuf_CreateDuplicate(&copy, source, 0), 0);
  EXPECT_EQ(copy.waveData, source->waveData);
  EXPECT_EQ(copy.waveData->referenceCount.load(), 2);
  EXPECT_EQ(copy.pan.load(), 300);
  // 4 samples in stereo are 2 frames.
  EXPECT_EQ(copy.length, 2u);
  EXPECT_EQ(copy.format.nSamplesPerSec, 22050u);
  EXPECT_EQ(SndBuf_Create(&copy, 4, &source->format, nullptr, 0, 1, 0), -1) << "already valid";
  // The PCM starts 16-byte aligned after the block's header.
  EXPECT_EQ(reinterpret_cast<uintptr_t>(copy.waveData->data) % 16, 0u);
  EXPECT_GE(static_cast<uint8_t*>(copy.waveData->data), reinterpret_cast<uint8_t*>(copy.waveData) + sizeof(WAVE_DATA_BLOCK));
  // Releasing the source drops the shared count to 1 and leaves the PCM readable through the copy.
  ASSERT_EQ(SndBuf_Release(source), 0);
  EXPECT_EQ(copy.waveData->referenceCount.load(), 1);
  EXPECT_EQ(static_cast<int16_t*>(copy.waveData->data)[3], 4);
  EXPECT_EQ(SndBuf_Release(&copy), 0);
  EXPECT_EQ(copy.waveData, nullptr);
  // A second release fails once the wave data pointer has been cleared.
  EXPECT_EQ(SndBuf_Release(&copy), -1);
}

TEST_F(SoundBufferTest, PlayAndStopMoveTheBufferInAndOutOfTheMixListNewestFirst) {
  SOUNDBUFFER* a = Make16(1, 44100, std::vector<int16_t>(10));
  SOUNDBUFFER* b = Make16(1, 44100, std::vector<int16_t>(10));
  // Each newly played buffer goes to the front of the mix list, so b, played last, comes first.
  SndBuf_Play(a, 0);
  SndBuf_Play(b, 1);
  EXPECT_EQ(SoundMixListHead.next->data, b);
  EXPECT_EQ(SoundMixListHead.next->next->data, a);
  SndBuf_Play(b, 0);
  EXPECT_EQ(b->loopFlag.load(), 0) << "playing again only changes the loop flag";
  EXPECT_EQ(SoundMixListHead.next->data, b);
  // Stopping takes b out of the list, leaving a at the front.
  SndBuf_Stop(b, 0);
  EXPECT_EQ(SoundMixListHead.next->data, a);
  EXPECT_EQ(SndBuf_IsPlaying(b), 0);
  EXPECT_EQ(SndBuf_IsPlaying(a), 1);
}

TEST_F(SoundBufferTest, FillFromConverterSpansBothRegions) {
  std::vector<int16_t> pcm(1000);
  for (size_t i = 0; i < pcm.size(); ++i) pcm[i] = static_cast<int16_t>(i);
  const sound_kit::Bytes pcmBytes = sound_kit::Int16Bytes(pcm);
  sound_test::OpenedSound sound(sound_kit::PcmWave(1, 44100, 16, pcmBytes.data(), pcmBytes.size()));
  ASSERT_EQ(sound.Open(), 0);
  std::vector<uint8_t> r1(300), r2(200);
  SOUNDBUFFER_LOCK_FILL fill{0, r1.data(), r2.data(), 300, 200, 0, 0, 300, 200};
  // 400 bytes asked: 300 fill the first region and 100 go to the second.
  EXPECT_EQ(SndBuf_FillFromConverter(&fill, &sound.converter, 400), 400);
  EXPECT_EQ(fill.written1, 300u);
  EXPECT_EQ(fill.written2, 100u);
  // Byte 300 of the stream is the 16-bit sample with index 150, whose value is 150.
  EXPECT_EQ(r2[0] | (r2[1] << 8), 150);
  EXPECT_EQ(SndBuf_FillFromConverter(&fill, &sound.converter, 0), 0);
}

}  // namespace
