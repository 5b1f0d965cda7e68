// XAudio2 and X3DAudio in the shape the platform sound buffers use them: our own declarations. No XAudio2
// exists on this platform; the library's XAudio2 branch is exercised with test fakes of these interfaces.
#pragma once

#include "platform/include/win_com.h"
#include "platform/include/win_wave_format.h"
#include "platform/include/windows_types.h"

// Bit for XAUDIO2_SEND_DESCRIPTOR::Flags; in XAudio2 it marks a send whose filter
// SetOutputFilterParameters may then set.
inline constexpr DWORD XAUDIO2_SEND_USEFILTER = 0x80;

// One block of audio handed to IXAudio2SourceVoice::SubmitSourceBuffer: pAudioData points at
// AudioBytes bytes, and pContext comes back unchanged to the callback's OnBufferStart, OnBufferEnd
// and OnLoopEnd, so the owner can tell which block they concern.
struct XAUDIO2_BUFFER {
  DWORD Flags;
  DWORD AudioBytes;
  const BYTE* pAudioData;
  DWORD PlayBegin;
  DWORD PlayLength;
  DWORD LoopBegin;
  DWORD LoopLength;
  DWORD LoopCount;
  void* pContext;
};

enum XAUDIO2_FILTER_TYPE : int { LowPassFilter = 0 };
struct XAUDIO2_FILTER_PARAMETERS {
  XAUDIO2_FILTER_TYPE Type;
  float Frequency;
  float OneOverQ;
};

struct IXAudio2Voice;
// One output of a voice; XAUDIO2_VOICE_SENDS lists SendCount of these at pSends, and Flags may
// carry XAUDIO2_SEND_USEFILTER.
struct XAUDIO2_SEND_DESCRIPTOR {
  DWORD Flags;
  IXAudio2Voice* pOutputVoice;
};
struct XAUDIO2_VOICE_SENDS {
  UINT SendCount;
  XAUDIO2_SEND_DESCRIPTOR* pSends;
};
struct XAUDIO2_EFFECT_DESCRIPTOR {
  IUnknown* pEffect;
  BOOL InitialState;
  UINT OutputChannels;
};
// An effect chain is EffectCount descriptors at pEffectDescriptors; the index that a voice's
// EnableEffect, DisableEffect and SetEffectParameters take counts into this array.
struct XAUDIO2_EFFECT_CHAIN {
  UINT EffectCount;
  XAUDIO2_EFFECT_DESCRIPTOR* pEffectDescriptors;
};

// The library's voice callback (no reference counting).
struct D_IXAudio2VoiceCallback {
  // Called by the engine for the voice it was given to at CreateSourceVoice; each context argument
  // is the pContext of the XAUDIO2_BUFFER concerned.
  virtual void OnVoiceProcessingPassStart(UINT bytesRequired) = 0;
  virtual void OnVoiceProcessingPassEnd() = 0;
  virtual void OnStreamEnd() = 0;
  virtual void OnBufferStart(void* context) = 0;
  virtual void OnBufferEnd(void* context) = 0;
  virtual void OnLoopEnd(void* context) = 0;
  virtual void OnVoiceError(void* context, HRESULT error) = 0;

 protected:
  // The protected, non-virtual destructor means no one can delete a callback through this
  // interface; its owner destroys it through its own type.
  ~D_IXAudio2VoiceCallback() = default;
};

// Methods shared by source, submix and mastering voices. Voices have no reference count, and the
// protected destructor rules out delete through these interfaces, so a voice is ended by
// DestroyVoice.
struct IXAudio2Voice {
  virtual HRESULT EnableEffect(UINT effectIndex) = 0;
  virtual HRESULT DisableEffect(UINT effectIndex) = 0;
  virtual HRESULT SetEffectParameters(UINT effectIndex, const void* parameters, UINT bytes) = 0;
  virtual HRESULT SetOutputFilterParameters(IXAudio2Voice* destination, const XAUDIO2_FILTER_PARAMETERS* p) = 0;
  virtual HRESULT SetChannelVolumes(UINT channels, const float* volumes) = 0;
  // matrix holds sourceChannels × destinationChannels levels; in XAudio2 the level of source
  // channel s in destination channel d sits at matrix[sourceChannels × d + s], so stereo to stereo
  // with no crossfeed is {1, 0, 0, 1}.
  virtual HRESULT SetOutputMatrix(IXAudio2Voice* destination, UINT sourceChannels, UINT destinationChannels,
                                  const float* matrix) = 0;
  virtual void DestroyVoice() = 0;

 protected:
  ~IXAudio2Voice() = default;
};

struct IXAudio2SubmixVoice : IXAudio2Voice {
 protected:
  ~IXAudio2SubmixVoice() = default;
};

