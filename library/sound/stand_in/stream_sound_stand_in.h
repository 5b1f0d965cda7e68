// Stand-ins for the stream sounds and the loop setters, as far as loading, playing and deleting "Sound"
// handles call them. Until streams are built every stream call answers -1, so a sound that would stream (a loop
// area, more than 180 seconds, buffers that cannot be made) fails to load. The stream code replaces this file.
#pragma once

#include <cstddef>
#include <cstdint>

struct SOUND_LOAD_PARAM;
struct SOUND_HANDLE_DATA;
struct SOUNDBUFFER;

int AddStreamSoundFile(const SOUND_LOAD_PARAM* param, const char16_t* path, int loopCount, int handle, int dataKind,
                       int ringSource, int loading);
int AddStreamSoundMemImage(const SOUND_LOAD_PARAM* param, const void* image, size_t size, int loopCount, int handle,
                           int dataKind, int ringSource, int loading);
int StartStreamSound(int handle, int loading);
int StopStreamSound(int handle, int afterLoop);
int PlayStreamSoundHandle(int handle, int playType, int restart);
int CheckStreamSoundPlaying(int handle);
int ClaimStreamRingBuffer(int handle, SOUND_HANDLE_DATA* record, SOUNDBUFFER** buffer, int takeOver);
int64_t GetStreamSoundPlayBytes(int handle);
int64_t GetStreamSoundCurrentTime(int handle);
// No stream refills yet; runs the beep buffers' step. 0, or -1 when no output runs.
int ProcessStreamSounds();

int ApplyLoopSamplesAtLoad(int64_t start, int64_t end, int handle, int loading);
int ApplyLoopTimesAtLoad(int64_t startMs, int64_t endMs, int handle, int loading);

// What the stand-ins were asked, for tests: the data kind of the last stream add (-1 none) and the count of adds.
struct STREAM_SOUND_STAND_IN_RECORD {
  int lastDataKind;
  int addCount;
};
extern STREAM_SOUND_STAND_IN_RECORD StreamSoundStandInRecord;
