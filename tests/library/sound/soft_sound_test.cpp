// Soft sounds (making, loading, the integer/float conversions and copies) and soft-sound players (refill, end
// detection, pause), on a started sound system with SDL's headless device.
#include "library/core/async_load.h"
#include "library/core/system_base.h"
#include "library/core/thread_lock.h"
#include "library/sound/soft_sound.h"
#include "library/sound/soft_sound_player.h"
#include "sound_system_test_support.h"

#include <cstring>

namespace {

using sound_test::SoundSystemWorld;
using sound_kit::Bytes;

// Casts the resolved record's PCM pointer to T, so T must match the sound's samples: uint8_t for 8
// bits, int16_t for 16, float for a float sound. The handle must resolve, because the result is
// used without a check.
template <class T>
T* Samples(int handle) {
  return static_cast<T*>(ResolveSoftSound(handle, 1)->pcm);
}

TEST_F(SoundSystemWorld, IntegerAndFloatSamplesConvertBothWays) {
  struct Case {
    int bits;
    std::vector<int> samples;
    std::vector<float> floats;
  };
  // The expected floats fit (s − 127) / 128 for 8 bits and s / 32768 for 16 bits. For example, 0
  // gives −127/128 = −0.9921875, 128 gives 1/128 = 0.0078125, and 16384 gives 0.5.
  const Case cases[] = {
      {8, {0, 127, 128, 255}, {-0.9921875f, 0.0f, 0.0078125f, 1.0f}},
      {16, {-32768, 0, 16384, 32767}, {-1.0f, 0.0f, 0.5f, 32767.0f / 32768.0f}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bits);
    const int n = static_cast<int>(c.samples.size());
    // `back` has the source's bits, so the round trip can be checked byte for byte. The float
    // sound is given 0 bits, and it reports 32 below.
    const int source = MakeSoftSound(1, c.bits, 8000, n, 0);
    const int asFloat = MakeSoftSound(1, 0, 8000, n, 1);
    const int back = MakeSoftSound(1, c.bits, 8000, n, 0);
    ASSERT_GE(source, 0);
    ASSERT_GE(asFloat, 0);
    ASSERT_GE(back, 0);
    for (int i = 0; i < n; ++i) {
      if (c.bits == 8) Samples<uint8_t>(source)[i] = static_cast<uint8_t>(c.samples[i]);
      else Samples<int16_t>(source)[i] = static_cast<int16_t>(c.samples[i]);
    }
    ASSERT_EQ(CopySoftSoundIntToFloat(source, asFloat), 0);
    for (int i = 0; i < n; ++i) EXPECT_EQ(Samples<float>(asFloat)[i], c.floats[i]) << i;
    ASSERT_EQ(CopySoftSoundFloatToInt(asFloat, back), 0);
    // Mono, so n samples of bits/8 bytes each: 4 bytes for the 8-bit case and 8 for the 16-bit
    // case.
    EXPECT_EQ(std::memcmp(Samples<uint8_t>(source), Samples<uint8_t>(back), static_cast<size_t>(n * c.bits / 8)), 0);
    // Out of range floats are clamped.
    Samples<float>(asFloat)[0] = 2.0f;
    Samples<float>(asFloat)[1] = -2.0f;
    ASSERT_EQ(CopySoftSoundFloatToInt(asFloat, back), 0);
    // 2.0 and −2.0 land on the integer range's ends: 255 and 0 unsigned, 32767 and −32768 signed.
    if (c.bits == 8) {
      EXPECT_EQ(Samples<uint8_t>(back)[0], 255);
      EXPECT_EQ(Samples<uint8_t>(back)[1], 0);
    } else {
      EXPECT_EQ(Samples<int16_t>(back)[0], 32767);
      EXPECT_EQ(Samples<int16_t>(back)[1], -32768);
    }
    // isFloat starts at −1 so that a query that never writes it cannot pass as 0 or 1.
    int channels = 0, bits = 0, rate = 0, isFloat = -1;
    EXPECT_EQ(GetSoftSoundFormat(asFloat, &channels, &bits, &rate, &isFloat), 0);
    EXPECT_EQ(bits, 32) << "a float soft sound ignores the bits it was given";
    EXPECT_EQ(isFloat, 1);
    EXPECT_EQ(GetSoftSoundSampleCount(back), n);
  }
}

TEST_F(SoundSystemWorld, CopiesNeedEqualCountsAndChannelsButNotRates) {
  const int a = MakeSoftSound(2, 16, 44100, 100, 0);
  const int sameButRate = MakeSoftSound(2, 16, 22050, 100, 0);
  const int otherCount = MakeSoftSound(2, 16, 44100, 99, 0);
  const int mono = MakeSoftSound(1, 16, 44100, 100, 0);
  const int floats = MakeSoftSound(2, 0, 22050, 100, 1);
  const int floatMono = MakeSoftSound(1, 0, 44100, 100, 1);
  // A player, not a PCM sound; the checks below show that the soft-sound queries and copies refuse
  // it.
  const int player = MakeSoftSoundHandle(1, 2, 16, 44100, 0, 0, -1, 0);
  for (int h : {a, sameButRate, otherCount, mono, floats, floatMono, player}) ASSERT_GE(h, 0);
  // Counts and channels match, so the copy goes through even though the rates are 44100 and 22050.
  EXPECT_EQ(CopySoftSoundData(a, sameButRate), 0);
  EXPECT_EQ(CopySoftSoundData(a, otherCount), -1);
  EXPECT_EQ(CopySoftSoundData(a, mono), -1);
  EXPECT_EQ(CopySoftSoundData(a, floats), -1) << "another format tag";
  EXPECT_EQ(CopySoftSoundIntToFloat(a, floats), 0);
  EXPECT_EQ(CopySoftSoundIntToFloat(a, floatMono), -1);
  EXPECT_EQ(CopySoftSoundIntToFloat(otherCount, floats), -1);
  EXPECT_EQ(CopySoftSoundFloatToInt(floats, otherCount), -1);
  EXPECT_EQ(CopySoftSoundIntToFloat(floats, a), -1) << "the source must be integer";
  // Players hold no PCM: every query and copy refuses them, and so does the soft-sound delete.
  EXPECT_EQ(GetSoftSoundSampleCount(player), -1);
  EXPECT_EQ(GetSoftSoundFormat(player, nullptr, nullptr, nullptr, nullptr), -1);
  EXPECT_EQ(CopySoftSoundData(player, a), -1);
  EXPECT_EQ(DeleteSoftSound(player), -1);
  // Once deleted, the handle no longer resolves as a soft sound, so the count query answers −1.
  EXPECT_EQ(DeleteSoftSound(a), 0);
  EXPECT_EQ(GetSoftSoundSampleCount(a), -1);
}

TEST_F(SoundSystemWorld, PcmWhoseBytesExceed32BitsIsRefused) {
  // 2^30 stereo 16-bit frames are 2^32 bytes: the allocation would take the low 32 bits of that.
  EXPECT_EQ(MakeSoftSound(2, 16, 44100, int64_t{1} << 30, 0), -1);
  // A negative count is refused before any size is worked out.
  EXPECT_EQ(MakeSoftSound(1, 16, 44100, -1, 0), -1);
  EXPECT_EQ(MakeSoftSound(0, 16, 44100, 10, 0), -1) << "no channels";
  // Every refused make must release the handle it took; the check relies on the world starting
  // with no soft sounds.
  EXPECT_EQ(HandleTypeTables[HANDLE_TYPE_SOFTSOUND].liveCount, 0) << "the refused handles are gone";
}

// Runs the async-load machinery around each test so that queued loads have a pool to run on.
// TearDown undoes SetUp in reverse order: pool, then async load, then the sound world.
class QueuedSoftSounds : public SoundSystemWorld {
 protected:
  void SetUp() override {
    SoundSystemWorld::SetUp();
    ASSERT_EQ(PrepareASyncLoad(GetCurrentThreadIdValue()), 0);
    ASSERT_EQ(CreateASyncLoadPool(3), 0);
  }
  void TearDown() override {
    StopASyncLoadPool();
    DisposeASyncLoad();
    SoundSystemWorld::TearDown();
  }
};

TEST_F(QueuedSoftSounds, LoadsDecodeTheImageOrTheFileAtOnceOrQueued) {
  const Bytes wave = Wave16(2, 22050, 1000);
  WriteFile("soft.wav", wave);
  SOUND_LOAD_PARAM param;
  InitSoundLoadParam(&param);
  // The image and file loads pass 1 as the last argument and `direct` passes 0. The format and
  // count checks below treat every load alike.
  const int fromImage = LoadSoftSound(&param, nullptr, wave.data(), static_cast<int>(wave.size()), 1);
  const int fromFile = LoadSoftSound(&param, u"soft.wav", nullptr, 0, 1);
  const int direct = LoadSoftSound(&param, nullptr, wave.data(), static_cast<int>(wave.size()), 0);
  // 300 bytes of 0x55 are not a sound file, so the decode fails, the load answers −1 and the
  // failure is logged.
  const Bytes garbage(300, 0x55);
  const int failing = LoadSoftSound(&param, nullptr, garbage.data(), static_cast<int>(garbage.size()), 0);
  // Passes `direct` as its source: the format shown below comes from it, while the count is the 10
  // given here.
  const int made = MakeSoftSoundHandle(0, 0, 0, 0, 10, 0, direct, 1);
  for (int h : {fromImage, fromFile, direct, made}) {
    ASSERT_GE(h, 0);
    int channels = 0, bits = 0, rate = 0, isFloat = -1;
    EXPECT_EQ(GetSoftSoundFormat(h, &channels, &bits, &rate, &isFloat), 0);
    EXPECT_EQ(channels, 2);
    EXPECT_EQ(bits, 16);
    EXPECT_EQ(rate, 22050);
    EXPECT_EQ(isFloat, 0);
  }
  EXPECT_EQ(failing, -1);
  EXPECT_TRUE(LogHas("ソフトサウンド用の音声ファイルのＰＣＭへの変換に失敗しました"));
  // Wave16 was asked for 1000 frames.
  for (int h : {fromImage, fromFile, direct}) EXPECT_EQ(GetSoftSoundSampleCount(h), 1000);
  // The ramp of the file's data chunk, whichever way it was decoded.
  EXPECT_EQ(Samples<uint8_t>(direct)[1], 7);
  // 1000 frames × 2 channels × 2 bytes = 4000 bytes, so the whole PCM of each load is compared.
  EXPECT_EQ(std::memcmp(Samples<uint8_t>(fromImage), Samples<uint8_t>(direct), 4000), 0);
  EXPECT_EQ(std::memcmp(Samples<uint8_t>(fromFile), Samples<uint8_t>(direct), 4000), 0);
  EXPECT_EQ(GetSoftSoundSampleCount(made), 10) << "the format came from the source, the count did not";
}

// A player that the test drives: started without its buffer playing, so that the play position is the test's.
// The sound thread refills players too, as it does in the library; every position below leaves the player
// outside its refill window after the test's own refill, so a refill of the thread's changes nothing.
class SoftSoundPlayers : public SoundSystemWorld {
 protected:
  // Installs the refill hook, starts the world, makes a stereo 16-bit 44100 Hz player that is not
  // started, and caches its record and sizes.
  void SetUp() override {
    // Before the thread starts, which reads the table without a lock.
    SoundThreadCalls.ProcessSoftSoundPlayers = ProcessSoftSoundPlayers;
    SoundSystemWorld::SetUp();
    // Made like the player in CopiesNeedEqualCountsAndChannelsButNotRates; nothing here starts its
    // buffer.
    player_ = MakeSoftSoundHandle(1, 2, 16, 44100, 0, 0, -1, 0);
    ASSERT_GE(player_, 0);
    r_ = ResolveSoftSound(player_, 1);
    ASSERT_NE(r_, nullptr);
    bytes_ = r_->bufferBytes;
    margin_ = r_->refillMargin;
    // Marks every byte, so that what a refill writes shows.
    Locked([&] {
      void *a = nullptr, *b = nullptr;
      uint32_t na = 0, nb = 0;
      // A lock of the whole buffer from 0 can still come back as two regions, hence the guarded
      // second memset.
      ASSERT_EQ(SndBuf_Lock(&r_->buffer, 0, static_cast<uint32_t>(bytes_), &a, &na, &b, &nb), 0);
      std::memset(a, 0x55, na);
      if (b) std::memset(b, 0x55, nb);
      SndBuf_Unlock(&r_->buffer, a, na, b, nb);
    });
  }
  // The hook is cleared only after the world's teardown, the reverse of SetUp's order.
  void TearDown() override {
    SoundSystemWorld::TearDown();
    SoundThreadCalls.ProcessSoftSoundPlayers = nullptr;
  }
  // Holds the soft-sound handle lock around f, which the sound thread's refills also take. An
  // ASSERT inside f returns from f only, so the lock is still left.
  template <class F>
  void Locked(F f) {
    SectionLockEnter(SoftSoundHandleLock(), __FILE__, __LINE__);
    f();
    SectionLockLeave(SoftSoundHandleLock());
  }
  // The byte at the buffer offset.
  uint8_t At(int offset) {
    uint8_t value = 0;
    Locked([&] { value = static_cast<const uint8_t*>(r_->buffer.waveData->data)[offset]; });
    return value;
  }
  // Moves the play position under the lock, then runs one refill pass on the test's own thread.
  void PlayAt(uint32_t position) {
    Locked([&] { SndBuf_SetPosition(&r_->buffer, position); });
    ASSERT_EQ(ProcessSoftSoundPlayers(), 0);
  }

