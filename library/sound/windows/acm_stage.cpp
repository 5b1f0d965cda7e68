// The Audio Compression Manager stage: the open of compressed RIFF WAVE data, and the decode, seek, size and
// close shared with the MP3 open. The compressed data is held whole; each decode step converts at most 2048
// source bytes on stream A, and stream B trails the loop-back position one conversion a step.
#include "library/core/byte_order.h"
#include "library/core/tracked_memory.h"
#include "library/sound/sound_convert_stages.h"
#include "library/sound/windows/sound_convert_windows.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <vector>

namespace {

constexpr int64_t kSourceBytesPerStep = 2048;
// Stream B stays this many output bytes behind the loop-back position (plus one conversion).
constexpr int64_t kLookAheadLagBytes = 10240;
// A "fmt " body longer than this is not a format this stage can describe.
constexpr int64_t kMaxFormatBody = 1 << 16;
constexpr int64_t kDwordMax = std::numeric_limits<DWORD>::max();


struct Stream {
  SOUND_CONVERTER* c;
  int64_t Tell() const { return c->stream.functions.Tell(c->stream.stream); }
  void SeekTo(int64_t position) const { c->stream.functions.Seek(c->stream.stream, position, 0); }
  size_t Read(void* dst, size_t bytes) const { return c->stream.functions.Read(dst, 1, bytes, c->stream.stream); }
  bool ReadAll(void* dst, size_t bytes) const { return Read(dst, bytes) == bytes; }
  int64_t Length() const {
    const int64_t here = Tell();
    c->stream.functions.Seek(c->stream.stream, 0, 2);
    const int64_t end = Tell();
    SeekTo(here);
    return end;
  }
};

HACMSTREAM OpenAcmStream(SOUND_CONVERTER* c) {
  HACMSTREAM s = nullptr;
  if (SoundConvertAcm.acmStreamOpen(&s, nullptr, c->stageData.acm.sourceFormat, &c->outputFormat, nullptr, 0, 0,
                                    ACM_STREAMOPENF_NONREALTIME) != MMSYSERR_NOERROR) {
    return nullptr;
  }
  return s;
}

void CloseAcmStream(HACMSTREAM& s) {
  if (s) SoundConvertAcm.acmStreamClose(s, 0);
  s = nullptr;
}

// One block-aligned conversion. -1 when the header cannot be prepared (nothing left to convert).
int Convert(HACMSTREAM s, const uint8_t* source, int64_t sourceBytes, uint8_t* destination, int64_t destinationBytes,
            int64_t* used, int64_t* made) {
  *used = 0;
  *made = 0;
  ACMSTREAMHEADER h{};
  h.cbStruct = sizeof h;
  h.pbSrc = const_cast<uint8_t*>(source);
  h.cbSrcLength = static_cast<DWORD>(std::clamp<int64_t>(sourceBytes, 0, kDwordMax));
  h.pbDst = destination;
  h.cbDstLength = static_cast<DWORD>(std::clamp<int64_t>(destinationBytes, 0, kDwordMax));
  if (SoundConvertAcm.acmStreamPrepareHeader(s, &h, 0) != MMSYSERR_NOERROR) return -1;
  ++SoundConvertAcmConversionCount;
  if (SoundConvertAcm.acmStreamConvert(s, &h, ACM_STREAMCONVERTF_BLOCKALIGN) == MMSYSERR_NOERROR) {
    *used = h.cbSrcLengthUsed;
    *made = h.cbDstLengthUsed;
  }
  SoundConvertAcm.acmStreamUnprepareHeader(s, &h, 0);
  return 0;
}

// Reopens stream B at the data start.
bool RestartStreamB(SOUND_CONVERTER* c) {
  SOUND_CONVERTER_ACM& a = c->stageData.acm;
  CloseAcmStream(a.streamB);
  a.streamB = OpenAcmStream(c);
  a.streamBPosition = 0;
  a.streamBOutputBytes = 0;
  return a.streamB != nullptr;
}

// Keeps stream B trailing the loop-back position: at most one conversion a step.
void AdvanceStreamB(SOUND_CONVERTER* c) {
  SOUND_CONVERTER_ACM& a = c->stageData.acm;
  const int64_t loopBack = c->loopBackPosition;
  if (loopBack == a.streamBOutputBytes) return;
  if (a.streamBOutputBytes > loopBack && !RestartStreamB(c)) return;
  if (!a.streamB || a.streamBOutputBytes >= loopBack - kLookAheadLagBytes) return;
  // A loop-back point beyond what the data decodes to: B has nothing left, which ends nothing for stream A.
  const int64_t left = a.compressedSize - a.streamBPosition;
  if (left <= 0) return;
  int64_t used = 0, made = 0;
  if (Convert(a.streamB, a.compressedData + a.streamBPosition, std::min(kSourceBytesPerStep, left), a.streamBBuffer,
              std::min(c->outputBufferSize, loopBack - a.streamBOutputBytes), &used, &made) < 0) {
    return;
  }
  a.streamBPosition += used;
  a.streamBOutputBytes += made;
}

}  // namespace

