// The DirectSound and XAudio2 branches of the buffers, on fakes of our own declarations: volume and pan, the
// 3-D distance, the reverb cycle after the end, the voice callback's 1/60-second chunks, the frequency ratio.
#include "library/core/clock.h"
#include "library/sound/sound_buffer.h"
#include "library/sound/windows/platform_sound_buffer.h"
#include "library/sound/windows/sound_output.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <utility>
#include <vector>

namespace {

// Stands in for a DirectSound buffer: it logs each SetVolume and SetPan call in order, tracks play
// state through Play and Stop, and answers fixed values (position 8 and 16, frequency 22050). Lock
// always fails. The reference count starts at 1, so one Release brings it to 0.
struct FakeDirectSoundBuffer final : IDirectSoundBuffer {
  HRESULT QueryInterface(const GUID&, void**) override { return E_NOINTERFACE; }
  ULONG AddRef() override { return ++references; }
  ULONG Release() override { return --references; }
  HRESULT GetCurrentPosition(DWORD* p, DWORD* w) override {
    *p = 8;
    *w = 16;
    return S_OK;
  }
  HRESULT GetFrequency(DWORD* f) override {
    *f = 22050;
    return S_OK;
  }
  HRESULT GetStatus(DWORD* status) override {
    *status = playing ? DSBSTATUS_PLAYING : 0;
    return S_OK;
  }
  HRESULT Lock(DWORD, DWORD, void**, DWORD*, void**, DWORD*, DWORD) override { return E_FAIL; }
  HRESULT Play(DWORD, DWORD, DWORD) override {
    playing = true;
    return S_OK;
  }
  HRESULT SetCurrentPosition(DWORD) override { return S_OK; }
  HRESULT SetFormat(const WAVEFORMATEX*) override { return S_OK; }
  HRESULT SetVolume(LONG v) override {
    calls.emplace_back("volume", v);
    return S_OK;
  }
  HRESULT SetPan(LONG p) override {
    calls.emplace_back("pan", p);
    return S_OK;
  }
  HRESULT SetFrequency(DWORD) override { return S_OK; }
  HRESULT Stop() override {
    playing = false;
    return S_OK;
  }
  HRESULT Unlock(void*, DWORD, void*, DWORD) override { return S_OK; }
  ULONG references = 1;
  bool playing = false;
  std::vector<std::pair<const char*, LONG>> calls;
};

// Every CreateSoundBuffer call records the descriptor's flags and hands out the one embedded
// buffer. All buffers a test creates therefore share that single fake.
struct FakeDirectSound final : IDirectSound {
  HRESULT QueryInterface(const GUID&, void**) override { return E_NOINTERFACE; }
  ULONG AddRef() override { return ++references; }
  ULONG Release() override { return --references; }
  HRESULT CreateSoundBuffer(const DSBUFFERDESC* desc, IDirectSoundBuffer** out, IUnknown*) override {
    flags.push_back(desc->dwFlags);
    *out = &buffer;
    return S_OK;
  }
  HRESULT GetCaps(DSCAPS*) override { return S_OK; }
  HRESULT SetCooperativeLevel(HWND, DWORD) override { return S_OK; }
  HRESULT Initialize(const GUID*) override { return S_OK; }
  ULONG references = 1;
  FakeDirectSoundBuffer buffer;
  std::vector<DWORD> flags;
};

// Stands in for the XAudio2 source voice. It counts effect switches and keeps the last channel
// volumes and frequency ratio. It stores a copy of each submitted XAUDIO2_BUFFER struct, so tests
// can read AudioBytes and pAudioData after the call.
struct FakeVoice final : IXAudio2SourceVoice {
  HRESULT EnableEffect(UINT) override {
    ++effectEnables;
    return S_OK;
  }
  HRESULT DisableEffect(UINT) override {
    ++effectDisables;
    return S_OK;
  }
  HRESULT SetEffectParameters(UINT, const void*, UINT) override { return S_OK; }
  HRESULT SetOutputFilterParameters(IXAudio2Voice*, const XAUDIO2_FILTER_PARAMETERS*) override { return S_OK; }
  HRESULT SetChannelVolumes(UINT n, const float* v) override {
    volumes.assign(v, v + n);
    return S_OK;
  }
  HRESULT SetOutputMatrix(IXAudio2Voice*, UINT, UINT, const float*) override { return S_OK; }
  void DestroyVoice() override { destroyed = true; }
  HRESULT Start(DWORD) override { return S_OK; }
  HRESULT Stop(DWORD) override { return S_OK; }
  HRESULT SubmitSourceBuffer(const XAUDIO2_BUFFER* b) override {
    submitted.push_back(*b);
    return S_OK;
  }
  HRESULT FlushSourceBuffers() override { return S_OK; }
  HRESULT SetFrequencyRatio(float r) override {
    ratio = r;
    return S_OK;
  }
  int effectEnables = 0, effectDisables = 0;
  bool destroyed = false;
  float ratio = 0;
  std::vector<float> volumes;
  std::vector<XAUDIO2_BUFFER> submitted;
};

// The submix voice shares the fake; a test tells them apart by which pointer the buffer holds.
struct FakeSubmix final : IXAudio2SubmixVoice {
  HRESULT EnableEffect(UINT) override { return S_OK; }
  // The cycle test expects one disable during creation and a second one only once the reverb's
  // run-on time has passed.
  HRESULT DisableEffect(UINT) override {
    ++effectDisables;
    return S_OK;
  }
  HRESULT SetEffectParameters(UINT, const void*, UINT) override { return S_OK; }
  HRESULT SetOutputFilterParameters(IXAudio2Voice*, const XAUDIO2_FILTER_PARAMETERS*) override { return S_OK; }
  HRESULT SetChannelVolumes(UINT, const float*) override { return S_OK; }
  HRESULT SetOutputMatrix(IXAudio2Voice*, UINT, UINT, const float*) override { return S_OK; }
  void DestroyVoice() override {}
  int effectDisables = 0;
};

// CreateSourceVoice keeps a copy of the requested format and the callback pointer, so a test can
// drive OnVoiceProcessingPassStart and OnBufferEnd directly. Both create calls always return the
// same embedded voice, so a duplicate's voice is this same fake.
struct FakeXAudio2 final : IXAudio2 {
  HRESULT QueryInterface(const GUID&, void**) override { return E_NOINTERFACE; }
  ULONG AddRef() override { return 1; }
  ULONG Release() override { return 1; }
  HRESULT CreateSourceVoice(IXAudio2SourceVoice** v, const WAVEFORMATEX* f, DWORD, float, D_IXAudio2VoiceCallback* cb,
                            const XAUDIO2_VOICE_SENDS*, const XAUDIO2_EFFECT_CHAIN*) override {
    format = *f;
    callback = cb;
    *v = &voice;
    return S_OK;
  }
  HRESULT CreateSubmixVoice(IXAudio2SubmixVoice** v, UINT, UINT, DWORD, UINT, const XAUDIO2_VOICE_SENDS*,
                            const XAUDIO2_EFFECT_CHAIN*) override {
    *v = &submix;
    return S_OK;
  }
  FakeVoice voice;
  FakeSubmix submix;
  WAVEFORMATEX format{};
  D_IXAudio2VoiceCallback* callback = nullptr;
};

// Builds 16-bit PCM formats. For example, Format(2, 44100) gives 176400 bytes per second and a
// block alignment of 4; Format(1, 44100) gives a block alignment of 2.
WAVEFORMATEX Format(uint16_t channels, uint32_t rate) {
  return WAVEFORMATEX{WAVE_FORMAT_PCM, channels, rate, rate * 2u * channels, static_cast<WORD>(2 * channels), 16, 0};
}

// Picks the DirectSound branch by clearing both output flags. The fake's address is cast to
// IDirectSound* before it is stored as an integer, so the stored value points at that base.
// TearDown zeroes it so no later test sees the destroyed fixture member.
class DirectSoundBuffers : public ::testing::Test {
 protected:
  void SetUp() override {
    SoundBufferLayerInitialize();
    SelfMixingFlag = 0;
    UseXAudio2Output = 0;
    SoundOutputObject = reinterpret_cast<uintptr_t>(static_cast<IDirectSound*>(&ds));
    InitializeSoundListener();
  }
  void TearDown() override { SoundOutputObject = 0; }
  FakeDirectSound ds;
};

TEST_F(DirectSoundBuffers, VolumeAndPanBecomeOneLevelPair) {
  const WAVEFORMATEX f = Format(2, 44100);
  SOUNDBUFFER b{};
  ASSERT_EQ(SndBuf_Create(&b, 4000, &f, nullptr, 0, 1, 0), 0);
  // A buffer created with last argument 0 is expected to ask for a static buffer with full
  // control.
  EXPECT_EQ(ds.flags.back(), DSBCAPS_STATIC | DSBCAPS_FULL_CONTROL);
  struct Case {
    int32_t volume, pan;
    LONG panOut, volumeOut;
  } cases[] = {{-1000, 2500, 2500, -1000}, {0, 0, 0, 0}, {-10000, 3000, 0, -10000}, {-1000, -2500, -2500, -1000}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pan);
    SndBuf_SetVolume(&b, c.volume);
    // Clearing here leaves only the calls made by SetPan for the checks below.
    ds.buffer.calls.clear();
    ASSERT_EQ(SndBuf_SetPan(&b, c.pan), 0);
    ASSERT_EQ(ds.buffer.calls.size(), 2u);
    EXPECT_STREQ(ds.buffer.calls[0].first, "pan");
    EXPECT_EQ(ds.buffer.calls[0].second, c.panOut);
    EXPECT_STREQ(ds.buffer.calls[1].first, "volume");
    EXPECT_EQ(ds.buffer.calls[1].second, c.volumeOut);
  }
  int32_t rate = 0;
  EXPECT_EQ(SndBuf_GetFrequency(&b, &rate), 0);
  // The rate comes from the fake's GetFrequency, not from the 44100 in the creation format.
  EXPECT_EQ(rate, 22050) << "the platform's answer";
  EXPECT_EQ(SndBuf_Play(&b, 1), 0);
  EXPECT_EQ(SndBuf_IsPlaying(&b), 1);
  SndBuf_Release(&b);
  // The fake starts at one reference and CreateSoundBuffer adds none, so reaching 0 means exactly
  // one Release was made.
  EXPECT_EQ(ds.buffer.references, 0u);
}

