// The Audio Compression Manager stage over compressed WAVE files made by libsndfile: which stage takes them,
// what they decode to, seeks, the look-ahead stream, data sizes that lie, and a missing "msacm32.dll".
#include "library/sound/windows/sound_convert_windows.h"
#include "platform/include/platform_modules.h"
#include "tests/library/sound/platform_sound_support.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

using sound_kit::Bytes;
using sound_kit::WaveCodec;
using sound_test::OpenedSound;

class AcmConvert : public ::testing::Test {
 protected:
  void SetUp() override { sound_test::StartSoundConvert(); }
};

struct CodecCase {
  const char* name;
  WaveCodec codec;
  int channels;
  int rate;
  WORD tag;
  double maxRms;  // against the original tone of amplitude about 10000
};

const CodecCase kCodecs[] = {
    {"ima_adpcm_stereo", WaveCodec::ImaAdpcm, 2, 22050, WAVE_FORMAT_IMA_ADPCM, 800},
    {"ms_adpcm_mono", WaveCodec::MsAdpcm, 1, 22050, WAVE_FORMAT_ADPCM, 800},
    {"mu_law_stereo", WaveCodec::MuLaw, 2, 8000, WAVE_FORMAT_MULAW, 300},
    {"a_law_mono", WaveCodec::ALaw, 1, 8000, WAVE_FORMAT_ALAW, 300},
    {"gsm610_mono", WaveCodec::Gsm610, 1, 8000, WAVE_FORMAT_GSM610, 4000},
};

uint16_t TagOf(const Bytes& wave) {
  // The first "fmt " body follows "RIFF", size, "WAVE", "fmt ", size.
  return static_cast<uint16_t>(wave[20] | wave[21] << 8);
}

TEST_F(AcmConvert, EachTagIsKindThreeAndDecodesToTheTone) {
  for (const CodecCase& k : kCodecs) {
    SCOPED_TRACE(k.name);
    const std::vector<int16_t> tone = sound_kit::SineTone(k.channels, k.rate, k.rate / 2);
    const Bytes file = sound_kit::EncodeCompressedWave(k.codec, tone, k.channels, k.rate);
    ASSERT_FALSE(file.empty());
    ASSERT_EQ(TagOf(file), k.tag);
    OpenedSound s(file);
    ASSERT_EQ(s.Open(), 0);
    EXPECT_EQ(s.converter.stageKind, kSoundStageAcm);
    EXPECT_EQ(s.converter.outputFormat.nChannels, k.channels);
    EXPECT_EQ(s.converter.outputFormat.nSamplesPerSec, static_cast<DWORD>(k.rate));
    EXPECT_EQ(s.converter.outputFormat.wBitsPerSample, 16);
    const int64_t total = GetSoundConverterOutputSize(&s.converter);
    const Bytes pcm = s.RunAll(3000);
    // The size from block arithmetic is what the whole decode gives; it covers the tone, padded to a block.
    EXPECT_EQ(static_cast<int64_t>(pcm.size()), total);
    EXPECT_GE(pcm.size(), tone.size() * 2);
    EXPECT_LT(sound_test::RmsError(pcm, tone), k.maxRms);
  }
}

TEST_F(AcmConvert, ListBeforeFmtIsRefusedByAcmAndTakenByMediaFoundation) {
  const std::vector<int16_t> tone = sound_kit::SineTone(1, 22050, 11025);
  Bytes file = sound_kit::EncodeCompressedWave(WaveCodec::ImaAdpcm, tone, 1, 22050);
  ASSERT_FALSE(file.empty());
  const Bytes list = {'L', 'I', 'S', 'T', 4, 0, 0, 0, 'I', 'N', 'F', 'O'};
  file.insert(file.begin() + 12, list.begin(), list.end());
  OpenedSound onlyAcm(file);
  EXPECT_EQ(onlyAcm.Open(sound_test::OnlyStages(kSoundSkipAcm)), -1);
  OpenedSound any(file);
  ASSERT_EQ(any.Open(), 0);
  EXPECT_EQ(any.converter.stageKind, kSoundStageMediaFoundation);
  EXPECT_LT(sound_test::RmsError(any.RunAll(), tone), 800);
}

// The stored data size is not trusted: a size far beyond the file decodes exactly what the file holds.
TEST_F(AcmConvert, DataSizeBeyondTheStreamDecodesOnlyWhatIsThere) {
  const std::vector<int16_t> tone = sound_kit::SineTone(2, 22050, 11025);
  const Bytes file = sound_kit::EncodeCompressedWave(WaveCodec::ImaAdpcm, tone, 2, 22050);
  ASSERT_FALSE(file.empty());
  const Bytes honest = sound_test::DecodeAll(file);
  Bytes lying = file;
  size_t at = 12;
  while (at + 8 <= lying.size() && std::memcmp(lying.data() + at, "data", 4) != 0) {
    at += 8 + (lying[at + 4] | lying[at + 5] << 8 | lying[at + 6] << 16 | static_cast<uint32_t>(lying[at + 7]) << 24);
  }
  ASSERT_LT(at + 8, lying.size());
  for (int i = 4; i < 8; ++i) lying[at + i] = 0xFF;
  OpenedSound s(lying);
  ASSERT_EQ(s.Open(), 0);
  EXPECT_EQ(s.converter.dataSize, static_cast<int64_t>(file.size() - at - 8));
  EXPECT_EQ(s.RunAll(), honest);
}

