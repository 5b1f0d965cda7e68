// The public setters: both volume scales and curves, frequency and rate scale, pan, the create-sound data kind,
// loop points (limits, the PCM-to-stream conversion, two sources, a trigger behind the written data), stream
// positions and milliseconds to samples.
#include "stream_sound_test_support.h"

namespace {

using sound_test::Bytes;
using sound_test::HandDrivenStreams;

using Settings = HandDrivenStreams;

TEST(MilliSecondsToSamples, TruncatesAndNeverOverflows) {
  EXPECT_EQ(MilliSecondsToSamples(44100, 1000), 44100);
  // 1 ms at 44100 Hz is 44.1 samples, truncated to 44. 48000 Hz is exactly 48 samples a
  // millisecond, so 2^40 ms gives 48 * 2^40.
  EXPECT_EQ(MilliSecondsToSamples(44100, 1), 44);
  EXPECT_EQ(MilliSecondsToSamples(48000, uint64_t{1} << 40), int64_t{48} << 40);
}

TEST(CreateSoundDataType, RefusesAboveThreeAndStoresOneAsZero) {
  struct Case {
    int type, result, stored;
  } cases[] = {{4, -1, 2}, {-1, -1, 2}, {1, 0, 0}, {3, 0, 3}, {2, 0, 2}};
  // Types 4 and -1 are refused and leave the preset 2; 1 is stored as 0, and 2 and 3 as given. The
  // kind is set to 2 before each case so that a refusal shows as an unchanged 2.
  SoundCreateSettings.dataKind = 2;
  for (const Case& c : cases) {
    EXPECT_EQ(SetCreateSoundDataType(c.type), c.result) << c.type;
    EXPECT_EQ(SoundCreateSettings.dataKind, c.stored) << c.type;
    SoundCreateSettings.dataKind = 2;
  }
  // Put back to 0, since SoundCreateSettings outlives this test.
  SoundCreateSettings.dataKind = 0;
}

TEST_F(Settings, VolumesOnBothScalesWithBothCurves) {
  const Bytes wave = Wave16(2, 44100, 1000);
  const int handle = Load(wave, 2);
  ASSERT_GE(handle, 0);
  SOUND_HANDLE_DATA* r = Record(handle);
  struct Case {
    int curve;  // SetSoundVolumeCurveType: nonzero factor 10
    bool db;    // SetSoundHandleVolumeDb, else ChangeSoundHandleVolume
    int value, expectedDb, expectedLevel;
  } cases[] = {
      {1, false, 0, -10000, 0},     {1, false, -3, -10000, 0},  {1, false, 255, 0, 255},
      {1, false, 128, -299, 128},   {0, false, 1, -10000, 1},   {0, false, 300, 352, 300},
      {0, true, 10000, 0, 256},     {0, true, 0, -10000, 2},    {1, true, 0, -10000, 0},
      {0, true, -5, -10000, 2},
  };
  // With curve 1, level 255 is 0 dB, 128 is -299 and anything at or below 0 is the floor -10000.
  // With curve 0, level 300 goes past 255 to +352. On the dB setter 10000 means 0 dB, which is
  // level 256 on curve 0. Values of 0 and below floor at -10000, which curve 0 reads as level 2
  // and curve 1 as 0.
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.curve << " " << c.db << " " << c.value);
    SetSoundVolumeCurveType(c.curve);
    ASSERT_EQ(c.db ? SetSoundHandleVolumeDb(c.value, handle) : ChangeSoundHandleVolume(c.value, handle), 0);
    for (int channel = 0; channel < 8; ++channel) {
      EXPECT_EQ(r->channelVolumeDb[channel], c.expectedDb);
      EXPECT_EQ(r->channelVolume[channel], c.expectedLevel);
    }
    // The dB value also reaches each buffer's channel volumes, checked here at channel 7.
    for (int b = 0; b < 2; ++b) EXPECT_EQ(r->buffers[b].channelVolumes[7].load(), c.expectedDb) << "every buffer";
  }
  // The curve is not tied to the handle, so it is put back to 0 for later tests.
  SetSoundVolumeCurveType(0);
  EXPECT_EQ(ChangeSoundHandleVolume(255, handle + 1), -1) << "not a handle";
}

