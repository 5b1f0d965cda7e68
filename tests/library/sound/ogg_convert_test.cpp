// The Ogg Vorbis and Opus stages over sounds encoded here with libvorbisenc and libopusenc.
#include "library/core/tracked_memory.h"
#include "tests/library/sound/sound_test_support.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {

using sound_kit::Bytes;
using sound_test::OpenedSound;

// Frames per channel in every test sound; the totals below are kFrames × 4 bytes for stereo
// 16-bit, 24000, and kFrames × 12 for six channels.
constexpr int kFrames = 6000;

// Encodes a sine tone of kFrames frames with the given comments, by default stereo at 44100 Hz.
Bytes Vorbis(const std::vector<std::string>& comments, int channels = 2, int rate = 44100) {
  static_assert(kFrames > 0);
  return sound_kit::EncodeOggVorbis(sound_kit::SineTone(channels, rate, kFrames), channels, rate, comments);
}

// Opus sounds are made at 48000 Hz only, the rate the format checks below expect.
Bytes Opus(const std::vector<std::string>& comments, int channels = 2) {
  return sound_kit::EncodeOpus(sound_kit::SineTone(channels, 48000, kFrames), channels, 48000, comments);
}

// One loop case: the comments written into the file and the loop area expected from them.
struct LoopCase {
  const char* name;
  std::vector<std::string> comments;
  int64_t start;  // -1: no loop; end -2 means the total length
  int64_t end;
};

// A start with a length ends at start plus length, 100 + 50 = 150; when tags repeat, the last
// LOOPSTART counts, 300 + 10 = 310; leading blanks and a plus sign are read, so " +20" gives 20
// and 20 + 5 = 25. Tag names must be upper case, and a length of 0 with no start means no loop.
const LoopCase kLoopCases[] = {
    {"StartAndLength", {"LOOPSTART=100", "LOOPLENGTH=50"}, 100, 150},
    {"StartOnlyRunsToTheEnd", {"TITLE=x", "LOOPSTART=100"}, 100, -2},
    {"LengthOnlyStartsAtZero", {"LOOPLENGTH=50"}, 0, 50},
    {"LengthZeroAloneIsNoLoop", {"LOOPLENGTH=0"}, -1, -1},
    {"LowerCaseIsIgnored", {"loopstart=100", "looplength=50"}, -1, -1},
    {"LaterStartWins", {"LOOPSTART=100", "LOOPLENGTH=10", "LOOPSTART=300"}, 300, 310},
    {"WhiteSpaceAndSign", {"LOOPSTART= +20", "LOOPLENGTH=5"}, 20, 25},
    {"NoComments", {}, -1, -1},
};

class VorbisLoop : public ::testing::TestWithParam<LoopCase> {};

TEST_P(VorbisLoop, ComesFromTheComments) {
  const LoopCase& c = GetParam();
  OpenedSound s(Vorbis(c.comments));
  ASSERT_EQ(s.Open(), 0);
  ASSERT_EQ(s.converter.stageKind, kSoundStageOggVorbis);
  int64_t start = 0, end = 0;
  // The loop query returns -1 when there is no loop and then writes -1 to both ends, which the
  // start and end checks rely on.
  EXPECT_EQ(GetSoundConverterLoopArea(&s.converter, &start, &end), c.start < 0 ? -1 : 0);
  EXPECT_EQ(start, c.start);
  EXPECT_EQ(end, c.end == -2 ? kFrames : c.end);
}

// The case names become the test names.
INSTANTIATE_TEST_SUITE_P(Comments, VorbisLoop, ::testing::ValuesIn(kLoopCases),
                         [](const ::testing::TestParamInfo<LoopCase>& i) { return std::string(i.param.name); });

TEST(Vorbis, StereoSixteenBitsFormatAndTotal) {
  OpenedSound s(Vorbis({}));
  ASSERT_EQ(s.Open(), 0);
  WAVEFORMATEX f{};
  GetSoundConverterFormat(&s.converter, &f);
  EXPECT_EQ(f.wFormatTag, 1);
  EXPECT_EQ(f.nChannels, 2);
  EXPECT_EQ(f.nSamplesPerSec, 44100u);
  EXPECT_EQ(f.wBitsPerSample, 16);
  EXPECT_EQ(f.nBlockAlign, 4);
  // 176400 bytes a second = 44100 × 4.
  EXPECT_EQ(f.nAvgBytesPerSec, 176400u);
  EXPECT_EQ(GetSoundConverterOutputSize(&s.converter), kFrames * 4);
  void* pcm = nullptr;
  uint32_t bytes = 0;
  // The whole decode is handed back in a buffer that is freed with TrackedFree.
  ASSERT_EQ(ConvertWholeSound(&s.converter, &f, &pcm, &bytes), 0);
  EXPECT_EQ(bytes, static_cast<uint32_t>(kFrames * 4));
  TrackedFree(pcm);
}

