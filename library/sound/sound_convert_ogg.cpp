// The Ogg Vorbis and Opus stages: thin glue that hands the converter's stream to vorbisfile and opusfile,
// chooses the PCM output format, keeps a small output buffer filled and seeks by sample. Ogg Vorbis also takes
// its loop from the LOOPSTART= and LOOPLENGTH= comments.
#include "library/core/char_code.h"
#include "library/core/char_string.h"
#include "library/sound/sound_convert_stages.h"

#include <opusfile.h>

#include <cstdio>
#include <cstring>

namespace {

// Bytes of PCM per decode step of either stage.
constexpr int64_t kOggOutputBufferBytes = 4096;
constexpr int kOpusSampleRate = 48000;

// The readers' data source is the converter's own STREAM_DATA.
STREAM_DATA* SourceOf(void* source) { return static_cast<STREAM_DATA*>(source); }

// The C library's origins, named by value, to the stream's 0 start, 1 current, 2 end.
int StreamOrigin(int whence) {
  switch (whence) {
    case SEEK_SET: return 0;
    case SEEK_CUR: return 1;
    case SEEK_END: return 2;
    default: return -1;
  }
}

int SeekCallback(void* source, int64_t offset, int whence) {
  STREAM_DATA* s = SourceOf(source);
  const int origin = StreamOrigin(whence);
  if (!s || origin < 0) return -1;
  return s->functions.Seek(s->stream, offset, origin) == 0 ? 0 : -1;
}

int CloseCallback(void*) { return 0; }

size_t VorbisReadCallback(void* buffer, size_t elementSize, size_t elementCount, void* source) {
  STREAM_DATA* s = SourceOf(source);
  // A size_t result has no room for -1: no source reads nothing.
  if (!s) return 0;
  return s->functions.Read(buffer, elementSize, elementCount, s->stream);
}

int VorbisSeekCallback(void* source, ogg_int64_t offset, int whence) { return SeekCallback(source, offset, whence); }

// vorbisfile's tell is a C "long": the whole position on this 64-bit build.
long VorbisTellCallback(void* source) {
  STREAM_DATA* s = SourceOf(source);
  if (!s) return -1;
  return static_cast<long>(s->functions.Tell(s->stream));
}

int OpusReadCallback(void* source, unsigned char* buffer, int bytes) {
  STREAM_DATA* s = SourceOf(source);
  if (!s || bytes < 0) return -1;
  return static_cast<int>(s->functions.Read(buffer, 1, static_cast<size_t>(bytes), s->stream));
}

int OpusSeekCallback(void* source, opus_int64 offset, int whence) { return SeekCallback(source, offset, whence); }

opus_int64 OpusTellCallback(void* source) {
  STREAM_DATA* s = SourceOf(source);
  if (!s) return -1;
  return s->functions.Tell(s->stream);
}

// In the readers' own field order.
const ov_callbacks kVorbisCallbacks = {VorbisReadCallback, VorbisSeekCallback, CloseCallback, VorbisTellCallback};
const OpusFileCallbacks kOpusCallbacks = {OpusReadCallback, OpusSeekCallback, OpusTellCallback, CloseCallback};

// The loop comments, compared in the library's one-byte internal format.
constexpr char kLoopStartTag[] = "LOOPSTART=";
constexpr char kLoopLengthTag[] = "LOOPLENGTH=";

void ReadLoopComments(SOUND_CONVERTER_OGG_VORBIS& v, const vorbis_comment* comments, int64_t totalSamples) {
  int64_t start = -1;
  int64_t length = -1;
  for (int i = 0; comments && i < comments->comments; ++i) {
    const char* text = comments->user_comments[i];
    if (!text) continue;
    constexpr size_t startTagLength = sizeof kLoopStartTag - 1;
    constexpr size_t lengthTagLength = sizeof kLoopLengthTag - 1;
    if (CodeStrNCompare(TEXT_ENCODING_LATIN1, text, kLoopStartTag, startTagLength) == 0) {
      start = CodeStrToInt64(TEXT_ENCODING_LATIN1, text + startTagLength);
    } else if (CodeStrNCompare(TEXT_ENCODING_LATIN1, text, kLoopLengthTag, lengthTagLength) == 0) {
      length = CodeStrToInt64(TEXT_ENCODING_LATIN1, text + lengthTagLength);
    }
  }
  v.loopStart = -1;
  v.loopEnd = -1;
  if (start >= 0 && length > 0) {
    v.loopStart = start;
    v.loopEnd = start + length;
  } else if (start >= 0) {
    v.loopStart = start;
    v.loopEnd = totalSamples;
  } else if (length > 0) {
    v.loopStart = 0;
    v.loopEnd = length;
  }
}

}  // namespace