TEST_F(Settings, FrequencyRateScaleAndPan) {
  const Bytes wave = Wave16(2, 44100, 1000);
  const int handle = Load(wave, 2);
  ASSERT_GE(handle, 0);
  SOUND_HANDLE_DATA* r = Record(handle);
  ASSERT_EQ(SetSoundHandleFrequency(22050, handle), 0);
  EXPECT_EQ(r->buffers[1].frequency.load(), 22050);
  // -1 clears the handle's frequency to 0, after which the getter reports the data's own 44100.
  ASSERT_EQ(SetSoundHandleFrequency(-1, handle), 0);
  EXPECT_EQ(r->frequency, 0);
  EXPECT_EQ(GetSoundHandleFrequency(handle), 44100) << "the data's own rate";
  // With the rate scale on, the record keeps the asked 44100 while every buffer gets 44100 * 1.5 =
  // 66150.
  r->rateScaleOn = 1;
  r->rateScale = 1.5f;
  ASSERT_EQ(SetSoundHandleFrequency(44100, handle), 0);
  EXPECT_EQ(r->frequency, 44100);
  EXPECT_EQ(r->buffers[0].frequency.load(), 66150);
  EXPECT_EQ(r->buffers[1].frequency.load(), 66150);

  // A pan below -10000 is clamped to -10000 on the record and on the buffers.
  ASSERT_EQ(SetSoundHandlePan(-20000, handle), 0);
  EXPECT_EQ(r->pan, -10000);
  EXPECT_EQ(r->buffers[1].pan.load(), -10000);
}

TEST_F(Settings, LoopBackLimitsAndTheLoadTimeArea) {
  const Bytes wave = Ramp16(6000);
  const int handle = Load(wave, 1);
  ASSERT_GE(handle, 0);
  // Both points at 100 are refused and the handle stays PCM (kind 0). Ramp16(6000) gives 6000
  // samples, so the setters accept 0 to 5999.
  EXPECT_EQ(ApplyLoopSamplesAtLoad(100, 100, handle, 0), -1);
  EXPECT_EQ(Record(handle)->kind, 0) << "refused before touching the handle";
  EXPECT_EQ(SetSoundHandleLoopBackSample(6000, handle), -1) << "at the total";
  EXPECT_EQ(SetSoundHandleLoopBackSample(-5, handle), -1) << "before the data";
  EXPECT_EQ(SetSoundHandleLoopTriggerSample(-5, handle), -1);
  EXPECT_EQ(Record(handle)->kind, 0);
  // The first accepted loop point turns the PCM handle into a stream (kind 1), whose single entry
  // then has loopCount -1.
  EXPECT_EQ(SetSoundHandleLoopBackSample(5999, handle), 0);
  EXPECT_EQ(Record(handle)->kind, 1);
  EXPECT_EQ(Record(handle)->entries[0].loopCount, -1);
  EXPECT_EQ(SetSoundHandleLoopBackTime(-5, handle), -1);
  // Clearing leaves a stream that plays through once.
  EXPECT_EQ(SetSoundHandleLoopBackSample(-1, handle), 0);
  EXPECT_EQ(Record(handle)->entries[0].loopCount, 0);
  EXPECT_EQ(Record(handle)->kind, 1);
  // Milliseconds go through MilliSecondsToSamples at the output rate; for example, 10 ms at 44100
  // Hz is 441 samples.
  EXPECT_EQ(SetSoundHandleLoopBackTime(10, handle), 0);
  EXPECT_EQ(Record(handle)->entries[0].loopBackSample, MilliSecondsToSamples(static_cast<int>(OutputRate()), 10));
}

