// zarv-sound: shows what the library's sound converter makes of a file and writes the PCM it delivers.
//   zarv-sound decode IN OUT.wav [--skip N]
#include "library/core/char_code.h"
#include "library/core/log.h"
#include "library/core/tracked_memory.h"
#include "library/file/file_system.h"
#include "library/sound/sound_convert.h"
#include "tools/zarv-sound/sound_writer.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace {

int Usage() {
  std::fprintf(stderr,
               "usage:\n"
               "  zarv-sound decode <in> <out.wav> [--skip N]   N: skip flags (bit 0 WAVE, 1 Ogg Vorbis, 2 Opus, ...)\n");
  return 2;
}

std::u16string ToWide(const std::string& utf8) {
  std::vector<char> out(utf8.size() * 2 + 4);
  const int n = TranscodeString(utf8.c_str(), -1, 65001, out.data(), static_cast<int>(out.size()), 1200);
  std::u16string wide(n >= 2 ? static_cast<size_t>(n - 2) / 2 : 0, u'\0');
  std::memcpy(wide.data(), out.data(), wide.size() * 2);
  return wide;
}

const char* StageName(int kind) {
  switch (kind) {
    case kSoundStageWave: return "WAVE";
    case kSoundStageOggVorbis: return "Ogg Vorbis";
    case kSoundStageOpus: return "Opus";
    case kSoundStageAcm: return "Audio Compression Manager";
    case kSoundStageDirectShowMp3: return "DirectShow MP3";
    case kSoundStageMediaFoundation: return "Media Foundation";
    default: return "unknown";
  }
}

int Decode(const std::string& in, const std::string& out, int skipFlags) {
  const std::u16string path = ToWide(in);
  void* file = StreamForward_Open(path.c_str(), 0, 1, 0);
  if (!file) {
    std::fprintf(stderr, "zarv-sound: cannot open %s\n", in.c_str());
    return 1;
  }
  STREAM_DATA stream{*GetForwardStreamFunctions(), file};
  // As library start-up does: the module start loads the Audio Compression Manager for the platform stages.
  InitializeSoundConvert();
  SOUND_CONVERTER converter{};
  // Byte option 2 and variant 0: what sound start-up gives every load.
  if (OpenSoundConverter(&converter, &stream, skipFlags, 2, 0) < 0) {
    std::fprintf(stderr, "zarv-sound: no stage accepts %s\n", in.c_str());
    StreamForward_Close(file);
    return 1;
  }
  WAVEFORMATEX f{};
  GetSoundConverterFormat(&converter, &f);
  int64_t loopStart = -1, loopEnd = -1;
  const int hasLoop = GetSoundConverterLoopArea(&converter, &loopStart, &loopEnd) == 0;
  std::printf("stage kind: %d (%s)\n", converter.stageKind, StageName(converter.stageKind));
  std::printf("format: tag %u, %u channels, %u Hz, %u bits, block align %u, %u bytes per second\n", f.wFormatTag,
              f.nChannels, f.nSamplesPerSec, f.wBitsPerSample, f.nBlockAlign, f.nAvgBytesPerSec);
  std::printf("total: %lld bytes\n", static_cast<long long>(GetSoundConverterOutputSize(&converter)));
  if (hasLoop) std::printf("loop: samples %lld to %lld\n", static_cast<long long>(loopStart), static_cast<long long>(loopEnd));
  else std::printf("loop: none\n");

  // Runs in steps, as a stream sound does, so a long sound never sits in memory whole.
  std::vector<uint8_t> pcm;
  std::vector<uint8_t> step(65536);
  for (;;) {
    const uint32_t got = RunSoundConverter(&converter, step.data(), static_cast<uint32_t>(step.size()));
    pcm.insert(pcm.end(), step.begin(), step.begin() + got);
    if (got < step.size()) break;
  }
  CloseSoundConverter(&converter);
  StreamForward_Close(file);

  const sound_kit::Bytes wave = sound_kit::PcmWave(f.nChannels, f.nSamplesPerSec, f.wBitsPerSample, pcm.data(), pcm.size());
  std::ofstream o(out, std::ios::binary);
  o.write(reinterpret_cast<const char*>(wave.data()), static_cast<std::streamsize>(wave.size()));
  if (!o) {
    std::fprintf(stderr, "zarv-sound: cannot write %s\n", out.c_str());
    return 1;
  }
  std::printf("written: %zu bytes of PCM\n", pcm.size());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  // The library would write its "Log.txt" into whatever folder the tool runs in; the tool reports on stderr.
  SetLogOutputEnabled(0);
  if (argc < 4 || std::string(argv[1]) != "decode") return Usage();
  int skipFlags = 0;
  std::vector<std::string> positional;
  for (int i = 2; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--skip" && i + 1 < argc) skipFlags = static_cast<int>(std::strtol(argv[++i], nullptr, 0));
    else positional.push_back(a);
  }
  if (positional.size() != 2) return Usage();
  return Decode(positional[0], positional[1], skipFlags);
}
