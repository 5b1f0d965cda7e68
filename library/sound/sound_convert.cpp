// The converter's operations and the dispatch to its stages.
#include "library/sound/sound_convert.h"

#include "library/core/tracked_memory.h"
#include "library/sound/sound_convert_stages.h"

#include <cstring>
#include <limits>

namespace {

// Set while the module is started (library start-up to library end).
int SoundConvertStartedFlag = 0;

// A seek target within this many bytes of the output position is not worth a stage seek.
constexpr int64_t kSeekSkipBytes = 16;

// stageKind is set by the stage whose open accepted the data. Every kind other than WAVE, Ogg
// Vorbis and Opus goes to the platform stage.
int StageDecode(SOUND_CONVERTER* c) {
  switch (c->stageKind) {
    case kSoundStageWave: return SoundConvert_WAVE_Decode(c);
    case kSoundStageOggVorbis: return SoundConvert_Ogg_Decode(c);
    case kSoundStageOpus: return SoundConvert_Opus_Decode(c);
    default: return SoundConvert_PF_Decode(c);
  }
}

int StageSeek(SOUND_CONVERTER* c, int64_t sample) {
  switch (c->stageKind) {
    case kSoundStageWave: return SoundConvert_WAVE_Seek(c, sample);
    case kSoundStageOggVorbis: return SoundConvert_Ogg_Seek(c, sample);
    case kSoundStageOpus: return SoundConvert_Opus_Seek(c, sample);
    default: return SoundConvert_PF_Seek(c, sample);
  }
}

int StageClose(SOUND_CONVERTER* c) {
  switch (c->stageKind) {
    case kSoundStageWave: return SoundConvert_WAVE_Close(c);
    case kSoundStageOggVorbis: return SoundConvert_Ogg_Close(c);
    case kSoundStageOpus: return SoundConvert_Opus_Close(c);
    default: return SoundConvert_PF_Close(c);
  }
}

// This is origin 0, the stream's start. A stage that refused the data may have read ahead, so the
// next stage must see the first byte again.
void RewindStream(SOUND_CONVERTER* c) { c->stream.functions.Seek(c->stream.stream, 0, 0); }

// Tries the stages in their order, skipping those whose bit is set; the stream is rewound after each refusal.
int OpenFirstStage(SOUND_CONVERTER* c, int skipFlags) {
  if (!(skipFlags & kSoundSkipWave)) {
    if (SoundConvert_WAVE_Open(c) == 0) return 0;
    RewindStream(c);
  }
  if (!(skipFlags & kSoundSkipOggVorbis)) {
    if (SoundConvert_Ogg_Open(c) == 0) return 0;
    RewindStream(c);
  }
  if (!(skipFlags & kSoundSkipOpus)) {
    if (SoundConvert_Opus_Open(c) == 0) return 0;
    RewindStream(c);
  }
  // The platform stage takes the skip flags itself, for its own sub-stages. Its result is returned
  // as it is, so a refusal here fails the whole open.
  return SoundConvert_PF_Open(c, &c->stream, skipFlags);
}

}  // namespace

// This is a saturating multiply. For example, 1000 × 4 gives 4000, while a sample above INT64_MAX
// / 4 gives INT64_MAX instead of wrapping. A factor of 0 or less gives 0.
int64_t SoundConvertScale(int64_t sample, int64_t factor) {
  if (factor <= 0) return 0;
  if (sample > std::numeric_limits<int64_t>::max() / factor) return std::numeric_limits<int64_t>::max();
  if (sample < std::numeric_limits<int64_t>::min() / factor) return std::numeric_limits<int64_t>::min();
  return sample * factor;
}

// A second start returns -1 and leaves the running platform module untouched.
int InitializeSoundConvert() {
  if (SoundConvertStartedFlag) return -1;
  if (SoundConvert_PF_Initialize() < 0) return -1;
  SoundConvertStartedFlag = 1;
  return 0;
}

int TerminateSoundConvert() {
  if (!SoundConvertStartedFlag) return -1;
  SoundConvert_PF_Terminate();
  SoundConvertStartedFlag = 0;
  return 0;
}

