// Loading "Sound" handles: the load parameters, file and memory-image loads (at once or queued on the loading
// pool), the choice between whole PCM in memory and a stream, the loop side file, and duplicates.
//
// Every loader answers -1 at once while no output back end runs. loading: the caller is itself an
// asynchronous-load work item; asynchronous: the queue switch.
#pragma once

#include "library/core/async_load.h"
#include "platform/include/win_wave_format.h"

#include <cstddef>
#include <cstdint>

struct SOUND_HANDLE_DATA;

// The parameters of one load, taken from the create-sound settings; passed by value into queued work.
struct SOUND_LOAD_PARAM {
  int32_t keepOnDeleteAll;
  int32_t is3D;
  int32_t dataKind;  // 0 whole PCM in memory; 2 stream from the file image in memory; 3 stream from the file
  int32_t pitchOptionOn;
  float pitchFactor;
  int32_t lengthOptionOn;
  float lengthFactor;
  int64_t loopStartMs;
  int64_t loopStartSample;
  int64_t loopEndMs;
  int64_t loopEndSample;
  int32_t ignoreLoop;
  int32_t converterSkipFlags;
  int32_t oggBytesPerSample;
  int32_t oggVariant;
};

// A PCM sound longer than this streams instead (seconds of decoded audio).
inline constexpr uint32_t kWholeSoundMaxSeconds = 180;

void InitSoundLoadParam(SOUND_LOAD_PARAM* param);
// No loop positions given and loops not ignored: only then are the loop side file and an embedded loop area
// consulted.
bool NoLoopGiven(const SOUND_LOAD_PARAM* param);

int LoadSoundFileWithParam(const SOUND_LOAD_PARAM* param, const char16_t* path, int bufferCount, int ringSource,
                           int asynchronous, int loading);
int LoadSoundFileToHandle(SOUND_LOAD_PARAM* param, int handle, const char16_t* path, int bufferCount,
                          int ringSource, int loading);
void LoadSoundFileASyncWork(ASYNC_LOAD_ITEM* item);

int LoadSoundFromMemoryImage(const void* image, size_t size, int bufferCount, int ringSource);
int LoadSoundFromMemoryImageWithParam(const SOUND_LOAD_PARAM* param, int createHandle, int handle, const void* image,
                                      size_t size, int bufferCount, int ringSource, int asynchronous, int loading);
void LoadSoundMemImageASyncWork(ASYNC_LOAD_ITEM* item);
// The core of every load; buffer counts above 10 are refused.
int LoadSoundMemByMemImageBase(SOUND_LOAD_PARAM* param, int handle, const void* image, size_t size,
                               int bufferCount, int ringSource, int loading);

int LoadStreamSoundFile(const char* path);
int LoadStreamSoundFileW(const char16_t* path);

// Reads a whole file into a new tracked block (freed with TrackedFree). A file that gives fewer bytes than its
// size said fails. logging: report the failures in the log.
int LoadFileToMemory(const char16_t* path, void** data, size_t* size, int logging);

// The loop side file: the path up to its last "." (or the whole path) followed by "_loop.txt".
int MakeLoopFilePath(const char16_t* path, char16_t* destination, size_t destinationBytes);
// 0 with the loop area in sample frames, or -1 (no file, too short, or no valid LOOPSTART/LOOPEND/LOOPLENGTH).
int ReadLoopFile(const char16_t* path, int64_t* start, int64_t* end);

// A RIFF WAVE image around the PCM in a new tracked block: 46 bytes of header (with formatSize 18) then the PCM.
int MakeWaveFileImage(void** image, size_t* imageSize, const WAVEFORMATEX* format, int formatSize, const void* pcm,
                      size_t pcmSize);

// The last step of both core loaders: the loop positions in milliseconds, else in samples, unless ignored.
void ApplyLoopPositionsAtLoad(const SOUND_LOAD_PARAM* param, int handle, int loading);

int SetupSoundHandleBuffers(const WAVEFORMATEX* format, uint32_t pcmBytes, int kind, int bufferCount, int handle,
                            int sourceHandle, int loading);
int DuplicateSoundHandle(int handle, int bufferCount);