// ---- Ogg Vorbis ----

int SoundConvert_Ogg_Open(SOUND_CONVERTER* c) {
  SOUND_CONVERTER_OGG_VORBIS& v = c->stageData.oggVorbis;
  v.openedFlag = 0;
  v.seekFailedFlag = 0;
  // vorbisfile delivers 1-byte or 2-byte words only.
  if (c->oggBytesPerSample != 1 && c->oggBytesPerSample != 2) return -1;
  // On failure either open has already cleared the reader.
  if (c->oggReaderVariant == 1) {
    if (ov_test_callbacks(&c->stream, &v.file, nullptr, 0, kVorbisCallbacks) != 0) return -1;
    if (ov_test_open(&v.file) != 0) return -1;
  } else {
    if (ov_open_callbacks(&c->stream, &v.file, nullptr, 0, kVorbisCallbacks) != 0) return -1;
  }
  v.openedFlag = 1;

  const vorbis_info* info = ov_info(&v.file, -1);
  if (!info || info->channels <= 0 || info->rate <= 0) {
    SoundConvert_Ogg_Close(c);
    return -1;
  }
  const int64_t totalSamples = ov_pcm_total(&v.file, -1);
  ReadLoopComments(v, ov_comment(&v.file, -1), totalSamples);

  v.bytesPerSample = c->oggBytesPerSample;
  v.channels = info->channels;
  WAVEFORMATEX& o = c->outputFormat;
  o.wFormatTag = WAVE_FORMAT_PCM;
  o.nChannels = static_cast<WORD>(info->channels);
  o.nSamplesPerSec = static_cast<DWORD>(info->rate);
  o.wBitsPerSample = static_cast<WORD>(8 * v.bytesPerSample);
  o.nBlockAlign = static_cast<WORD>(v.bytesPerSample * info->channels);
  o.nAvgBytesPerSec = o.nBlockAlign * o.nSamplesPerSec;
  o.cbSize = 0;

  c->outputBufferSize = kOggOutputBufferBytes;
  c->dataSize = SoundConvert_Ogg_OutputSize(c);
  c->stageKind = kSoundStageOggVorbis;
  return 0;
}

int SoundConvert_Ogg_Decode(SOUND_CONVERTER* c) {
  SOUND_CONVERTER_OGG_VORBIS& v = c->stageData.oggVorbis;
  if (!v.openedFlag || v.seekFailedFlag) return -1;
  for (;;) {
    int link = 0;
    const long got = ov_read(&v.file, reinterpret_cast<char*>(c->outputBuffer), static_cast<int>(c->outputBufferSize),
                             0, v.bytesPerSample, v.bytesPerSample == 1 ? 0 : 1, &link);
    // A hole in the data (lost pages) is skipped; every other error ends the data, as does the end itself.
    if (got == OV_HOLE) continue;
    if (got <= 0) return -1;
    // A chained link with another channel count would be read as frames of the first: the data ends there.
    const vorbis_info* info = ov_info(&v.file, link);
    if (!info || info->channels != v.channels) return -1;
    c->validBytes = got;
    return 0;
  }
}

int SoundConvert_Ogg_Seek(SOUND_CONVERTER* c, int64_t sample) {
  SOUND_CONVERTER_OGG_VORBIS& v = c->stageData.oggVorbis;
  // A target the reader refuses (beyond the end, before the start) leaves it where it was: report the end
  // rather than deliver samples from the old place under the new position.
  v.seekFailedFlag = v.openedFlag && ov_pcm_seek(&v.file, sample) == 0 ? 0 : 1;
  c->validBytes = 0;
  c->takenBytes = 0;
  c->outputPosition = SoundConvertScale(sample, c->outputFormat.nBlockAlign);
  return 0;
}

