// The public setters of "Sound" handles (volume on two scales, frequency, pan, loop points and play position)
// and the create-sound settings that later loads take. Volumes are 1/100 dB (0 full, -10000 silence); the
// 0..255 scale maps by log10(v / 255) x F x 100 and the 0..10000 scale is dB + 10000, F = 10 when the volume
// curve type is nonzero, else 50. Loop points are sample frames, positions bytes, times milliseconds.
//
// Loop points need a stream: a sound decoded into memory becomes a stream the first time one is set. The loop
// cores and the stream position core hold the "Sound" lock; the volume, frequency and pan setters take none.
// Every setter answers 0, or -1 (no output, a handle that does not resolve, a refused value).
#pragma once

#include <cstdint>

// Nonzero selects the factor 10, zero the factor 50.
extern int32_t SoundVolumeCurveType;

// A type above 3 (unsigned) fails; 1 is stored as 0.
int SetCreateSoundDataType(int type);
int SetCreateSoundIgnoreLoopInfo(int flag);
int SetSoundVolumeCurveType(int type);

int ChangeSoundHandleVolume(int volume, int handle);  // 0..255, no upper limit
int SetSoundHandleVolumeDb(int value, int handle);    // 0..10000, no upper limit
int SetSoundHandleFrequency(int rate, int handle);    // Hz; -1 the data's own rate
int SetSoundHandlePan(int pan, int handle);           // clamped to -10000..10000

int SetSoundHandleLoopBackTime(int64_t milliseconds, int handle);  // -1 clears
int SetSoundHandleLoopBackSample(int64_t sample, int handle);      // -1 clears
int SetSoundHandleLoopTriggerSample(int64_t sample, int handle);   // -1: the end of the data
int SetSoundHandleCurrentPosition(int64_t bytes, int handle);
int SetSoundHandleCurrentTime(int64_t milliseconds, int handle);
int SetStreamSoundCurrentTime(int64_t milliseconds, int handle);
int SetStreamSoundCurrentPosition(int64_t bytes, int handle);

// The cores; loading: the caller is the handle's own asynchronous load, which is not waited for.
int SetStreamSoundPositionCore(int64_t bytes, int handle, int loading);
int SetLoopBackSampleCore(int64_t sample, int handle, int loading);
int SetLoopTriggerSampleCore(int64_t sample, int handle, int loading);
int SetLoopBackTimeCore(int64_t milliseconds, int handle, int loading);
int SetLoopTriggerTimeCore(int64_t milliseconds, int handle, int loading);
// A load's loop area: fails when start >= end; the loop-back point first, then the trigger.
int ApplyLoopSamplesAtLoad(int64_t start, int64_t end, int handle, int loading);
int ApplyLoopTimesAtLoad(int64_t startMs, int64_t endMs, int handle, int loading);

// rate x milliseconds / 1000 through a 128-bit product, truncated (1 ms at 44100 Hz is 44 samples).
int64_t MilliSecondsToSamples(int rate, uint64_t milliseconds);
