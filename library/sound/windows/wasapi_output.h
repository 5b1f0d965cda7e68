// WASAPI output: the default render endpoint of the console role, shared mode with a polling play thread or
// exclusive mode with an event-driven one. It mixes for itself: the play thread writes MixSoundBuffers' frames
// straight into the endpoint buffer. A change of the default device restarts it from the message pump.
#pragma once

#include "platform/include/win_audio.h"

#include <atomic>
#include <cstdint>

// Settings (0 by default). Latency in 100-nanosecond units.
extern int WasapiExclusiveMode;
extern int WasapiLatencySet;
extern int WasapiLatency;
extern int WasapiExclusiveRate;

// Raised by the notification object on a system thread, cleared by ProcessAudioDeviceChange.
extern std::atomic<int> DeviceChangedFlag;

// The library's endpoint notification object: only a reference count.
class D_CMMNotificationClient final : public D_IMMNotificationClient {
 public:
  HRESULT QueryInterface(const GUID& interfaceId, void** object) override;
  ULONG AddRef() override;
  ULONG Release() override;
  HRESULT OnDeviceStateChanged(const char16_t*, DWORD) override { return S_OK; }
  HRESULT OnDeviceAdded(const char16_t*) override { return S_OK; }
  HRESULT OnDeviceRemoved(const char16_t*) override { return S_OK; }
  HRESULT OnDefaultDeviceChanged(EDataFlow flow, ERole role, const char16_t* deviceId) override;
  HRESULT OnPropertyValueChanged(const char16_t*, const PROPERTYKEY&) override { return S_OK; }

 private:
  ~D_CMMNotificationClient() = default;
  std::atomic<ULONG> references_{1};
};

int StartWasapiOutput();
int StopWasapiOutput();
int ProcessAudioDeviceChange();
// The audio clock's position and frequency; -1 when no audio clock exists.
int GetOutputClockPosition(uint64_t* position, uint64_t* frequency);

// The period in use and the endpoint buffer (frames), as the last start set them.
int64_t GetWasapiPeriod();
uint32_t GetWasapiBufferFrames();
// The shared-mode play thread's sleep: half the period in whole milliseconds, at least 1.
int WasapiSharedSleepMilliseconds(int64_t period);
