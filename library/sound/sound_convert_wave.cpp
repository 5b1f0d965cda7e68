// The WAVE reader: RIFF and RF64 files of PCM or IEEE-float samples, with the loop of a "smpl" chunk.
//
// Every size in the file is checked against the bytes the stream holds: a chunk that claims more is cut at the
// stream's end, and a format whose fields disagree is refused instead of decoded into noise.
#include "library/core/byte_order.h"
#include "library/core/tracked_memory.h"
#include "library/sound/sound_convert_stages.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>

namespace {

constexpr int64_t kInt64Max = std::numeric_limits<int64_t>::max();

// One decode step delivers one second of PCM, but never more than this many bytes (a rate from a file may be
// anything up to 2^32 Hz).
constexpr int64_t kMaxStepBytes = 16 << 20;

// Sampler chunk: a 36-byte header, then 24-byte loop records; the first record's start and end sample offsets.
constexpr size_t kSamplerBodyWithOneLoop = 60;
constexpr size_t kSamplerLoopStartOffset = 44;
constexpr size_t kSamplerLoopEndOffset = 48;

// Of the "ds64" body: RIFF size (8 bytes), then the data size (8 bytes).
constexpr size_t kDs64DataSizeEnd = 16;


int64_t SaturatingAdd(int64_t a, int64_t b) { return a > kInt64Max - b ? kInt64Max : a + b; }

// Chunk sizes are padded to an even number of bytes.
int64_t PaddedSize(uint64_t size) {
  if (size >= static_cast<uint64_t>(kInt64Max)) return kInt64Max;
  return static_cast<int64_t>(size + (size & 1));
}

struct Reader {
  SOUND_CONVERTER* c;
  int64_t Tell() const { return c->stream.functions.Tell(c->stream.stream); }
  void SeekTo(int64_t position) const { c->stream.functions.Seek(c->stream.stream, position, 0); }
  size_t Read(void* dst, size_t bytes) const { return c->stream.functions.Read(dst, 1, bytes, c->stream.stream); }
  bool ReadAll(void* dst, size_t bytes) const { return Read(dst, bytes) == bytes; }
};

struct ChunkHeader {
  char id[4];
  uint32_t size;
  int64_t bodyStart;
};

bool ReadChunkHeader(const Reader& r, ChunkHeader& h) {
  uint8_t b[8];
  if (!r.ReadAll(b, sizeof b)) return false;
  std::memcpy(h.id, b, 4);
  h.size = ReadLe32(b + 4);
  h.bodyStart = r.Tell();
  return true;
}

bool IdIs(const ChunkHeader& h, const char* id) { return std::memcmp(h.id, id, 4) == 0; }

// The body length by which a chunk is skipped: the "data" chunk of an RF64 file takes its size from "ds64".
uint64_t SkipLength(const ChunkHeader& h, int64_t ds64DataSize) {
  if (ds64DataSize >= 0 && IdIs(h, "data")) return static_cast<uint64_t>(ds64DataSize);
  return h.size;
}

void SkipChunk(const Reader& r, const ChunkHeader& h, int64_t ds64DataSize) {
  r.SeekTo(SaturatingAdd(h.bodyStart, PaddedSize(SkipLength(h, ds64DataSize))));
}

// Walks the chunks from the current position until one with the id; the stream then stands at its body. False
// when the stream ends first, or (limit ≥ 0) once a chunk header starts at or after limit.
bool FindChunk(const Reader& r, const char* id, ChunkHeader& h, int64_t ds64DataSize, int64_t limit = -1) {
  for (;;) {
    if (limit >= 0 && r.Tell() >= limit) return false;
    if (!ReadChunkHeader(r, h)) return false;
    if (IdIs(h, id)) return true;
    SkipChunk(r, h, ds64DataSize);
  }
}

// The stream's length in bytes; the stream is left at 0.
int64_t StreamLength(const Reader& r) {
  r.c->stream.functions.Seek(r.c->stream.stream, 0, 2);
  int64_t length = r.Tell();
  r.SeekTo(0);
  return length < 0 ? 0 : length;
}

// Source samples that the reader converts to 16 bits rather than delivering as stored.
enum class SourceKind { Plain, Int32, Float32, Float64 };

SourceKind KindOf(const WAVEFORMATEX& s) {
  if (s.wFormatTag == WAVE_FORMAT_IEEE_FLOAT) return s.wBitsPerSample == 64 ? SourceKind::Float64 : SourceKind::Float32;
  return s.wBitsPerSample == 32 ? SourceKind::Int32 : SourceKind::Plain;
}

// Checks the source format and sets the output format. False for a format the mixer and the loaders cannot use
// (they divide by channels, rate, block align and bytes per second, and read 8, 16 or 24 bits only).
bool ChooseOutputFormat(SOUND_CONVERTER* c, int64_t formatChunkSize) {
  WAVEFORMATEX& s = c->stageData.wave.sourceFormat;
  if (s.nChannels == 0 || s.nSamplesPerSec == 0 || s.nBlockAlign == 0 || s.nAvgBytesPerSec == 0) return false;
  uint32_t bits = s.wBitsPerSample;
  if (s.wFormatTag == WAVE_FORMAT_PCM) {
    // A 16-byte chunk's bits-per-sample field is not trusted: the block align decides.
    if (formatChunkSize == 16) bits = (s.nBlockAlign / s.nChannels) * 8u;
    if (bits != 8 && bits != 16 && bits != 24 && bits != 32) return false;
  } else if (s.wFormatTag == WAVE_FORMAT_IEEE_FLOAT) {
    if (bits != 32 && bits != 64) return false;
  } else {
    return false;
  }
  if (s.nBlockAlign != static_cast<uint32_t>(s.nChannels) * bits / 8) return false;
  s.wBitsPerSample = static_cast<WORD>(bits);

  const uint32_t outBits = KindOf(s) == SourceKind::Plain ? bits : 16;
  const uint64_t outBlock = static_cast<uint64_t>(s.nChannels) * outBits / 8;
  const uint64_t outBytesPerSecond = outBlock * s.nSamplesPerSec;
  if (outBlock > 0xFFFF || outBytesPerSecond > 0xFFFFFFFFu) return false;
  WAVEFORMATEX& o = c->outputFormat;
  o.wFormatTag = WAVE_FORMAT_PCM;
  o.nChannels = s.nChannels;
  o.nSamplesPerSec = s.nSamplesPerSec;
  o.nBlockAlign = static_cast<WORD>(outBlock);
  o.wBitsPerSample = static_cast<WORD>(outBits);
  // From the frames, not the file's field: loaders turn bytes into milliseconds with it.
  o.nAvgBytesPerSec = static_cast<DWORD>(outBytesPerSecond);
  o.cbSize = 0;
  return true;
}

// Reads the first loop of a "smpl" chunk whose header the stream has just read.
void ReadSamplerLoop(const Reader& r, const ChunkHeader& h, SOUND_CONVERTER_WAVE& w) {
  if (h.size < kSamplerBodyWithOneLoop) return;
  uint8_t body[kSamplerBodyWithOneLoop];
  if (!r.ReadAll(body, sizeof body)) return;
  w.loopStart = ReadLe32(body + kSamplerLoopStartOffset);
  w.loopEnd = ReadLe32(body + kSamplerLoopEndOffset);
}

// The "smpl" chunk may stand after the sound data or before it.
void FindSamplerLoop(const Reader& r, SOUND_CONVERTER_WAVE& w, int64_t firstChunk, const ChunkHeader& data,
                     int64_t ds64DataSize) {
  ChunkHeader h{};
  SkipChunk(r, data, ds64DataSize);
  if (FindChunk(r, "smpl", h, ds64DataSize)) {
    ReadSamplerLoop(r, h, w);
    return;
  }
  r.SeekTo(firstChunk);
  if (FindChunk(r, "smpl", h, ds64DataSize, data.bodyStart)) ReadSamplerLoop(r, h, w);
}

int16_t ClampToInt16(double v) {
  // NaN gives silence; the product is truncated toward zero, then clamped.
  if (!(v == v)) return 0;
  double scaled = std::trunc(v * 32768.0);
  if (scaled > 32767.0) return 32767;
  if (scaled < -32768.0) return -32768;
  return static_cast<int16_t>(scaled);
}

void PutLe16(uint8_t* p, int16_t v) {
  const uint16_t u = static_cast<uint16_t>(v);
  p[0] = static_cast<uint8_t>(u);
  p[1] = static_cast<uint8_t>(u >> 8);
}

// Converts whole source frames of the read buffer into 16-bit output frames.
void ConvertFrames(SOUND_CONVERTER* c, int64_t frames) {
  const SOUND_CONVERTER_WAVE& w = c->stageData.wave;
  const SourceKind kind = KindOf(w.sourceFormat);
  const int64_t values = frames * w.sourceFormat.nChannels;
  const uint8_t* in = w.floatReadBuffer;
  uint8_t* out = c->outputBuffer;
  for (int64_t i = 0; i < values; ++i) {
    int16_t v = 0;
    switch (kind) {
      case SourceKind::Float32: v = ClampToInt16(std::bit_cast<float>(ReadLe32(in + i * 4))); break;
      case SourceKind::Float64: v = ClampToInt16(std::bit_cast<double>(ReadLe64(in + i * 8))); break;
      case SourceKind::Int32: v = static_cast<int16_t>(static_cast<int32_t>(ReadLe32(in + i * 4)) >> 16); break;
      case SourceKind::Plain: break;
    }
    PutLe16(out + i * 2, v);
  }
}

void ReleaseWave(SOUND_CONVERTER_WAVE& w) {
  TrackedFree(w.floatReadBuffer);
  w.floatReadBuffer = nullptr;
}

int FailWave(SOUND_CONVERTER_WAVE& w) {
  ReleaseWave(w);
  return -1;
}

}  // namespace

