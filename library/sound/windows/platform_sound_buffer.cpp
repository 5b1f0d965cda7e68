// The platform half of the sound buffers: DirectSound secondary buffers and XAudio2 source voices, the 3-D
// calculation of the DirectSound path (also used by self-mixing), the XAudio2 voice callback, the reverb presets
// and the listener defaults. Volumes are 1/100 dB, pans -10000..10000, positions frames unless said bytes.
#include "library/sound/windows/platform_sound_buffer.h"

#include "library/core/base_functions.h"
#include "library/core/clock.h"
#include "library/sound/sound_buffer.h"
#include "library/sound/windows/sound_output.h"

#include <cmath>
#include <new>

// Shared by every buffer: the engine, the mastering voice, the output channel count and mask, and
// the X3DAudio calculate function.
XAUDIO2_OUTPUT XAudio2Output{};
X3DAUDIO_LISTENER X3DAudioListener{};
X3DAUDIO_CONE X3DAudioListenerCone{};
// The listener for the self-mixing 3-D path, filled by InitializeSoundListener.
SOUND_LISTENER SoundListener{};

// Rows 0, 1, 2 and 29 are the published presets; the rows between are not given here and repeat row 1.
#define ZARV_REVERB_DEFAULT {100, -10000, 0, 0, 1.0f, 0.5f, -10000, 0.02f, -10000, 0.04f, 100, 100, 5000}
const XAUDIO2FX_REVERB_I3DL2_PARAMETERS ReverbPresetTable[kReverbPresetCount] = {
    {100, -1000, -3300, 0, 1.49f, 0.54f, -2560, 0.162f, -613, 0.088f, 79, 100, 5000},  // forest
    ZARV_REVERB_DEFAULT,                                                                 // default
    {100, -1000, -100, 0, 1.49f, 0.83f, -2602, 0.007f, 200, 0.011f, 100, 100, 5000},   // generic
    ZARV_REVERB_DEFAULT, ZARV_REVERB_DEFAULT, ZARV_REVERB_DEFAULT, ZARV_REVERB_DEFAULT, ZARV_REVERB_DEFAULT,
    ZARV_REVERB_DEFAULT, ZARV_REVERB_DEFAULT, ZARV_REVERB_DEFAULT, ZARV_REVERB_DEFAULT, ZARV_REVERB_DEFAULT,
    ZARV_REVERB_DEFAULT, ZARV_REVERB_DEFAULT, ZARV_REVERB_DEFAULT, ZARV_REVERB_DEFAULT, ZARV_REVERB_DEFAULT,
    ZARV_REVERB_DEFAULT, ZARV_REVERB_DEFAULT, ZARV_REVERB_DEFAULT, ZARV_REVERB_DEFAULT, ZARV_REVERB_DEFAULT,
    ZARV_REVERB_DEFAULT, ZARV_REVERB_DEFAULT, ZARV_REVERB_DEFAULT, ZARV_REVERB_DEFAULT, ZARV_REVERB_DEFAULT,
    ZARV_REVERB_DEFAULT,
    {100, -1000, -200, 0, 1.3f, 0.9f, 0, 0.002f, 0, 0.01f, 100, 75, 5000},  // plate
};
#undef ZARV_REVERB_DEFAULT
// Native reverb parameters per preset, all zero until filled; Create and GetReverbPresetParam copy
// from it.
XAUDIO2FX_REVERB_PARAMETERS ReverbPresetNative[kReverbPresetCount]{};

