// MP3 framing: the frame header parser against the MPEG tables, and the MP3 open's scan over files made by lame
// (ID3v2 and ID3v1 tags, a change of sample rate, trailing junk).
#include "library/sound/windows/sound_convert_windows.h"
#include "tests/library/sound/platform_sound_support.h"

#include <gtest/gtest.h>

namespace {

using sound_kit::Bytes;
using sound_test::OpenedSound;

// One row of the header table: the four header bytes, the return code expected from the parser,
// and the fields expected when that code is 0.
struct HeaderCase {
  const char* name;
  uint8_t bytes[4];
  int result;
  int frameLength;
  int samplesPerFrame;
  int sampleRate;
  int channels;
};

const HeaderCase kHeaders[] = {
    {"mpeg1_layer3_128k_44100", {0xFF, 0xFB, 0x90, 0x00}, 0, 417, 1152, 44100, 2},
    {"mpeg1_layer3_128k_44100_padded", {0xFF, 0xFB, 0x92, 0x00}, 0, 418, 1152, 44100, 2},
    {"mpeg2_layer3_64k_22050_mono", {0xFF, 0xF3, 0x80, 0xC0}, 0, 208, 576, 22050, 1},
    {"mpeg25_layer3_8k_8000", {0xFF, 0xE3, 0x18, 0x00}, 0, 72, 576, 8000, 2},
    {"mpeg1_layer1_32k_32000", {0xFF, 0xFF, 0x18, 0x00}, 0, 48, 384, 32000, 2},
    {"mpeg1_layer2_192k_48000", {0xFF, 0xFD, 0xA4, 0x00}, 0, 576, 1152, 48000, 2},
    {"free_format", {0xFF, 0xFB, 0x00, 0x00}, 0, 0, 1152, 44100, 2},
    {"reserved_version", {0xFF, 0xEB, 0x90, 0x00}, -1, 0, 0, 0, 0},
    {"reserved_layer", {0xFF, 0xF9, 0x90, 0x00}, -1, 0, 0, 0, 0},
    {"bit_rate_index_15", {0xFF, 0xFB, 0xF0, 0x00}, -1, 0, 0, 0, 0},
    {"sampling_index_3", {0xFF, 0xFB, 0x9C, 0x00}, -1, 0, 0, 0, 0},
    {"no_sync_first_byte", {0xFE, 0xFB, 0x90, 0x00}, -2, 0, 0, 0, 0},
    {"no_sync_second_byte", {0xFF, 0x1B, 0x90, 0x00}, -2, 0, 0, 0, 0},
};

// Each row runs through ParseMP3FrameHeader on its own; the trace names the row that fails.
TEST(Mp3FrameHeader, FieldsFollowTheMpegTables) {
  for (const HeaderCase& h : kHeaders) {
    SCOPED_TRACE(h.name);
    MP3_FRAME_INFO f{};
    // ASSERT stops at the first wrong return code, since checking the fields of a header parsed
    // the wrong way would add nothing.
    ASSERT_EQ(ParseMP3FrameHeader(h.bytes, &f), h.result);
    // For -1 and -2 the record is not compared, so the parser need not fill or clear it when it
    // fails.
    if (h.result != 0) continue;
    EXPECT_EQ(f.frameLength, h.frameLength);
    EXPECT_EQ(f.samplesPerFrame, h.samplesPerFrame);
    EXPECT_EQ(f.sampleRate, h.sampleRate);
    EXPECT_EQ(f.channels, h.channels);
  }
}

class Mp3Open : public ::testing::Test {
 protected:
  void SetUp() override { sound_test::StartSoundConvert(); }
  // The skip flags that leave the MP3 frame scan as the only stage in play, so a file it refuses
  // fails the open and no other stage takes it.
  static int Mp3Only() { return sound_test::OnlyStages(kSoundSkipMp3Frames); }
  // Half a second of stereo at 44100 Hz: 22050 frames × 2 channels gives tone_.size() of 44100
  // samples, so tone_.size() × 2 is the input in bytes.
  std::vector<int16_t> tone_ = sound_kit::SineTone(2, 44100, 22050);
};

TEST_F(Mp3Open, Mpeg1FileDecodesFrameForFrame) {
  const Bytes mp3 = sound_kit::EncodeMp3(tone_, 2, 44100, 128);
  ASSERT_FALSE(mp3.empty());
  OpenedSound s(mp3);
  ASSERT_EQ(s.Open(), 0);
  EXPECT_EQ(s.converter.stageKind, kSoundStageAcm);
  EXPECT_EQ(s.converter.dataStart, 0);
  EXPECT_EQ(s.converter.outputFormat.nSamplesPerSec, 44100u);
  const int64_t total = GetSoundConverterOutputSize(&s.converter);
  // Each MPEG-1 layer III frame decodes to 1152 stereo frames of four bytes, 4608 bytes, so a
  // total counted from whole frames is a multiple of it.
  EXPECT_EQ(total % (1152 * 4), 0);
  const Bytes pcm = s.RunAll();
  EXPECT_EQ(static_cast<int64_t>(pcm.size()), total);
  // The decode may be longer than the input by the encoder's padding, but never shorter.
  EXPECT_GE(pcm.size(), tone_.size() * 2);
}

// The scan starts after the tag (10 + 1000 bytes); bytes in the tag that look like a broken frame are not read.
TEST_F(Mp3Open, Id3v2TagOfSyncsafeSize1000StartsTheScanAt1010) {
  Bytes file = sound_kit::Id3v2Tag(1000);
  // The syncsafe size in the header's last two bytes: 0x07 × 128 + 0x68 = 896 + 104 = 1000.
  ASSERT_EQ(file[8], 0x07);
  ASSERT_EQ(file[9], 0x68);
  // Sync-like bytes in the middle of the tag and on its last byte, directly before the first real
  // frame; a scan that began inside the tag could take them for a frame start.
  file[500] = 0xFF;
  file[501] = 0xFF;
  file[1009] = 0xFF;
  const Bytes mp3 = sound_kit::EncodeMp3(tone_, 2, 44100, 128);
  file.insert(file.end(), mp3.begin(), mp3.end());
  OpenedSound s(file);
  ASSERT_EQ(s.Open(Mp3Only()), 0);
  // The data size equals the encoder's whole output, so no byte of the tag is counted.
  EXPECT_EQ(s.converter.dataStart, 1010);
  EXPECT_EQ(s.converter.dataSize, static_cast<int64_t>(mp3.size()));
}

TEST_F(Mp3Open, Id3v1TagIsNeverScanned) {
  Bytes file = sound_kit::EncodeMp3(tone_, 2, 44100, 128);
  const size_t frames = file.size();
  const Bytes tag = sound_kit::Id3v1Tag();
  file.insert(file.end(), tag.begin(), tag.end());
  OpenedSound s(file);
  ASSERT_EQ(s.Open(Mp3Only()), 0);
  // Only the frames are counted; the appended tag lies outside the data.
  EXPECT_EQ(s.converter.dataSize, static_cast<int64_t>(frames));
}

TEST_F(Mp3Open, FirstFrameOfTheHighestSampleRateStarts) {
  // 2304 frames at 22050 Hz, four frames' worth of 576 samples, come first; the scan passes over
  // them and starts the data at the first 44100 Hz frame, whose offset is low.size().
  const Bytes low = sound_kit::EncodeMp3(sound_kit::SineTone(2, 22050, 2304), 2, 22050, 64);
  const Bytes high = sound_kit::EncodeMp3(tone_, 2, 44100, 128);
  Bytes file = low;
  file.insert(file.end(), high.begin(), high.end());
  OpenedSound s(file);
  ASSERT_EQ(s.Open(Mp3Only()), 0);
  EXPECT_EQ(s.converter.outputFormat.nSamplesPerSec, 44100u);
  EXPECT_EQ(s.converter.dataStart, static_cast<int64_t>(low.size()));
  EXPECT_GE(s.RunAll().size(), tone_.size() * 2);
}

// Left as it is: a stray frame sync in junk after the frames fails the MP3 stage; Media Foundation decodes the
// file.
TEST_F(Mp3Open, StraySyncInTrailingJunkFailsTheStageButNotMediaFoundation) {
  Bytes file = sound_kit::EncodeMp3(tone_, 2, 44100, 128);
  // The four 0xFF bytes after the last frame look like a frame sync.
  const Bytes junk = {'j', 'u', 'n', 'k', 0xFF, 0xFF, 0xFF, 0xFF, 'e', 'n', 'd', '.'};
  file.insert(file.end(), junk.begin(), junk.end());
  // Mp3Only leaves no other stage, so the whole open fails.
  EXPECT_EQ(OpenedSound(file).Open(Mp3Only()), -1);
  OpenedSound mf(file);
  // With skip flags -65 the Media Foundation stage takes the file, as the stage kind below
  // confirms.
  ASSERT_EQ(mf.Open(-65), 0);
  EXPECT_EQ(mf.converter.stageKind, kSoundStageMediaFoundation);
  // Up to 2000 stereo frames, 8000 bytes, may be missing from the decode compared with the input.
  EXPECT_GE(mf.RunAll().size(), tone_.size() * 2 - 4 * 2000);
}

TEST_F(Mp3Open, FramesOfAnotherRateAfterTheFirstFailTheStage) {
  Bytes file = sound_kit::EncodeMp3(tone_, 2, 44100, 128);
  const Bytes low = sound_kit::EncodeMp3(sound_kit::SineTone(2, 22050, 2304), 2, 22050, 64);
  file.insert(file.end(), low.begin(), low.end());
  // The reverse of the order in FirstFrameOfTheHighestSampleRateStarts: once a 44100 Hz frame has
  // started the data, a 22050 Hz part after it fails the stage instead of being skipped.
  EXPECT_EQ(OpenedSound(file).Open(Mp3Only()), -1);
}

}  // namespace