int SoundConvert_WAVE_Open(SOUND_CONVERTER* c) {
  SOUND_CONVERTER_WAVE& w = c->stageData.wave;
  std::memset(&w, 0, sizeof w);
  w.loopStart = -1;
  w.loopEnd = -1;
  const Reader r{c};
  const int64_t length = StreamLength(r);

  uint8_t head[12];
  if (!r.ReadAll(head, sizeof head)) return FailWave(w);
  const bool rf64 = std::memcmp(head, "RF64", 4) == 0;
  if (!rf64 && std::memcmp(head, "RIFF", 4) != 0) return FailWave(w);
  if (std::memcmp(head + 8, "WAVE", 4) != 0) return FailWave(w);
  const int64_t firstChunk = r.Tell();

  ChunkHeader h{};
  int64_t ds64DataSize = -1;
  if (rf64) {
    if (!FindChunk(r, "ds64", h, -1) || h.size < kDs64DataSizeEnd) return FailWave(w);
    uint8_t body[kDs64DataSizeEnd];
    if (!r.ReadAll(body, sizeof body)) return FailWave(w);
    const uint64_t size = ReadLe64(body + 8);
    ds64DataSize = size > static_cast<uint64_t>(kInt64Max) ? kInt64Max : static_cast<int64_t>(size);
    // The whole body is skipped, so that a "ds64" with a table of chunk sizes does not shift the walk.
    SkipChunk(r, h, -1);
  }

  if (!FindChunk(r, "fmt ", h, ds64DataSize)) return FailWave(w);
  c->formatChunkPosition = h.bodyStart;
  c->formatChunkSize = std::min<int64_t>(h.size, std::max<int64_t>(0, length - h.bodyStart));
  std::memset(&c->outputFormat, 0, sizeof c->outputFormat);
  {
    // Fields the chunk is too short to hold stay 0 (and are refused below).
    uint8_t fmt[kWaveFormatExStoredBytes] = {};
    const size_t want = std::min<size_t>(h.size, sizeof fmt);
    if (!r.ReadAll(fmt, want)) return FailWave(w);
    WAVEFORMATEX& s = w.sourceFormat;
    s.wFormatTag = ReadLe16(fmt);
    s.nChannels = ReadLe16(fmt + 2);
    s.nSamplesPerSec = ReadLe32(fmt + 4);
    s.nAvgBytesPerSec = ReadLe32(fmt + 8);
    s.nBlockAlign = ReadLe16(fmt + 12);
    s.wBitsPerSample = ReadLe16(fmt + 14);
    s.cbSize = ReadLe16(fmt + 16);
  }
  if (!ChooseOutputFormat(c, h.size)) return FailWave(w);
  w.sampleRate = w.sourceFormat.nSamplesPerSec;
  SkipChunk(r, h, -1);

  ChunkHeader data{};
  if (!FindChunk(r, "data", data, ds64DataSize)) return FailWave(w);
  c->dataStart = data.bodyStart;
  const int64_t sourceBlock = w.sourceFormat.nBlockAlign;
  int64_t dataSize = rf64 ? ds64DataSize : static_cast<int64_t>(data.size);
  dataSize = std::min(dataSize, std::max<int64_t>(0, length - c->dataStart));
  c->dataSize = dataSize - dataSize % sourceBlock;

  const int64_t outBlock = c->outputFormat.nBlockAlign;
  int64_t step = std::min<int64_t>(c->outputFormat.nAvgBytesPerSec, kMaxStepBytes);
  step = std::max(step - step % outBlock, outBlock);
  c->outputBufferSize = step;
  if (KindOf(w.sourceFormat) != SourceKind::Plain) {
    w.floatReadBufferSize = step / outBlock * sourceBlock;
    w.floatReadBuffer = static_cast<uint8_t*>(TrackedAlloc(static_cast<size_t>(w.floatReadBufferSize), __FILE__, __LINE__));
    if (!w.floatReadBuffer) return FailWave(w);
  }

  FindSamplerLoop(r, w, firstChunk, data, ds64DataSize);

  r.SeekTo(c->dataStart);
  c->stageKind = kSoundStageWave;
  return 0;
}