void SoundConvertAcmRelease(SOUND_CONVERTER* c) {
  SOUND_CONVERTER_ACM& a = c->stageData.acm;
  if (SoundConvertAcm.acmStreamClose) {
    CloseAcmStream(a.streamA);
    CloseAcmStream(a.streamB);
  }
  TrackedFree(a.sourceFormat);
  TrackedFree(a.compressedData);
  TrackedFree(a.streamBBuffer);
  a = SOUND_CONVERTER_ACM{};
  a.totalSamples = -1;
}

int SoundConvertAcmFinishOpen(SOUND_CONVERTER* c, int64_t outputBufferNumerator, int64_t outputBufferDenominator) {
  SOUND_CONVERTER_ACM& a = c->stageData.acm;
  Stream s{c};
  c->outputFormat = WAVEFORMATEX{};
  c->outputFormat.wFormatTag = WAVE_FORMAT_PCM;
  if (SoundConvertAcm.acmFormatSuggest(nullptr, a.sourceFormat, &c->outputFormat, kWaveFormatExStoredBytes,
                                       ACM_FORMATSUGGESTF_WFORMATTAG) != MMSYSERR_NOERROR ||
      c->outputFormat.nBlockAlign == 0 || c->outputFormat.nAvgBytesPerSec == 0) {
    SoundConvertAcmRelease(c);
    return -1;
  }
  // The stored size is not trusted: only what the stream holds after the data start is read, and only the
  // bytes read are decoded.
  const int64_t available = std::max<int64_t>(0, s.Length() - c->dataStart);
  const int64_t wanted = std::min(std::max<int64_t>(c->dataSize, 0), available);
  if (static_cast<uint64_t>(wanted) > std::numeric_limits<size_t>::max() - 1) {
    SoundConvertAcmRelease(c);
    return -1;
  }
  a.compressedData = static_cast<uint8_t*>(TrackedAlloc(static_cast<size_t>(wanted) + 1, __FILE__, __LINE__));
  if (!a.compressedData) {
    SoundConvertAcmRelease(c);
    return -1;
  }
  s.SeekTo(c->dataStart);
  a.compressedSize = static_cast<int64_t>(s.Read(a.compressedData, static_cast<size_t>(wanted)));
  c->dataSize = a.compressedSize;
  a.streamAPosition = 0;
  s.SeekTo(c->dataStart);

  a.streamA = OpenAcmStream(c);
  a.streamB = a.streamA ? OpenAcmStream(c) : nullptr;
  c->outputBufferSize = static_cast<int64_t>(c->outputFormat.nAvgBytesPerSec) * outputBufferNumerator / outputBufferDenominator;
  c->outputBufferSize -= c->outputBufferSize % c->outputFormat.nBlockAlign;
  if (c->outputBufferSize <= 0) c->outputBufferSize = c->outputFormat.nBlockAlign;
  if (a.streamB) a.streamBBuffer = static_cast<uint8_t*>(TrackedAlloc(static_cast<size_t>(c->outputBufferSize), __FILE__, __LINE__));
  if (!a.streamA || !a.streamB || !a.streamBBuffer) {
    SoundConvertAcmRelease(c);
    return -1;
  }
  c->stageKind = kSoundStageAcm;
  return 0;
}

