// waveOut and the MCI command of winmm, in the shape the library's waveOut output and MIDI playback use them:
// our own declarations. This platform's winmm offers neither; the library reaches them through its function
// table, so they are absent here and present only as test fakes.
#pragma once

#include "platform/include/win_mm_result.h"
#include "platform/include/win_wave_format.h"
#include "platform/include/windows_types.h"

struct HWAVEOUT__;
using HWAVEOUT = HWAVEOUT__*;
using MCIDEVICEID = UINT;

inline constexpr UINT WAVE_MAPPER = 0xFFFFFFFFu;
inline constexpr DWORD CALLBACK_FUNCTION = 0x00030000;
inline constexpr UINT WOM_OPEN = 0x3BB;
inline constexpr UINT WOM_CLOSE = 0x3BC;
inline constexpr UINT WOM_DONE = 0x3BD;

struct WAVEHDR {
  char* lpData;
  DWORD dwBufferLength;
  DWORD dwBytesRecorded;
  DWORD_PTR dwUser;
  DWORD dwFlags;
  DWORD dwLoops;
  WAVEHDR* lpNext;
  DWORD_PTR reserved;
};

// The MCI commands and flags that MIDI playback sends.
inline constexpr UINT MCI_PLAY = 0x0806;
inline constexpr UINT MCI_STOP = 0x0808;
inline constexpr DWORD MCI_NOTIFY = 0x1;
inline constexpr DWORD MCI_FROM = 0x4;
struct MCI_PLAY_PARMS {
  DWORD_PTR dwCallback;
  DWORD dwFrom;
  DWORD dwTo;
};
struct MCI_GENERIC_PARMS {
  DWORD_PTR dwCallback;
};

namespace win {

MMRESULT waveOutOpen(HWAVEOUT* device, UINT deviceId, const WAVEFORMATEX* format, DWORD_PTR callback,
                     DWORD_PTR instance, DWORD flags);
MMRESULT waveOutClose(HWAVEOUT device);
MMRESULT waveOutPrepareHeader(HWAVEOUT device, WAVEHDR* header, UINT headerBytes);
MMRESULT waveOutUnprepareHeader(HWAVEOUT device, WAVEHDR* header, UINT headerBytes);
MMRESULT waveOutWrite(HWAVEOUT device, WAVEHDR* header, UINT headerBytes);
MMRESULT waveOutReset(HWAVEOUT device);
MMRESULT mciSendCommandW(MCIDEVICEID device, UINT message, DWORD_PTR flags, DWORD_PTR parameters);

}  // namespace win