namespace {

constexpr float kPi = 3.14159265f;

// XAudio2 is used only when the flag is on and an engine exists; otherwise each function below
// takes the DirectSound path.
bool UsingXAudio2() { return UseXAudio2Output && XAudio2Output.engine; }

// SoundOutputObject holds either a self-mixing marker or the DirectSound pointer; any value at or
// below kSelfMixingOutputMarker gives null.
IDirectSound* DirectSound() {
  uintptr_t o = SoundOutputObject.load();
  return o > kSelfMixingOutputMarker ? reinterpret_cast<IDirectSound*>(o) : nullptr;
}

SOUNDBUFFER_PLATFORM& P(SOUNDBUFFER* b) { return b->platform; }

// A mono buffer that is not 3-D plays a stereo copy on XAudio2.
bool HasStereoCopy(SOUNDBUFFER* b) { return b->waveData && b->waveData->secondArea; }

// DirectSound's pan and volume of a left and a right level (0..10000 each).
void SetDirectSoundLevels(IDirectSoundBuffer* d, int32_t left, int32_t right) {
  int32_t pan, volume;
  // The louder side sets the volume and the quieter side's ratio sets the pan. For example, left
  // 8000 and right 4000 give pan (10000/8000)×4000−10000 = −5000 and volume −2000.
  if (left > right) {
    pan = static_cast<int32_t>((10000.0f / static_cast<float>(left)) * static_cast<float>(right)) - 10000;
    volume = left - 10000;
  } else if (right > left) {
    pan = 10000 - static_cast<int32_t>((10000.0f / static_cast<float>(right)) * static_cast<float>(left));
    volume = right - 10000;
  } else {
    pan = 0;
    volume = left - 10000;
  }
  d->SetPan(pan);
  d->SetVolume(volume);
}

int32_t Clamp(int32_t v, int32_t lo, int32_t hi) { return v < lo ? lo : v > hi ? hi : v; }

// 1/100 dB of a linear gain, truncated, in -10000..0 (a gain of 0 gives -10000).
int32_t LevelOfGain(float gain) {
  // The negated test also sends NaN to −10000. For example, a gain of 0.5 gives 2000×log10(0.5) ≈
  // −602.06, truncated to −602.
  if (!(gain > 0.0f)) return -10000;
  float v = 100.0f * 20.0f * std::log10(gain);
  if (v < -10000.0f) return -10000;
  return Clamp(static_cast<int32_t>(v), -10000, 0);
}

// The curves are over normalised distance (scaled by CurveDistanceScaler). Volume falls linearly
// from 1 to 0, LFE is gone by a quarter, and the reverb send goes from 0.5 up to 1 at 0.75 and
// then to 0.
const X3DAUDIO_DISTANCE_CURVE_POINT kVolumePoints[] = {{0.0f, 1.0f}, {1.0f, 0.0f}};
const X3DAUDIO_DISTANCE_CURVE_POINT kLfePoints[] = {{0.0f, 1.0f}, {0.25f, 0.0f}, {1.0f, 0.0f}};
const X3DAUDIO_DISTANCE_CURVE_POINT kReverbPoints[] = {{0.0f, 0.5f}, {0.75f, 1.0f}, {1.0f, 0.0f}};
const X3DAUDIO_DISTANCE_CURVE kVolumeCurve{kVolumePoints, 2};
const X3DAUDIO_DISTANCE_CURVE kLfeCurve{kLfePoints, 3};
const X3DAUDIO_DISTANCE_CURVE kReverbCurve{kReverbPoints, 3};

// The source voice is destroyed before the submix it sends into, since XAudio2 does not destroy a
// voice that is still a send target. Each pointer is nulled, so a second call does nothing.
void ReleaseXAudio2Parts(SOUNDBUFFER* b) {
  SOUNDBUFFER_PLATFORM& p = P(b);
  if (p.sourceVoice) p.sourceVoice->DestroyVoice();
  p.sourceVoice = nullptr;
  if (p.submixVoice) p.submixVoice->DestroyVoice();
  p.submixVoice = nullptr;
  if (p.reverbEffect) p.reverbEffect->Release();
  p.reverbEffect = nullptr;
  delete p.voiceCallback;
  p.voiceCallback = nullptr;
}

// Maps I3DL2 settings to native ones. Millibel levels are divided by 100 into dB, delays go from
// seconds to clamped milliseconds, diffusion goes from 0..100 to 0..15, and the HF ratio is split
// between EQ gains and decay time.
void ConvertReverbCommon(const XAUDIO2FX_REVERB_I3DL2_PARAMETERS* in, XAUDIO2FX_REVERB_PARAMETERS* out) {
  *out = XAUDIO2FX_REVERB_PARAMETERS{};
  out->RearDelay = 5;
  out->PositionLeft = out->PositionRight = 6;
  out->PositionMatrixLeft = out->PositionMatrixRight = 27;
  out->RoomSize = 100.0f;
  out->LowEQCutoff = 4;
  out->HighEQCutoff = 6;
  out->RoomFilterMain = static_cast<float>(in->Room) / 100.0f;
  out->RoomFilterHF = static_cast<float>(in->RoomHF) / 100.0f;
  out->ReflectionsGain = static_cast<float>(in->Reflections) / 100.0f;
  out->ReverbGain = static_cast<float>(in->Reverb) / 100.0f;
  const float r = in->DecayHFRatio;
  // For example, a ratio of 1.49 gives −4×log10(1.49) ≈ −0.69, truncated to 0, so LowEQGain is 8
  // and decay is scaled by 1.49. A ratio of 0.54 gives 4×log10(0.54) ≈ −1.07, truncated to −1, so
  // HighEQGain is 7 and decay is unchanged.
  if (r >= 1.0f) {
    int i = static_cast<int>(-4.0 * std::log10(r));
    out->LowEQGain = static_cast<BYTE>(i < -8 ? 0 : i < 0 ? i + 8 : 8);
    out->HighEQGain = 8;
    out->DecayTime = in->DecayTime * r;
  } else {
    out->LowEQGain = 8;
    int i = static_cast<int>(4.0 * std::log10(r));
    if (i < -8) i = -8;
    out->HighEQGain = static_cast<BYTE>(i < 0 ? i + 8 : 8);
    out->DecayTime = in->DecayTime;
  }
  // For example, 0.162 s becomes 162 ms; a ReverbDelay of 0.088 s gives 88, which is capped at 84.
  float reflections = in->ReflectionsDelay * 1000.0f;
  reflections = reflections < 1.0f ? 1.0f : reflections > 299.0f ? 299.0f : reflections;
  out->ReflectionsDelay = static_cast<UINT>(reflections);
  const float reverbDelay = in->ReverbDelay * 1000.0f;
  out->ReverbDelay = static_cast<BYTE>(reverbDelay >= 85.0f ? 84 : static_cast<int>(reverbDelay));
  out->EarlyDiffusion = out->LateDiffusion = static_cast<BYTE>(static_cast<int>(in->Diffusion * 15.0f / 100.0f));
  out->Density = in->Density;
  out->RoomFilterFreq = in->HFReference;
  out->WetDryMix = in->WetDryMix;
}

}  // namespace

