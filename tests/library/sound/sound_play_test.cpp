// Playback on the headless device (self-mixing): buffers taken round robin, restart or not, a stop halfway,
// play-and-wait, the getters, pause and resume, the upkeep of the playing list, and a device change while a
// buffer plays.
#include "sound_system_test_support.h"

namespace {

using sound_test::Bytes;
using sound_test::SoundSystemWorld;

using Playback = SoundSystemWorld;

constexpr uint32_t kTenSeconds = 441000;  // frames at 44100 Hz
// Half of the ten seconds is 220500 frames. The tests set positions in bytes, and mono 16-bit
// takes two bytes a frame, so kHalfway * 2 bytes lands on frame 220500.
constexpr uint32_t kHalfway = kTenSeconds / 2;

// Reads the mixer's frame position atomically and narrows it to 32 bits, so it compares directly
// with the constants above.
uint32_t Frame(SOUNDBUFFER& b) { return static_cast<uint32_t>(b.mixPosition.load()); }

TEST_F(Playback, ThreeBuffersPlayInTurnAndAFourthPlayRestartsOnlyWhenAsked) {
  const Bytes wave = Wave16(1, 44100, kTenSeconds);
  const int handle = Load(wave, 3);
  ASSERT_GE(handle, 0);
  SOUND_HANDLE_DATA* r = Record(handle);
  std::vector<int> order;
  for (int i = 0; i < 3; ++i) {
    ASSERT_EQ(PlaySoundHandle(handle, 1, 0), 0);
    order.push_back(r->currentBuffer);
  }
  // Each play moves the current buffer on before starting it. After the load the first play
  // therefore takes buffer 1, then 2, then wraps to 0.
  EXPECT_EQ(order, (std::vector<int>{1, 2, 0}));
  for (int i = 0; i < 3; ++i) EXPECT_EQ(SndBuf_IsPlaying(&r->buffers[i]), 1);
  EXPECT_EQ(r->inPlayingList, 1);

  // All three play: without a restart the fourth play leaves buffer 1 where it is.
  SndBuf_SetPosition(&r->buffers[1], kHalfway * 2);
  // The fourth play wraps to buffer 1, which is still playing. With restart 0, the position set
  // just above (byte 441000, frame 220500) is kept.
  EXPECT_EQ(PlaySoundHandle(handle, 1, 0), 0);
  EXPECT_EQ(r->currentBuffer, 1);
  EXPECT_GE(Frame(r->buffers[1]), kHalfway);
  // With it, the buffer it reuses (2) starts over.
  SndBuf_SetPosition(&r->buffers[2], kHalfway * 2);
  // The last argument 1 asks for a restart, so buffer 2, moved to frame 220500, is rewound below
  // kHalfway and keeps playing.
  EXPECT_EQ(PlaySoundHandle(handle, 1, 1), 0);
  EXPECT_EQ(r->currentBuffer, 2);
  EXPECT_LT(Frame(r->buffers[2]), kHalfway);
  EXPECT_EQ(SndBuf_IsPlaying(&r->buffers[2]), 1);
}

TEST_F(Playback, OneBufferStoppedHalfwayContinuesOrStartsOver) {
  const Bytes wave = Wave16(1, 44100, kTenSeconds);
  const int handle = Load(wave, 1);
  ASSERT_GE(handle, 0);
  SOUND_HANDLE_DATA* r = Record(handle);
  ASSERT_EQ(PlaySoundHandle(handle, 1, 1), 0);
  SndBuf_SetPosition(&r->buffers[0], kHalfway * 2);
  // Stopping keeps the position, so the next play with restart 0 resumes at byte 441000.
  // GetSoundHandleCurrentPosition answers in bytes, hence kHalfway * 2.
  ASSERT_EQ(StopSoundHandle(handle, 0), 0);
  EXPECT_EQ(CheckSoundHandlePlaying(handle), 0);
  ASSERT_EQ(PlaySoundHandle(handle, 1, 0), 0);
  EXPECT_GE(GetSoundHandleCurrentPosition(handle), static_cast<int64_t>(kHalfway) * 2) << "continues";
  ASSERT_EQ(StopSoundHandle(handle, 0), 0);
  SndBuf_SetPosition(&r->buffers[0], kHalfway * 2);
  ASSERT_EQ(PlaySoundHandle(handle, 1, 1), 0);
  EXPECT_LT(GetSoundHandleCurrentPosition(handle), static_cast<int64_t>(kHalfway) * 2) << "starts over";
  EXPECT_EQ(CheckSoundHandlePlaying(handle), 1);
}

TEST_F(Playback, PlayAndWaitReturnsOnceTheSoundEnded) {
  const Bytes wave = Wave16(2, 44100, 4410);  // 100 ms
  const int handle = Load(wave, 1);
  ASSERT_GE(handle, 0);
  // Play type 0 blocks until the 4410 frames have played, so the handle is already silent when the
  // call returns.
  EXPECT_EQ(PlaySoundHandle(handle, 0, 1), 0);
  EXPECT_EQ(CheckSoundHandlePlaying(handle), 0);
}

TEST_F(Playback, GettersAnswerFromTheLastPlayedBuffer) {
  const Bytes second = Wave16(2, 44100, 44100), oneSample = Wave16(2, 44100, 1);
  const int handle = Load(second, 2), tiny = Load(oneSample, 1);
  ASSERT_GE(handle, 0);
  ASSERT_GE(tiny, 0);
  // 44100 frames at 44100 Hz is 1000 ms. The one-frame sound is 1000 / 44100 ms, which truncates
  // to 0.
  EXPECT_EQ(GetSoundHandleTotalTime(handle), 1000);
  EXPECT_EQ(GetSoundHandleTotalTime(tiny), 0) << "truncated";
  EXPECT_EQ(GetSoundHandleTotalSamples(handle, 0), 44100);
  EXPECT_EQ(GetSoundHandleFrequency(handle), 44100);
  EXPECT_EQ(GetSoundHandlePan(handle), 0);
  // Channels 0 to 7 report the default 10000; channel 8 is out of range and gives -1.
  EXPECT_EQ(GetSoundHandleChannelVolumeDb(0, handle), 10000);
  EXPECT_EQ(GetSoundHandleChannelVolumeDb(7, handle), 10000);
  EXPECT_EQ(GetSoundHandleChannelVolumeDb(8, handle), -1);
  EXPECT_EQ(GetSoundHandleCurrentTime(handle), 0);
  EXPECT_EQ(GetSoundHandleFrequency(0x0C000000 | 77), -1) << "not a handle";
  // 2^60 samples: the product with 1000 needs more than 64 bits.
  EXPECT_EQ(SamplesToMilliSeconds(44100, int64_t{1} << 60), 26143344775665464);
  // 2^60 * 1000 / 44100 is about 2.614e16 and truncates to the expected value. 47 frames at 48000
  // Hz is 0.98 ms, which truncates to 0.
  EXPECT_EQ(SamplesToMilliSeconds(48000, 47), 0);
}

TEST_F(Playback, ResumeRestartsExactlyTheBuffersThatPlayed) {
  const Bytes wave = Wave16(1, 44100, kTenSeconds);
  const int handle = Load(wave, 3);
  ASSERT_GE(handle, 0);
  SOUND_HANDLE_DATA* r = Record(handle);
  // Play type 3 makes buffer 1 loop; the second play takes buffer 2 without a loop.
  ASSERT_EQ(PlaySoundHandle(handle, 3, 1), 0);  // buffer 1, looping
  ASSERT_EQ(PlaySoundHandle(handle, 1, 1), 0);  // buffer 2
  // Pausing stops every buffer of the handle, marks each one paused and records in wasPlaying
  // which were playing. Buffer 0 was never played, so its record stays 0.
  ASSERT_EQ(SetSoundHandlesPause(1), 0);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(r->paused[i].load(), 1);
    EXPECT_EQ(SndBuf_IsPlaying(&r->buffers[i]), 0);
  }
  EXPECT_EQ(r->wasPlaying[0].load(), 0);
  EXPECT_EQ(r->wasPlaying[1].load(), 1);
  EXPECT_EQ(CheckSoundHandlePlaying(handle), 1) << "a paused buffer counts as it was";
  ASSERT_EQ(SetSoundHandlesPause(1), 0) << "a second pause changes nothing";
  // The record from the first pause survives the second, so resume still knows buffer 1 played.
  EXPECT_EQ(r->wasPlaying[1].load(), 1);
  // Resume restarts only buffers 1 and 2, each with the loop flag it had, and clears every paused
  // mark.
  ASSERT_EQ(SetSoundHandlesPause(0), 0);
  EXPECT_EQ(SndBuf_IsPlaying(&r->buffers[0]), 0);
  EXPECT_EQ(SndBuf_IsPlaying(&r->buffers[1]), 1);
  EXPECT_EQ(SndBuf_IsPlaying(&r->buffers[2]), 1);
  EXPECT_EQ(r->buffers[1].loopFlag.load(), 1) << "with its own loop flag";
  EXPECT_EQ(r->buffers[2].loopFlag.load(), 0);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(r->paused[i].load(), 0);
}