// The conversion keeps the handle value and what the handle sounded like; during its own load it is refused.
TEST_F(Settings, APcmHandleBecomesAStreamUnderItsValueWithItsSettings) {
  const Bytes wave = Ramp16(6000);
  const int handle = Load(wave, 1);
  ASSERT_GE(handle, 0);
  EXPECT_EQ(SetLoopBackSampleCore(1000, handle, 1), -1) << "its own load";
  EXPECT_EQ(Record(handle)->kind, 0);
  ASSERT_EQ(SetSoundHandlePan(300, handle), 0);
  ASSERT_EQ(SetSoundHandleFrequency(22050, handle), 0);
  // The dB setter takes 10000 off, so 9000 becomes -1000 on every channel. Channel 5 alone is then
  // set to -2500.
  ASSERT_EQ(SetSoundHandleVolumeDb(9000, handle), 0);
  Record(handle)->channelVolumeDb[5] = -2500;
  // The conversion carries over pan, frequency and every channel's volume, so the stream sounds as
  // the PCM handle did.
  ASSERT_EQ(SetSoundHandleLoopBackSample(1000, handle), 0);
  SOUND_HANDLE_DATA* r = Record(handle);
  EXPECT_EQ(r->kind, 1);
  EXPECT_EQ(r->pan, 300);
  EXPECT_EQ(r->frequency, 22050);
  EXPECT_EQ(r->buffers[0].frequency.load(), 22050);
  EXPECT_EQ(r->channelVolumeDb[0], -1000);
  EXPECT_EQ(r->channelVolumeDb[5], -2500) << "every channel is kept";
  EXPECT_EQ(r->buffers[0].channelVolumes[5].load(), -2500);

  // The unscaled frequency and the rate scale go over: the scale is applied once, not twice.
  const int scaled = Load(wave, 1);
  ASSERT_GE(scaled, 0);
  Record(scaled)->rateScaleOn = 1;
  Record(scaled)->rateScale = 1.5f;
  // The record holds 20000 and the buffers 20000 * 1.5 = 30000. Scaling a second time after the
  // conversion would give 45000.
  ASSERT_EQ(SetSoundHandleFrequency(20000, scaled), 0);
  ASSERT_EQ(SetSoundHandleLoopBackSample(1000, scaled), 0);
  EXPECT_EQ(Record(scaled)->frequency, 20000);
  EXPECT_EQ(Record(scaled)->buffers[0].frequency.load(), 30000);
}

// A conversion that fails after the PCM handle was deleted makes it again: the setter fails, nothing is lost.
TEST_F(Settings, AFailedConversionGivesThePcmHandleBack) {
  const Bytes wave = Ramp16(6000);
  const int handle = Load(wave, 2);
  ASSERT_GE(handle, 0);
  ASSERT_EQ(SetSoundHandlePan(-700, handle), 0);
  Record(handle)->channelVolumeDb[3] = -1200;
  SoundCreateSettings.converterSkipFlags = 0x7F;  // no stage may open the WAVE image for the stream
  // The setter fails once the conversion has started, and the log must carry the stream creation
  // failure.
  EXPECT_EQ(SetSoundHandleLoopBackSample(1000, handle), -1);
  SoundCreateSettings.converterSkipFlags = 0;
  EXPECT_TRUE(LogHas("ストリームサウンドハンドルの作成に失敗しました"));
  SOUND_HANDLE_DATA* r = Record(handle);
  ASSERT_NE(r, nullptr) << "the handle value still names a sound";
  // The rebuilt handle is PCM again, with both buffers, all 6000 samples, its pan and channel 3's
  // volume.
  EXPECT_EQ(r->kind, 0);
  EXPECT_EQ(r->bufferCount, 2);
  EXPECT_EQ(GetSoundHandleTotalSamples(handle, 0), 6000);
  EXPECT_EQ(r->pan, -700);
  EXPECT_EQ(r->channelVolumeDb[3], -1200);
  ASSERT_EQ(PlaySoundHandle(handle, 1, 1), 0);
  // Mixing 100 frames of the ramp must give samples 0 to 99.
  EXPECT_EQ(Mix(100), Range(0, 100)) << "the PCM is intact";
}