void ConvertReverbPreset28(const XAUDIO2FX_REVERB_I3DL2_PARAMETERS* in, XAUDIO2FX_REVERB_PARAMETERS* out) {
  ConvertReverbCommon(in, out);
  out->DisableLateField = 0;
}

void ConvertReverbPreset27(const XAUDIO2FX_REVERB_I3DL2_PARAMETERS* in, XAUDIO2FX_REVERB_PARAMETERS* out) {
  ConvertReverbCommon(in, out);
}

// Returns −1 when XAudio2 is not in use. A null out or a bad index leaves out untouched and still
// returns 0.
int GetReverbPresetParam(XAUDIO2FX_REVERB_PARAMETERS* out, int presetIndex) {
  if (!UsingXAudio2()) return -1;
  if (!out || presetIndex < 0 || presetIndex >= kReverbPresetCount) return 0;
  // Every field but the 2.8 late-field flag, which the caller keeps.
  const BOOL lateField = out->DisableLateField;
  *out = ReverbPresetNative[presetIndex];
  out->DisableLateField = lateField;
  return 0;
}

// The listener faces +z with +y up and carries a cone; InitializeSoundListener sets the same
// angles and volumes for self-mixing.
void InitializeX3DAudioListener() {
  X3DAudioListener = X3DAUDIO_LISTENER{};
  X3DAudioListener.OrientFront = {0, 0, 1};
  X3DAudioListener.OrientTop = {0, 1, 0};
  X3DAudioListenerCone = X3DAUDIO_CONE{2.6179941f, 5.7595868f, 1.0f, 0.75f, 0.0f, 0.25f, 0.708f, 1.0f};
  X3DAudioListener.pCone = &X3DAudioListenerCone;
}

void InitializeSoundListener() {
  SoundListener = SOUND_LISTENER{};
  SoundListener.front = {0, 0, 1};
  SoundListener.right = {1, 0, 0};
  SoundListener.innerAngle = 2.6179941f;
  SoundListener.outerAngle = 5.7595868f;
  SoundListener.innerVolume = 1.0f;
  SoundListener.outerVolume = 0.75f;
}