TEST_F(Playback, TheUpkeepDropsFinishedHandlesFromThePlayingList) {
  const Bytes wave = Wave16(2, 44100, 441);  // 10 ms
  const int handle = Load(wave, 2);
  ASSERT_GE(handle, 0);
  SOUND_HANDLE_DATA* r = Record(handle);
  // Only buffer 1 of the two plays, and the 441-frame sound ends after 10 ms.
  ASSERT_EQ(PlaySoundHandle(handle, 1, 1), 0);
  // The sound thread's pass (or ours) takes it out once both buffers are silent.
  EXPECT_TRUE(WaitUntil([&] {
    ProcessPlayingSoundHandles();
    // The flag is read under playingListLock, the same lock that guards the list the upkeep edits.
    SectionLockEnter(&SoundSystem.playingListLock, __FILE__, __LINE__);
    const bool out = r->inPlayingList == 0;
    SectionLockLeave(&SoundSystem.playingListLock);
    return out;
  }));
  // When the list is empty, the head sentinel points straight at the tail sentinel.
  EXPECT_EQ(SoundSystem.playingListHead.next, &SoundSystem.playingListTail);
}

TEST_F(Playback, ADeviceChangeRestartsTheOutputAndAPlayingBufferGoesOn) {
  const Bytes wave = Wave16(1, 44100, kTenSeconds);
  const int handle = Load(wave, 1);
  ASSERT_GE(handle, 0);
  SOUND_HANDLE_DATA* r = Record(handle);
  ASSERT_EQ(PlaySoundHandle(handle, 3, 1), 0);
  DeviceChangedFlag = 1;
  // ProcessAudioDeviceChange acts on the raised flag: it clears the flag and restarts the output,
  // and the looping buffer keeps its playing state.
  EXPECT_EQ(ProcessAudioDeviceChange(), 0);
  EXPECT_EQ(DeviceChangedFlag.load(), 0);
  EXPECT_EQ(IsSoundOutputStarted(), 1);
  EXPECT_EQ(SndBuf_IsPlaying(&r->buffers[0]), 1);
  const uint32_t at = Frame(r->buffers[0]);
  // A frame position that keeps growing after the restart shows the new output is mixing the
  // buffer.
  EXPECT_TRUE(WaitUntil([&] { return Frame(r->buffers[0]) > at; })) << "the new output mixes it";
}

}  // namespace
