// The beep buffers' refill rule and pending requests, and the capture file's end.
#include "sound_system_test_support.h"

#include "library/sound/beep_buffer.h"
#include "library/sound/sound_capture.h"
#include "library/sound/stream_sound.h"

namespace {

using sound_test::Bytes;
using sound_test::SoundSystemWorld;

TEST(BeepRefill, DueWhenTheWriteIsAtMostAnEighthOfASecondAhead) {
  struct Case {
    int32_t write, play;
    bool due;
  } cases[] = {
      {200, 22000, true},    // 250 frames ahead, around the end
      {22000, 100, false},   // 21900 frames ahead
      {5612, 100, true},     // exactly 5512 ahead
      {5613, 100, false},
      {100, 100, true},      // caught up
  };
  for (const Case& c : cases) EXPECT_EQ(BeepBufferNeedsRefill(c.write, c.play), c.due) << c.write << " " << c.play;
}

class BeepBuffers : public SoundSystemWorld {
 protected:
  // The sound thread runs the same step under the "Sound" lock: holding it keeps the thread out.
  void SetUp() override {
    SoundSystemWorld::SetUp();
    SectionLockEnter(SoundHandleLock(), __FILE__, __LINE__);
  }
  void TearDown() override {
    SectionLockLeave(SoundHandleLock());
    SoundSystemWorld::TearDown();
  }
};

TEST_F(BeepBuffers, APlayingBufferIsRefilledOnlyWhenPlaybackCatchesUp) {
  BEEP_BUFFER& beep = Beep.buffers[0];
  ASSERT_EQ(beep.buffer.valid, 1);
  EXPECT_EQ(beep.buffer.length, 22050u);
  EXPECT_EQ(beep.buffer.format.nAvgBytesPerSec, 88200u);
  // Playing as far as the step can tell, at frame 22000, without joining the mix.
  SndBuf_SetPosition(&beep.buffer, 22000 * 2);
  beep.buffer.playing = 1;
  beep.writePosition = 200;
  ProcessBeepBuffers(5000);
  EXPECT_EQ(beep.writePosition, 200 + kBeepRefillFrames);

  SndBuf_SetPosition(&beep.buffer, 100 * 2);
  beep.writePosition = 22000;
  ProcessBeepBuffers(5000);
  EXPECT_EQ(beep.writePosition, 22000);

  // A refill that meets the end of the buffer goes on at its start.
  beep.writePosition = 20000;
  SndBuf_SetPosition(&beep.buffer, 19000 * 2);
  ProcessBeepBuffers(5000);
  EXPECT_EQ(beep.writePosition, 20000 + kBeepRefillFrames - kBeepBufferFrames);
  beep.buffer.playing = 0;
}

TEST_F(BeepBuffers, APendingStopWaitsSixteenMillisecondsOrAWrap) {
  BEEP_BUFFER& beep = Beep.buffers[1];
  struct Case {
    int now;
    bool stopped;
  } cases[] = {{1000, false}, {1015, false}, {1016, true}, {5, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.now);
    ASSERT_EQ(SndBuf_Play(&beep.buffer, 1), 0);
    beep.stopPending = 1;
    beep.stopTime = 1000;
    ProcessBeepBuffers(c.now);
    EXPECT_EQ(SndBuf_IsPlaying(&beep.buffer), c.stopped ? 0 : 1);
    EXPECT_EQ(beep.stopPending, c.stopped ? 0 : 1);
    SndBuf_Stop(&beep.buffer, 0);
    beep.stopPending = 0;
  }
  beep.buffer.channelVolumes[0] = -5000;
  beep.volumeResetPending = 1;
  beep.volumeResetTime = 1000;
  ProcessBeepBuffers(1020);
  EXPECT_EQ(beep.buffer.channelVolumes[0].load(), 0);
  EXPECT_EQ(beep.volumeResetPending, 0);
}

// The sound thread starts its passes before the sound system's start makes the buffers, and on a busy machine its
// first pass can come first. Such a pass leaves the buffers alone: nothing to refill, no refused lock in the log.
TEST_F(BeepBuffers, APassBeforeTheBuffersAreMadeLeavesThemAlone) {
  // The start's state between the thread's start and the making of the buffers.
  ReleaseBeepBuffers();
  for (const BEEP_BUFFER& beep : Beep.buffers) ASSERT_EQ(beep.buffer.valid, 0);
  EXPECT_EQ(ProcessStreamSounds(), 0);
  EXPECT_FALSE(LogHas("BEEP音用のサウンドバッファのロックに失敗しました")) << LogText();

  // Made again, a playing buffer is refilled by the next pass.
  ASSERT_EQ(CreateBeepBuffers(), 0);
  BEEP_BUFFER& beep = Beep.buffers[2];
  beep.buffer.playing = 1;
  EXPECT_EQ(ProcessStreamSounds(), 0);
  EXPECT_EQ(beep.writePosition, kBeepRefillFrames);
  beep.buffer.playing = 0;
  EXPECT_FALSE(LogHas("失敗")) << LogText();
}

using SoundCaptureEnd = SoundSystemWorld;

TEST_F(SoundCaptureEnd, TheHeaderIsWrittenLastForTheFramesWritten) {
  Bytes expected;
  auto tag = [&](const char* t) {
    for (int i = 0; i < 4; ++i) expected.push_back(static_cast<uint8_t>(t[i]));
  };
  tag("RIFF");
  sound_kit::PutLe32(expected, 4 * 1000 + 38);
  tag("WAVE");
  tag("fmt ");
  sound_kit::PutLe32(expected, 18);
  for (uint32_t v : {1u, 2u}) sound_kit::PutLe16(expected, v);
  sound_kit::PutLe32(expected, 44100);
  sound_kit::PutLe32(expected, 176400);
  for (uint32_t v : {4u, 16u, 0u}) sound_kit::PutLe16(expected, v);
  tag("data");
  sound_kit::PutLe32(expected, 4 * 1000);
  ASSERT_EQ(expected.size(), 46u);

  ASSERT_EQ(StartSoundCaptureFile(u"capture.wav"), 0);
  SoundCapture.framesWritten = 1000;
  EXPECT_EQ(FinishSoundCaptureFile(), 0);
  EXPECT_EQ(ReadFile("capture.wav"), expected);
  EXPECT_EQ(FinishSoundCaptureFile(), -1);

  // The sound system's end finishes a capture that runs.
  ASSERT_EQ(StartSoundCaptureFile(u"at_end.wav"), 0);
  SoundCapture.framesWritten = 1000;
  ShutdownSoundSystem();
  EXPECT_EQ(ReadFile("at_end.wav"), expected);
}

TEST_F(SoundCaptureEnd, WithoutACaptureNothingIsWritten) {
  const auto before = std::distance(std::filesystem::directory_iterator("."), std::filesystem::directory_iterator());
  EXPECT_EQ(FinishSoundCaptureFile(), -1);
  ShutdownSoundSystem();
  const auto after = std::distance(std::filesystem::directory_iterator("."), std::filesystem::directory_iterator());
  EXPECT_EQ(after, before);
}

}  // namespace