// A seek then a decode gives the same bytes as the slice of a whole decode, also after the end was met.
TEST_F(AcmConvert, SeekThenDecodeEqualsTheSliceOfAWholeDecode) {
  const std::vector<int16_t> tone = sound_kit::SineTone(2, 22050, 22050);
  struct FileCase {
    const char* name;
    Bytes file;
  };
  const FileCase files[] = {
      {"ima_adpcm", sound_kit::EncodeCompressedWave(WaveCodec::ImaAdpcm, tone, 2, 22050)},
      {"ms_adpcm", sound_kit::EncodeCompressedWave(WaveCodec::MsAdpcm, tone, 2, 22050)},
      {"mp3", sound_kit::EncodeMp3(tone, 2, 22050, 64)},
  };
  for (const FileCase& f : files) {
    SCOPED_TRACE(f.name);
    ASSERT_FALSE(f.file.empty());
    const Bytes whole = sound_test::DecodeAll(f.file);
    ASSERT_GT(whole.size(), 40000u);
    OpenedSound s(f.file);
    ASSERT_EQ(s.Open(), 0);
    ASSERT_EQ(s.converter.stageKind, kSoundStageAcm);
    const int64_t samples[] = {7001, 1234, 9000, 0, 3};  // forward, backward, forward, to the start, near it
    for (int64_t sample : samples) {
      ASSERT_EQ(SeekSoundConverter(&s.converter, sample), 0);
      const Bytes got = s.Run(4000);
      const size_t from = static_cast<size_t>(sample) * 4;
      ASSERT_EQ(got, Bytes(whole.begin() + from, whole.begin() + from + 4000)) << "sample " << sample;
    }
    s.RunAll();
    ASSERT_EQ(IsSoundConverterAtEnd(&s.converter), 1);
    ASSERT_EQ(SeekSoundConverter(&s.converter, 5000), 0);
    EXPECT_EQ(IsSoundConverterAtEnd(&s.converter), 0);
    EXPECT_EQ(s.Run(4000), Bytes(whole.begin() + 20000, whole.begin() + 24000));
  }
}

// Stream B trails the loop-back point, so a seek back to it costs a few conversions; one to a point before
// stream B restarts from the first byte and costs as many as decoding up to it.
TEST_F(AcmConvert, LookAheadStreamMakesTheLoopBackCheap) {
  const std::vector<int16_t> tone = sound_kit::SineTone(2, 22050, 22050);
  const Bytes file = sound_kit::EncodeCompressedWave(WaveCodec::ImaAdpcm, tone, 2, 22050);
  const Bytes whole = sound_test::DecodeAll(file);
  const int64_t loopBack = 15000;
  OpenedSound s(file);
  ASSERT_EQ(s.Open(), 0);
  SetSoundConverterLoopBackSample(&s.converter, loopBack);
  s.RunAll(2000);  // many decode steps: stream B catches up with the point
  const SOUND_CONVERTER_ACM& a = s.converter.stageData.acm;
  EXPECT_LE(a.streamBOutputBytes, loopBack * 4);
  EXPECT_GE(a.streamBOutputBytes, loopBack * 4 - 10240 - 8192);

  int64_t before = SoundConvertAcmConversionCount.load();
  ASSERT_EQ(SeekSoundConverter(&s.converter, loopBack), 0);
  const int64_t fromStreamB = SoundConvertAcmConversionCount.load() - before;
  EXPECT_EQ(s.Run(4000), Bytes(whole.begin() + loopBack * 4, whole.begin() + loopBack * 4 + 4000));

  // Before stream B's position (which restarted at the data start after the swap, then advanced a little).
  s.RunAll(2000);
  before = SoundConvertAcmConversionCount.load();
  ASSERT_EQ(SeekSoundConverter(&s.converter, loopBack), 0);
  ASSERT_EQ(SeekSoundConverter(&s.converter, 100), 0);
  ASSERT_EQ(SeekSoundConverter(&s.converter, loopBack), 0);
  const int64_t fromStart = SoundConvertAcmConversionCount.load() - before;
  EXPECT_EQ(s.Run(4000), Bytes(whole.begin() + loopBack * 4, whole.begin() + loopBack * 4 + 4000));
  EXPECT_LE(fromStreamB, 3);
  EXPECT_GT(fromStart, fromStreamB + 5);

  // A loop-back point moved behind stream B restarts it, and it trails the new point.
  s.RunAll(2000);
  ASSERT_GT(a.streamBOutputBytes, 5000 * 4);
  SetSoundConverterLoopBackSample(&s.converter, 5000);
  ASSERT_EQ(SeekSoundConverter(&s.converter, 0), 0);
  s.RunAll(2000);
  EXPECT_LE(a.streamBOutputBytes, 5000 * 4);
  EXPECT_GE(a.streamBOutputBytes, 5000 * 4 - 10240 - 8192);
  before = SoundConvertAcmConversionCount.load();
  ASSERT_EQ(SeekSoundConverter(&s.converter, 5000), 0);
  EXPECT_LE(SoundConvertAcmConversionCount.load() - before, 3);
  EXPECT_EQ(s.Run(4000), Bytes(whole.begin() + 5000 * 4, whole.begin() + 5000 * 4 + 4000));
}

