// The WAVE reader over images built here: RIFF and RF64, odd chunks, "fmt " variants, float and 32-bit samples,
// loops from "smpl" before or after "data", and headers that lie.
#include "library/core/tracked_memory.h"
#include "tests/library/sound/sound_test_support.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace {

using sound_kit::Bytes;
using sound_kit::Ds64Body;
using sound_kit::FmtBody;
using sound_kit::FmtBodyFor;
using sound_kit::SmplBody;
using sound_kit::WaveChunk;
using sound_kit::WaveImage;
using sound_test::OpenedSound;

// Each byte is i*7+1 taken modulo 256, so bytes 0, 1 and 40 are 1, 8 and 25. Because 7 is odd, any
// 256 consecutive bytes all differ, and a delivery that starts at the wrong offset shows up as
// wrong values.
Bytes Ramp(size_t bytes) {
  Bytes b(bytes);
  for (size_t i = 0; i < bytes; ++i) b[i] = static_cast<uint8_t>(i * 7 + 1);
  return b;
}

// PCM with two channels at 16 bits gives a 4-byte frame. That is why most cases below expect a
// block align of 4 and sizes in whole multiples of it.
const Bytes kStereo16Fmt = FmtBodyFor(1, 2, 22050, 16);

// One image and what opening it must give. For a refused image (opens -1) the test stops after the
// open, so the remaining fields are not checked.
struct OpenCase {
  const char* name;
  std::function<Bytes()> image;
  int opens;               // 0 or -1
  uint16_t bits;           // of the output format
  uint16_t blockAlign;
  // Bytes of converted output. This differs from the data chunk's size when samples are narrowed
  // or the data is cut.
  int64_t totalBytes;
  int64_t loopStart;       // -1: none
  int64_t loopEnd;
};

