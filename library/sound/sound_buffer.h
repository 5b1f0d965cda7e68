// SOUNDBUFFER: one playable buffer of PCM with its volume, pan, frequency, position, loop flag and 3-D
// placement. In self-mixing mode (SelfMixingFlag 1) the buffer keeps its PCM in a wave data block and the mixer
// plays it from the mix list; otherwise every operation hands its work to the platform (DirectSound, XAudio2).
// Volumes are 1/100 dB (0 full, -10000 silent), pans -10000..10000, positions sample frames.
#pragma once

#include "library/core/handle.h"
#include "library/core/thread_lock.h"
#include "library/sound/windows/platform_sound_buffer.h"
#include "platform/include/win_wave_format.h"

#include <atomic>
#include <cstdint>

// The PCM block shared by a buffer and its duplicates.
struct WAVE_DATA_BLOCK {
  void* data;        // 16-byte aligned, after this header
  void* secondArea;  // null, or a work area after the data (XAudio2's stereo copy of a mono buffer)
  uint32_t size;     // PCM bytes
  std::atomic<int32_t> referenceCount;
};
// A block for size bytes of PCM (with a second area of twice that size when asked); null when out of memory.
WAVE_DATA_BLOCK* AllocWaveDataBlock(uint32_t size, int withSecondArea);
// Adds one reference; the same block.
WAVE_DATA_BLOCK* RetainWaveDataBlock(WAVE_DATA_BLOCK* block);
// Drops one reference; frees the block at 0.
void ReleaseWaveDataBlock(WAVE_DATA_BLOCK* block);

struct SOUNDBUFFER {
  int32_t valid;
  std::atomic<int32_t> pan;
  std::atomic<int32_t> channelVolumes[8];
  // The fields below up to volumeGain are written by buffer operations without the mix lock and read by the
  // mixer once per block, so each is atomic.
  std::atomic<int32_t> frequency;  // Hz; -1 plays at the data's own rate
  // Set by the frequency setter on the main thread, read by the stream refill's position query.
  std::atomic<int32_t> frequencySetFlag;
  uint32_t length;  // frames
  WAVEFORMATEX format;
  int32_t ringFlag;
  int32_t secondCreationFlag;
  WAVE_DATA_BLOCK* waveData;
  std::atomic<int32_t> playing;
  std::atomic<int32_t> reportedPosition;  // frames
  std::atomic<int32_t> mixPosition;       // frames
  std::atomic<double> exactPosition;
  std::atomic<int32_t> resamplingFlag;
  std::atomic<int32_t> loopFlag;
  std::atomic<float> panGain;     // -1..1: positive lowers the left side
  std::atomic<float> volumeGain;  // linear
  int32_t platformCycleState;
  int32_t platformCycleTime;  // milliseconds
  // Written under the mix lock, read by the position query without it.
  std::atomic<int32_t> startValid;
  std::atomic<int64_t> startTime;  // frames of the buffer's own rate on the output clock
  int32_t inMixList;
  POINTER_LIST_NODE mixListNode;
  int32_t is3D;
  float position3D[3];
  float front[3];
  float top[3];
  float velocity3D[3];
  float coneValues[4];
  float radius3D;
  float secondDistance;
  int32_t changed3D;
  std::atomic<float> gain3D;
  std::atomic<float> pan3D;
  SOUNDBUFFER_PLATFORM platform;
};

// The region pair of one stream refill.
struct SOUNDBUFFER_LOCK_FILL {
  uint32_t writeOffset;
  void* region1;
  void* region2;
  uint32_t size1, size2;
  uint32_t written1, written2;
  uint32_t left1, left2;
};

struct SOUND_CONVERTER;

// Global state of the buffer layer.
extern std::atomic<int32_t> SelfMixingFlag;
extern LOCK_RECORD SoundMixLock;
extern POINTER_LIST_NODE SoundMixListHead, SoundMixListTail;
extern std::atomic<uint64_t> OutputFramesMixed;
// The mixer's position (OutputFramesMixed) when a buffer last joined or left the mix list: the output frame from
// which the start or stop is heard, counted as the mixer counts. Only a run that records its sound calls reads it.
extern std::atomic<uint64_t> MixPositionOfLastStartOrStop;
// While set, a start or stop also keeps the frames the device had taken (GetOutputClockPosition) at that moment.
extern std::atomic<bool> RecordDeviceFramesAtStartOrStop;
extern std::atomic<uint64_t> DeviceFramesAtLastStartOrStop;
extern int32_t OutputSampleRate;  // Hz, from the output format

// Sets up the mixer's tables, and the mix lock and list unless they are live; later calls do nothing.
void SoundBufferLayerInitialize();
// Deletes the mix lock (the sound system's end, once the output has ended); the next initialisation makes it anew.
void SoundBufferLayerTerminate();

int SndBuf_Create(SOUNDBUFFER* buffer, uint32_t bytes, const WAVEFORMATEX* format, SOUNDBUFFER* source, int ringFlag,
                  int secondFlag, int is3D);
int SndBuf_CreateDuplicate(SOUNDBUFFER* buffer, SOUNDBUFFER* source, int is3D);
int SndBuf_IsPlaying(SOUNDBUFFER* buffer);
int SndBuf_GetPosition(SOUNDBUFFER* buffer, uint32_t* playOffset, uint32_t* writeOffset);
int SndBuf_GetFrequency(SOUNDBUFFER* buffer, int32_t* rate);
int SndBuf_GetPan(SOUNDBUFFER* buffer, int32_t* pan);
int SndBuf_GetChannelVolume(SOUNDBUFFER* buffer, int channel, int32_t* volume);
int SndBuf_Lock(SOUNDBUFFER* buffer, uint32_t offset, uint32_t bytes, void** region1, uint32_t* bytes1, void** region2,
                uint32_t* bytes2);
int SndBuf_Unlock(SOUNDBUFFER* buffer, void* region1, uint32_t bytes1, void* region2, uint32_t bytes2);
int SndBuf_Play(SOUNDBUFFER* buffer, int loop);
int SndBuf_Stop(SOUNDBUFFER* buffer, int flag);
int SndBuf_Release(SOUNDBUFFER* buffer);
int SndBuf_SetPosition(SOUNDBUFFER* buffer, uint32_t offset);
int SndBuf_SetFrequency(SOUNDBUFFER* buffer, int32_t rate);
int SndBuf_SetPan(SOUNDBUFFER* buffer, int32_t pan);
int SndBuf_SetChannelVolume(SOUNDBUFFER* buffer, int channel, int32_t volume);
int SndBuf_SetVolume(SOUNDBUFFER* buffer, int32_t volume);
int SndBuf_UpdateGains(SOUNDBUFFER* buffer);
int SndBuf_Apply3D(SOUNDBUFFER* buffer, int force);
int SndBuf_Set3DPosition(SOUNDBUFFER* buffer, const float position[3]);
int SndBuf_Set3DVelocity(SOUNDBUFFER* buffer, const float velocity[3]);
int SndBuf_Set3DRadius(SOUNDBUFFER* buffer, float radius);
int SndBuf_FillFromConverter(SOUNDBUFFER_LOCK_FILL* fill, SOUND_CONVERTER* converter, uint32_t bytes);

// Conversions: G(v) the linear gain of v 1/100 dB; the mixer's pan gain of an integer pan.
float SoundGainOfVolume(float volume);
float SoundPanGainOfPan(int32_t pan);
