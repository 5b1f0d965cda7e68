// Stream "Sound" handles: up to three sound sources (STREAM_ENTRY) decoded piece by piece into one looping ring
// buffer that a refill keeps a fixed lead ahead of playback, with per-entry loop points, passes over the entry
// list, looping of the whole list and a clean end in silence; and the play, stop and query steps of a stream.
//
// Units: positions in the ring and in an entry are bytes, loop points sample frames. Every read or change of the
// stream fields and of the ring's contents happens under the "Sound" lock; the refill runs on the sound thread
// (or the message pump) every 10 ms. Lock order: the "Sound" lock, then a list lock, then the mix lock.
//
// Unless said otherwise every operation answers -1 when no output runs or the handle does not resolve; loading
// means the caller is an asynchronous-load work item.
#pragma once

#include "library/file/file_system.h"

#include <cstddef>
#include <cstdint>

struct SOUND_LOAD_PARAM;
struct SOUND_HANDLE_DATA;
struct SOUNDBUFFER;
struct SOUNDBUFFER_LOCK_FILL;

// The ring and refill sizes of a format, in bytes (whole blocks). 64-bit products: the 32-bit ones overflow
// above about 1.3 MB of PCM a second.
struct STREAM_RING_SIZES {
  int64_t ringBytes;    // 1 s (13 s streaming from a file), rounded up
  int64_t firstFill;    // 0.75 s (12.75 s), rounded down
  int64_t lead;         // 0.75 s (12.75 s), rounded up: the refill writes while at most this much is ahead
  int64_t target512;    // wanted lead in 1/512 s: 192 (6144 streaming from a file)
  int64_t step;         // 1/8 s rounded down: the step once the target is met, and each silence step
};
STREAM_RING_SIZES StreamRingSizes(uint32_t avgBytesPerSecond, uint32_t blockAlign, int fileStreaming);

// On success closeStream says whether the caller may close its stream now (1) or the entry keeps reading it (0).
int AddSreamSound(SOUND_LOAD_PARAM* param, const STREAM_DATA* stream, int loopCount, int handle, int dataKind,
                  int* closeStream, int ringSource, int loading);
int AddStreamSoundFile(SOUND_LOAD_PARAM* param, const char16_t* path, int loopCount, int handle, int dataKind,
                       int ringSource, int loading);
int AddStreamSoundMemImage(SOUND_LOAD_PARAM* param, const void* image, size_t size, int loopCount, int handle,
                           int dataKind, int ringSource, int loading);
// The whole stream in a new tracked block (TrackedFree).
int ReadStreamToMemory(const STREAM_DATA* stream, void** data, size_t* size);

// 0 also when there is nothing to do; -1 only when the sound system is not started or no output runs.
int StartStreamSound(int handle, int loading);
// 0, or -1 when nothing could be written (playback outside the refill window) or the handle went away.
int RefillStreamSound(int handle, int loading);
// The refill of every started stream, then the beep buffers' step. 0, or -1 when no output runs.
int ProcessStreamSounds();
// ringPlayPos: the ring's play position in bytes, or -1 to read it from the buffer.
int UpdateStreamPlayPosition(int handle, int64_t ringPlayPos, int loading);
// Within a fill, with the "Sound" lock held: a loop jump, the next pass or entry, or the end. -1 when the data
// must wait until playback has heard the previous jump.
int AdvanceStreamEntry(SOUND_HANDLE_DATA* record, SOUNDBUFFER_LOCK_FILL* fill, uint32_t ringPlayPos);
// Up to bytes of silence into what is left of the fill's regions: 127 for 8-bit data, else 0.
void FillStreamSilence(SOUND_HANDLE_DATA* record, SOUNDBUFFER_LOCK_FILL* fill, uint32_t bytes);
// The buffer a stream plays through (a PCM handle: its buffer 0). -1 when another stream uses a shared ring and
// takeOver is 0; with takeOver that stream is stopped.
int ClaimStreamRingBuffer(int handle, SOUND_HANDLE_DATA* record, SOUNDBUFFER** buffer, int takeOver);
// 1 playing, 0 not; -1 when the handle does not resolve.
int CheckStreamSoundPlaying(int handle);
// afterLoop 1: the current pass is the last, the stream plays on to its end.
int StopStreamSound(int handle, int afterLoop);
// With the "Sound" lock held. 0, or 1 when the stream already plays and no restart was asked.
int PrepareStreamSoundPlay(int handle, SOUND_HANDLE_DATA* record, int playType, int restart, SOUNDBUFFER** buffer);
int PlayStreamSoundHandle(int handle, int playType, int restart);
int64_t GetStreamSoundPlayBytes(int handle);
// Milliseconds, never beyond the total time.
int64_t GetStreamSoundCurrentTime(int handle);
// A PCM handle becomes a stream under the same handle value (a stream answers 0 at once). On a failure after the
// PCM handle was deleted it is made again from its WAVE image with its settings, and -1 is answered.
int ConvertSoundHandleToStream(int handle);