// Sizes follow from frames. 800 bytes of stereo 32-bit float are 100 frames, so 400 bytes at 16
// bits. 800 bytes of mono doubles are 100 frames, so 200 bytes. 403 data bytes keep 100 whole
// 4-byte frames, so 400 bytes. A data field of 0x7FFFFFF0 over 400 present bytes is cut to those
// 400.
const OpenCase kOpenCases[] = {
    {"PlainRiff", [] { return WaveImage({{"fmt ", kStereo16Fmt}, {"data", Ramp(400)}}); }, 0, 16, 4, 400, -1, -1},
    {"Rf64TakesDs64Size",
     [] {
       // The data field holds 0xFFFFFFFF, so the 200-byte data size has to come from the ds64
       // chunk.
       return WaveImage({{"ds64", Ds64Body(0, 200, 50)}, {"fmt ", kStereo16Fmt}, {"data", Ramp(400), 0xFFFFFFFFu}},
                        true);
     },
     0, 16, 4, 200, -1, -1},
    {"Rf64Ds64WinsOverDataField",
     [] { return WaveImage({{"ds64", Ds64Body(0, 100, 25)}, {"fmt ", kStereo16Fmt}, {"data", Ramp(400)}}, true); },
     0, 16, 4, 100, -1, -1},
    {"Rf64WithoutDs64", [] { return WaveImage({{"fmt ", kStereo16Fmt}, {"data", Ramp(400)}}, true); }, -1, 0, 0, 0, -1, -1},
    {"SixteenByteFmtWithWrongBits",
     [] { return WaveImage({{"fmt ", FmtBody(1, 2, 22050, 88200, 4, 8)}, {"data", Ramp(400)}}); }, 0, 16, 4, 400, -1, -1},
    {"OddChunksArePadded",
     [] {
       // The junk and data bodies have odd lengths (3 and 5 bytes), so each chunk after them is
       // found only by stepping over a pad byte. Mono 8-bit frames are 1 byte each, giving 5
       // output bytes.
       return WaveImage({{"junk", Ramp(3)}, {"fmt ", FmtBodyFor(1, 1, 8000, 8, 19)}, {"data", Ramp(5)},
                         {"smpl", SmplBody(1, 4)}});
     },
     0, 8, 1, 5, 1, 4},
    {"SmplBeforeData", [] { return WaveImage({{"fmt ", kStereo16Fmt}, {"smpl", SmplBody(10, 90)}, {"data", Ramp(400)}}); },
     0, 16, 4, 400, 10, 90},
    {"SmplAfterData", [] { return WaveImage({{"fmt ", kStereo16Fmt}, {"data", Ramp(400)}, {"smpl", SmplBody(7, 70)}}); },
     0, 16, 4, 400, 7, 70},
    {"Smpl59BytesHasNoLoop",
     [] { return WaveImage({{"fmt ", kStereo16Fmt}, {"data", Ramp(400)}, {"smpl", SmplBody(7, 70, 59)}}); }, 0, 16, 4,
     400, -1, -1},
    {"Rf64SmplAfterData",
     [] {
       // With the data field at 0xFFFFFFFF, the reader can reach the smpl chunk after the data
       // only by taking the data length from ds64.
       return WaveImage({{"ds64", Ds64Body(0, 400, 100)}, {"fmt ", kStereo16Fmt}, {"data", Ramp(400), 0xFFFFFFFFu},
                         {"smpl", SmplBody(3, 30)}},
                        true);
     },
     0, 16, 4, 400, 3, 30},
    {"FloatHalvesTheSize", [] { return WaveImage({{"fmt ", FmtBodyFor(3, 2, 44100, 32, 18)}, {"data", Ramp(800)}}); }, 0,
     16, 4, 400, -1, -1},
    {"DoubleQuartersTheSize", [] { return WaveImage({{"fmt ", FmtBodyFor(3, 1, 44100, 64)}, {"data", Ramp(800)}}); }, 0,
     16, 2, 200, -1, -1},
    {"Int32BecomesSixteenBits", [] { return WaveImage({{"fmt ", FmtBodyFor(1, 2, 8000, 32, 18)}, {"data", Ramp(800)}}); },
     0, 16, 4, 400, -1, -1},
    {"TwentyFourBitsAsStored", [] { return WaveImage({{"fmt ", FmtBodyFor(1, 2, 8000, 24, 18)}, {"data", Ramp(600)}}); },
     0, 24, 6, 600, -1, -1},
    {"DataCutToWholeFrames", [] { return WaveImage({{"fmt ", kStereo16Fmt}, {"data", Ramp(403)}}); }, 0, 16, 4, 400, -1, -1},
    {"DataBeyondTheFileIsCut",
     [] { return WaveImage({{"fmt ", kStereo16Fmt}, {"data", Ramp(400), 0x7FFFFFF0u}}); }, 0, 16, 4, 400, -1, -1},
    // Refused: formats the mixer would read as noise or divide by zero with, and broken structure.
    {"StereoFloatWithBlockAlign2",
     [] { return WaveImage({{"fmt ", FmtBody(3, 2, 44100, 88200, 2, 32)}, {"data", Ramp(800)}}); }, -1, 0, 0, 0, -1, -1},
    {"TwelveBitFloat", [] { return WaveImage({{"fmt ", FmtBody(3, 1, 44100, 88200, 2, 12, 18)}, {"data", Ramp(800)}}); },
     -1, 0, 0, 0, -1, -1},
    {"TwelveBitPcm", [] { return WaveImage({{"fmt ", FmtBody(1, 1, 44100, 88200, 2, 12, 18)}, {"data", Ramp(800)}}); },
     -1, 0, 0, 0, -1, -1},
    {"ZeroChannels", [] { return WaveImage({{"fmt ", FmtBody(1, 0, 44100, 88200, 2, 16)}, {"data", Ramp(800)}}); }, -1, 0,
     0, 0, -1, -1},
    {"ZeroRate", [] { return WaveImage({{"fmt ", FmtBody(1, 1, 0, 88200, 2, 16)}, {"data", Ramp(800)}}); }, -1, 0, 0, 0,
     -1, -1},
    {"ZeroBytesPerSecond", [] { return WaveImage({{"fmt ", FmtBody(1, 1, 44100, 0, 2, 16)}, {"data", Ramp(800)}}); }, -1, 0,
     0, 0, -1, -1},
    {"ZeroBlockAlign", [] { return WaveImage({{"fmt ", FmtBody(1, 1, 44100, 88200, 0, 16, 18)}, {"data", Ramp(800)}}); },
     -1, 0, 0, 0, -1, -1},
    {"CompressedTag", [] { return WaveImage({{"fmt ", FmtBody(2, 1, 44100, 88200, 2, 4, 18)}, {"data", Ramp(800)}}); }, -1,
     0, 0, 0, -1, -1},
    {"HugeFmtChunk",
     [] { return WaveImage({{"fmt ", kStereo16Fmt, 0x80000000u}, {"data", Ramp(400)}}); }, -1, 0, 0, 0, -1, -1},
    {"NoDataChunk", [] { return WaveImage({{"fmt ", kStereo16Fmt}}); }, -1, 0, 0, 0, -1, -1},
    {"DataBeforeFmt", [] { return WaveImage({{"data", Ramp(400)}, {"fmt ", kStereo16Fmt}}); }, -1, 0, 0, 0, -1, -1},
    {"NotWave",
     [] {
       // In a RIFF file, bytes 8 to 11 hold the form type after the RIFF id and size, so changing
       // byte 8 spoils it.
       Bytes b = WaveImage({{"fmt ", kStereo16Fmt}, {"data", Ramp(40)}});
       b[8] = 'X';
       return b;
     },
     -1, 0, 0, 0, -1, -1},
    {"TruncatedInFmt",
     [] {
       // 28 bytes keep the 12-byte RIFF header, the fmt chunk's 8-byte header and just 8 bytes of
       // its body.
       Bytes b = WaveImage({{"fmt ", kStereo16Fmt}, {"data", Ramp(40)}});
       b.resize(28);
       return b;
     },
     -1, 0, 0, 0, -1, -1},
    {"Empty", [] { return Bytes(); }, -1, 0, 0, 0, -1, -1},
};