// Farther than the radius (14 by default) the distance factor is 0; the side factor is limited to 0.8.
TEST_F(DirectSoundBuffers, ThreeDimensionalGainIsZeroPastTheRadius) {
  const WAVEFORMATEX f = Format(1, 44100);
  SOUNDBUFFER b{};
  ASSERT_EQ(SndBuf_Create(&b, 4000, &f, nullptr, 0, 1, 1), 0);
  EXPECT_FLOAT_EQ(b.radius3D, 14.0f);
  const float far[3] = {20.0f, 0.0f, 0.0f};
  ASSERT_EQ(SndBuf_Set3DPosition(&b, far), 0);
  ds.buffer.calls.clear();
  // At distance 20, beyond the radius of 14, the gain is 0 and the side factor is clamped to 0.8.
  // The second recorded call, the volume, is then the floor of -10000.
  ASSERT_EQ(SndBuf_Apply3D(&b, 1), 0);
  EXPECT_FLOAT_EQ(b.gain3D.load(), 0.0f);
  EXPECT_FLOAT_EQ(b.pan3D.load(), 0.8f);
  ASSERT_EQ(ds.buffer.calls.size(), 2u);
  EXPECT_EQ(ds.buffer.calls[1].second, -10000) << "silent";

  const float near[3] = {7.0f, 0.0f, 0.0f};
  SndBuf_Set3DPosition(&b, near);
  SndBuf_Apply3D(&b, 1);
  // Half the radius, at the side: angle pi lies between the cone's angles.
  const float cone = (3.14159265f - 2.6179941f) / (5.7595868f - 2.6179941f) * (0.75f - 1.0f) + 1.0f;
  EXPECT_NEAR(b.gain3D.load(), 0.5f * cone, 1e-5f);
  SndBuf_Release(&b);
}