struct IXAudio2SourceVoice : IXAudio2Voice {
  virtual HRESULT Start(DWORD flags) = 0;
  virtual HRESULT Stop(DWORD flags) = 0;
  virtual HRESULT SubmitSourceBuffer(const XAUDIO2_BUFFER* buffer) = 0;
  virtual HRESULT FlushSourceBuffers() = 0;
  // The ratio may not exceed the maxFrequencyRatio given to CreateSourceVoice; 2 plays one octave
  // up and 0.5 one octave down.
  virtual HRESULT SetFrequencyRatio(float ratio) = 0;

 protected:
  ~IXAudio2SourceVoice() = default;
};

struct IXAudio2MasteringVoice : IXAudio2Voice {
  // Writes the speaker mask of the output, which is the kind of mask X3DAudioInitializeFunction
  // takes as channelMask.
  virtual HRESULT GetChannelMask(DWORD* channelMask) = 0;

 protected:
  ~IXAudio2MasteringVoice() = default;
};

inline constexpr UINT XAUDIO2_DEFAULT_CHANNELS = 0;
inline constexpr UINT XAUDIO2_ANY_PROCESSOR = 0xFFFFFFFFu;
inline constexpr int AudioCategory_GameEffects = 6;

// Unlike the voices, the engine is reference counted through IUnknown. Both create calls hand the
// new voice back through their first argument and report the outcome as an HRESULT.
struct IXAudio2 : IUnknown {
  virtual HRESULT CreateSourceVoice(IXAudio2SourceVoice** voice, const WAVEFORMATEX* format, DWORD flags,
                                    float maxFrequencyRatio, D_IXAudio2VoiceCallback* callback,
                                    const XAUDIO2_VOICE_SENDS* sends, const XAUDIO2_EFFECT_CHAIN* effects) = 0;
  virtual HRESULT CreateSubmixVoice(IXAudio2SubmixVoice** voice, UINT inputChannels, UINT inputRate, DWORD flags,
                                    UINT stage, const XAUDIO2_VOICE_SENDS* sends,
                                    const XAUDIO2_EFFECT_CHAIN* effects) = 0;
  // The engine's own calls, which only the output start makes: the buffers' fakes need not provide them.
  // Version 2.8's mastering voice (by device id, with a stream category).
  virtual HRESULT CreateMasteringVoice(IXAudio2MasteringVoice** voice, UINT channels, UINT rate, DWORD flags,
                                       LPCWSTR deviceId, const XAUDIO2_EFFECT_CHAIN* effects, int category) {
    (void)voice, (void)channels, (void)rate, (void)flags, (void)deviceId, (void)effects, (void)category;
    // The default body ignores every argument and fails, so a fake that leaves it alone reports
    // the call as not implemented.
    return E_NOTIMPL;
  }

 protected:
  ~IXAudio2() = default;
};

// Version 2.7: a COM class, initialised after creation, with its devices by index.
inline constexpr GUID CLSID_XAudio2_7{0x5A0DA050, 0x7A52, 0x4E10, {0x9A, 0x50, 'Z', 'A', 'R', 'V', 'X', 'A'}};
inline constexpr GUID IID_IXAudio2_7{0x5A0DA051, 0x7A52, 0x4E10, {0x9A, 0x51, 'Z', 'A', 'R', 'V', 'X', 'A'}};
struct XAUDIO2_DEVICE_DETAILS {
  char16_t DeviceID[256];
  char16_t DisplayName[256];
  int Role;
  WAVEFORMATEX OutputFormat;  // the head of the device's extensible format
  DWORD OutputChannelMask;
};
struct IXAudio2_7 : IXAudio2 {
  virtual HRESULT Initialize(UINT flags, UINT processor) = 0;
  virtual HRESULT GetDeviceDetails(UINT index, XAUDIO2_DEVICE_DETAILS* details) = 0;
  // Named apart from the base's CreateMasteringVoice, which a same-named declaration here would
  // hide; a 2.7 caller picks its device by the index GetDeviceDetails used, not by id.
  virtual HRESULT CreateMasteringVoice27(IXAudio2MasteringVoice** voice, UINT channels, UINT rate, DWORD flags,
                                         UINT deviceIndex, const XAUDIO2_EFFECT_CHAIN* effects) = 0;

 protected:
  ~IXAudio2_7() = default;
};