  int player_ = -1;
  SOFTSOUND_HANDLE_DATA* r_ = nullptr;
  // Copies of the record's buffer size and refill margin, in bytes.
  int bytes_ = 0, margin_ = 0;
};

TEST_F(SoftSoundPlayers, RefillWritesSilenceThenExactlyTheQueuedFramesAndTracksTheEnd) {
  // One second of 44100 Hz stereo 16-bit audio: 44100 × 4 = 176400 bytes.
  EXPECT_EQ(bytes_, 176400);
  EXPECT_EQ(margin_, 5512);
  // 35144 bytes = 8786 frames of 4 bytes.
  EXPECT_EQ(r_->leadSize, 35144) << "35142 rounded up to whole frames";
  ASSERT_EQ(ProcessSoftSoundPlayers(), 0);
  EXPECT_EQ(At(0), 0x55) << "a player that is not started is not refilled";

  // Set directly rather than through StartSoftSoundPlayer, so the refill treats the player as
  // started while its buffer stays still.
  Locked([&] { r_->playingFlag = 1; });
  PlayAt(0);
  int write = 0, stop = 0, end = 0;
  Locked([&] { write = r_->writePosition, stop = r_->stopPosition, end = r_->endFlag; });
  // With nothing queued, silence fills bytes 0 to 11023 (2 × 5512 = 11024). Byte 11024 keeps the
  // 0x55 mark, as the next checks show.
  EXPECT_EQ(write, 2 * margin_) << "two margins ahead of the play position";
  EXPECT_EQ(stop, 0) << "the silence starts where real PCM ended";
  EXPECT_EQ(end, 0);
  EXPECT_EQ(At(0), 0);
  EXPECT_EQ(At(2 * margin_ - 1), 0);
  EXPECT_EQ(At(2 * margin_), 0x55);

  // Position 400 lies past the stop position 0 set by the silent refill.
  PlayAt(400);
  Locked([&] { end = r_->endFlag; });
  EXPECT_EQ(end, 1) << "playback passed the stop position";

  // 100 frames queued, far fewer than the refill wants: exactly those are written, no silence after them.
  std::vector<int16_t> pcm(200);
  // 200 values, 1000 to 1199, which make 100 stereo frames of 400 bytes.
  for (size_t i = 0; i < pcm.size(); ++i) pcm[i] = static_cast<int16_t>(1000 + i);
  ASSERT_EQ(AddSoftSoundPlayerPcm(player_, pcm.data(), 100), 0);
  // The refill continues from write position 11024 and, as the checks show, writes only the 400
  // queued bytes, ending at 11424.
  PlayAt(static_cast<uint32_t>(margin_ + 88));
  int queued = -1;
  Locked([&] { write = r_->writePosition, stop = r_->stopPosition, end = r_->endFlag, queued = r_->queuedFrames; });
  EXPECT_EQ(write, 2 * margin_ + 400);
  EXPECT_EQ(queued, 0);
  EXPECT_EQ(stop, -1) << "real PCM clears the pending stop";
  EXPECT_EQ(end, 0);
  int16_t first = 0, last = 0;
  Locked([&] {
    const auto* data = static_cast<const uint8_t*>(r_->buffer.waveData->data);
    // The first sample sits at 11024 and the last at 11024 + 398 = 11422, holding 1000 + 199 =
    // 1199.
    std::memcpy(&first, data + 2 * margin_, 2);
    std::memcpy(&last, data + 2 * margin_ + 398, 2);
  });
  EXPECT_EQ(first, 1000);
  EXPECT_EQ(last, 1199);
  // The byte just after the queued frames still holds the mark, so no silence followed them.
  EXPECT_EQ(At(2 * margin_ + 400), 0x55);
}

TEST_F(SoftSoundPlayers, PauseStopsOnlyPlayingBuffersAndResumeRestartsThem) {
  // A second, mono 8-bit player that is never started, to contrast with player_.
  const int idle = MakeSoftSoundHandle(1, 1, 8, 22050, 0, 0, -1, 0);
  ASSERT_GE(idle, 0);
  SOFTSOUND_HANDLE_DATA* idleRecord = ResolveSoftSound(idle, 1);
  // Unlike the refill test, this start makes the buffer really play.
  ASSERT_EQ(StartSoftSoundPlayer(player_), 0);
  EXPECT_EQ(SndBuf_IsPlaying(&r_->buffer), 1);

  // Pausing flags both players, records in wasPlayingFlag whether each buffer was playing (1 and
  // 0), and stops only player_'s buffer.
  ASSERT_EQ(SetSoftSoundPlayersPause(1), 0);
  int paused = 0, was = 0, idlePaused = 0, idleWas = -1;
  Locked([&] { paused = r_->pausedFlag, was = r_->wasPlayingFlag, idlePaused = idleRecord->pausedFlag,
               idleWas = idleRecord->wasPlayingFlag; });
  EXPECT_EQ(paused, 1);
  EXPECT_EQ(was, 1);
  EXPECT_EQ(SndBuf_IsPlaying(&r_->buffer), 0);
  EXPECT_EQ(idlePaused, 1);
  EXPECT_EQ(idleWas, 0);

  // Resuming clears both paused flags; only the player whose wasPlayingFlag is 1 is played again.
  ASSERT_EQ(SetSoftSoundPlayersPause(0), 0);
  Locked([&] { paused = r_->pausedFlag, idlePaused = idleRecord->pausedFlag; });
  EXPECT_EQ(paused, 0);
  EXPECT_EQ(SndBuf_IsPlaying(&r_->buffer), 1);
  EXPECT_EQ(idlePaused, 0) << "a player that is not started only loses its paused flag";
  EXPECT_EQ(SndBuf_IsPlaying(&idleRecord->buffer), 0);
  // HandleDelete removes players, which DeleteSoftSound refuses. Once both are gone, the player
  // list's head links straight to its tail.
  EXPECT_EQ(HandleDelete(player_), 0);
  EXPECT_EQ(HandleDelete(idle), 0);
  EXPECT_EQ(SoundSystem.softSoundPlayerListHead.next, &SoundSystem.softSoundPlayerListTail);
}

}  // namespace