class WaveOpen : public ::testing::TestWithParam<OpenCase> {};

// Every opened image must come out as integer PCM (tag 1) whose bytes per second equal block align
// times rate, whatever the stored format.
TEST_P(WaveOpen, GivesFormatSizeAndLoop) {
  const OpenCase& c = GetParam();
  OpenedSound s(c.image());
  // The platform stages are skipped so that only the WAVE stage can take the image, making any
  // refusal the reader's own.
  ASSERT_EQ(s.Open(sound_test::kSkipPlatformStages), c.opens);
  if (c.opens < 0) return;
  EXPECT_EQ(s.converter.stageKind, kSoundStageWave);
  WAVEFORMATEX f{};
  GetSoundConverterFormat(&s.converter, &f);
  EXPECT_EQ(f.wFormatTag, 1);
  EXPECT_EQ(f.wBitsPerSample, c.bits);
  EXPECT_EQ(f.nBlockAlign, c.blockAlign);
  EXPECT_EQ(f.nAvgBytesPerSec, f.nBlockAlign * f.nSamplesPerSec);
  EXPECT_EQ(GetSoundConverterOutputSize(&s.converter), c.totalBytes);
  int64_t start = 0, end = 0;
  // With no loop, the call returns -1 and still writes -1 to both ends, as the -1 expectations
  // require, since both start at 0.
  EXPECT_EQ(GetSoundConverterLoopArea(&s.converter, &start, &end), c.loopStart < 0 ? -1 : 0);
  EXPECT_EQ(start, c.loopStart);
  EXPECT_EQ(end, c.loopEnd);
  // Every image decodes to exactly its total, stepwise and whole.
  EXPECT_EQ(static_cast<int64_t>(s.RunAll(333).size()), c.totalBytes);
  EXPECT_EQ(IsSoundConverterAtEnd(&s.converter), 1);
  void* pcm = nullptr;
  uint32_t bytes = 0;
  // This is called after the stepwise run reached the end, yet it still yields the whole total. So
  // converting the whole sound starts again from the first frame instead of going on from the end.
  ASSERT_EQ(ConvertWholeSound(&s.converter, &f, &pcm, &bytes), 0);
  EXPECT_EQ(bytes, static_cast<uint32_t>(c.totalBytes));
  TrackedFree(pcm);
}

// The case names become the test names, so each must be unique and made only of letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(Images, WaveOpen, ::testing::ValuesIn(kOpenCases),
                         [](const ::testing::TestParamInfo<OpenCase>& i) { return std::string(i.param.name); });