// X3DAudio's records, as the emitter of a 3-D buffer and the listener use them.
struct X3DAUDIO_VECTOR {
  float x, y, z;
};
struct X3DAUDIO_CONE {
  float InnerAngle, OuterAngle;    // radians
  float InnerVolume, OuterVolume;  // linear factors
  float InnerLPF, OuterLPF;
  float InnerReverb, OuterReverb;
};
struct X3DAUDIO_DISTANCE_CURVE_POINT {
  float Distance;  // 0..1 of the curve distance scaler
  float DSPSetting;
};
// A curve is PointCount points at pPoints; with a CurveDistanceScaler of 20, a point at Distance
// 0.5 applies 10 units from the emitter.
struct X3DAUDIO_DISTANCE_CURVE {
  const X3DAUDIO_DISTANCE_CURVE_POINT* pPoints;
  UINT PointCount;
};
struct X3DAUDIO_LISTENER {
  X3DAUDIO_VECTOR OrientFront, OrientTop, Position, Velocity;
  X3DAUDIO_CONE* pCone;
};
// pChannelAzimuths holds ChannelCount angles in radians, one per source channel; a null curve
// pointer makes X3DAudio use its default curve for that setting.
struct X3DAUDIO_EMITTER {
  X3DAUDIO_CONE* pCone;
  X3DAUDIO_VECTOR OrientFront, OrientTop, Position, Velocity;
  float InnerRadius, InnerRadiusAngle;
  UINT ChannelCount;
  float ChannelRadius;
  float* pChannelAzimuths;
  const X3DAUDIO_DISTANCE_CURVE* pVolumeCurve;
  const X3DAUDIO_DISTANCE_CURVE* pLFECurve;
  const X3DAUDIO_DISTANCE_CURVE* pLPFDirectCurve;
  const X3DAUDIO_DISTANCE_CURVE* pLPFReverbCurve;
  const X3DAUDIO_DISTANCE_CURVE* pReverbCurve;
  float CurveDistanceScaler;
  float DopplerScaler;
};
// Filled by X3DAudioCalculateFunction into arrays the caller owns: pMatrixCoefficients needs room
// for SrcChannelCount × DstChannelCount floats, so mono into stereo needs 2.
struct X3DAUDIO_DSP_SETTINGS {
  float* pMatrixCoefficients;
  float* pDelayTimes;
  UINT SrcChannelCount, DstChannelCount;
  float LPFDirectCoefficient, LPFReverbCoefficient, ReverbLevel, DopplerFactor;
  float EmitterToListenerAngle, EmitterToListenerDistance, EmitterVelocityComponent, ListenerVelocityComponent;
};
// X3DAudio's instance and the entry points of the XAudio2 and X3DAudio libraries.
inline constexpr size_t kX3DAudioHandleBytes = 20;
using X3DAUDIO_HANDLE = BYTE[kX3DAudioHandleBytes];
inline constexpr float X3DAUDIO_SPEED_OF_SOUND = 343.5f;
using XAudio2CreateFunction = HRESULT (*)(IXAudio2** engine, UINT flags, UINT processor);
using X3DAudioInitializeFunction = HRESULT (*)(UINT channelMask, float speedOfSound, X3DAUDIO_HANDLE instance);
struct X3DAUDIO_LISTENER;
struct X3DAUDIO_EMITTER;
struct X3DAUDIO_DSP_SETTINGS;
using X3DAudioCalculateFunction = void (*)(const X3DAUDIO_HANDLE instance, const X3DAUDIO_LISTENER* listener,
                                           const X3DAUDIO_EMITTER* emitter, UINT flags,
                                           X3DAUDIO_DSP_SETTINGS* settings);

// Bits ORed into the flags of X3DAudioCalculateFunction, each asking for one group of results in
// X3DAUDIO_DSP_SETTINGS; matrix and Doppler together make 0x21.
inline constexpr DWORD X3DAUDIO_CALCULATE_MATRIX = 0x1;
inline constexpr DWORD X3DAUDIO_CALCULATE_LPF_DIRECT = 0x4;
inline constexpr DWORD X3DAUDIO_CALCULATE_LPF_REVERB = 0x8;
inline constexpr DWORD X3DAUDIO_CALCULATE_REVERB = 0x10;
inline constexpr DWORD X3DAUDIO_CALCULATE_DOPPLER = 0x20;
inline constexpr DWORD X3DAUDIO_CALCULATE_REDIRECT_TO_LFE = 0x20000;

// Reverb settings in I3DL2 form (levels in 1/100 dB, times in seconds) and XAudio2's native record.
struct XAUDIO2FX_REVERB_I3DL2_PARAMETERS {
  // WetDryMix runs from 0 (all dry) to 100 (all wet); the integer levels are in 1/100 dB, so a
  // Room of -1000 means -10 dB.
  float WetDryMix;
  int Room, RoomHF;
  float RoomRolloffFactor, DecayTime, DecayHFRatio;
  int Reflections;
  float ReflectionsDelay;
  int Reverb;
  float ReverbDelay, Diffusion, Density, HFReference;
};
struct XAUDIO2FX_REVERB_PARAMETERS {
  float WetDryMix;
  UINT ReflectionsDelay;  // milliseconds
  // A byte, so the reverb delay cannot go past 255 ms, while ReflectionsDelay is a full UINT.
  BYTE ReverbDelay;       // milliseconds
  BYTE RearDelay;
  BYTE PositionLeft, PositionRight, PositionMatrixLeft, PositionMatrixRight;
  BYTE EarlyDiffusion, LateDiffusion;
  BYTE LowEQGain, LowEQCutoff, HighEQGain, HighEQCutoff;
  float RoomFilterFreq, RoomFilterMain, RoomFilterHF, ReflectionsGain, ReverbGain, DecayTime, Density, RoomSize;
  BOOL DisableLateField;  // XAudio2 2.8 only
};