// No fixture runs here, so the globals are set by hand. With no output object, creation returns -1
// and leaves the buffer invalid, and each platform call then returns -1.
TEST(DirectSoundBufferWithoutObject, EveryOperationFails) {
  SelfMixingFlag = 0;
  UseXAudio2Output = 0;
  SoundOutputObject = 0;
  const WAVEFORMATEX f = Format(2, 44100);
  SOUNDBUFFER b{};
  EXPECT_EQ(SndBuf_Create(&b, 4000, &f, nullptr, 0, 1, 0), -1);
  EXPECT_EQ(b.valid, 0);
  EXPECT_EQ(SndBufPlatform_IsPlaying(&b), -1);
  EXPECT_EQ(SndBufPlatform_Play(&b, 0), -1);
  EXPECT_EQ(SndBufPlatform_ApplyVolume(&b), -1);
}

// Selects the XAudio2 branch. OutputSampleRate 44100 is the rate the frequency-ratio test divides
// against. TearDown resets the output globals and the clock source, so the DirectSound tests and
// any later test run on their defaults.
class XAudio2Buffers : public ::testing::Test {
 protected:
  void SetUp() override {
    SoundBufferLayerInitialize();
    SelfMixingFlag = 0;
    UseXAudio2Output = 1;
    OutputSampleRate = 44100;
    XAudio2Output = XAUDIO2_OUTPUT{&engine, nullptr, 3, 2, nullptr};
    SoundOutputObject = reinterpret_cast<uintptr_t>(static_cast<IXAudio2*>(&engine));
  }
  void TearDown() override {
    SoundOutputObject = 0;
    XAudio2Output = XAUDIO2_OUTPUT{};
    UseXAudio2Output = 0;
    ClockSetSource(nullptr);
  }
  FakeXAudio2 engine;
};