// MPEG Layer-3 frames inside a WAVE file (format tag 0x55, its 12 specific bytes as a WAVE writer puts them): the
// frame size is read from its own bytes, so the sample count is the frames' count times 1152 at any length.
TEST_F(AcmConvert, Mp3InsideWaveCountsItsFrames) {
  constexpr int kRate = 48000;
  constexpr int kFrameBytes = 96;  // 32 kbit/s at 48 kHz: 144000 * 32 / 48000, never padded
  constexpr int kFrameSamples = 1152;
  const Bytes encoded = sound_kit::EncodeMp3(sound_kit::SineTone(1, kRate, kRate), 1, kRate, 32);
  ASSERT_GT(encoded.size(), size_t(4 * kFrameBytes));
  ASSERT_EQ(encoded[0], 0xFF);
  ASSERT_EQ(encoded.size() % kFrameBytes, 0u);
  for (double seconds : {1.5, 240.0}) {
    SCOPED_TRACE(seconds);
    const size_t frames = size_t(seconds * kRate / kFrameSamples) + 1;
    Bytes data;
    while (data.size() < frames * kFrameBytes) data.insert(data.end(), encoded.begin(), encoded.end());
    data.resize(frames * kFrameBytes);
    Bytes file = {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E', 'f', 'm', 't', ' ', 30, 0, 0, 0};
    auto put = [&file](uint32_t v, int bytes) {
      for (int i = 0; i < bytes; ++i) file.push_back(uint8_t(v >> (8 * i)));
    };
    put(WAVE_FORMAT_MPEGLAYER3, 2), put(1, 2), put(kRate, 4), put(4000, 4), put(1, 2), put(0, 2), put(12, 2);
    put(MPEGLAYER3_ID_MPEG, 2), put(2, 4), put(kFrameBytes, 2), put(1, 2), put(1393, 2);
    file.insert(file.end(), {'d', 'a', 't', 'a'});
    put(uint32_t(data.size()), 4);
    file.insert(file.end(), data.begin(), data.end());
    const uint32_t riff = uint32_t(file.size() - 8);
    for (int i = 0; i < 4; ++i) file[4 + i] = uint8_t(riff >> (8 * i));

    OpenedSound s(file);
    ASSERT_EQ(s.Open(sound_test::OnlyStages(kSoundSkipAcm)), 0);
    EXPECT_EQ(s.converter.stageKind, kSoundStageAcm);
    EXPECT_EQ(s.converter.outputFormat.nSamplesPerSec, DWORD(kRate));
    const int64_t total = GetSoundConverterOutputSize(&s.converter);
    EXPECT_EQ(total / s.converter.outputFormat.nBlockAlign, int64_t(frames) * kFrameSamples);
    EXPECT_GE(total / s.converter.outputFormat.nBlockAlign, int64_t(seconds * kRate));
    EXPECT_EQ(s.Run(4096).size(), 4096u);
  }
}

// Without "msacm32.dll", or with one of its eight functions missing, both ACM stages refuse every stream.
TEST_F(AcmConvert, MissingLibraryOrFunctionRefusesEveryStream) {
  const std::vector<int16_t> tone = sound_kit::SineTone(1, 22050, 4410);
  const Bytes wave = sound_kit::EncodeCompressedWave(WaveCodec::ImaAdpcm, tone, 1, 22050);
  const Bytes mp3 = sound_kit::EncodeMp3(tone, 1, 22050, 64);
  const int acmOnly = sound_test::OnlyStages(kSoundSkipAcm | kSoundSkipMp3Frames);
  struct HideCase {
    const char* module;
    const char* function;  // null: the whole module
  };
  const HideCase cases[] = {{"msacm32.dll", nullptr}, {"msacm32.dll", "acmStreamSize"}, {"msacm32.dll", "acmMetrics"}};
  for (const HideCase& h : cases) {
    SCOPED_TRACE(h.function ? h.function : h.module);
    TerminateSoundConvert();
    if (h.function) PlatformHideFunction(h.module, h.function, true);
    else PlatformHideModule(h.module, true);
    EXPECT_EQ(InitializeSoundConvert(), -1);
    EXPECT_EQ(OpenedSound(wave).Open(acmOnly), -1);
    EXPECT_EQ(OpenedSound(mp3).Open(acmOnly), -1);
    PlatformUnhideAll();
    TerminateSoundConvert();
    EXPECT_EQ(InitializeSoundConvert(), 0);
    EXPECT_EQ(OpenedSound(wave).Open(acmOnly), 0);
  }
}

}  // namespace