int SoundConvert_WAVE_Decode(SOUND_CONVERTER* c) {
  SOUND_CONVERTER_WAVE& w = c->stageData.wave;
  const Reader r{c};
  const int64_t position = r.Tell() - c->dataStart;
  if (position < 0 || position >= c->dataSize) return -1;
  const int64_t left = c->dataSize - position;
  const int64_t outBlock = c->outputFormat.nBlockAlign;

  if (!w.floatReadBuffer) {
    const int64_t want = std::min(left, c->outputBufferSize);
    const int64_t got = static_cast<int64_t>(r.Read(c->outputBuffer, static_cast<size_t>(want)));
    const int64_t whole = got - got % outBlock;
    // A short read ends the data here: nothing stale is repeated and no unread byte is reported.
    if (got < want) c->dataSize = position + whole;
    if (whole <= 0) return -1;
    c->validBytes = whole;
    return 0;
  }

  const int64_t sourceBlock = w.sourceFormat.nBlockAlign;
  const int64_t want = std::min(left, w.floatReadBufferSize);
  const int64_t got = static_cast<int64_t>(r.Read(w.floatReadBuffer, static_cast<size_t>(want)));
  const int64_t frames = got / sourceBlock;
  if (got < want) c->dataSize = position + frames * sourceBlock;
  if (frames <= 0) return -1;
  ConvertFrames(c, frames);
  c->validBytes = frames * outBlock;
  return 0;
}

