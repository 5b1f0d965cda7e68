// SOUND_HANDLE_DATA, the record behind every "Sound" handle, and the operations on the record itself: making a
// handle, resolving one (completing a pending asynchronous load first), the type's create, delete and dump
// callbacks, deleting all handles and pausing the playing ones.
#pragma once

#include "library/core/handle.h"
#include "library/sound/sound_buffer.h"
#include "library/sound/stream_entry.h"
#include "platform/include/win_wave_format.h"
#include "platform/include/win_xaudio2.h"

#include <atomic>
#include <cstdint>

inline constexpr int kSoundHandleMaxBuffers = 10;
inline constexpr int kStreamEntryMax = 3;

struct SOUND_HANDLE_DATA {
  HANDLE_COMMON_HEAD head;
  HANDLE_LIST_NODE list3DNode;
  int32_t is3D;
  int32_t inCycleList;
  HANDLE_LIST_NODE cycleListNode;
  int32_t inPlayingList;
  HANDLE_LIST_NODE playingListNode;
  int32_t inAutoDeleteList;
  HANDLE_LIST_NODE autoDeleteNode;
  int32_t keepOnDeleteAll;
  int32_t bufferCount;
  // Written by stops on the main thread and read by the upkeep on the sound thread.
  std::atomic<int32_t> paused[kSoundHandleMaxBuffers];
  std::atomic<int32_t> wasPlaying[kSoundHandleMaxBuffers];
  SOUNDBUFFER buffers[kSoundHandleMaxBuffers];
  WAVEFORMATEX format;
  int32_t kind;  // 0 PCM in memory, 1 stream
  int32_t streamPlayType;
  int32_t ringSource;
  int32_t ringSharers;
  int32_t ringUser;
  int32_t deletePending;
  uint32_t ringBytes;
  int32_t writePos;  // bytes; -800 while nothing has been written
  int32_t guardPos;
  STREAM_ENTRY entries[kStreamEntryMax];
  uint8_t entryOwnsStream[kStreamEntryMax];
  int32_t entryCount;
  int32_t currentEntry;
  int32_t currentEntryPlays;
  int64_t entryBytePos;
  int32_t fileStreaming;
  int64_t totalSamples;
  int64_t playBytePos;
  uint32_t lastRingPlayPos;
  uint8_t streamStarted;
  uint8_t dataEnded;
  uint8_t loopJumpPending;
  uint8_t endReached;
  int64_t loopJumpTarget;
  int32_t stopAfterLoop;
  uint32_t endRingPos;
  uint32_t endPlayPos;
  uint32_t loopJumpRingPos;
  HANDLE_LIST_NODE streamListNode;
  uint32_t pcmBytes;
  void* pcm;              // shared with duplicates
  int32_t* pcmRefCount;   // handles sharing pcm; a tracked block of its own
  int32_t currentBuffer;  // buffer of the last play (round robin)
  XAUDIO2FX_REVERB_PARAMETERS reverb;
  int32_t channelVolumeDb[8];  // 1/100 dB, 0 full
  int32_t channelVolume[8];    // 0..255
  int32_t pan;                 // -10000..10000
  int32_t frequency;           // Hz; 0 the data's own rate
  float position3D[3];
  float radius3D;
  float velocity3D[3];
  int32_t rateScaleOn;
  float rateScale;
  // One-shot overrides: nothing in the library sets them; a play takes the one-shot value and clears the flag.
  uint8_t oneShotChannelVolumeFlag[8];
  uint8_t oneShotPanFlag, oneShotFrequencyFlag, oneShotPositionFlag, oneShotRadiusFlag, oneShotVelocityFlag;
  int32_t oneShotChannelVolume[8];
  int32_t oneShotPan;
  int32_t oneShotFrequency;
  float oneShotPosition[3];
  float oneShotRadius;
  float oneShotVelocity[3];
};

// A new "Sound" handle or -1. loading: the caller is an asynchronous-load work item; the handle then starts with
// one pending load that the caller ends.
int CreateSoundHandle(int is3D, int keepOnDeleteAll, int loading);
// The record of a "Sound" handle, or null (not started, not a valid handle, or its pending load failed). Unless
// loading is set, a pending asynchronous load is completed first.
SOUND_HANDLE_DATA* ResolveSoundHandle(int handle, int loading);

int InitSoundHandleData(HANDLE_COMMON_HEAD* record);
int DeleteSoundHandleData(HANDLE_COMMON_HEAD* record);
int DumpSoundHandleData(HANDLE_COMMON_HEAD* record);

// Deletes every handle whose keepOnDeleteAll is 0; -1 when the sound system is not started.
int DeleteAllSoundHandles();
// 1 stops every playing buffer of the playing list and remembers it; 0 restarts exactly those. -1 when the
// sound system is not started or no output runs.
int SetSoundHandlesPause(int pause);