// Makes the platform object: a DirectSound secondary buffer, or XAudio2 voices plus wave data.
// With a source, format and size come from it; for example, 1000 frames × block align 4 gives 4000
// bytes.
int SndBufPlatform_Create(SOUNDBUFFER* b, uint32_t bytes, const WAVEFORMATEX* formatIn, SOUNDBUFFER* source, int is3D) {
  SOUNDBUFFER_PLATFORM& p = P(b);
  p.directSoundBuffer = nullptr;
  p.sourceVoice = nullptr;
  p.submixVoice = nullptr;
  p.reverbEffect = nullptr;
  p.voiceCallback = nullptr;
  WAVEFORMATEX format = source ? source->format : (formatIn ? *formatIn : WAVEFORMATEX{});
  const uint32_t size = source ? source->length * source->format.nBlockAlign : bytes;
  if (!UsingXAudio2()) {
    IDirectSound* ds = DirectSound();
    if (!ds) return -1;
    DSBUFFERDESC desc{};
    desc.dwSize = sizeof(DSBUFFERDESC);
    desc.dwBufferBytes = size;
    desc.lpwfxFormat = &format;
    // A software location is used when the flag is set, and a static one otherwise. Full control
    // is tried first, then pan and volume only.
    const DWORD place = UseSoftwareDirectSoundBuffers ? DSBCAPS_LOCSOFTWARE : DSBCAPS_STATIC;
    desc.dwFlags = place | DSBCAPS_FULL_CONTROL;
    if (FAILED(ds->CreateSoundBuffer(&desc, &p.directSoundBuffer, nullptr)) || !p.directSoundBuffer) {
      desc.dwFlags = place | DSBCAPS_PAN_VOLUME;
      p.directSoundBuffer = nullptr;
      if (FAILED(ds->CreateSoundBuffer(&desc, &p.directSoundBuffer, nullptr)) || !p.directSoundBuffer) {
        p.directSoundBuffer = nullptr;
        return -1;
      }
    }
    return 0;
  }
  IXAudio2* engine = XAudio2Output.engine;
  // The reverb effect's creation belongs to XAudio2's start; a 3-D buffer gets a submix voice without it here.
  if (is3D) {
    // The submix has the buffer's channel count at the output rate. It gets preset 0's reverb
    // parameters, but the effect stays off until Play.
    if (FAILED(engine->CreateSubmixVoice(&p.submixVoice, format.nChannels, static_cast<UINT>(OutputSampleRate), 0, 0,
                                         nullptr, nullptr))) {
      p.submixVoice = nullptr;
      ReleaseXAudio2Parts(b);
      return -1;
    }
    p.reverbParameters = ReverbPresetNative[0];
    p.submixVoice->SetEffectParameters(0, &p.reverbParameters, sizeof(p.reverbParameters));
    p.submixVoice->DisableEffect(0);
  }
  // A mono non-3-D voice becomes stereo; at 16 bits that gives a block align of 4 and bytes per
  // second of 4 × rate.
  const bool stereoCopy = !is3D && format.nChannels == 1;
  if (stereoCopy) {
    format.nChannels = 2;
    format.nBlockAlign = static_cast<WORD>(format.wBitsPerSample * 2 / 8);
    format.nAvgBytesPerSec = format.nBlockAlign * format.nSamplesPerSec;
  }
  p.voiceChannels = format.nChannels;
  // A duplicate shares the source's wave data through its reference count.
  if (source && source->waveData) {
    b->waveData = source->waveData;
    b->waveData->referenceCount.fetch_add(1);
  } else {
    b->waveData = AllocWaveDataBlock(size, stereoCopy ? 1 : 0);
    if (!b->waveData) {
      ReleaseXAudio2Parts(b);
      return -1;
    }
  }
  p.voiceCallback = new (std::nothrow) SOUNDBUFFER_CALLBACK(b);
  // 3-D voices send with filters to both the mastering voice and the submix; other voices get the
  // default output.
  XAUDIO2_SEND_DESCRIPTOR sends[2] = {{XAUDIO2_SEND_USEFILTER, XAudio2Output.masteringVoice},
                                      {XAUDIO2_SEND_USEFILTER, p.submixVoice}};
  XAUDIO2_VOICE_SENDS sendList{2, sends};
  if (!p.voiceCallback || FAILED(engine->CreateSourceVoice(&p.sourceVoice, &format, 0, 2.0f, p.voiceCallback,
                                                           is3D ? &sendList : nullptr, nullptr))) {
    p.sourceVoice = nullptr;
    ReleaseXAudio2Parts(b);
    ReleaseWaveDataBlock(b->waveData);
    b->waveData = nullptr;
    return -1;
  }
  return 0;
}

// Duplicates copy the source's emitter and cone. The pointers are then aimed at this buffer's own
// members, because the copied emitter points into the source.
int SndBufPlatform_Setup3D(SOUNDBUFFER* b, SOUNDBUFFER* source, int is3D) {
  if (!is3D) return 0;
  SOUNDBUFFER_PLATFORM& p = P(b);
  if (source) {
    p.emitter = source->platform.emitter;
    p.emitterCone = source->platform.emitterCone;
  } else {
    // With both angles 0 and both volumes 1, the cone leaves the level unchanged.
    p.emitterCone = X3DAUDIO_CONE{0, 0, 0, 1.0f, 0, 1.0f, 0, 1.0f};
    b->coneValues[0] = p.emitterCone.InnerAngle;
    b->coneValues[1] = p.emitterCone.OuterAngle;
    b->coneValues[2] = p.emitterCone.InnerVolume;
    b->coneValues[3] = p.emitterCone.OuterVolume;
    X3DAUDIO_EMITTER& e = p.emitter;
    e = X3DAUDIO_EMITTER{};
    e.OrientFront = {0, 0, 1};
    e.OrientTop = {0, 1, 0};
    e.InnerRadius = 2.0f;
    e.InnerRadiusAngle = 0.7853982f;  // pi/4
    e.ChannelCount = b->format.nChannels ? b->format.nChannels : 1;
    e.ChannelRadius = 0.1f;
    e.pVolumeCurve = &kVolumeCurve;
    e.pLFECurve = &kLfeCurve;
    e.pReverbCurve = &kReverbCurve;
    e.CurveDistanceScaler = 14.0f;
    e.DopplerScaler = 1.0f;
    b->radius3D = 14.0f;
    b->secondDistance = 2.0f;
  }
  for (float& a : p.channelAzimuths) a = 0.0f;
  p.emitter.pCone = &p.emitterCone;
  p.emitter.pChannelAzimuths = p.channelAzimuths;
  return 0;
}

int SndBufPlatform_HasObject(SOUNDBUFFER* b) { return P(b).directSoundBuffer || P(b).sourceVoice ? 1 : 0; }