// The timer reports whatever millisecond value the test last stored. Both counters report failure,
// and sleeping does nothing, so time moves only when the test assigns fakeMilliseconds.
std::atomic<uint32_t> fakeMilliseconds{0};
int ReadFakeTimer(uint32_t* ms) {
  *ms = fakeMilliseconds.load();
  return 1;
}
int NoCounter(uint64_t*) { return 0; }
void NoSleep(int) {}
const CLOCK_SOURCE kFakeClock{ReadFakeTimer, NoCounter, NoCounter, NoSleep, nullptr, nullptr, false};

// The reverb of a 3-D buffer runs on for 3000 ms after the end, then is switched off.
TEST_F(XAudio2Buffers, CycleSwitchesTheReverbOff3000MillisecondsAfterTheEnd) {
  // With the fake clock in place, the 3000 ms run-on is measured against the values the test
  // assigns below.
  ClockSetSource(&kFakeClock);
  const WAVEFORMATEX f = Format(1, 44100);
  SOUNDBUFFER b{};
  ASSERT_EQ(SndBuf_Create(&b, 4000, &f, nullptr, 0, 1, 1), 0);
  // A 3-D buffer on XAudio2 gets a submix voice for its reverb, and here that voice is the
  // engine's embedded fake.
  ASSERT_EQ(b.platform.submixVoice, &engine.submix);
  ASSERT_EQ(SndBuf_Play(&b, 0), 0);
  EXPECT_EQ(SndBufPlatform_Cycle(&b), 0) << "playing";
  SndBuf_Stop(&b, 0);
  fakeMilliseconds = 10000;
  // The first cycle after the stop records the end at 10000. At 12999 the reverb is still on. At
  // 13000 the cycle returns -1 and disables it, and later cycles keep returning -1.
  EXPECT_EQ(SndBufPlatform_Cycle(&b), 0) << "the end is noted";
  fakeMilliseconds = 10000 + 2999;
  EXPECT_EQ(SndBufPlatform_Cycle(&b), 0);
  EXPECT_EQ(engine.submix.effectDisables, 1) << "only the creation's";
  fakeMilliseconds = 10000 + 3000;
  EXPECT_EQ(SndBufPlatform_Cycle(&b), -1);
  EXPECT_EQ(engine.submix.effectDisables, 2);
  EXPECT_EQ(SndBufPlatform_Cycle(&b), -1) << "nothing more to do";
  SndBuf_Release(&b);
}

