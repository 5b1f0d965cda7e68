// The sound converter: turns a sound file, read through a STREAM_DATA, into PCM. It tries its decoding stages in
// a fixed order (the WAVE reader, Ogg Vorbis, Opus, then the platform decoders) and the stage that accepts the
// data stays in charge until the converter is closed.
//
// The owner keeps the record by value and zeroes it before the first open. While it is set up the record must
// not be moved or copied: the Ogg readers hold the address of its stream.
#pragma once

#include "library/file/file_system.h"
#include "platform/include/win_wave_format.h"

#include <cstdint>

// The Ogg Vorbis reader's own record is held by value; its static callback sets are not used.
#ifndef OV_EXCLUDE_STATIC_CALLBACKS
#define OV_EXCLUDE_STATIC_CALLBACKS
#endif
#include <vorbis/vorbisfile.h>

struct OggOpusFile;
struct HACMSTREAM__;
struct IMFSourceReader;
struct IMFMediaType;
struct IMFSample;
class D_SoundConvertMFByteStream;

// Stage kinds.
inline constexpr int kSoundStageWave = 0;
inline constexpr int kSoundStageOggVorbis = 1;
inline constexpr int kSoundStageOpus = 2;
inline constexpr int kSoundStageAcm = 3;        // Audio Compression Manager, also MP3 frames
inline constexpr int kSoundStageDirectShowMp3 = 4;
inline constexpr int kSoundStageMediaFoundation = 5;

// Skip-flag bits of OpenSoundConverter, one per stage, in the order the stages are tried.
inline constexpr int kSoundSkipWave = 1 << 0;
inline constexpr int kSoundSkipOggVorbis = 1 << 1;
inline constexpr int kSoundSkipOpus = 1 << 2;
inline constexpr int kSoundSkipAcm = 1 << 3;
inline constexpr int kSoundSkipMp3Frames = 1 << 4;
inline constexpr int kSoundSkipDirectShowMp3 = 1 << 5;
inline constexpr int kSoundSkipMediaFoundation = 1 << 6;

// The WAVE reader's stage data.
struct SOUND_CONVERTER_WAVE {
  // Source samples that are not delivered as stored (IEEE float, 32-bit integers) are read here first and
  // converted into the output buffer; null for plain PCM.
  uint8_t* floatReadBuffer;
  int64_t floatReadBufferSize;  // bytes: as many whole source frames as one output buffer holds
  int64_t sampleRate;
  int64_t loopStart;            // samples; -1 when the file has no loop
  int64_t loopEnd;
  WAVEFORMATEX sourceFormat;    // the first 18 bytes at most of the "fmt " chunk
};

struct SOUND_CONVERTER_OGG_VORBIS {
  int openedFlag;
  OggVorbis_File file;
  int bytesPerSample;  // 1 (unsigned 8-bit) or 2 (signed 16-bit)
  int64_t loopStart;   // samples; -1 when there is no loop
  int64_t loopEnd;
  int channels;        // of the first link: a link with another count ends the data
  int seekFailedFlag;  // a seek the reader refused: the data ends until the next seek
};

struct SOUND_CONVERTER_OPUS {
  int openedFlag;
  OggOpusFile* file;
  int blockSize;       // channels × 2 bytes
  int seekFailedFlag;
};

// The Audio Compression Manager stage (WAVE data and MP3 frames). Stream A decodes what runs take; stream B
// trails the loop-back position so that a loop back resumes from it instead of from the first byte.
struct SOUND_CONVERTER_ACM {
  WAVEFORMATEX* sourceFormat;  // owned: the format record with its specific bytes after it
  HACMSTREAM__* streamA;
  HACMSTREAM__* streamB;
  uint8_t* compressedData;     // owned: the sound data as stored
  int64_t compressedSize;      // bytes actually read at open
  int64_t streamAPosition;     // bytes of compressed data used by stream A
  int64_t totalSamples;        // counted by the MP3 open; -1 for WAVE data
  int64_t streamBPosition;
  int64_t streamBOutputBytes;  // bytes stream B has produced since the data start
  uint8_t* streamBBuffer;      // owned, as large as the output buffer; its contents are not kept
};

