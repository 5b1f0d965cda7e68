// The waveOut back end: a self-mixing output that keeps two blocks queued on the system's wave mapper and
// refills each from the mixer when the system hands it back.
#pragma once

#include "platform/include/win_wave_out.h"

#include <atomic>
#include <cstdint>

// The user's choice of rate and block length; all 0 by default (44100 Hz, rate / 30 frames).
struct WAVE_OUT_USER_SETTINGS {
  int32_t useFlag;
  int32_t framesPerBlock;
  int32_t sampleRate;
};
extern WAVE_OUT_USER_SETTINGS WaveOutUserSettings;

struct WAVE_OUT_STATE {
  HWAVEOUT device;
  WAVEHDR headers[2];
  uint8_t* blocks;  // both headers' data, one allocation
  uint32_t framesPerBlock;
  std::atomic<int32_t> stopFlag;  // set before the device is reset: returning blocks are not queued again
};
extern WAVE_OUT_STATE WaveOut;

// 0, or -1 after clearing UseWaveOutOutput and the self-mixing flag.
int StartWaveOutOutput();
int EndWaveOutOutput();
// The system's callback: a finished block is mixed again and queued.
void WaveOutDoneCallback(HWAVEOUT device, UINT message, DWORD_PTR instance, DWORD_PTR parameter1,
                         DWORD_PTR parameter2);