TEST(WaveSamples, FloatBecomesSixteenBitsTruncatedAndClamped) {
  const std::vector<float> values = {1.0f, -1.0f, 0.5f, -0.5f, 2.0f, -3.0f, 0.0000001f, -0.99999f};
  OpenedSound s(WaveImage({{"fmt ", FmtBodyFor(3, 2, 44100, 32, 18)}, {"data", sound_test::FloatBytes(values)}}));
  ASSERT_EQ(s.Open(), 0);
  const Bytes pcm = s.RunAll();
  ASSERT_EQ(pcm.size(), values.size() * 2);
  // Float samples are scaled by 32768, truncated toward zero, then clamped. So 0.5 gives 16384,
  // -0.99999 gives -32767.67 and so -32767, and 0.0000001 gives 0. Both 1.0 and 2.0 exceed 32767
  // and clamp to it, while -3.0 clamps to -32768.
  const int16_t expected[] = {32767, -32768, 16384, -16384, 32767, -32768, 0, -32767};
  for (size_t i = 0; i < values.size(); ++i) EXPECT_EQ(sound_test::Sample16(pcm, i), expected[i]) << i;
}

TEST(WaveSamples, DoubleAndInt32KeepTheirTopSixteenBits) {
  Bytes doubles;
  // bit_cast keeps the double's bit pattern, which is written little-endian as the data chunk
  // stores it.
  for (double v : {0.5, -1.0}) sound_kit::PutLe64(doubles, std::bit_cast<uint64_t>(v));
  OpenedSound d(WaveImage({{"fmt ", FmtBodyFor(3, 1, 8000, 64)}, {"data", doubles}}));
  ASSERT_EQ(d.Open(), 0);
  Bytes pcm = d.RunAll();
  ASSERT_EQ(pcm.size(), 4u);
  // A double of 0.5 maps to 16384 and -1.0 maps to -32768, the same as floats.
  EXPECT_EQ(sound_test::Sample16(pcm, 0), 16384);
  EXPECT_EQ(sound_test::Sample16(pcm, 1), -32768);

  Bytes ints;
  for (uint32_t v : {0x12345678u, 0xFEDCBA98u}) sound_kit::PutLe32(ints, v);
  OpenedSound i(WaveImage({{"fmt ", FmtBodyFor(1, 1, 8000, 32, 18)}, {"data", ints}}));
  ASSERT_EQ(i.Open(), 0);
  pcm = i.RunAll();
  ASSERT_EQ(pcm.size(), 4u);
  // A 32-bit integer keeps its upper half: 0x12345678 gives 0x1234, and 0xFEDCBA98 gives 0xFEDC,
  // which is negative when read as a signed 16-bit value.
  EXPECT_EQ(sound_test::Sample16(pcm, 0), 0x1234);
  EXPECT_EQ(sound_test::Sample16(pcm, 1), static_cast<int16_t>(0xFEDC));
}

TEST(WaveSamples, PlainPcmIsDeliveredAsStored) {
  const Bytes data = Ramp(4000);
  // The 9-byte LIST chunk before fmt is odd-sized and must be skipped, pad byte included, without
  // touching the data.
  OpenedSound s(WaveImage({{"LIST", Ramp(9)}, {"fmt ", kStereo16Fmt}, {"data", data}}));
  ASSERT_EQ(s.Open(), 0);
  // A step of 777 bytes is not a multiple of the 4-byte frame, yet the pieces still join into the
  // stored bytes unchanged.
  EXPECT_EQ(s.RunAll(777), data);
  void* pcm = nullptr;
  uint32_t bytes = 0;
  WAVEFORMATEX f{};
  ASSERT_EQ(ConvertWholeSound(&s.converter, &f, &pcm, &bytes), 0);
  ASSERT_EQ(bytes, data.size());
  EXPECT_EQ(Bytes(static_cast<uint8_t*>(pcm), static_cast<uint8_t*>(pcm) + bytes), data);
  TrackedFree(pcm);
}

