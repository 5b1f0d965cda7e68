// Audio endpoints in the shape of the Windows MMDevice and audio-client interfaces: our own small declarations,
// as far as the sound output uses them. The class and interface ids are ours; only their roles match Windows.
#pragma once

#include "platform/include/win_com.h"
#include "platform/include/win_propvariant.h"
#include "platform/include/win_wave_format.h"
#include "platform/include/windows_types.h"

// A WAVEFORMATEX followed by the extensible part. cbSize of such a format counts the 22 stored bytes after the
// 18 of WAVEFORMATEX (valid bits 2, channel mask 4, sub-format 16); in memory this is a plain record.
struct WAVEFORMATEXTENSIBLE {
  WAVEFORMATEX Format;
  WORD wValidBitsPerSample;
  DWORD dwChannelMask;
  GUID SubFormat;
};

inline constexpr WORD WAVE_FORMAT_EXTENSIBLE = 0xFFFE;
inline constexpr WORD kWaveFormatExtensibleExtraBytes = 22;
inline constexpr DWORD SPEAKER_FRONT_LEFT = 0x1;
inline constexpr DWORD SPEAKER_FRONT_RIGHT = 0x2;
inline constexpr DWORD SPEAKER_LOW_FREQUENCY = 0x8;

inline constexpr GUID KSDATAFORMAT_SUBTYPE_PCM{0x5A0DA001, 0x7A52, 0x4E10, {0x9A, 0x01, 'Z', 'A', 'R', 'V', 'A', 'U'}};
inline constexpr GUID KSDATAFORMAT_SUBTYPE_IEEE_FLOAT{0x5A0DA002, 0x7A52, 0x4E10, {0x9A, 0x02, 'Z', 'A', 'R', 'V', 'A', 'U'}};

inline constexpr GUID CLSID_MMDeviceEnumerator{0x5A0DA010, 0x7A52, 0x4E10, {0x9A, 0x10, 'Z', 'A', 'R', 'V', 'A', 'U'}};
inline constexpr GUID IID_IMMDeviceEnumerator{0x5A0DA011, 0x7A52, 0x4E10, {0x9A, 0x11, 'Z', 'A', 'R', 'V', 'A', 'U'}};
inline constexpr GUID IID_IMMNotificationClient{0x5A0DA012, 0x7A52, 0x4E10, {0x9A, 0x12, 'Z', 'A', 'R', 'V', 'A', 'U'}};
inline constexpr GUID IID_IAudioClient{0x5A0DA013, 0x7A52, 0x4E10, {0x9A, 0x13, 'Z', 'A', 'R', 'V', 'A', 'U'}};
inline constexpr GUID IID_IAudioRenderClient{0x5A0DA014, 0x7A52, 0x4E10, {0x9A, 0x14, 'Z', 'A', 'R', 'V', 'A', 'U'}};
inline constexpr GUID IID_IAudioClock{0x5A0DA015, 0x7A52, 0x4E10, {0x9A, 0x15, 'Z', 'A', 'R', 'V', 'A', 'U'}};

using REFERENCE_TIME = int64_t;  // 100-nanosecond units

enum EDataFlow : int { eRender = 0, eCapture = 1, eAll = 2 };
enum ERole : int { eConsole = 0, eMultimedia = 1, eCommunications = 2 };
enum AUDCLNT_SHAREMODE : int { AUDCLNT_SHAREMODE_SHARED = 0, AUDCLNT_SHAREMODE_EXCLUSIVE = 1 };

inline constexpr DWORD AUDCLNT_STREAMFLAGS_EVENTCALLBACK = 0x40000;
inline constexpr DWORD STGM_READ = 0;

inline constexpr HRESULT AUDCLNT_E_NOT_INITIALIZED = static_cast<HRESULT>(0x88890001u);
inline constexpr HRESULT AUDCLNT_E_ALREADY_INITIALIZED = static_cast<HRESULT>(0x88890002u);
inline constexpr HRESULT AUDCLNT_E_DEVICE_INVALIDATED = static_cast<HRESULT>(0x88890004u);
inline constexpr HRESULT AUDCLNT_E_UNSUPPORTED_FORMAT = static_cast<HRESULT>(0x88890008u);
inline constexpr HRESULT AUDCLNT_E_BUFFER_TOO_LARGE = static_cast<HRESULT>(0x88890006u);
inline constexpr HRESULT AUDCLNT_E_OUT_OF_ORDER = static_cast<HRESULT>(0x88890007u);
inline constexpr HRESULT AUDCLNT_E_EXCLUSIVE_MODE_NOT_ALLOWED = static_cast<HRESULT>(0x8889000Eu);
inline constexpr HRESULT AUDCLNT_E_BUFFER_SIZE_NOT_ALIGNED = static_cast<HRESULT>(0x88890019u);
inline constexpr HRESULT E_NOTFOUND = static_cast<HRESULT>(0x80070490u);

struct PROPERTYKEY {
  GUID fmtid;
  DWORD pid;
};
inline constexpr PROPERTYKEY PKEY_Device_FriendlyName{
    {0x5A0DA020, 0x7A52, 0x4E10, {0x9A, 0x20, 'Z', 'A', 'R', 'V', 'A', 'U'}}, 14};

struct IPropertyStore : IUnknown {
  virtual HRESULT GetValue(const PROPERTYKEY& key, PROPVARIANT* value) = 0;

 protected:
  ~IPropertyStore() = default;
};

