// "SoftSound" handles: a soft sound holds a whole sound's PCM in memory (8- or 16-bit integers, or 32-bit
// floats) that the library reads and rewrites sample by sample; a soft-sound player is a one-second looping
// SOUNDBUFFER that the periodic refill keeps fed from a queue of PCM, writing silence when the queue runs dry.
// The kind is fixed when the handle is made.
#pragma once

#include "library/core/handle.h"
#include "library/core/ring_buffer.h"
#include "library/sound/sound_buffer.h"
#include "platform/include/win_wave_format.h"

#include <cstdint>

struct ASYNC_LOAD_ITEM;
struct SOUND_LOAD_PARAM;

struct SOFTSOUND_HANDLE_DATA {
  HANDLE_COMMON_HEAD head;
  int32_t playerFlag;  // 1 player, 0 soft sound
  WAVEFORMATEX format;  // tag 1 (integer PCM) or 3 (float); extra size 0
  // Soft sound.
  int64_t sampleCount;  // frames held
  void* pcm;            // sampleCount x block align bytes, interleaved; owned
  // Player; every field below is guarded by the "SoftSound" type's lock.
  HANDLE_LIST_NODE playerNode;  // in the soft-sound player list (handle -1, record pointer)
  int32_t inPlayerList;
  int32_t queuedFrames;
  RING_BUFFER queue;  // queued PCM in the player's format
  int32_t pausedFlag;
  int32_t wasPlayingFlag;
  SOUNDBUFFER buffer;
  int32_t bufferBytes;       // one second, rounded up to whole frames
  int32_t writePosition;     // bytes
  int32_t stopPosition;      // bytes where written silence begins; -1 when none is pending
  int32_t lastPlayPosition;  // bytes
  int32_t endFlag;
  int32_t leadSize;      // 51/256 s in bytes, whole frames
  int32_t refillMargin;  // 8/256 s in bytes, whole frames
  int32_t playingFlag;
};

// The "SoftSound" type's lock, which guards the player list and every player's fields.
LOCK_RECORD* SoftSoundHandleLock();
// The record of a valid "SoftSound" handle, or null. Completes a pending asynchronous load first when asked.
SOFTSOUND_HANDLE_DATA* ResolveSoftSound(int handle, int finishLoad);

int LoadSoftSound(const SOUND_LOAD_PARAM* param, const char16_t* path, const void* image, int imageSize,
                  int asynchronous);
int LoadSoftSoundCore(const SOUND_LOAD_PARAM* param, int handle, const char16_t* path, const void* image,
                      int imageSize);
void LoadSoftSoundASyncWork(ASYNC_LOAD_ITEM* item);

int MakeSoftSoundHandle(int playerFlag, int channels, int bits, int samplesPerSec, int64_t sampleCount, int floatFlag,
                        int formatSource, int asynchronous);
int MakeSoftSound(int channels, int bits, int samplesPerSec, int64_t sampleCount, int floatFlag);
int MakeSoftSoundCore(int handle, int playerFlag, int channels, int bits, int samplesPerSec, int64_t sampleCount,
                      int floatFlag, int formatSource);
void MakeSoftSoundASyncWork(ASYNC_LOAD_ITEM* item);
// A soft sound whose PCM would not fit 32 bits of bytes is refused (-1), so that every copy covers what was
// allocated.
int PrepareSoftSoundHandle(int handle, int playerFlag, int channels, int bits, int samplesPerSec, int floatFlag,
                           int64_t sampleCount);

// Queries and conversions; all refuse players.
int GetSoftSoundFormat(int handle, int* channels, int* bits, int* samplesPerSec, int* floatFlag);
int64_t GetSoftSoundSampleCount(int handle);
int CopySoftSoundData(int source, int destination);
int CopySoftSoundIntToFloat(int source, int destination);
int CopySoftSoundFloatToInt(int source, int destination);
int DeleteSoftSound(int handle);

int DeleteSoftSoundHandleData(HANDLE_COMMON_HEAD* record);
// Every soft sound that is not a player; every player.
int DeleteAllSoftSounds();
int DeleteAllSoftSoundPlayers();