TEST_F(Settings, LoopPointsOnTwoSourcesAreRefused) {
  const Bytes first = Ramp16(500), second = Ramp16(300);
  const int handle = LoadStream(first);
  ASSERT_GE(handle, 0);
  SOUND_LOAD_PARAM param;
  InitSoundLoadParam(&param);
  // A second memory image is appended to the stream, so the handle now plays two sources.
  ASSERT_EQ(AddStreamSoundMemImage(&param, second.data(), second.size(), 0, handle, 2, -1, 0), 0);
  EXPECT_EQ(SetSoundHandleLoopBackSample(10, handle), -1);
  EXPECT_TRUE(LogHas("二つ以上の音声ファイルから作成されたサウンドハンドルにループポイントを指定する事は出来ません"));
  EXPECT_EQ(SetSoundHandleLoopTriggerSample(10, handle), -1);
  EXPECT_TRUE(LogHas("二つ以上の音声ファイルから作成されたサウンドハンドルにループ開始位置を指定する事は出来ません"));
  // Clearing the loop point with -1 is still accepted on two sources.
  EXPECT_EQ(SetSoundHandleLoopBackSample(-1, handle), 0);
  EXPECT_EQ(SetStreamSoundCurrentPosition(0, handle), -1) << "no position on two sources";
}

// 16-bit stereo: the trigger at sample 1000 is byte 4000. Data written beyond it re-positions the stream to
// where it plays; data short of it is left alone.
TEST_F(Settings, ATriggerBehindTheWrittenDataRepositionsTheStream) {
  struct Case {
    int64_t written;
    bool repositioned;
  } cases[] = {{6000, true}, {3000, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.written);
    const Bytes wave = Wave16(2, OutputRate(), 20000);
    const int handle = LoadStream(wave);
    ASSERT_GE(handle, 0);
    SOUND_HANDLE_DATA* r = Record(handle);
    // Stereo 16-bit takes four bytes a frame: trigger sample 1000 is byte 4000, and 200 mixed
    // frames put the play position at byte 800.
    ASSERT_EQ(r->format.nBlockAlign, 4);
    ASSERT_EQ(PlaySoundHandle(handle, 1, 0), 0);
    Mix(200);  // plays at byte 800
    // entryBytePos is set by hand to say how far the stream has written. 6000 lies past trigger
    // byte 4000 and causes the reposition; 3000 lies short of it and leaves the stream as written.
    r->entryBytePos = c.written;
    ASSERT_EQ(SetSoundHandleLoopTriggerSample(1000, handle), 0);
    if (c.repositioned) {
      EXPECT_EQ(r->playBytePos, 800);
      EXPECT_EQ(r->writePos, 4000 - 800) << "refilled from where it plays up to the trigger";
      EXPECT_EQ(CheckSoundHandlePlaying(handle), 1) << "and plays on";
    } else {
      EXPECT_EQ(r->entryBytePos, c.written);
      EXPECT_EQ(r->streamStarted, 1);
    }
    // Each case deletes its handle so the next one loads afresh.
    HandleDelete(handle);
  }
}

TEST_F(Settings, StreamPositionsAreBoundedByTheData) {
  const Bytes wave = Ramp16(4000);
  const int handle = LoadStream(wave);
  ASSERT_GE(handle, 0);
  // Ramp16(4000) is 8000 bytes of mono 16-bit, and positions are in bytes. 8000, the end itself,
  // is allowed; 8002 is not.
  EXPECT_EQ(SetSoundHandleCurrentPosition(-5, handle), -1) << "before the data";
  EXPECT_EQ(SetSoundHandleCurrentPosition(8002, handle), -1) << "past the end";
  EXPECT_EQ(SetSoundHandleCurrentPosition(8000, handle), 0) << "the end itself";
  EXPECT_EQ(SetSoundHandleCurrentTime(-5, handle), -1);
  ASSERT_EQ(SetSoundHandleCurrentPosition(3000, handle), 0);
  ASSERT_EQ(PlaySoundHandle(handle, 1, 0), 0);
  // Byte 3000 is sample 1500, so 10 mixed frames give samples 1500 to 1509 and move the position
  // 20 bytes to 3020.
  EXPECT_EQ(Mix(10), Range(1500, 1510));
  EXPECT_EQ(GetSoundHandleCurrentPosition(handle), 3020);
}

}  // namespace
