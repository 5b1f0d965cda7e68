// The platform stages of the sound converter: the Audio Compression Manager stage (compressed WAVE data, and
// MP3 frames framed by the library itself), MP3 through a DirectShow graph, and the Media Foundation stage over
// the library's own byte stream.
// The dispatcher of stage kinds 3 to 5 is in sound_convert_platform.cpp.
#pragma once

#include "library/sound/sound_convert.h"
#include "platform/include/win_acm.h"

#include <atomic>
#include <cstdint>

// The Audio Compression Manager: "msacm32.dll" and its eight functions, resolved by name at module start.
struct SOUND_CONVERT_ACM_FUNCTIONS {
  HMODULE library;
  decltype(&win::acmFormatSuggest) acmFormatSuggest;
  decltype(&win::acmStreamOpen) acmStreamOpen;
  decltype(&win::acmStreamClose) acmStreamClose;
  decltype(&win::acmMetrics) acmMetrics;
  decltype(&win::acmStreamPrepareHeader) acmStreamPrepareHeader;
  decltype(&win::acmStreamConvert) acmStreamConvert;
  decltype(&win::acmStreamUnprepareHeader) acmStreamUnprepareHeader;
  decltype(&win::acmStreamSize) acmStreamSize;
};
extern SOUND_CONVERT_ACM_FUNCTIONS SoundConvertAcm;
// True when the library and all eight functions are there; the ACM stages refuse every stream otherwise.
bool SoundConvertAcmAvailable();
// Conversions run on either ACM stream since process start (a counting seam for tests and benchmarks).
extern std::atomic<int64_t> SoundConvertAcmConversionCount;

// The Audio Compression Manager stage (stage kind 3), opened over WAVE data or MP3 frames.
int SoundConvert_ACM_Open(SOUND_CONVERTER* converter);
int SoundConvert_MP3_Open(SOUND_CONVERTER* converter);
int SoundConvert_ACM_Decode(SOUND_CONVERTER* converter);
int SoundConvert_ACM_Seek(SOUND_CONVERTER* converter, int64_t sample);
int64_t SoundConvert_ACM_OutputSize(SOUND_CONVERTER* converter);
int SoundConvert_ACM_Close(SOUND_CONVERTER* converter);
// Shared by both opens once the source format is set and the stream stands at the data start: suggests the
// output format, reads the data (capped by the stream), opens streams A and B and sets the output buffer size
// to outputBufferNumerator ÷ outputBufferDenominator of a second of output. 0, or -1 with everything released.
int SoundConvertAcmFinishOpen(SOUND_CONVERTER* converter, int64_t outputBufferNumerator, int64_t outputBufferDenominator);
// Releases whatever the ACM stage data holds and clears it.
void SoundConvertAcmRelease(SOUND_CONVERTER* converter);

// One MPEG audio frame header.
struct MP3_FRAME_INFO {
  int layer;            // 0 Layer I, 1 Layer II, 2 Layer III
  int version;          // 0 MPEG-1, 1 MPEG-2, 2 MPEG-2.5
  int bitRateIndex;
  int samplingIndex;
  int padding;
  int channels;         // 1 or 2
  int sampleRate;       // Hz
  int bitRate;          // kbit/s; 0 for free format
  int frameLength;      // bytes; 0 for free format
  int samplesPerFrame;
};
// 0, -1 for an invalid field, -2 when the bytes carry no frame sync. The 4 bytes are big-endian as stored.
int ParseMP3FrameHeader(const uint8_t header[4], MP3_FRAME_INFO* frame);

// The Media Foundation stage (stage kind 5).
int SoundConvert_MF_Open(SOUND_CONVERTER* converter);
int SoundConvert_MF_Decode(SOUND_CONVERTER* converter);
int SoundConvert_MF_Seek(SOUND_CONVERTER* converter, int64_t sample);
int64_t SoundConvert_MF_OutputSize(SOUND_CONVERTER* converter);
int SoundConvert_MF_Close(SOUND_CONVERTER* converter);

// The DirectShow MP3 stage (stage kind 4): the graph decodes the whole file into the stage's PCM buffer at open.
struct IMediaSample;
struct IBaseFilter;
struct IPin;
int SoundConvert_DSMP3_Open(SOUND_CONVERTER* converter);
int SoundConvert_DSMP3_Decode(SOUND_CONVERTER* converter);
int SoundConvert_DSMP3_Seek(SOUND_CONVERTER* converter, int64_t sample);
int64_t SoundConvert_DSMP3_OutputSize(SOUND_CONVERTER* converter);
int SoundConvert_DSMP3_Close(SOUND_CONVERTER* converter);
// The grabber's callback: appends the sample's bytes to the converter's PCM buffer. Always 0.
int32_t SoundConvert_DSMP3_SampleCallback(IMediaSample* sample, int64_t* start, int64_t* stop, int32_t typeChanged,
                                          void* converter);
// The first pin of the direction (0 input, 1 output) with a reference added, or null.
IPin* FindFilterPin(IBaseFilter* filter, int direction);
// PCM the stage holds at most (bytes): a sound that would pass it fails the stage. 2^31 unless a test lowers it.
extern std::atomic<int64_t> SoundConvertDSMP3PcmLimit;
