// The platform half of a SOUNDBUFFER: a DirectSound secondary buffer or an XAudio2 source voice while one of
// those back ends runs (self-mixing off), the 3-D side of such buffers, the reverb presets and the listener
// defaults. Each SndBuf_ operation calls its SndBufPlatform_ function; -1 is a failure, and 2 from the position,
// frequency and lock queries means "no answer of the platform: use the software state".
#pragma once

#include "platform/include/win_dsound.h"
#include "platform/include/win_xaudio2.h"

#include <cstdint>

struct SOUNDBUFFER;
struct SOUNDBUFFER_CALLBACK;

inline constexpr int kReverbPresetCount = 30;

// The platform part of SOUNDBUFFER, after the fields of the buffer layer.
struct SOUNDBUFFER_PLATFORM {
  IDirectSoundBuffer* directSoundBuffer;  // DirectSound: the secondary buffer (null otherwise)
  IXAudio2SourceVoice* sourceVoice;   // XAudio2: the source voice (null otherwise)
  IXAudio2SubmixVoice* submixVoice;   // XAudio2 3-D buffers: carries the reverb
  IUnknown* reverbEffect;
  SOUNDBUFFER_CALLBACK* voiceCallback;
  XAUDIO2FX_REVERB_PARAMETERS reverbParameters;
  int voiceChannels;
  X3DAUDIO_EMITTER emitter;
  X3DAUDIO_CONE emitterCone;
  float channelAzimuths[8];
};

// The XAudio2 voice callback of one buffer.
struct SOUNDBUFFER_CALLBACK final : D_IXAudio2VoiceCallback {
  explicit SOUNDBUFFER_CALLBACK(SOUNDBUFFER* owner) : buffer(owner) {}
  virtual ~SOUNDBUFFER_CALLBACK() = default;
  void OnVoiceProcessingPassStart(UINT bytesRequired) override;
  void OnVoiceProcessingPassEnd() override {}
  void OnStreamEnd() override {}
  void OnBufferStart(void*) override {}
  void OnBufferEnd(void* context) override;
  void OnLoopEnd(void*) override {}
  void OnVoiceError(void*, HRESULT) override {}
  SOUNDBUFFER* buffer;
};

int SndBufPlatform_Create(SOUNDBUFFER* buffer, uint32_t bytes, const WAVEFORMATEX* format, SOUNDBUFFER* source,
                          int is3D);
int SndBufPlatform_Setup3D(SOUNDBUFFER* buffer, SOUNDBUFFER* source, int is3D);
int SndBufPlatform_HasObject(SOUNDBUFFER* buffer);
int SndBufPlatform_IsPlaying(SOUNDBUFFER* buffer);
int SndBufPlatform_Cycle(SOUNDBUFFER* buffer);
int SndBufPlatform_GetPosition(SOUNDBUFFER* buffer, uint32_t* playOffset, uint32_t* writeOffset);
int SndBufPlatform_GetFrequency(SOUNDBUFFER* buffer, int32_t* rate);
int SndBufPlatform_Lock(SOUNDBUFFER* buffer, uint32_t offset, uint32_t bytes, void** region1, uint32_t* bytes1,
                        void** region2, uint32_t* bytes2);
int SndBufPlatform_Unlock(SOUNDBUFFER* buffer, void* region1, uint32_t bytes1, void* region2, uint32_t bytes2);
int SndBufPlatform_Play(SOUNDBUFFER* buffer, int loop);
int SndBufPlatform_Stop(SOUNDBUFFER* buffer, int reverbOff);
int SndBufPlatform_SetPosition(SOUNDBUFFER* buffer, uint32_t offset);
int SndBufPlatform_SetFrequency(SOUNDBUFFER* buffer, int32_t rate);
int SndBufPlatform_ApplyVolume(SOUNDBUFFER* buffer);
int SndBufPlatform_Apply3D(SOUNDBUFFER* buffer);
int SndBufPlatform_Set3DPosition(SOUNDBUFFER* buffer, float x, float y, float z);
int SndBufPlatform_Set3DVelocity(SOUNDBUFFER* buffer, float x, float y, float z);
int SndBufPlatform_Set3DRadius(SOUNDBUFFER* buffer, float radius);
int SndBufPlatform_Release(SOUNDBUFFER* buffer);

// The reverb presets: I3DL2 rows, and the same converted to the native record when XAudio2 starts.
extern const XAUDIO2FX_REVERB_I3DL2_PARAMETERS ReverbPresetTable[kReverbPresetCount];
extern XAUDIO2FX_REVERB_PARAMETERS ReverbPresetNative[kReverbPresetCount];
void ConvertReverbPreset28(const XAUDIO2FX_REVERB_I3DL2_PARAMETERS* in, XAUDIO2FX_REVERB_PARAMETERS* out);
void ConvertReverbPreset27(const XAUDIO2FX_REVERB_I3DL2_PARAMETERS* in, XAUDIO2FX_REVERB_PARAMETERS* out);
// Copies the native preset without the 2.8 late-field flag; -1 when the output is not XAudio2.
int GetReverbPresetParam(XAUDIO2FX_REVERB_PARAMETERS* out, int presetIndex);

// The listeners: X3DAudio's (XAudio2) and the sound system's own (the DirectSound calculation).
struct SOUND_LISTENER {
  X3DAUDIO_VECTOR position, front, right;
  float innerAngle, outerAngle, innerVolume, outerVolume;
};
extern X3DAUDIO_LISTENER X3DAudioListener;
extern X3DAUDIO_CONE X3DAudioListenerCone;
extern SOUND_LISTENER SoundListener;
// Sets the X3DAudio listener and its cone to their defaults (every back end, at the end of the output start).
void InitializeX3DAudioListener();
// Sets the sound system's own listener to its defaults (position 0, front +z, right +x, the cone values).
void InitializeSoundListener();

// XAudio2's side that its start (not built here) provides: the engine, the mastering voice, the output channel
// mask and count, and X3DAudioCalculate. Null while XAudio2 does not run.
struct XAUDIO2_OUTPUT {
  IXAudio2* engine;
  IXAudio2Voice* masteringVoice;
  DWORD channelMask;
  UINT channels;
  void (*calculate)(const X3DAUDIO_LISTENER* listener, const X3DAUDIO_EMITTER* emitter, DWORD flags,
                    X3DAUDIO_DSP_SETTINGS* settings);
};
extern XAUDIO2_OUTPUT XAudio2Output;