// Under XAudio2 this is the library's playing flag. Under DirectSound it is the buffer status, or
// −1 when there is no buffer or the query fails.
int SndBufPlatform_IsPlaying(SOUNDBUFFER* b) {
  if (UsingXAudio2()) return b->playing.load();
  IDirectSoundBuffer* d = P(b).directSoundBuffer;
  if (!d) return -1;
  DWORD status = 0;
  if (FAILED(d->GetStatus(&status))) return -1;
  return (status & DSBSTATUS_PLAYING) ? 1 : 0;
}

// Keeps a stopped 3-D buffer's reverb on for its tail. State 1, set by Play, becomes 2 at the
// first call after playing ends, which records the time. A return of −1 means nothing more to do.
int SndBufPlatform_Cycle(SOUNDBUFFER* b) {
  SOUNDBUFFER_PLATFORM& p = P(b);
  if (!UsingXAudio2() || !p.submixVoice || b->platformCycleState == 0) return -1;
  if (b->playing.load()) return 0;
  const int now = GetMilliSecondTick();
  if (b->platformCycleState == 1) {
    b->platformCycleState = 2;
    b->platformCycleTime = now;
    return 0;
  }
  // The tick wraps at 2^31 milliseconds.
  int64_t elapsed = static_cast<int64_t>(now) - b->platformCycleTime;
  // For example, a recorded time of 2147483000 and now = 500 give 500−2147483000+2147483647 = 1147
  // ms.
  if (now < b->platformCycleTime) elapsed += 2147483647;
  if (elapsed < 3000) return 0;  // the reverb tail keeps running for 3000 ms after the end
  b->platformCycleState = 0;
  p.submixVoice->DisableEffect(0);
  return -1;
}

int SndBufPlatform_GetPosition(SOUNDBUFFER* b, uint32_t* playOffset, uint32_t* writeOffset) {
  // Returns 2 under XAudio2, which has no platform cursor to read.
  if (UsingXAudio2()) return 2;
  IDirectSoundBuffer* d = P(b).directSoundBuffer;
  if (!d) return -1;
  DWORD play = 0, write = 0;
  d->GetCurrentPosition(&play, &write);
  if (playOffset) *playOffset = play;
  if (writeOffset) *writeOffset = write;
  return 0;
}

int SndBufPlatform_GetFrequency(SOUNDBUFFER* b, int32_t* rate) {
  if (UsingXAudio2()) return 2;
  IDirectSoundBuffer* d = P(b).directSoundBuffer;
  if (!d) return -1;
  DWORD f = 0;
  if (FAILED(d->GetFrequency(&f))) return -1;
  if (rate) *rate = static_cast<int32_t>(f);
  return 0;
}

int SndBufPlatform_Lock(SOUNDBUFFER* b, uint32_t offset, uint32_t bytes, void** region1, uint32_t* bytes1,
                        void** region2, uint32_t* bytes2) {
  // Under XAudio2, 2 is returned without touching the regions; the data lives in waveData.
  if (UsingXAudio2()) return 2;
  IDirectSoundBuffer* d = P(b).directSoundBuffer;
  if (!d) return -1;
  DWORD n1 = 0, n2 = 0;
  if (FAILED(d->Lock(offset, bytes, region1, &n1, region2, &n2, 0))) return -1;
  *bytes1 = n1;
  *bytes2 = n2;
  return 0;
}

namespace {

// Writes the stereo copy of a written region of mono data: each sample twice.
void CopyToStereo(SOUNDBUFFER* b, const void* region, uint32_t bytes) {
  if (!region || bytes == 0) return;
  const auto* data = static_cast<const uint8_t*>(b->waveData->data);
  auto* copy = static_cast<uint8_t*>(b->waveData->secondArea);
  const size_t start = static_cast<const uint8_t*>(region) - data;
  if (b->format.wBitsPerSample == 16) {
    // Each 16-bit sample i (bytes 2i and 2i+1) goes to both halves of stereo frame i, at 4i and
    // 4i+2. For example, start 6 with 4 bytes covers samples 3 and 4, filling copy bytes 12..19.
    for (size_t i = start / 2; i < (start + bytes) / 2; ++i) {
      for (int side = 0; side < 2; ++side) {
        copy[i * 4 + side * 2] = data[i * 2];
        copy[i * 4 + side * 2 + 1] = data[i * 2 + 1];
      }
    }
  } else if (b->format.wBitsPerSample == 8) {
    for (size_t i = start; i < start + bytes; ++i) copy[i * 2] = copy[i * 2 + 1] = data[i];
  }
}

}  // namespace

