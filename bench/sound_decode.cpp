// Ogg Vorbis decoding of a 10-second stereo 44.1 kHz sound (made with libvorbisenc at set-up): through the
// library's converter in 64 KiB runs, against ov_read straight into the same buffer over memory. The goal is a
// converter at 0.95 or more of ov_read's throughput (its extra work is one copy out of a 4 KiB buffer).
#include "library/file/memory_stream.h"
#include "library/sound/sound_convert.h"
#include "tools/zarv-sound/sound_writer.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

// Built on the first call only, as a function-local static, so the encoding stays outside the
// timed loops and both benchmarks decode the same bytes; 441000 frames at 44100 Hz is the 10
// seconds.
const sound_kit::Bytes& Sound() {
  static const sound_kit::Bytes sound =
      sound_kit::EncodeOggVorbis(sound_kit::SineTone(2, 44100, 441000), 2, 44100, {"LOOPSTART=1000"});
  return sound;
}

// For ov_read's 16-bit stereo output this is 16384 frames a run.
constexpr size_t kRunBytes = 65536;

void BM_VorbisThroughConverter(benchmark::State& state) {
  const sound_kit::Bytes& sound = Sound();
  std::vector<uint8_t> out(kRunBytes);
  int64_t bytes = 0;
  for (auto _ : state) {
    // A fresh stream and converter each iteration put the opening cost inside the timing, as
    // ov_open_callbacks is in the other benchmark.
    MEMORY_STREAM* ms = CreateMemStream(sound.data(), sound.size());
    const STREAM_DATA stream{*GetMemStreamFunctions(), ms};
    SOUND_CONVERTER converter{};
    OpenSoundConverter(&converter, &stream, 0, 2, 0);
    while (RunSoundConverter(&converter, out.data(), kRunBytes) == kRunBytes) bytes += kRunBytes;
    CloseSoundConverter(&converter);
    MemStream_Close(ms);
  }
  state.SetBytesProcessed(bytes);
}

struct MemoryFile {
  const uint8_t* data;
  size_t size;
  size_t position;
};

// Returns whole items, as fread does; a partial item at the end is not copied. Example: size 4, 10
// bytes left, count 5 gives n = 2 and 8 bytes copied. A size of 0 returns 0 rather than dividing
// by it.
size_t ReadMemory(void* buffer, size_t size, size_t count, void* source) {
  MemoryFile* f = static_cast<MemoryFile*>(source);
  const size_t left = f->size - f->position;
  const size_t n = size == 0 ? 0 : std::min(count, left / size);
  std::memcpy(buffer, f->data + f->position, n * size);
  f->position += n * size;
  return n;
}
int SeekMemory(void* source, ogg_int64_t offset, int whence) {
  MemoryFile* f = static_cast<MemoryFile*>(source);
  int64_t base = whence == SEEK_CUR ? static_cast<int64_t>(f->position) : whence == SEEK_END ? static_cast<int64_t>(f->size) : 0;
  int64_t target = base + offset;
  // A target outside 0..size fails without moving; exactly size is allowed.
  if (target < 0 || target > static_cast<int64_t>(f->size)) return -1;
  f->position = static_cast<size_t>(target);
  return 0;
}
long TellMemory(void* source) { return static_cast<long>(static_cast<MemoryFile*>(source)->position); }

void BM_VorbisOvReadStraight(benchmark::State& state) {
  const sound_kit::Bytes& sound = Sound();
  std::vector<uint8_t> out(kRunBytes);
  int64_t bytes = 0;
  // No close callback is needed for memory; seek and tell let vorbisfile treat the source as
  // seekable.
  const ov_callbacks callbacks = {ReadMemory, SeekMemory, nullptr, TellMemory};
  for (auto _ : state) {
    MemoryFile file{sound.data(), sound.size(), 0};
    OggVorbis_File vf;
    ov_open_callbacks(&file, &vf, nullptr, 0, callbacks);
    int link = 0;
    size_t filled = 0;
    for (;;) {
      const long got = ov_read(&vf, reinterpret_cast<char*>(out.data() + filled), static_cast<int>(kRunBytes - filled),
                               0, 2, 1, &link);
      // Zero is the end of the stream and a negative value an error; either ends this play.
      if (got <= 0) break;
      filled += static_cast<size_t>(got);
      if (filled == kRunBytes) {
        bytes += kRunBytes;
        filled = 0;
      }
    }
    ov_clear(&vf);
  }
  state.SetBytesProcessed(bytes);
}

BENCHMARK(BM_VorbisThroughConverter)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_VorbisOvReadStraight)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