int SoundConvert_WAVE_Seek(SOUND_CONVERTER* c, int64_t sample) {
  const int64_t sourceBlock = c->stageData.wave.sourceFormat.nBlockAlign;
  const int64_t frames = c->dataSize / sourceBlock;
  // A sample outside the data puts the stream at the data's end, so the next decode step reports the end.
  const int64_t target = sample >= 0 && sample <= frames ? sample * sourceBlock : c->dataSize;
  c->stream.functions.Seek(c->stream.stream, c->dataStart + target, 0);
  c->outputPosition = SoundConvertScale(sample, c->outputFormat.nBlockAlign);
  c->validBytes = 0;
  c->takenBytes = 0;
  return 0;
}

int64_t SoundConvert_WAVE_OutputSize(SOUND_CONVERTER* c) {
  return c->dataSize / c->stageData.wave.sourceFormat.nBlockAlign * c->outputFormat.nBlockAlign;
}

int SoundConvert_WAVE_Close(SOUND_CONVERTER* c) {
  ReleaseWave(c->stageData.wave);
  return 0;
}

int SoundConvert_WAVE_LoopArea(SOUND_CONVERTER* c, int64_t* start, int64_t* end) {
  const SOUND_CONVERTER_WAVE& w = c->stageData.wave;
  if (w.loopStart < 0 || w.loopEnd < 0) return -1;
  *start = w.loopStart;
  *end = w.loopEnd;
  return 0;
}

int SoundConvert_WAVE_IsPlainPcm(SOUND_CONVERTER* c) { return c->stageData.wave.floatReadBuffer ? 0 : 1; }