// The callback submits 1/60 s (735 frames at 44100 Hz) at a time from the mix position, and wraps a looping
// buffer; a mono buffer plays its stereo copy.
TEST_F(XAudio2Buffers, CallbackSubmitsSixtiethOfASecondChunks) {
  const WAVEFORMATEX f = Format(1, 44100);
  SOUNDBUFFER b{};
  // 4000 bytes is 2000 mono 16-bit frames. The voice plays a stereo copy in secondArea, so mono
  // sample 5 appears at stereo indices 10 and 11.
  ASSERT_EQ(SndBuf_Create(&b, 2000 * 2, &f, nullptr, 1, 1, 0), 0);
  EXPECT_EQ(engine.format.nChannels, 2) << "the voice plays the stereo copy";
  ASSERT_NE(b.waveData->secondArea, nullptr);
  void* r1 = nullptr;
  void* r2 = nullptr;
  uint32_t n1 = 0, n2 = 0;
  ASSERT_EQ(SndBuf_Lock(&b, 0, 4000, &r1, &n1, &r2, &n2), 0);
  EXPECT_EQ(r1, b.waveData->data) << "XAudio2 locks the wave data itself";
  static_cast<int16_t*>(r1)[5] = 1234;
  ASSERT_EQ(SndBuf_Unlock(&b, r1, n1, r2, n2), 0);
  EXPECT_EQ(static_cast<int16_t*>(b.waveData->secondArea)[10], 1234);
  EXPECT_EQ(static_cast<int16_t*>(b.waveData->secondArea)[11], 1234);

  SndBuf_Play(&b, 1);
  // 12000 bytes is 3000 stereo frames of 4 bytes. The callback submits 735 + 735 frames, then the
  // 530 frames left before frame 2000, then wraps and adds 735 + 735. That totals 3470 frames and
  // leaves the mix position at 1470.
  engine.callback->OnVoiceProcessingPassStart(3000 * 4);
  std::vector<uint32_t> frames;
  for (const XAUDIO2_BUFFER& x : engine.voice.submitted) frames.push_back(x.AudioBytes / 4);
  EXPECT_EQ(frames, (std::vector<uint32_t>{735, 735, 530, 735, 735}));
  EXPECT_EQ(engine.voice.submitted[3].pAudioData, b.waveData->secondArea) << "wrapped to frame 0";
  EXPECT_EQ(b.mixPosition.load(), 1470);
  // OnBufferEnd receives the buffer itself as its context and copies the mix position into the
  // reported position.
  engine.callback->OnBufferEnd(&b);
  EXPECT_EQ(b.reportedPosition.load(), 1470);

  engine.voice.submitted.clear();
  // 1000 bytes is 250 frames, fewer than one 735-frame chunk, so a single submission of exactly
  // 1000 bytes is made.
  engine.callback->OnVoiceProcessingPassStart(1000);
  ASSERT_EQ(engine.voice.submitted.size(), 1u);
  EXPECT_EQ(engine.voice.submitted[0].AudioBytes, 1000u) << "no more than the bytes required";

  // Without loop the end stops the buffer.
  SndBuf_SetPosition(&b, 1999 * 2);
  SndBuf_Play(&b, 0);
  engine.voice.submitted.clear();
  engine.callback->OnVoiceProcessingPassStart(4000);
  EXPECT_EQ(engine.voice.submitted.size(), 1u);
  EXPECT_EQ(SndBuf_IsPlaying(&b), 0);
  SndBuf_Release(&b);
  EXPECT_TRUE(engine.voice.destroyed);
}