int OpenSoundConverter(SOUND_CONVERTER* converter, const STREAM_DATA* stream, int skipFlags, int oggBytesPerSample,
                       int oggReaderVariant) {
  if (!converter || !stream) return -1;
  converter->oggBytesPerSample = oggBytesPerSample;
  converter->oggReaderVariant = oggReaderVariant;
  // The stream record is copied into the converter; the stages' readers use this copy's address.
  converter->stream = *stream;
  converter->loopBackPosition = 0;
  converter->outputBuffer = nullptr;
  RewindStream(converter);

  if (OpenFirstStage(converter, skipFlags) < 0) return -1;

  // Each stage's open chose outputBufferSize (4096 for Ogg Vorbis and Opus).
  converter->setupFlag = 0;
  converter->endFlag = 0;
  const int64_t size = converter->outputBufferSize;
  // A size of 0, a negative size or one beyond size_t leaves the buffer null. The stage is then
  // closed, so a failed open never leaves a stage open.
  if (size > 0 && static_cast<uint64_t>(size) <= std::numeric_limits<size_t>::max()) {
    converter->outputBuffer = static_cast<uint8_t*>(TrackedAlloc(static_cast<size_t>(size), __FILE__, __LINE__));
  }
  if (!converter->outputBuffer) {
    StageClose(converter);
    return -1;
  }
  converter->validBytes = 0;
  converter->takenBytes = 0;
  converter->outputPosition = 0;
  converter->setupFlag = 1;
  return 0;
}

// Bytes are taken from the output buffer at takenBytes, and the stage refills it once validBytes
// reaches 0. For example, size 10000 with 4096-byte decode steps copies 4096, 4096, then 1808,
// leaving 2288 bytes for the next run.
uint32_t RunSoundConverter(SOUND_CONVERTER* converter, void* destination, uint32_t size) {
  if (!converter || !converter->setupFlag || converter->endFlag || size == 0) return 0;
  uint8_t* out = static_cast<uint8_t*>(destination);
  uint32_t written = 0;
  while (written < size) {
    if (converter->validBytes <= 0) {
      converter->validBytes = 0;
      converter->takenBytes = 0;
      // A step that claims success but delivers nothing would make this loop spin: it ends the data too.
      if (StageDecode(converter) < 0 || converter->validBytes <= 0) {
        converter->validBytes = 0;
        converter->endFlag = 1;
        return written;
      }
    }
    int64_t amount = size - written;
    if (amount > converter->validBytes) amount = converter->validBytes;
    std::memcpy(out + written, converter->outputBuffer + converter->takenBytes, static_cast<size_t>(amount));
    converter->validBytes -= amount;
    converter->takenBytes += amount;
    converter->outputPosition += amount;
    written += static_cast<uint32_t>(amount);
  }
  return size;
}

// The target is a byte offset (sample × block size), compared with outputPosition. With 4-byte
// frames at position 4000, sample 1002 (byte 4008) does nothing, and the end flag stays set.
// Sample 1004 (byte 4016) reaches the stage.
int SeekSoundConverter(SOUND_CONVERTER* converter, int64_t sample) {
  if (!converter || !converter->setupFlag) return -1;
  const int64_t target = SoundConvertScale(sample, converter->outputFormat.nBlockAlign);
  const int64_t position = converter->outputPosition;
  // The distance in unsigned arithmetic: both ends may be saturated values from a far seek.
  const uint64_t distance = target > position ? static_cast<uint64_t>(target) - static_cast<uint64_t>(position)
                                              : static_cast<uint64_t>(position) - static_cast<uint64_t>(target);
  if (distance < static_cast<uint64_t>(kSeekSkipBytes)) return 0;
  const int result = StageSeek(converter, sample);
  // Runs are allowed again even after a failed stage seek. The stage itself then ends the data on
  // its next decode (for example through the Ogg seekFailedFlag).
  converter->endFlag = 0;
  return result;
}

