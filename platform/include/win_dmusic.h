// DirectMusic in the shape the library's MIDI output uses it: our own declarations and class ids. No
// DirectMusic class exists on this platform; the library's DirectMusic branch is reached only through test fakes.
#pragma once

#include "platform/include/win_com.h"
#include "platform/include/windows_types.h"

// Each id here differs from the next only in the low byte of its first field and in its ninth
// byte, which step up together; all seven must stay distinct, because class and interface ids are
// matched by value.
inline constexpr GUID CLSID_DirectMusicLoader{0x5A0DA040, 0x7A52, 0x4E10, {0x9A, 0x40, 'Z', 'A', 'R', 'V', 'D', 'M'}};
inline constexpr GUID IID_IDirectMusicLoader8{0x5A0DA041, 0x7A52, 0x4E10, {0x9A, 0x41, 'Z', 'A', 'R', 'V', 'D', 'M'}};
inline constexpr GUID CLSID_DirectMusicPerformance{0x5A0DA042, 0x7A52, 0x4E10, {0x9A, 0x42, 'Z', 'A', 'R', 'V', 'D', 'M'}};
inline constexpr GUID IID_IDirectMusicPerformance8{0x5A0DA043, 0x7A52, 0x4E10, {0x9A, 0x43, 'Z', 'A', 'R', 'V', 'D', 'M'}};
inline constexpr GUID CLSID_DirectMusic{0x5A0DA044, 0x7A52, 0x4E10, {0x9A, 0x44, 'Z', 'A', 'R', 'V', 'D', 'M'}};
inline constexpr GUID IID_IDirectMusic{0x5A0DA045, 0x7A52, 0x4E10, {0x9A, 0x45, 'Z', 'A', 'R', 'V', 'D', 'M'}};
inline constexpr GUID IID_IDirectMusic8{0x5A0DA046, 0x7A52, 0x4E10, {0x9A, 0x46, 'Z', 'A', 'R', 'V', 'D', 'M'}};

// Combines the in-process server bit with the 0x2 in-process handler bit that the DirectShow
// header names CLSCTX_INPROC_HANDLER.
inline constexpr DWORD CLSCTX_INPROC = 0x3;
inline constexpr DWORD DMUS_APATH_SHARED_STEREOPLUSREVERB = 1;
inline constexpr DWORD DMUS_APATH_DYNAMIC_STEREO = 8;
// The six low bits, one for each audio feature flag.
inline constexpr DWORD DMUS_AUDIOF_ALL = 0x3F;
// Bits of DMUS_AUDIOPARAMS::dwValidData: a field of the structure counts only when its bit is set,
// so with 0x1 | 0x4 only dwFeatures and dwSampleRate are read.
inline constexpr DWORD DMUS_AUDIOPARAMS_FEATURES = 0x1;
inline constexpr DWORD DMUS_AUDIOPARAMS_SAMPLERATE = 0x4;
inline constexpr DWORD DMUS_PC_INPUTCLASS = 0;
inline constexpr DWORD DMUS_PC_OUTPUTCLASS = 1;

// dwSize must hold the structure's byte size before the structure is passed in.
struct DMUS_AUDIOPARAMS {
  DWORD dwSize;
  BOOL fInitNow;
  DWORD dwValidData;
  DWORD dwFeatures;
  DWORD dwVoices;
  DWORD dwSampleRate;
  GUID clsidDefaultSynth;
};

struct DMUS_PORTCAPS {
  DWORD dwSize;
  DWORD dwFlags;
  GUID guidPort;
  // Compared with DMUS_PC_INPUTCLASS or DMUS_PC_OUTPUTCLASS to tell which direction the port works
  // in.
  DWORD dwClass;
  DWORD dwType;
  DWORD dwMemorySize;
  DWORD dwMaxChannelGroups;
  DWORD dwMaxVoices;
  DWORD dwMaxAudioChannels;
  DWORD dwEffectFlags;
  char16_t wszDescription[128];
};

struct IDirectMusicSegment8;
struct IDirectMusicSegmentState;
struct IDirectMusic;

// The destructor is protected, so an interface pointer can't be deleted; the object goes away
// through Release.
struct IDirectMusic8 : IUnknown {
  virtual HRESULT EnumPort(DWORD index, DMUS_PORTCAPS* caps) = 0;

 protected:
  ~IDirectMusic8() = default;
};

struct IDirectMusicLoader8 : IUnknown {
  // Drops the object from the loader's cache.
  virtual HRESULT ReleaseObjectByUnknown(IUnknown* object) = 0;

 protected:
  ~IDirectMusicLoader8() = default;
};

struct IDirectMusicPerformance8 : IUnknown {
  // defaultPathType takes a DMUS_APATH_ value, and parameters, when given, a DMUS_AUDIOPARAMS
  // whose dwValidData picks the fields that count.
  virtual HRESULT InitAudio(IDirectMusic** music, void** directSound, HWND window, DWORD defaultPathType,
                            DWORD channelCount, DWORD flags, DMUS_AUDIOPARAMS* parameters) = 0;
  virtual HRESULT Stop(IDirectMusicSegment8* segment, IDirectMusicSegmentState* state, int64_t time, DWORD flags) = 0;
  virtual HRESULT StopEx(IUnknown* segment, int64_t time, DWORD flags) = 0;
  virtual HRESULT IsPlaying(IDirectMusicSegment8* segment, IDirectMusicSegmentState* state) = 0;
  virtual HRESULT CloseDown() = 0;

 protected:
  ~IDirectMusicPerformance8() = default;
};

struct IDirectMusicSegment8 : IUnknown {
  virtual HRESULT Unload(IUnknown* performance) = 0;

 protected:
  ~IDirectMusicSegment8() = default;
};