TEST(Vorbis, EightBitOptionGivesUnsignedBytes) {
  const Bytes file = Vorbis({});
  OpenedSound wide(file);
  OpenedSound narrow(file);
  // The second argument to Open is the bytes per sample: 2 gives 16-bit output, 1 gives 8-bit.
  ASSERT_EQ(wide.Open(0, 2), 0);
  ASSERT_EQ(narrow.Open(0, 1), 0);
  WAVEFORMATEX f{};
  GetSoundConverterFormat(&narrow.converter, &f);
  EXPECT_EQ(f.wBitsPerSample, 8);
  EXPECT_EQ(f.nBlockAlign, 2);
  // 88200 = 44100 × 2 channels × 1 byte.
  EXPECT_EQ(f.nAvgBytesPerSec, 88200u);
  const Bytes w = wide.RunAll();
  const Bytes n = narrow.RunAll();
  ASSERT_EQ(w.size(), static_cast<size_t>(kFrames * 4));
  ASSERT_EQ(n.size(), static_cast<size_t>(kFrames * 2));
  // Every 97th sample is compared: the unsigned 8-bit sample minus 128 must lie within 1 of the
  // high byte of the matching 16-bit sample; a 16-bit 0x1234 has high byte 18, so the 8-bit sample
  // should be about 146.
  for (size_t i = 0; i < n.size(); i += 97) {
    const int high = sound_test::Sample16(w, i) >> 8;
    EXPECT_LE(std::abs((n[i] - 128) - high), 1) << i;
  }
  // Only 1 and 2 bytes per sample exist.
  OpenedSound odd(file);
  // Three bytes per sample fails the open; with the Opus and platform stages skipped, no other
  // stage can take the file instead.
  EXPECT_EQ(odd.Open(kSoundSkipOpus | sound_test::kSkipPlatformStages, 3), -1);
}

TEST(Vorbis, VariantOneOpensInTwoStepsAndDecodesAlike) {
  const Bytes file = Vorbis({"LOOPSTART=10"});
  OpenedSound a(file);
  OpenedSound b(file);
  // The third argument picks variant 0 or 1 of the open; both must decode to the same bytes, and
  // variant 1 still reads the LOOPSTART comment.
  ASSERT_EQ(a.Open(0, 2, 0), 0);
  ASSERT_EQ(b.Open(0, 2, 1), 0);
  EXPECT_EQ(b.converter.stageKind, kSoundStageOggVorbis);
  EXPECT_EQ(a.RunAll(), b.RunAll());
  int64_t start = 0;
  // A null end pointer is accepted when only the start is wanted.
  EXPECT_EQ(GetSoundConverterLoopArea(&b.converter, &start, nullptr), 0);
  EXPECT_EQ(start, 10);
}

TEST(Vorbis, SeekThenReadEqualsThatSliceOfTheWhole) {
  const Bytes file = Vorbis({});
  OpenedSound s(file);
  ASSERT_EQ(s.Open(), 0);
  // The whole decode in 4096-byte reads is the reference; the reads after each seek use 1500-byte
  // pieces, so the two runs break at different places.
  const Bytes whole = s.RunAll(4096);
  ASSERT_EQ(whole.size(), static_cast<size_t>(kFrames * 4));
  for (int64_t sample : {int64_t{2500}, int64_t{17}, int64_t{5990}, int64_t{0}}) {
    ASSERT_EQ(SeekSoundConverter(&s.converter, sample), 0);
    // After a seek the output position is the sample in bytes: 2500 frames give 10000.
    EXPECT_EQ(s.converter.outputPosition, sample * 4);
    const Bytes part = s.RunAll(1500);
    EXPECT_EQ(part, Bytes(whole.begin() + sample * 4, whole.end())) << sample;
  }
}

