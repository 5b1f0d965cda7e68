// MP3 decoding of a 10-second stereo 44.1 kHz 128 kbit/s file (made with lame at set-up): through the library's
// converter (the MP3 open's frame scan, then the Audio Compression Manager stage over libmpg123) in 64 KiB runs,
// against libmpg123 straight over the same bytes in memory. The goal is 0.9 or more of libmpg123's throughput:
// the converter adds the scan, one copy of the data and one copy out of its output buffer.
#include "bench/bench_ratio.h"
#include "library/file/memory_stream.h"
#include "library/sound/sound_convert.h"
#include "tools/zarv-sound/compressed_writer.h"

#include <benchmark/benchmark.h>
#include <mpg123.h>

#include <vector>

namespace {

const sound_kit::Bytes& Sound() {
  static const sound_kit::Bytes sound = sound_kit::EncodeMp3(sound_kit::SineTone(2, 44100, 441000), 2, 44100, 128);
  return sound;
}

constexpr size_t kRunBytes = 65536;

void BM_Mp3ThroughConverter(benchmark::State& state) {
  InitializeSoundConvert();
  const sound_kit::Bytes& sound = Sound();
  std::vector<uint8_t> out(kRunBytes);
  int64_t bytes = 0;
  for (auto _ : state) {
    MEMORY_STREAM* ms = CreateMemStream(sound.data(), sound.size());
    const STREAM_DATA stream{*GetMemStreamFunctions(), ms};
    SOUND_CONVERTER converter{};
    if (OpenSoundConverter(&converter, &stream, 0, 2, 0) == 0) {
      uint32_t got = 0;
      while ((got = RunSoundConverter(&converter, out.data(), kRunBytes)) == kRunBytes) bytes += kRunBytes;
      bytes += got;
      CloseSoundConverter(&converter);
    }
    MemStream_Close(ms);
  }
  state.SetBytesProcessed(bytes);
}

void BM_Mp3Mpg123Straight(benchmark::State& state) {
  const sound_kit::Bytes& sound = Sound();
  std::vector<uint8_t> out(kRunBytes);
  int64_t bytes = 0;
  for (auto _ : state) {
    mpg123_handle* h = mpg123_new(nullptr, nullptr);
    // Frame for frame, as the converter decodes: no gapless trimming.
    mpg123_param(h, MPG123_REMOVE_FLAGS, MPG123_GAPLESS, 0);
    mpg123_param(h, MPG123_ADD_FLAGS, MPG123_QUIET, 0);
    mpg123_format_none(h);
    mpg123_format(h, 44100, MPG123_STEREO, MPG123_ENC_SIGNED_16);
    mpg123_open_feed(h);
    mpg123_feed(h, sound.data(), sound.size());
    for (;;) {
      size_t got = 0;
      const int r = mpg123_read(h, out.data(), kRunBytes, &got);
      bytes += static_cast<int64_t>(got);
      if (r != MPG123_OK && r != MPG123_NEW_FORMAT) break;
    }
    mpg123_delete(h);
  }
  state.SetBytesProcessed(bytes);
}

BENCHMARK(BM_Mp3ThroughConverter)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Mp3Mpg123Straight)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  return bench::RunWithRatios(argc, argv, {{"MP3 converter/libmpg123", "BM_Mp3ThroughConverter", "BM_Mp3Mpg123Straight", 0.9}});
}