int SoundConvert_ACM_Open(SOUND_CONVERTER* c) {
  if (!SoundConvertAcmAvailable()) return -1;
  c->stageData.acm = SOUND_CONVERTER_ACM{};
  c->stageData.acm.totalSamples = -1;
  Stream s{c};
  uint8_t b[8];
  if (!s.ReadAll(b, 8) || std::memcmp(b, "RIFF", 4) != 0) return -1;
  if (!s.ReadAll(b, 4) || std::memcmp(b, "WAVE", 4) != 0) return -1;
  if (!s.ReadAll(b, 8)) return -1;
  if (std::memcmp(b, "bext", 4) == 0) {
    s.SeekTo(s.Tell() + ReadLe32(b + 4));
    if (!s.ReadAll(b, 8)) return -1;
  }
  if (std::memcmp(b, "fmt ", 4) != 0) return -1;
  const int64_t bodySize = ReadLe32(b + 4);
  if (bodySize < 16 || bodySize > kMaxFormatBody) return -1;
  c->formatChunkPosition = s.Tell();
  c->formatChunkSize = bodySize;
  std::vector<uint8_t> bodyBytes(static_cast<size_t>(bodySize));
  const uint8_t* body = bodyBytes.data();
  if (!s.ReadAll(bodyBytes.data(), bodyBytes.size())) return -1;

  // The record, then its specific bytes (as many as the body holds of what cbSize claims).
  const int64_t extra = bodySize >= 18 ? std::min<int64_t>(ReadLe16(body + 16), bodySize - 18) : 0;
  SOUND_CONVERTER_ACM& a = c->stageData.acm;
  a.sourceFormat = static_cast<WAVEFORMATEX*>(TrackedAllocZero(sizeof(WAVEFORMATEX) + static_cast<size_t>(extra), __FILE__, __LINE__));
  if (!a.sourceFormat) return -1;
  WAVEFORMATEX& f = *a.sourceFormat;
  f.wFormatTag = ReadLe16(body);
  f.nChannels = ReadLe16(body + 2);
  f.nSamplesPerSec = ReadLe32(body + 4);
  f.nAvgBytesPerSec = ReadLe32(body + 8);
  f.nBlockAlign = ReadLe16(body + 12);
  f.wBitsPerSample = ReadLe16(body + 14);
  f.cbSize = static_cast<WORD>(extra);
  std::memcpy(reinterpret_cast<uint8_t*>(a.sourceFormat) + sizeof(WAVEFORMATEX), body + 18, static_cast<size_t>(extra));
  if (f.wFormatTag == WAVE_FORMAT_PCM && bodySize == 16 && f.nChannels != 0) {
    f.wBitsPerSample = static_cast<WORD>(f.nBlockAlign / f.nChannels * 8);
    f.cbSize = 0;
  }

  // The walk goes on after the body, each chunk skipped by its size plus a pad byte.
  s.SeekTo(c->formatChunkPosition + bodySize + (bodySize & 1));
  for (;;) {
    if (!s.ReadAll(b, 8)) {
      SoundConvertAcmRelease(c);
      return -1;
    }
    const int64_t size = ReadLe32(b + 4);
    if (std::memcmp(b, "data", 4) == 0) {
      c->dataStart = s.Tell();
      c->dataSize = size;
      break;
    }
    s.SeekTo(s.Tell() + size + (size & 1));
  }
  return SoundConvertAcmFinishOpen(c, 1, 1);
}

int SoundConvert_ACM_Decode(SOUND_CONVERTER* c) {
  SOUND_CONVERTER_ACM& a = c->stageData.acm;
  AdvanceStreamB(c);
  if (a.streamAPosition >= a.compressedSize) return -1;
  int64_t used = 0, made = 0;
  if (Convert(a.streamA, a.compressedData + a.streamAPosition,
              std::min(kSourceBytesPerStep, a.compressedSize - a.streamAPosition), c->outputBuffer, c->outputBufferSize,
              &used, &made) < 0) {
    return -1;
  }
  a.streamAPosition += used;
  c->validBytes = made;
  if (made <= 0) {
    c->validBytes = 0;
    a.streamAPosition = a.compressedSize;
    return -1;
  }
  return 0;
}

int SoundConvert_ACM_Seek(SOUND_CONVERTER* c, int64_t sample) {
  SOUND_CONVERTER_ACM& a = c->stageData.acm;
  const int64_t target = SoundConvertScale(std::max<int64_t>(sample, 0), c->outputFormat.nBlockAlign);
  const auto moveInside = [c, target] {
    const int64_t step = target - c->outputPosition;
    c->takenBytes += step;
    c->validBytes -= step;
    c->outputPosition = target;
  };
  const int64_t p = c->outputPosition;
  if (target >= p && target <= p + c->validBytes) {
    moveInside();
    return 0;
  }
  if (target < p) {
    if (target >= a.streamBOutputBytes && a.streamB) {
      // Stream B has decoded up to a point at or before the target: it becomes stream A.
      std::swap(a.streamA, a.streamB);
      a.streamAPosition = a.streamBPosition;
      c->outputPosition = a.streamBOutputBytes;
      c->validBytes = 0;
      c->takenBytes = 0;
      RestartStreamB(c);
    } else {
      CloseAcmStream(a.streamA);
      a.streamA = OpenAcmStream(c);
      if (!a.streamA) return -1;
      c->stream.functions.Seek(c->stream.stream, c->dataStart, 0);
      a.streamAPosition = 0;
      c->outputPosition = 0;
      c->validBytes = 0;
      c->takenBytes = 0;
    }
  }
  while (c->outputPosition + c->validBytes < target) {
    c->outputPosition += c->validBytes;
    c->validBytes = 0;
    c->takenBytes = 0;
    if (SoundConvert_ACM_Decode(c) < 0) {
      c->validBytes = 0;
      return 0;
    }
  }
  moveInside();
  return 0;
}

int64_t SoundConvert_ACM_OutputSize(SOUND_CONVERTER* c) {
  SOUND_CONVERTER_ACM& a = c->stageData.acm;
  if (a.totalSamples >= 0) return SoundConvertScale(a.totalSamples, c->outputFormat.nBlockAlign);
  DWORD bytes = 0;
  if (SoundConvertAcm.acmStreamSize(a.streamA, static_cast<DWORD>(std::min(a.compressedSize, kDwordMax)), &bytes,
                                    ACM_STREAMSIZEF_SOURCE) != MMSYSERR_NOERROR) {
    return 0;
  }
  return bytes;
}

int SoundConvert_ACM_Close(SOUND_CONVERTER* c) {
  SoundConvertAcmRelease(c);
  return 0;
}