// XAudio2 has no lock to end, so unlocking refreshes the stereo copy of the written regions;
// DirectSound gets its regions back.
int SndBufPlatform_Unlock(SOUNDBUFFER* b, void* region1, uint32_t bytes1, void* region2, uint32_t bytes2) {
  if (UsingXAudio2()) {
    if (HasStereoCopy(b)) {
      CopyToStereo(b, region1, bytes1);
      CopyToStereo(b, region2, bytes2);
    }
    return 0;
  }
  IDirectSoundBuffer* d = P(b).directSoundBuffer;
  if (!d) return -1;
  return FAILED(d->Unlock(region1, bytes1, region2, bytes2)) ? -1 : 0;
}

int SndBufPlatform_Play(SOUNDBUFFER* b, int loop) {
  SOUNDBUFFER_PLATFORM& p = P(b);
  // Loop is ignored here because the callback reads loopFlag. Setting playing before Start lets
  // the first pass see it, and cycle state 1 arms the reverb tail for Cycle.
  if (UsingXAudio2()) {
    b->playing = 1;
    if (p.sourceVoice) p.sourceVoice->Start(0);
    if (p.submixVoice) p.submixVoice->EnableEffect(0);
    b->platformCycleState = 1;
    b->platformCycleTime = 0;
    return 0;
  }
  if (!p.directSoundBuffer) return -1;
  return FAILED(p.directSoundBuffer->Play(0, 0, loop ? DSBPLAY_LOOPING : 0)) ? -1 : 0;
}

int SndBufPlatform_Stop(SOUNDBUFFER* b, int reverbOff) {
  SOUNDBUFFER_PLATFORM& p = P(b);
  if (UsingXAudio2()) {
    if (p.sourceVoice) p.sourceVoice->Stop(0);
    // Reverb is cut now only with reverbOff; otherwise Cycle turns it off after the tail.
    if (p.submixVoice && reverbOff) p.submixVoice->DisableEffect(0);
    b->playing = 0;
    return 0;
  }
  if (!p.directSoundBuffer) return -1;
  p.directSoundBuffer->Stop();
  return 0;
}

int SndBufPlatform_SetPosition(SOUNDBUFFER* b, uint32_t offset) {
  SOUNDBUFFER_PLATFORM& p = P(b);
  if (UsingXAudio2()) {
    // For example, an offset of 4000 with block align 4 gives frame 1000. The flush drops audio
    // queued from the old position, so the next pass submits from frame 1000.
    const int32_t frame = static_cast<int32_t>(offset / b->format.nBlockAlign);
    b->reportedPosition = frame;
    b->mixPosition = frame;
    if (p.sourceVoice) p.sourceVoice->FlushSourceBuffers();
    return 0;
  }
  if (!p.directSoundBuffer) return -1;
  p.directSoundBuffer->SetCurrentPosition(offset);
  return 0;
}

int SndBufPlatform_SetFrequency(SOUNDBUFFER* b, int32_t rate) {
  SOUNDBUFFER_PLATFORM& p = P(b);
  if (UsingXAudio2()) {
    // A rate of 0 gives ratio 1. For example, 22050 over 44100 gives 0.5; the voice was created
    // with a maximum ratio of 2.0.
    const float ratio = rate == 0 ? 1.0f : static_cast<float>(rate) / static_cast<float>(b->format.nSamplesPerSec);
    if (p.sourceVoice) p.sourceVoice->SetFrequencyRatio(ratio);
    return 0;
  }
  if (!p.directSoundBuffer) return -1;
  p.directSoundBuffer->SetFrequency(static_cast<DWORD>(rate));
  return 0;
}

int SndBufPlatform_ApplyVolume(SOUNDBUFFER* b) {
  SOUNDBUFFER_PLATFORM& p = P(b);
  const int n = b->format.nChannels > 8 ? 8 : b->format.nChannels;
  const int32_t pan = b->pan.load();
  if (UsingXAudio2()) {
    float gains[8];
    // Gain is 10^(v/2000), so −600 gives about 0.501 and 0 gives 1. Pan applies only to one or two
    // channels: a pan of −3000 scales the right by 10^(−1.5) ≈ 0.032, and a mono buffer copies its
    // left gain to the right.
    for (int i = 0; i < 8; ++i) gains[i] = std::pow(10.0f, static_cast<float>(b->channelVolumes[i].load()) / 2000.0f);
    if (n == 1 || n == 2) {
      if (n == 1) gains[1] = gains[0];
      if (pan < 0) gains[1] *= std::pow(10.0f, static_cast<float>(pan) / 2000.0f);
      if (pan > 0) gains[0] *= std::pow(10.0f, static_cast<float>(-pan) / 2000.0f);
    }
    if (p.sourceVoice) p.sourceVoice->SetChannelVolumes(static_cast<UINT>(p.voiceChannels), gains);
    return 0;
  }
  IDirectSoundBuffer* d = p.directSoundBuffer;
  if (!d) return -1;
  // With more than two channels only channel 0's volume and the pan are used.
  if (n > 2) {
    d->SetVolume(Clamp(b->channelVolumes[0].load(), -10000, 0));
    d->SetPan(pan);
    return 0;
  }
  // Non-3-D example: volume −2000 with pan 3000 gives v 8000 and weights 7000 and 10000, so left
  // 5600 and right 8000. SetDirectSoundLevels turns these back into pan 3000 and volume −2000.
  const int32_t leftWeight = pan < 0 ? 10000 : 10000 - pan;
  const int32_t rightWeight = pan < 0 ? 10000 + pan : 10000;
  int32_t left, right;
  if (!b->is3D) {
    const int32_t v = Clamp(b->channelVolumes[0].load(), -10000, 0) + 10000;
    left = v * leftWeight / 10000;
    right = v * rightWeight / 10000;
  } else {
    // For 3-D, pan3D scales one side's gain; for example, 0.5 halves channel 1. gain3D then scales
    // both before they are converted back to levels.
    float a = std::pow(10.0f, static_cast<float>(b->channelVolumes[0].load()) / 2000.0f);
    float c = std::pow(10.0f, static_cast<float>(b->channelVolumes[1].load()) / 2000.0f);
    const float q = b->pan3D.load();
    if (q < 0) a *= 1.0f + q;
    if (q > 0) c *= 1.0f - q;
    const float g3 = b->gain3D.load();
    left = (LevelOfGain(a * g3) + 10000) * leftWeight / 10000;
    right = (LevelOfGain(c * g3) + 10000) * rightWeight / 10000;
  }
  SetDirectSoundLevels(d, left, right);
  return 0;
}

