// The contract between the converter's dispatcher and its stages. Every stage:
//  1. Open: reads the stream (standing at 0) and either refuses (-1) or sets the stage kind, the output format,
//     the data size and the output buffer size (0); it allocates nothing the dispatcher must free on refusal.
//  2. Decode: refills the output buffer (valid bytes > 0) and returns 0, or returns -1 at the end of the data.
//     The dispatcher has set valid and taken bytes to 0 before the call.
//  3. Seek: moves to a sample frame of the output, empties the output buffer and sets the output position to
//     sample × output block align; returns 0. A sample outside the data makes the next decode report the end.
//  4. OutputSize: total PCM bytes of the whole sound (negative when unknown).
//  5. Close: releases what the stage holds (never the output buffer or the stream).
#pragma once

#include "library/sound/sound_convert.h"

#include <cstdint>

// The WAVE reader (stage kind 0).
int SoundConvert_WAVE_Open(SOUND_CONVERTER* converter);
int SoundConvert_WAVE_Decode(SOUND_CONVERTER* converter);
int SoundConvert_WAVE_Seek(SOUND_CONVERTER* converter, int64_t sample);
int64_t SoundConvert_WAVE_OutputSize(SOUND_CONVERTER* converter);
int SoundConvert_WAVE_Close(SOUND_CONVERTER* converter);
int SoundConvert_WAVE_LoopArea(SOUND_CONVERTER* converter, int64_t* start, int64_t* end);
// 1 when the data is plain PCM that whole conversion may read straight from the stream.
int SoundConvert_WAVE_IsPlainPcm(SOUND_CONVERTER* converter);

// Ogg Vorbis (stage kind 1) on vorbisfile.
int SoundConvert_Ogg_Open(SOUND_CONVERTER* converter);
int SoundConvert_Ogg_Decode(SOUND_CONVERTER* converter);
int SoundConvert_Ogg_Seek(SOUND_CONVERTER* converter, int64_t sample);
int64_t SoundConvert_Ogg_OutputSize(SOUND_CONVERTER* converter);
int SoundConvert_Ogg_Close(SOUND_CONVERTER* converter);
int SoundConvert_Ogg_LoopArea(SOUND_CONVERTER* converter, int64_t* start, int64_t* end);

// Opus (stage kind 2) on opusfile.
int SoundConvert_Opus_Open(SOUND_CONVERTER* converter);
int SoundConvert_Opus_Decode(SOUND_CONVERTER* converter);
int SoundConvert_Opus_Seek(SOUND_CONVERTER* converter, int64_t sample);
int64_t SoundConvert_Opus_OutputSize(SOUND_CONVERTER* converter);
int SoundConvert_Opus_Close(SOUND_CONVERTER* converter);

// The platform dispatcher (stage kinds 3 to 5) and the module's platform start and end. Open tries the platform
// stages whose skip bits are clear; a kind it does not know gives -1 from decode and seek and 0 as total size.
int SoundConvert_PF_Initialize();
int SoundConvert_PF_Terminate();
int SoundConvert_PF_Open(SOUND_CONVERTER* converter, const STREAM_DATA* stream, int skipFlags);
int SoundConvert_PF_Decode(SOUND_CONVERTER* converter);
int SoundConvert_PF_Seek(SOUND_CONVERTER* converter, int64_t sample);
int64_t SoundConvert_PF_OutputSize(SOUND_CONVERTER* converter);
int SoundConvert_PF_Close(SOUND_CONVERTER* converter);

// Shared by the stages: sample × factor, saturated at INT64_MAX (samples from callers are not trusted).
int64_t SoundConvertScale(int64_t sample, int64_t factor);