TEST(Vorbis, SeekPastTheEndReportsTheEnd) {
  OpenedSound s(Vorbis({}));
  ASSERT_EQ(s.Open(), 0);
  EXPECT_EQ(s.Run(400).size(), 400u);
  // A seek beyond the end still returns 0; the next read gives nothing and the converter reports
  // its end.
  EXPECT_EQ(SeekSoundConverter(&s.converter, kFrames + 1000), 0);
  EXPECT_TRUE(s.Run(400).empty());
  EXPECT_EQ(IsSoundConverterAtEnd(&s.converter), 1);
  EXPECT_EQ(SeekSoundConverter(&s.converter, kFrames - 10), 0);
  // A seek back from the end works again: 10 frames remain, 40 bytes.
  EXPECT_EQ(s.Run(400).size(), 40u);
}

TEST(Opus, FortyEightKilohertzSixteenBitsAndNoLoop) {
  OpenedSound s(Opus({"LOOPSTART=100", "LOOPLENGTH=50"}));
  ASSERT_EQ(s.Open(), 0);
  EXPECT_EQ(s.converter.stageKind, kSoundStageOpus);
  WAVEFORMATEX f{};
  GetSoundConverterFormat(&s.converter, &f);
  EXPECT_EQ(f.nChannels, 2);
  EXPECT_EQ(f.nSamplesPerSec, 48000u);
  EXPECT_EQ(f.wBitsPerSample, 16);
  EXPECT_EQ(f.nBlockAlign, 4);
  EXPECT_EQ(f.nAvgBytesPerSec, 192000u);
  EXPECT_EQ(GetSoundConverterOutputSize(&s.converter), kFrames * 4);
  int64_t start = 0, end = 0;
  // The Opus stage reports no loop even though the file carries loop comments.
  EXPECT_EQ(GetSoundConverterLoopArea(&s.converter, &start, &end), -1);
  EXPECT_EQ(start, -1);
  EXPECT_EQ(end, -1);
  // 999-byte reads, not a multiple of the 4-byte frame, still add up to the whole.
  EXPECT_EQ(s.RunAll(999).size(), static_cast<size_t>(kFrames * 4));
}

TEST(Opus, ManyChannelsStillDecode) {
  OpenedSound s(Opus({}, 6));
  ASSERT_EQ(s.Open(), 0);
  // Six channels × 2 bytes = 12 bytes a frame.
  EXPECT_EQ(s.converter.outputFormat.nBlockAlign, 12);
  EXPECT_EQ(s.RunAll().size(), static_cast<size_t>(kFrames * 12));
}

TEST(Opus, SeekPastTheEndReportsTheEnd) {
  OpenedSound s(Opus({}));
  ASSERT_EQ(s.Open(), 0);
  EXPECT_EQ(SeekSoundConverter(&s.converter, kFrames * 2), 0);
  EXPECT_TRUE(s.Run(400).empty());
  EXPECT_EQ(SeekSoundConverter(&s.converter, kFrames - 100), 0);
  // 100 frames remain after the seek, 400 bytes.
  EXPECT_EQ(s.RunAll().size(), 400u);
}

TEST(OggSkip, StagesOnlyTakeTheirOwnCodec) {
  const Bytes vorbis = Vorbis({});
  const Bytes opus = Opus({});
  // One case: the file, the skip flags given to Open, the expected return and, when that is 0, the
  // stage that took the file.
  struct Case {
    const Bytes* file;
    int skipFlags;
    int opens;
    int kind;
  } cases[] = {
      {&vorbis, 0, 0, kSoundStageOggVorbis},
      // With bit 1 set the Opus stage refuses Vorbis and Media Foundation takes it; without the platform
      // stages nothing does.
      {&vorbis, kSoundSkipOggVorbis, 0, kSoundStageMediaFoundation},
      {&vorbis, kSoundSkipOggVorbis | sound_test::kSkipPlatformStages, -1, -1},
      {&opus, 0, 0, kSoundStageOpus},
      {&opus, kSoundSkipOpus | sound_test::kSkipPlatformStages, -1, -1},
      // The movie player's "only the Ogg Vorbis stage".
      {&vorbis, -3, 0, kSoundStageOggVorbis},
      {&opus, -3, -1, -1},
  };
  for (const Case& c : cases) {
    OpenedSound s(*c.file);
    ASSERT_EQ(s.Open(c.skipFlags), c.opens) << c.skipFlags;
    if (c.opens == 0) {
      EXPECT_EQ(s.converter.stageKind, c.kind);
    }
  }
}

}  // namespace