int SndBufPlatform_Apply3D(SOUNDBUFFER* b) {
  SOUNDBUFFER_PLATFORM& p = P(b);
  if (UsingXAudio2()) {
    if (!XAudio2Output.calculate || !p.sourceVoice) return 0;
    // The 256 coefficients cover source channels × destination channels.
    float matrix[256] = {};
    X3DAUDIO_DSP_SETTINGS dsp{};
    dsp.pMatrixCoefficients = matrix;
    dsp.SrcChannelCount = b->format.nChannels;
    dsp.DstChannelCount = XAudio2Output.channels;
    DWORD flags = X3DAUDIO_CALCULATE_MATRIX | X3DAUDIO_CALCULATE_LPF_DIRECT | X3DAUDIO_CALCULATE_LPF_REVERB |
                  X3DAUDIO_CALCULATE_REVERB | X3DAUDIO_CALCULATE_DOPPLER;
    if (XAudio2Output.channelMask & SPEAKER_LOW_FREQUENCY) flags |= X3DAUDIO_CALCULATE_REDIRECT_TO_LFE;
    XAudio2Output.calculate(&X3DAudioListener, &p.emitter, flags, &dsp);
    // The Doppler factor replaces any ratio set by SndBufPlatform_SetFrequency.
    p.sourceVoice->SetFrequencyRatio(dsp.DopplerFactor);
    p.sourceVoice->SetOutputMatrix(XAudio2Output.masteringVoice, dsp.SrcChannelCount, dsp.DstChannelCount, matrix);
    if (p.submixVoice) {
      float reverb[64];
      // The reverb send matrix is source × source channels with every entry ReverbLevel, capped at
      // 64 entries (8×8).
      const UINT n = dsp.SrcChannelCount * dsp.SrcChannelCount;
      for (UINT i = 0; i < n && i < 64; ++i) reverb[i] = dsp.ReverbLevel;
      p.sourceVoice->SetOutputMatrix(p.submixVoice, dsp.SrcChannelCount, dsp.SrcChannelCount, reverb);
    }
    // A coefficient of 1 gives 2·sin(π/6) = 1.0, while 0 gives a frequency of 0.
    XAUDIO2_FILTER_PARAMETERS direct{LowPassFilter, 2.0f * std::sin(kPi / 6.0f * dsp.LPFDirectCoefficient), 1.0f};
    p.sourceVoice->SetOutputFilterParameters(XAudio2Output.masteringVoice, &direct);
    if (p.submixVoice) {
      XAUDIO2_FILTER_PARAMETERS reverbFilter{LowPassFilter, 2.0f * std::sin(kPi / 6.0f * dsp.LPFReverbCoefficient), 1.0f};
      p.sourceVoice->SetOutputFilterParameters(p.submixVoice, &reverbFilter);
    }
    return 0;
  }
  // The library's own calculation: distance, cone and side from the sound system's listener.
  const SOUND_LISTENER& l = SoundListener;
  const float d[3] = {b->position3D[0] - l.position.x, b->position3D[1] - l.position.y, b->position3D[2] - l.position.z};
  const float squared = d[0] * d[0] + d[1] * d[1] + d[2] * d[2];
  float length = squared < 1e-7f ? 0.0f : std::sqrt(squared);
  // The floor keeps the divisions finite. For example, a radius of 14 at distance 7 gives a factor
  // of 0.5, and anything beyond the radius gives 0.
  const float lengthSafe = length > 1e-13f ? length : 1e-13f;
  const float distanceFactor = lengthSafe > b->radius3D ? 0.0f : 1.0f - lengthSafe / b->radius3D;
  const float dir[3] = {d[0] / lengthSafe, d[1] / lengthSafe, d[2] / lengthSafe};
  float dot = l.front.x * dir[0] + l.front.y * dir[1] + l.front.z * dir[2];
  dot = dot > 1.0f ? 1.0f : dot < -1.0f ? -1.0f : dot;
  // The angle is doubled before it is compared with the full cone angles; dot 1 gives 0, so
  // innerVolume. An angle halfway between inner and outer gives the mean of the two volumes.
  const float angle = 2.0f * std::acos(dot);
  float cone;
  if (angle < l.innerAngle) {
    cone = l.innerVolume;
  } else if (angle > l.outerAngle) {
    cone = l.outerVolume;
  } else {
    cone = (angle - l.innerAngle) / (l.outerAngle - l.innerAngle) * (l.outerVolume - l.innerVolume) + l.innerVolume;
  }
  float side = l.right.x * dir[0] + l.right.y * dir[1] + l.right.z * dir[2];
  // Side is capped at ±0.8, so SndBufPlatform_ApplyVolume's 1+q or 1−q never reaches 0; for
  // example, −0.8 scales the left by 0.2.
  if (side > 0.8f) side = 0.8f;
  if (side < -0.8f) side = -0.8f;
  b->gain3D = cone * distanceFactor;
  b->pan3D = side;
  // gain3D and pan3D take effect only through SndBuf_UpdateGains.
  SndBuf_UpdateGains(b);
  return 0;
}

