// The MP3 open: frames an MP3 file itself (ID3v2 and ID3v1 tags, two passes over the frame headers) and decodes
// the frames from the first frame of the highest sample rate through the Audio Compression Manager stage.
#include "library/core/tracked_memory.h"
#include "library/sound/windows/sound_convert_windows.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr int64_t kId3HeaderBytes = 10;
constexpr int64_t kId3FooterBytes = 10;
constexpr int64_t kId3v1Bytes = 128;
constexpr WORD kMp3CodecDelay = 700;  // samples

struct Stream {
  SOUND_CONVERTER* c;
  int64_t Tell() const { return c->stream.functions.Tell(c->stream.stream); }
  void SeekTo(int64_t position) const { c->stream.functions.Seek(c->stream.stream, position, 0); }
  bool ReadAll(void* dst, size_t bytes) const {
    return c->stream.functions.Read(dst, 1, bytes, c->stream.stream) == bytes;
  }
};

struct ScanResult {
  bool failed = false;
  bool metEnd = false;  // a read met the end of the stream: no further pass
  bool haveFirst = false;
  int64_t firstPosition = 0;
  MP3_FRAME_INFO first{};
  int64_t total = 0;    // samples
  int64_t dataEnd = 0;
  int highestRate = 0;
};

// One pass over the frame headers from start to limit. In pass 2 the first frame is the first of highestRate and
// every later frame must match it.
ScanResult ScanPass(const Stream& s, int64_t start, int64_t limit, int pass, int highestRate) {
  ScanResult r;
  r.highestRate = highestRate;
  int64_t lastFrameEnd = start;
  s.SeekTo(start);
  for (;;) {
    uint8_t h[4];
    if (!s.ReadAll(h, 1)) {
      r.metEnd = true;
      break;
    }
    if (h[0] != 0xFF) continue;
    if (!s.ReadAll(h + 1, 1)) {
      r.metEnd = true;
      break;
    }
    if ((h[1] & 0xE0) != 0xE0) continue;  // the second byte is consumed
    if (!s.ReadAll(h + 2, 2)) {
      r.metEnd = true;
      break;
    }
    MP3_FRAME_INFO f;
    if (ParseMP3FrameHeader(h, &f) != 0 || f.frameLength == 0) {
      r.failed = true;
      return r;
    }
    const int64_t position = s.Tell() - 4;
    if (pass == 1) r.highestRate = std::max(r.highestRate, f.sampleRate);
    if (!r.haveFirst) {
      if (pass == 1 || f.sampleRate == highestRate) {
        r.haveFirst = true;
        r.first = f;
        r.firstPosition = position;
      }
    } else if (pass == 2 && (f.channels != r.first.channels || f.sampleRate != r.first.sampleRate)) {
      r.failed = true;
      return r;
    }
    r.total += f.samplesPerFrame;
    lastFrameEnd = position + f.frameLength;
    if (lastFrameEnd >= limit) {
      r.dataEnd = limit;
      return r;
    }
    s.SeekTo(lastFrameEnd);
  }
  r.dataEnd = lastFrameEnd;
  return r;
}

}  // namespace

int SoundConvert_MP3_Open(SOUND_CONVERTER* c) {
  if (!SoundConvertAcmAvailable()) return -1;
  SOUND_CONVERTER_ACM& a = c->stageData.acm;
  a = SOUND_CONVERTER_ACM{};
  a.totalSamples = 0;
  Stream s{c};
  c->stream.functions.Seek(c->stream.stream, 0, 2);
  const int64_t length = s.Tell();
  s.SeekTo(0);

  // ID3v2: a 10-byte header whose size is four 7-bit (syncsafe) bytes, and a footer in version 4 when flagged.
  int64_t framesStart = 0;
  uint8_t id3[kId3HeaderBytes];
  if (s.ReadAll(id3, kId3HeaderBytes) && std::memcmp(id3, "ID3", 3) == 0) {
    const int64_t size = ((static_cast<int64_t>(id3[6]) * 128 + id3[7]) * 128 + id3[8]) * 128 + id3[9];
    framesStart = size + kId3HeaderBytes;
    if (id3[3] == 4 && (id3[5] & 0x10)) framesStart += kId3FooterBytes;
  }
  // ID3v1: the last 128 bytes starting with "TAG" are never scanned.
  int64_t limit = length;
  if (length > kId3v1Bytes) {
    uint8_t tag[3];
    s.SeekTo(length - kId3v1Bytes);
    if (s.ReadAll(tag, 3) && std::memcmp(tag, "TAG", 3) == 0) limit = length - kId3v1Bytes;
  }

  ScanResult scan = ScanPass(s, framesStart, limit, 1, 0);
  if (!scan.failed && !scan.metEnd && scan.haveFirst) scan = ScanPass(s, framesStart, limit, 2, scan.highestRate);
  if (scan.failed || !scan.haveFirst) return -1;
  a.totalSamples = scan.total;

  s.SeekTo(scan.firstPosition);
  uint8_t h[4];
  MP3_FRAME_INFO f;
  if (!s.ReadAll(h, 4) || ParseMP3FrameHeader(h, &f) != 0) return -1;

  DWORD formatBytes = 0;
  if (SoundConvertAcm.acmMetrics(nullptr, ACM_METRIC_MAX_SIZE_FORMAT, &formatBytes) != MMSYSERR_NOERROR || formatBytes == 0) {
    formatBytes = 32;
  }
  const size_t bytes = std::max<size_t>(formatBytes, sizeof(WAVEFORMATEX) + kMpegLayer3ExtraBytes);
  auto* format = static_cast<WAVEFORMATEX*>(TrackedAllocZero(bytes, __FILE__, __LINE__));
  if (!format) return -1;
  format->wFormatTag = WAVE_FORMAT_MPEGLAYER3;
  format->nChannels = static_cast<WORD>(f.channels);
  format->nSamplesPerSec = static_cast<DWORD>(f.sampleRate);
  format->nAvgBytesPerSec = static_cast<DWORD>(f.bitRate * 1000 / 8);
  format->nBlockAlign = 1;
  format->wBitsPerSample = 0;
  format->cbSize = kMpegLayer3ExtraBytes;
  WriteMpegLayer3Fields(format, {MPEGLAYER3_ID_MPEG, static_cast<DWORD>(f.padding), static_cast<WORD>(f.frameLength),
                                 1, kMp3CodecDelay});
  a.sourceFormat = format;
  a.totalSamples = scan.total;

  c->dataStart = scan.firstPosition;
  c->dataSize = scan.dataEnd - scan.firstPosition;
  // Four thirds of a second of output a step: a step of 2048 source bytes never makes more.
  if (SoundConvertAcmFinishOpen(c, 4, 3) < 0) return -1;
  c->stageData.acm.totalSamples = scan.total;
  return 0;
}
