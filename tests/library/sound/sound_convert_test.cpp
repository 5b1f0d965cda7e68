// The converter's own rules: module start and end, closing, runs that meet the end, and the fuzz target's saved
// inputs.
#include "fuzz/sound_convert_input.h"
#include "runtime/data/fuzz_replay_support.h"
#include "tests/library/sound/sound_test_support.h"

#include <gtest/gtest.h>

namespace {

using sound_kit::Bytes;
using sound_test::OpenedSound;

TEST(SoundConvertModule, StartsAndEndsOnce) {
  TerminateSoundConvert();  // an earlier test of this binary may have started it
  ASSERT_EQ(InitializeSoundConvert(), 0);
  EXPECT_EQ(InitializeSoundConvert(), -1);
  EXPECT_EQ(TerminateSoundConvert(), 0);
  EXPECT_EQ(TerminateSoundConvert(), -1);
}

TEST(SoundConverter, CloseOfANeverOpenedConverterFails) {
  SOUND_CONVERTER c{};
  EXPECT_EQ(CloseSoundConverter(&c), -1);
  EXPECT_EQ(RunSoundConverter(&c, nullptr, 100), 0u);
}

TEST(SoundConverter, ARunLongerThanTheDataReturnsTheRestThenNothing) {
  Bytes data(1000, 0x11);
  OpenedSound s(sound_kit::PcmWave(1, 8000, 16, data.data(), data.size()));
  ASSERT_EQ(s.Open(), 0);
  EXPECT_EQ(s.Run(600).size(), 600u);
  EXPECT_EQ(IsSoundConverterAtEnd(&s.converter), 0);
  EXPECT_EQ(s.Run(600).size(), 400u);
  EXPECT_EQ(IsSoundConverterAtEnd(&s.converter), 1);
  EXPECT_TRUE(s.Run(600).empty());
  EXPECT_EQ(RunSoundConverter(&s.converter, nullptr, 0), 0u);
  EXPECT_EQ(CloseSoundConverter(&s.converter), 0);
  EXPECT_EQ(CloseSoundConverter(&s.converter), -1);
}

TEST(SoundConverter, WholeConversionStartsAtSampleZeroAfterAnyRun) {
  Bytes data(5000);
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i);
  OpenedSound s(sound_kit::PcmWave(2, 8000, 16, data.data(), data.size()));
  ASSERT_EQ(s.Open(), 0);
  // 8 bytes in: the 16-byte rule would skip a seek to 0, yet the whole sound must start at its first byte.
  EXPECT_EQ(s.Run(8).size(), 8u);
  void* pcm = nullptr;
  uint32_t bytes = 0;
  WAVEFORMATEX f{};
  ASSERT_EQ(ConvertWholeSound(&s.converter, &f, &pcm, &bytes), 0);
  EXPECT_EQ(Bytes(static_cast<uint8_t*>(pcm), static_cast<uint8_t*>(pcm) + bytes), data);
  TrackedFree(pcm);
}

TEST(SoundConverter, LoopBackSampleIsKeptInBytes) {
  Bytes data(400, 0);
  OpenedSound s(sound_kit::PcmWave(2, 8000, 16, data.data(), data.size()));
  ASSERT_EQ(s.Open(), 0);
  EXPECT_EQ(s.converter.loopBackPosition, 0);
  EXPECT_EQ(SetSoundConverterLoopBackSample(&s.converter, 25), 0);
  EXPECT_EQ(s.converter.loopBackPosition, 100);
}

// Every saved input of the fuzz target runs cleanly, and twice alike.
TEST(SoundConvertFuzz, SavedInputsReplay) {
  const int replayed = fuzz_replay::ReplaySavedInputs(fuzz_replay::SavedInputFolder("sound_convert"), [](const std::vector<uint8_t>& b) {
    const fuzz::SoundOutcome first = fuzz::ExerciseSoundConverter(b.data(), b.size());
    const fuzz::SoundOutcome second = fuzz::ExerciseSoundConverter(b.data(), b.size());
    EXPECT_EQ(first.opened, second.opened);
    EXPECT_EQ(first.wholeBytes, second.wholeBytes);
    EXPECT_EQ(first.steppedBytes, second.steppedBytes);
  });
  EXPECT_GT(replayed, 0);
}

}  // namespace