int ConvertWholeSound(SOUND_CONVERTER* converter, WAVEFORMATEX* format, void** pcm, uint32_t* bytes) {
  if (!converter || !converter->setupFlag) return -1;
  const int64_t total = GetSoundConverterOutputSize(converter);
  // The byte count handed back is 32 bits: a larger sound cannot be held whole.
  if (total < 0 || total > std::numeric_limits<uint32_t>::max()) return -1;
  // At least one byte is allocated, so an empty sound still gets a block for the caller to free.
  uint8_t* buffer = static_cast<uint8_t*>(TrackedAlloc(total > 0 ? static_cast<size_t>(total) : 1, __FILE__, __LINE__));
  if (!buffer) return -1;

  // Always through the stage: the 16-byte rule of SeekSoundConverter would keep a few bytes of an earlier run
  // (and the stream would stand wherever the last decode step left it).
  StageSeek(converter, 0);
  converter->endFlag = 0;

  uint32_t done = 0;
  // Plain PCM needs no decoding and is read straight into the block.
  if (converter->stageKind == kSoundStageWave && SoundConvert_WAVE_IsPlainPcm(converter)) {
    const size_t read = converter->stream.functions.Read(buffer, 1, static_cast<size_t>(total), converter->stream.stream);
    // A stream that holds less than it did at open: report only whole frames actually read.
    const uint32_t block = converter->outputFormat.nBlockAlign;
    done = static_cast<uint32_t>(read - read % block);
    // Runs were bypassed, so the position is set to what was read. For example, 1003 bytes read
    // with 4-byte frames gives 1000.
    converter->outputPosition = done;
  } else {
    // This may return fewer than total bytes if the data ends early; done reports what was
    // actually written.
    done = RunSoundConverter(converter, buffer, static_cast<uint32_t>(total));
  }

  // format is optional; pcm and bytes must not be null.
  if (format) *format = converter->outputFormat;
  *pcm = buffer;
  *bytes = done;
  return 0;
}

int64_t GetSoundConverterOutputSize(SOUND_CONVERTER* converter) {
  if (!converter) return -1;
  switch (converter->stageKind) {
    case kSoundStageWave: return SoundConvert_WAVE_OutputSize(converter);
    case kSoundStageOggVorbis: return SoundConvert_Ogg_OutputSize(converter);
    case kSoundStageOpus: return SoundConvert_Opus_OutputSize(converter);
    default: return SoundConvert_PF_OutputSize(converter);
  }
}

int GetSoundConverterFormat(SOUND_CONVERTER* converter, WAVEFORMATEX* format) {
  *format = converter->outputFormat;
  return 0;
}

int IsSoundConverterAtEnd(SOUND_CONVERTER* converter) { return converter->endFlag; }

// Only the WAVE and Ogg Vorbis stages carry loops; for any other kind result stays -1. The stage
// writes into locals, so the caller's values change only on success and are -1 otherwise.
int GetSoundConverterLoopArea(SOUND_CONVERTER* converter, int64_t* start, int64_t* end) {
  if (start) *start = -1;
  if (end) *end = -1;
  int64_t s = -1;
  int64_t e = -1;
  int result = -1;
  if (converter->stageKind == kSoundStageWave) result = SoundConvert_WAVE_LoopArea(converter, &s, &e);
  else if (converter->stageKind == kSoundStageOggVorbis) result = SoundConvert_Ogg_LoopArea(converter, &s, &e);
  if (result < 0) return -1;
  if (start) *start = s;
  if (end) *end = e;
  return 0;
}

int SetSoundConverterLoopBackSample(SOUND_CONVERTER* converter, int64_t sample) {
  // The loop-back point is stored in bytes and saturated like the other sample positions.
  converter->loopBackPosition = SoundConvertScale(sample, converter->outputFormat.nBlockAlign);
  return 0;
}

// Clearing setupFlag makes a second close return -1 instead of freeing again. The caller's stream
// is left open.
int CloseSoundConverter(SOUND_CONVERTER* converter) {
  if (!converter || !converter->setupFlag) return -1;
  TrackedFree(converter->outputBuffer);
  converter->outputBuffer = nullptr;
  StageClose(converter);
  converter->setupFlag = 0;
  return 0;
}