// The Media Foundation stage.
struct SOUND_CONVERTER_MF {
  IMFSourceReader* reader;
  IMFMediaType* currentType;
  IMFMediaType* requestedType;  // partial: audio, PCM
  D_SoundConvertMFByteStream* byteStream;
  IMFSample* sample;            // the last sample read, released at the next read
  int64_t duration;             // 100-ns units
  int64_t streamLength;         // bytes, measured at open and at a rebuild
  int readBufferCapacity;
  uint8_t* readBuffer;
  int readPosition;
  int readBytes;                // bytes held in the read buffer
};

// The DirectShow MP3 stage: the whole decoded PCM, filled by the graph during the open.
struct SOUND_CONVERTER_DSMP3 {
  uint8_t* pcmBuffer;      // owned
  int64_t capacity;        // bytes
  int64_t bytesHeld;
  int64_t readPosition;    // bytes; may lie beyond bytesHeld after a seek
};

// One member per stage kind.
struct SOUND_CONVERTER_STAGE_DATA {
  SOUND_CONVERTER_WAVE wave;
  SOUND_CONVERTER_OGG_VORBIS oggVorbis;
  SOUND_CONVERTER_OPUS opus;
  SOUND_CONVERTER_ACM acm;
  SOUND_CONVERTER_MF mf;
  SOUND_CONVERTER_DSMP3 dsmp3;
};

struct SOUND_CONVERTER {
  int setupFlag;           // 1 from a successful open until the close
  int endFlag;             // 1 once a run met the end of the data; cleared by a seek that reaches the stage
  int stageKind;
  STREAM_DATA stream;      // the caller's stream; told, sought and read, never closed
  int64_t formatChunkPosition;  // stream position of the "fmt " body
  int64_t formatChunkSize;
  int64_t dataStart;       // stream position of the first byte of sound data
  int64_t dataSize;        // bytes of sound data in the source's own encoding
  WAVEFORMATEX outputFormat;  // what runs deliver; tag always 1
  SOUND_CONVERTER_STAGE_DATA stageData;
  uint8_t* outputBuffer;   // decoded PCM waiting to be taken
  int64_t outputBufferSize;
  int64_t validBytes;      // decoded bytes not yet taken
  int64_t takenBytes;      // bytes taken from the start of the output buffer
  int64_t outputPosition;  // bytes delivered since sample 0
  int64_t loopBackPosition;  // bytes; read by the Audio Compression Manager stage only
  int oggBytesPerSample;   // 1 or 2
  int oggReaderVariant;    // 0 one-step open, 1 test open then its completion
};

// Starts the module: 0, or -1 when it is already started or the platform start fails.
int InitializeSoundConvert();
// Ends the module: 0, or -1 when it was not started. Also named EndSoundConversion.
int TerminateSoundConvert();

// 0, or -1 when no stage that is not skipped accepts the data (or memory runs out).
int OpenSoundConverter(SOUND_CONVERTER* converter, const STREAM_DATA* stream, int skipFlags, int oggBytesPerSample,
                       int oggReaderVariant);
// Bytes written, 0 to size; fewer than size once the data ends (the end flag is then set).
uint32_t RunSoundConverter(SOUND_CONVERTER* converter, void* destination, uint32_t size);
// sample: a sample frame of the output. A target within 15 bytes of the output position does nothing. A sample
// outside the data makes the next run report the end.
int SeekSoundConverter(SOUND_CONVERTER* converter, int64_t sample);
// Decodes the whole sound into a new tracked block that the caller frees with TrackedFree. 0, or -1 when the
// size is unknown or beyond 32 bits, or memory runs out. The converter stays open.
int ConvertWholeSound(SOUND_CONVERTER* converter, WAVEFORMATEX* format, void** pcm, uint32_t* bytes);
// Total PCM bytes of the whole sound; negative when the stage cannot tell.
int64_t GetSoundConverterOutputSize(SOUND_CONVERTER* converter);
int GetSoundConverterFormat(SOUND_CONVERTER* converter, WAVEFORMATEX* format);
int IsSoundConverterAtEnd(SOUND_CONVERTER* converter);
// 0 with the loop's first and end sample when the data carries a loop; else -1 with both -1. Either may be null.
int GetSoundConverterLoopArea(SOUND_CONVERTER* converter, int64_t* start, int64_t* end);
int SetSoundConverterLoopBackSample(SOUND_CONVERTER* converter, int64_t sample);
// 0, or -1 when the converter is not set up. The caller's stream stays open.
int CloseSoundConverter(SOUND_CONVERTER* converter);