TEST(WaveSeek, WithinFifteenBytesNothingHappens) {
  const Bytes data = Ramp(4000);
  OpenedSound s(WaveImage({{"fmt ", kStereo16Fmt}, {"data", data}}));
  ASSERT_EQ(s.Open(), 0);
  // Seeking to frame 0 before any read targets the place the reader already stands.
  EXPECT_EQ(SeekSoundConverter(&s.converter, 0), 0);
  // Ten frames are read, so the reader now stands at frame 10, byte 40.
  EXPECT_EQ(s.Run(40), Bytes(data.begin(), data.begin() + 40));
  // 3 frames back is 12 bytes: no seek, reading goes on where it was.
  EXPECT_EQ(SeekSoundConverter(&s.converter, 7), 0);
  EXPECT_EQ(s.Run(8), Bytes(data.begin() + 40, data.begin() + 48));
  // 4 frames away (16 bytes) is a seek.
  EXPECT_EQ(SeekSoundConverter(&s.converter, 8), 0);
  // Frame 8 is byte 32, so reading restarts there.
  EXPECT_EQ(s.Run(8), Bytes(data.begin() + 32, data.begin() + 40));
}

TEST(WaveSeek, RunPastTheEndThenAFarSeekResumes) {
  const Bytes data = Ramp(400);
  OpenedSound s(WaveImage({{"fmt ", kStereo16Fmt}, {"data", data}}));
  ASSERT_EQ(s.Open(), 0);
  // 400 bytes are 100 frames; asking for 1000 gets only those.
  EXPECT_EQ(s.Run(1000).size(), 400u);
  EXPECT_EQ(IsSoundConverterAtEnd(&s.converter), 1);
  EXPECT_TRUE(s.Run(10).empty());
  // A seek within 15 bytes of the end leaves the end flag.
  EXPECT_EQ(SeekSoundConverter(&s.converter, 98), 0);
  EXPECT_EQ(IsSoundConverterAtEnd(&s.converter), 1);
  // Frame 10 is 90 frames (360 bytes) from the end, so this is a real seek that clears the end
  // flag, and reading resumes at byte 40.
  EXPECT_EQ(SeekSoundConverter(&s.converter, 10), 0);
  EXPECT_EQ(IsSoundConverterAtEnd(&s.converter), 0);
  EXPECT_EQ(s.Run(1000), Bytes(data.begin() + 40, data.end()));
}

// Because the smpl chunk follows the data, bytes past frame 100 exist in the file, yet seeks
// beyond the data must deliver none of them.
TEST(WaveSeek, BeyondTheDataReportsTheEnd) {
  OpenedSound s(WaveImage({{"fmt ", kStereo16Fmt}, {"data", Ramp(400)}, {"smpl", SmplBody(1, 2)}}));
  ASSERT_EQ(s.Open(), 0);
  // Frame 101 is one past the last of 100 frames. Both 2^40 and INT64_MAX lie far beyond it, and
  // INT64_MAX times a 4-byte frame does not fit in 64 bits. A negative frame is treated as beyond
  // the data too.
  for (int64_t sample : {int64_t{101}, int64_t{1} << 40, INT64_MAX, int64_t{-50}}) {
    EXPECT_EQ(SeekSoundConverter(&s.converter, sample), 0) << sample;
    EXPECT_TRUE(s.Run(100).empty()) << sample;
    EXPECT_EQ(IsSoundConverterAtEnd(&s.converter), 1) << sample;
  }
  // Frame 99 is the last one, so exactly one 4-byte frame remains.
  EXPECT_EQ(SeekSoundConverter(&s.converter, 99), 0);
  EXPECT_EQ(s.Run(100).size(), 4u);
}

TEST(WaveSkip, BitZeroLeavesTheFileToLaterStages) {
  OpenedSound s(WaveImage({{"fmt ", kStereo16Fmt}, {"data", Ramp(400)}}));
  // Media Foundation, the last stage, reads WAVE files too; without the platform stages nothing takes it.
  EXPECT_EQ(s.Open(kSoundSkipWave | sound_test::kSkipPlatformStages), -1);
  // A refused open leaves setupFlag at 0, and the converter is then opened again without a close.
  EXPECT_EQ(s.converter.setupFlag, 0);
  ASSERT_EQ(s.Open(kSoundSkipWave), 0);
  EXPECT_EQ(s.converter.stageKind, kSoundStageMediaFoundation);
  // The Media Foundation open succeeded, so the converter is closed before the same object is
  // opened once more.
  CloseSoundConverter(&s.converter);
  EXPECT_EQ(s.Open(0), 0);
  EXPECT_EQ(s.converter.stageKind, kSoundStageWave);
}

}  // namespace