int SndBufPlatform_Set3DPosition(SOUNDBUFFER* b, float x, float y, float z) {
  // Only the X3DAudio emitter is set here; the self-mixing path reads position3D instead.
  P(b).emitter.Position = {x, y, z};
  return 0;
}

int SndBufPlatform_Set3DVelocity(SOUNDBUFFER* b, float x, float y, float z) {
  P(b).emitter.Velocity = {x, y, z};
  return 0;
}

int SndBufPlatform_Set3DRadius(SOUNDBUFFER* b, float radius) {
  P(b).emitter.CurveDistanceScaler = radius;
  return 0;
}

int SndBufPlatform_Release(SOUNDBUFFER* b) {
  SOUNDBUFFER_PLATFORM& p = P(b);
  if (p.directSoundBuffer) p.directSoundBuffer->Release();
  p.directSoundBuffer = nullptr;
  ReleaseXAudio2Parts(b);
  return 0;
}

// Submits slices of wave data from mixPosition until bytesRequired is covered, wrapping when
// loopFlag is set and stopping otherwise. For example, at 44100 Hz with 16-bit stereo, chunk is
// 735 frames of 4 bytes; for 2000 bytes required, 2940 exceeds it, so one buffer of 500 frames is
// sent.
void SOUNDBUFFER_CALLBACK::OnVoiceProcessingPassStart(UINT bytesRequired) {
  SOUNDBUFFER* b = buffer;
  uint32_t pos = static_cast<uint32_t>(b->mixPosition.load());
  const uint32_t chunk = b->format.nSamplesPerSec / 60;  // 1/60 s of frames per submitted buffer
  const auto* source = static_cast<const uint8_t*>(HasStereoCopy(b) ? b->waveData->secondArea : b->waveData->data);
  // voiceChannels counts the stereo copy as two channels, so frames are measured in the submitted
  // data.
  const uint32_t frameBytes = static_cast<uint32_t>(b->format.wBitsPerSample) * b->platform.voiceChannels / 8;
  if (frameBytes == 0) return;
  uint32_t submitted = 0;
  while (submitted < bytesRequired && bytesRequired - submitted >= frameBytes) {
    if (pos >= b->length) {
      if (!b->loopFlag.load()) {
        SndBuf_Stop(b, 0);
        break;
      }
      pos = 0;
    }
    uint32_t frames = chunk < b->length - pos ? chunk : b->length - pos;
    if (frames * frameBytes > bytesRequired) frames = bytesRequired / frameBytes;
    if (frames == 0) break;
    XAUDIO2_BUFFER x{};
    x.AudioBytes = frames * frameBytes;
    x.pAudioData = source + static_cast<size_t>(pos) * frameBytes;
    // The context lets OnBufferEnd find the buffer.
    x.pContext = b;
    b->platform.sourceVoice->SubmitSourceBuffer(&x);
    pos += frames;
    submitted += frames * frameBytes;
  }
  b->mixPosition = static_cast<int32_t>(pos);
}

void SOUNDBUFFER_CALLBACK::OnBufferEnd(void* context) {
  auto* b = static_cast<SOUNDBUFFER*>(context);
  // reportedPosition becomes mixPosition, which is the end of everything submitted so far, not
  // only the buffer that ended.
  b->reportedPosition = b->mixPosition.load();
}
