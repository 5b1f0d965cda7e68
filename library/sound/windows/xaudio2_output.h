// The XAudio2 back end: version 2.8 from its library, else 2.7 as a COM class with X3DAudio from its own
// library; the mastering voice, the reverb presets in the version's native form and X3DAudio's instance.
#pragma once

#include "platform/include/win_xaudio2.h"

#include <atomic>

struct XAUDIO2_STATE {
  int version;  // 8 or 7 while running, 0 otherwise
  HMODULE xaudio28;
  HMODULE x3daudio17;
  XAudio2CreateFunction create;
  FARPROC createVolumeMeter;
  FARPROC createReverb;
  X3DAudioInitializeFunction x3dInitialize;
  X3DAudioCalculateFunction x3dCalculate;
  IXAudio2MasteringVoice* masteringVoice28;
  IXAudio2MasteringVoice* masteringVoice27;
  X3DAUDIO_HANDLE x3dInstance;
};
extern XAUDIO2_STATE XAudio2State;
// 1 once the reverb presets are converted for the running version.
extern std::atomic<int> XAudio2Ready;

// 0, or -1 after releasing what it made and clearing UseXAudio2Output.
int StartXAudio2Output();
// The common tail with XAudio2: the output channels and X3DAudio's instance.
void XAudio2OutputTail();
int EndXAudio2Output();