TEST_F(XAudio2Buffers, FrequencyRatioAndMonoPan) {
  const WAVEFORMATEX f = Format(1, 44100);
  SOUNDBUFFER b{};
  ASSERT_EQ(SndBuf_Create(&b, 400, &f, nullptr, 0, 1, 0), 0);
  // A frequency of 0 gives ratio 1. 22050 against 44100 gives 0.5.
  SndBuf_SetFrequency(&b, 0);
  EXPECT_FLOAT_EQ(engine.voice.ratio, 1.0f);
  SndBuf_SetFrequency(&b, 22050);
  EXPECT_FLOAT_EQ(engine.voice.ratio, 0.5f);
  int32_t rate = 0;
  SndBuf_GetFrequency(&b, &rate);
  EXPECT_EQ(rate, 22050) << "answered from the record";
  SndBuf_SetVolume(&b, -600);
  SndBuf_SetPan(&b, -1000);
  ASSERT_EQ(engine.voice.volumes.size(), 2u);
  // Volume is in hundredths of a decibel, so -600 becomes 10^(-600/2000) ≈ 0.501 on the left. Pan
  // -1000 scales the right channel by a further 10^(-1000/2000) ≈ 0.316.
  const float g0 = std::pow(10.0f, -600.0f / 2000.0f);
  EXPECT_FLOAT_EQ(engine.voice.volumes[0], g0);
  EXPECT_NEAR(engine.voice.volumes[1], g0 * std::pow(10.0f, -0.5f), 1e-6f);
  // A duplicate's new voice takes the source's volumes, pan and frequency.
  engine.voice.volumes.clear();
  engine.voice.ratio = 0;
  SOUNDBUFFER copy{};
  // The fake voice's values were cleared above, so the volumes and ratio checked next were set by
  // creating the duplicate. The duplicate shares the source's wave data rather than holding its
  // own.
  ASSERT_EQ(SndBuf_CreateDuplicate(&copy, &b, 0), 0);
  ASSERT_EQ(engine.voice.volumes.size(), 2u);
  EXPECT_FLOAT_EQ(engine.voice.volumes[0], g0);
  EXPECT_FLOAT_EQ(engine.voice.ratio, 0.5f);
  EXPECT_EQ(copy.waveData, b.waveData);
  SndBuf_Release(&copy);
  SndBuf_Release(&b);
}

TEST_F(XAudio2Buffers, ReverbPresetsAreCopiedOnlyOnXAudio2) {
  // Preset 0 is converted into the native table before it is read back. The reading call copies
  // into p only the fields the conversion fills, so the value preset in DisableLateField must
  // survive. A null target returns 0, and outside XAudio2 the call returns -1.
  ConvertReverbPreset28(&ReverbPresetTable[0], &ReverbPresetNative[0]);
  XAUDIO2FX_REVERB_PARAMETERS p{};
  p.DisableLateField = 7;
  EXPECT_EQ(GetReverbPresetParam(&p, 0), 0);
  EXPECT_FLOAT_EQ(p.RoomFilterMain, -10.0f);     // forest: room -1000 / 100
  EXPECT_EQ(p.ReflectionsDelay, 162u);            // 0.162 s
  EXPECT_EQ(p.HighEQGain, 7);                     // decay HF ratio 0.54: trunc(4 log10 0.54) = -1
  EXPECT_EQ(p.DisableLateField, 7) << "the 2.8 flag is not copied";
  EXPECT_EQ(GetReverbPresetParam(nullptr, 0), 0);
  UseXAudio2Output = 0;
  EXPECT_EQ(GetReverbPresetParam(&p, 0), -1);
}

}  // namespace