int64_t SoundConvert_Ogg_OutputSize(SOUND_CONVERTER* c) {
  SOUND_CONVERTER_OGG_VORBIS& v = c->stageData.oggVorbis;
  if (!v.openedFlag) return -1;
  const int64_t total = ov_pcm_total(&v.file, -1);
  if (total < 0) return -1;
  return SoundConvertScale(total, c->outputFormat.nBlockAlign);
}

int SoundConvert_Ogg_Close(SOUND_CONVERTER* c) {
  SOUND_CONVERTER_OGG_VORBIS& v = c->stageData.oggVorbis;
  if (v.openedFlag) {
    ov_clear(&v.file);
    v.openedFlag = 0;
  }
  return 0;
}

int SoundConvert_Ogg_LoopArea(SOUND_CONVERTER* c, int64_t* start, int64_t* end) {
  const SOUND_CONVERTER_OGG_VORBIS& v = c->stageData.oggVorbis;
  if (v.loopStart < 0 || v.loopEnd < 0) return -1;
  *start = v.loopStart;
  *end = v.loopEnd;
  return 0;
}

// ---- Opus ----

int SoundConvert_Opus_Open(SOUND_CONVERTER* c) {
  SOUND_CONVERTER_OPUS& p = c->stageData.opus;
  p.openedFlag = 0;
  p.seekFailedFlag = 0;
  p.file = op_open_callbacks(&c->stream, &kOpusCallbacks, nullptr, 0, nullptr);
  if (!p.file) return -1;
  p.openedFlag = 1;

  const OpusHead* head = op_head(p.file, -1);
  if (!head || head->channel_count <= 0) {
    SoundConvert_Opus_Close(c);
    return -1;
  }
  p.blockSize = head->channel_count * 2;
  WAVEFORMATEX& o = c->outputFormat;
  o.wFormatTag = WAVE_FORMAT_PCM;
  o.nChannels = static_cast<WORD>(head->channel_count);
  o.nSamplesPerSec = kOpusSampleRate;
  o.wBitsPerSample = 16;
  o.nBlockAlign = static_cast<WORD>(p.blockSize);
  o.nAvgBytesPerSec = o.nBlockAlign * o.nSamplesPerSec;
  o.cbSize = 0;

  c->outputBufferSize = kOggOutputBufferBytes;
  c->dataSize = SoundConvert_Opus_OutputSize(c);
  c->stageKind = kSoundStageOpus;
  return 0;
}

int SoundConvert_Opus_Decode(SOUND_CONVERTER* c) {
  SOUND_CONVERTER_OPUS& p = c->stageData.opus;
  if (!p.openedFlag || p.seekFailedFlag) return -1;
  // The whole buffer, in 16-bit values: op_read never returns part of a frame, and a stream of many channels
  // still gets at least one frame per step.
  int link = 0;
  const int got = op_read(p.file, reinterpret_cast<opus_int16*>(c->outputBuffer),
                          static_cast<int>(c->outputBufferSize / 2), &link);
  if (got <= 0) return -1;
  // A chained link with another channel count would be read as frames of the first: the data ends there.
  const OpusHead* head = op_head(p.file, link);
  if (!head || head->channel_count * 2 != p.blockSize) return -1;
  c->validBytes = static_cast<int64_t>(got) * p.blockSize;
  return 0;
}

int SoundConvert_Opus_Seek(SOUND_CONVERTER* c, int64_t sample) {
  SOUND_CONVERTER_OPUS& p = c->stageData.opus;
  p.seekFailedFlag = p.openedFlag && op_pcm_seek(p.file, sample) == 0 ? 0 : 1;
  c->validBytes = 0;
  c->takenBytes = 0;
  c->outputPosition = SoundConvertScale(sample, p.blockSize);
  return 0;
}

int64_t SoundConvert_Opus_OutputSize(SOUND_CONVERTER* c) {
  SOUND_CONVERTER_OPUS& p = c->stageData.opus;
  if (!p.openedFlag) return -1;
  const int64_t total = op_pcm_total(p.file, -1);
  if (total < 0) return -1;
  return SoundConvertScale(total, p.blockSize);
}

int SoundConvert_Opus_Close(SOUND_CONVERTER* c) {
  SOUND_CONVERTER_OPUS& p = c->stageData.opus;
  if (p.openedFlag) {
    op_free(p.file);
    p.file = nullptr;
    p.openedFlag = 0;
  }
  return 0;
}