// The library's endpoint notification interface. Callbacks run on a thread of the platform.
struct D_IMMNotificationClient : IUnknown {
  virtual HRESULT OnDeviceStateChanged(const char16_t* deviceId, DWORD newState) = 0;
  virtual HRESULT OnDeviceAdded(const char16_t* deviceId) = 0;
  virtual HRESULT OnDeviceRemoved(const char16_t* deviceId) = 0;
  virtual HRESULT OnDefaultDeviceChanged(EDataFlow flow, ERole role, const char16_t* defaultDeviceId) = 0;
  virtual HRESULT OnPropertyValueChanged(const char16_t* deviceId, const PROPERTYKEY& key) = 0;

 protected:
  ~D_IMMNotificationClient() = default;
};

struct IMMDevice : IUnknown {
  virtual HRESULT Activate(const GUID& interfaceId, DWORD context, void* activationParams, void** object) = 0;
  virtual HRESULT OpenPropertyStore(DWORD access, IPropertyStore** store) = 0;

 protected:
  ~IMMDevice() = default;
};

struct IMMDeviceEnumerator : IUnknown {
  virtual HRESULT GetDefaultAudioEndpoint(EDataFlow flow, ERole role, IMMDevice** device) = 0;
  virtual HRESULT RegisterEndpointNotificationCallback(D_IMMNotificationClient* client) = 0;
  virtual HRESULT UnregisterEndpointNotificationCallback(D_IMMNotificationClient* client) = 0;

 protected:
  ~IMMDeviceEnumerator() = default;
};

struct IAudioClient : IUnknown {
  virtual HRESULT Initialize(AUDCLNT_SHAREMODE shareMode, DWORD streamFlags, REFERENCE_TIME bufferDuration,
                             REFERENCE_TIME periodicity, const WAVEFORMATEX* format, const GUID* sessionId) = 0;
  virtual HRESULT GetBufferSize(UINT* frames) = 0;
  virtual HRESULT GetCurrentPadding(UINT* frames) = 0;
  // format points at a WAVEFORMATEXTENSIBLE when its tag is WAVE_FORMAT_EXTENSIBLE.
  virtual HRESULT IsFormatSupported(AUDCLNT_SHAREMODE shareMode, const WAVEFORMATEX* format,
                                    WAVEFORMATEX** closest) = 0;
  // A WAVEFORMATEXTENSIBLE in a CoTaskMemAlloc block, returned as its WAVEFORMATEX head.
  virtual HRESULT GetMixFormat(WAVEFORMATEX** format) = 0;
  virtual HRESULT GetDevicePeriod(REFERENCE_TIME* defaultPeriod, REFERENCE_TIME* minimumPeriod) = 0;
  virtual HRESULT Start() = 0;
  virtual HRESULT Stop() = 0;
  virtual HRESULT SetEventHandle(HANDLE event) = 0;
  virtual HRESULT GetService(const GUID& interfaceId, void** object) = 0;

 protected:
  ~IAudioClient() = default;
};

struct IAudioRenderClient : IUnknown {
  virtual HRESULT GetBuffer(UINT frames, BYTE** data) = 0;
  virtual HRESULT ReleaseBuffer(UINT frames, DWORD flags) = 0;

 protected:
  ~IAudioRenderClient() = default;
};

struct IAudioClock : IUnknown {
  virtual HRESULT GetFrequency(ULONGLONG* frequency) = 0;
  virtual HRESULT GetPosition(ULONGLONG* position, ULONGLONG* counterPosition) = 0;

 protected:
  ~IAudioClock() = default;
};

inline constexpr DWORD AUDCLNT_BUFFERFLAGS_SILENT = 0x2;

// Not a Windows interface: our audio client's own service (GetService with its id). The device asks the source
// named here for the frames that the play thread has not queued in time, so that a play thread held up by a loaded
// machine leaves no silence in the output; the source writes them in the mix format and they are played at once,
// after everything queued before them. A client without the service (E_NOINTERFACE) simply plays silence there.
inline constexpr GUID IID_IAudioFillInSource{0x5A0DA016, 0x7A52, 0x4E10, {0x9A, 0x16, 'Z', 'A', 'R', 'V', 'A', 'U'}};
using AudioFillInFunction = void (*)(BYTE* block, UINT frames);
struct IAudioFillInSource : IUnknown {
  // Null stops the device from asking; returns once no fill-in runs any more.
  virtual HRESULT SetFillInSource(AudioFillInFunction fill) = 0;

 protected:
  ~IAudioFillInSource() = default;
};

namespace win {

// Frees a property value's string (task memory, see win_com.h).
HRESULT PropVariantClear(PROPVARIANT* value);

}  // namespace win

// Test hook: tells the registered notification clients that the default render device changed, as the loss of
// the device does.
void PlatformAudioSignalDeviceChange();
// Frames that devices took from their fill-in sources since the process started (what the play threads missed).
uint64_t PlatformAudioFramesFilledIn();
// The devices' output clock since the process started: the microseconds of sound they took between one callback
// and the next (output), and the wall-clock microseconds between those callbacks (wall). Their ratio is 1 where
// the device keeps time; a driver whose thread the machine held up (SDL's disk driver writes a period, then
// sleeps one) falls behind the wall.
void PlatformAudioOutputClock(uint64_t* output, uint64_t* wall);
// Stops every open sound device and waits for its thread, which renders into the mixer and the MIDI synthesiser:
// a road out that does not end the library first (a lost display, a plain exit) runs it before anything is freed.
// Runs by itself at exit, before the destructors of what was made before the first device opened.
void PlatformEndAudioThreads();
// Test hook: `frames` interleaved stereo float frames at `rate` Hz of the second source (the MIDI synthesiser)
// added into `out`, as a device's callback adds them, without a device.
void PlatformAudioRenderSourceInto(float* out, int frames, int rate);
