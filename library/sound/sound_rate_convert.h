// Load-time rate conversion: a sound loaded with its pitch or its length changed, built from soft sounds by a
// period-synchronous time stretch (length changes, pitch kept) and a windowed-sinc resampler (both change).
#pragma once

#include <cstdint>

struct SOUND_LOAD_PARAM;

// Fills the "Sound" handle from the soft sound with the load parameters' rate options applied. 0, or a
// negative code: -1 float copy (also for integer sources other than 8 or 16 bits), -2 double-length soft
// sound, -3 pitch soft sound, -4 length soft sound, -5 result not valid, -6 WAVE image, -7 loading the image.
int LoadSoundWithRateOptions(int sound, const SOUND_LOAD_PARAM* param, int source, int bufferCount, int loading);

// Both fill the whole destination from the source; -1 when either is not a soft sound, the counts are equal,
// or the formats (tag, channels, rate, bits) differ. Formats they do not handle return 0 with nothing written.
// The stretch always ends and writes every destination frame.
int TimeStretchSoftSound(int source, int destination);
int ResampleSoftSound(int source, int destination);

// Test seam: told of every whole-sound step of the front (kind 0 stretch, 1 resample) with both counts.
extern void (*RateConvertStepObserver)(int kind, int64_t sourceCount, int64_t destinationCount);
