// Stream sounds driven by hand: loop jumps and the play position across them, the end in silence, looping of
// the entry list, adding entries, and the play and time answers.
#include "stream_sound_test_support.h"

#include "library/core/tracked_memory.h"

namespace {

using sound_test::Bytes;
using sound_test::HandDrivenStreams;

using Streams = HandDrivenStreams;

// Samples equal to their frame index, loop-back 1000 and trigger 5000: 0..4999, then 1000..4999 for ever. The
// byte position falls back exactly when playback reaches the jump, and one jump is written at a time.
TEST_F(Streams, RampLoopsBetweenItsPointsAndThePositionFollowsTheJump) {
  const Bytes wave = Ramp16(6000);
  const int handle = Load(wave, 1);
  ASSERT_GE(handle, 0);
  ASSERT_EQ(SetSoundHandleLoopBackSample(1000, handle), 0);
  ASSERT_EQ(SetSoundHandleLoopTriggerSample(5000, handle), 0);
  SOUND_HANDLE_DATA* r = Record(handle);
  ASSERT_EQ(r->kind, 1) << "a loop point makes a stream";
  ASSERT_EQ(PlaySoundHandle(handle, 1, 0), 0);
  EXPECT_EQ(r->writePos, 10000) << "the first fill stops at the trigger";

  std::vector<int> heard = Mix(3000);
  ASSERT_EQ(ProcessStreamSounds(), 0);
  EXPECT_EQ(r->writePos, 18000) << "the jump and 1000..4999";
  EXPECT_EQ(r->loopJumpRingPos, 10000u);
  EXPECT_EQ(GetStreamSoundPlayBytes(handle), 6000);

  Append(heard, Mix(1999));
  EXPECT_EQ(GetStreamSoundPlayBytes(handle), 9998);
  ASSERT_EQ(ProcessStreamSounds(), 0);
  EXPECT_EQ(r->writePos, 18000) << "no second jump before the first is heard";
  Append(heard, Mix(1));
  EXPECT_EQ(GetStreamSoundPlayBytes(handle), 2000) << "back at frame 1000 exactly at the jump";

  for (int i = 0; i < 6; ++i) {
    ASSERT_EQ(ProcessStreamSounds(), 0);
    Append(heard, Mix(1000));
  }
  std::vector<int> expected = Range(0, 5000);
  Append(expected, Range(1000, 5000));
  Append(expected, Range(1000, 3000));
  EXPECT_EQ(heard, expected);
  EXPECT_EQ(GetStreamSoundPlayBytes(handle), 6000);

  // After-loop stop: what the ring holds plays on (this pass and the next, already written after the pending
  // jump at byte 26000) and ends at 5000; then silence, then the stop.
  EXPECT_EQ(r->loopJumpRingPos, 26000u);
  ASSERT_EQ(StopSoundHandle(handle, 1), 0);
  std::vector<int> rest;
  for (int i = 0; i < 40 && CheckSoundHandlePlaying(handle) == 1; ++i) {
    ASSERT_EQ(ProcessStreamSounds(), 0);
    Append(rest, Mix(500));
  }
  EXPECT_EQ(CheckSoundHandlePlaying(handle), 0) << "stopped once playback passed the end";
  std::vector<int> played = Range(3000, 5000);
  Append(played, Range(1000, 5000));
  ASSERT_GE(rest.size(), played.size());
  EXPECT_EQ(std::vector<int>(rest.begin(), rest.begin() + static_cast<std::ptrdiff_t>(played.size())), played);
  for (size_t i = played.size(); i < rest.size(); ++i) ASSERT_EQ(rest[i], 0) << "silence after the end, at " << i;
}

TEST_F(Streams, PlayOnceEndsInSilenceStopsAndPlaysAgainFromTheStart) {
  const Bytes wave = Ramp16(2000);
  const int handle = LoadStream(wave);
  ASSERT_GE(handle, 0);
  SOUND_HANDLE_DATA* r = Record(handle);
  ASSERT_EQ(r->kind, 1);
  ASSERT_EQ(PlaySoundHandle(handle, 1, 0), 0);
  EXPECT_EQ(r->dataEnded, 1) << "the first fill met the end";
  EXPECT_EQ(Mix(2000), Range(0, 2000));
  EXPECT_EQ(Mix(100), std::vector<int>(100, 0));
  EXPECT_EQ(CheckSoundHandlePlaying(handle), 1);
  EXPECT_EQ(GetSoundHandleCurrentTime(handle), GetSoundHandleTotalTime(handle)) << "never past the total";
  ASSERT_EQ(ProcessStreamSounds(), 0);
  EXPECT_EQ(CheckSoundHandlePlaying(handle), 0);
  EXPECT_EQ(r->streamStarted, 0);

  ASSERT_EQ(PlaySoundHandle(handle, 1, 0), 0);
  EXPECT_EQ(Mix(500), Range(0, 500)) << "from the start";
}

TEST_F(Streams, LoopTypeJumpsBackToTheFirstEntry) {
  const Bytes wave = Ramp16(2000);
  const int handle = LoadStream(wave);
  ASSERT_GE(handle, 0);
  ASSERT_EQ(PlaySoundHandle(handle, 3, 0), 0);
  std::vector<int> heard = Mix(1999);
  EXPECT_EQ(GetStreamSoundPlayBytes(handle), 3998);
  Append(heard, Mix(1));
  EXPECT_EQ(GetStreamSoundPlayBytes(handle), 0) << "back to 0 where the jump is in the ring";
  for (int i = 0; i < 6; ++i) {
    ASSERT_EQ(ProcessStreamSounds(), 0);
    Append(heard, Mix(1000));
  }
  std::vector<int> expected = Range(0, 2000);
  for (int i = 0; i < 3; ++i) Append(expected, Range(0, 2000));
  EXPECT_EQ(heard, expected);
  EXPECT_LE(GetSoundHandleCurrentTime(handle), GetSoundHandleTotalTime(handle));
  EXPECT_EQ(CheckSoundHandlePlaying(handle), 1);
}

TEST_F(Streams, AFourthEntryAndAnotherFormatAreRefusedAndTheFirstEntriesPlayOn) {
  const Bytes first = Ramp16(500), second = Ramp16(300), stereo = Wave16(2, OutputRate(), 300);
  const int handle = LoadStream(first);
  ASSERT_GE(handle, 0);
  SOUND_LOAD_PARAM param;
  InitSoundLoadParam(&param);
  ASSERT_EQ(AddStreamSoundMemImage(&param, second.data(), second.size(), 0, handle, 2, -1, 0), 0);
  EXPECT_EQ(AddStreamSoundMemImage(&param, stereo.data(), stereo.size(), 0, handle, 2, -1, 0), -1);
  EXPECT_TRUE(LogHas("フォーマットの違う音声データは同時に使うことは出来ません"));
  ASSERT_EQ(AddStreamSoundMemImage(&param, second.data(), second.size(), 0, handle, 2, -1, 0), 0);
  EXPECT_EQ(AddStreamSoundMemImage(&param, second.data(), second.size(), 0, handle, 2, -1, 0), -1);
  EXPECT_TRUE(LogHas("ストリーム風サウンドの制御データ領域がいっぱいです"));
  EXPECT_EQ(Record(handle)->entryCount, 3);
  EXPECT_EQ(GetSoundHandleTotalSamples(handle, 0), 1100);

  // The load's first fill already met the end of entry 0; a loop play after the end starts from the beginning.
  ASSERT_EQ(PlaySoundHandle(handle, 3, 1), 0);
  EXPECT_EQ(AddStreamSoundMemImage(&param, second.data(), second.size(), 0, handle, 2, -1, 0), -1);
  EXPECT_TRUE(LogHas("既に再生中のストリームサウンドデータにデータを追加しようとしました"));
  std::vector<int> expected = Range(0, 500);
  Append(expected, Range(0, 300));
  Append(expected, Range(0, 300));
  EXPECT_EQ(Mix(1100), expected);
}

TEST_F(Streams, EightBitDataEndsInBytesOf127) {
  std::vector<uint8_t> pcm(1000, 200);
  const Bytes wave = sound_kit::PcmWave(1, OutputRate(), 8, pcm.data(), pcm.size());
  const int handle = LoadStream(wave);
  ASSERT_GE(handle, 0);
  ASSERT_EQ(PlaySoundHandle(handle, 1, 0), 0);
  SOUND_HANDLE_DATA* r = Record(handle);
  ASSERT_EQ(r->dataEnded, 1);
  const auto* ring = static_cast<const uint8_t*>(r->buffers[0].waveData->data);
  EXPECT_EQ(ring[999], 200);
  for (uint32_t i = 1000; i < static_cast<uint32_t>(r->writePos); ++i) ASSERT_EQ(ring[i], 127) << i;
  EXPECT_GT(r->writePos, 1000);
}

TEST_F(Streams, PlayingAPlayingStreamWithoutRestartIsRefused) {
  const Bytes wave = Ramp16(20000);
  const int handle = LoadStream(wave);
  ASSERT_GE(handle, 0);
  ASSERT_EQ(PlaySoundHandle(handle, 1, 0), 0);
  Mix(1000);
  EXPECT_EQ(PlaySoundHandle(handle, 1, 0), -1);
  EXPECT_EQ(CheckSoundHandlePlaying(handle), 1);
  EXPECT_EQ(Mix(10), Range(1000, 1010)) << "left playing where it was";
  // A stop keeps the ring: a play without restart resumes, with restart starts over.
  ASSERT_EQ(StopSoundHandle(handle, 0), 0);
  ASSERT_EQ(PlaySoundHandle(handle, 1, 0), 0);
  EXPECT_EQ(Mix(10), Range(1010, 1020));
  ASSERT_EQ(PlaySoundHandle(handle, 1, 1), 0);
  EXPECT_EQ(Mix(10), Range(0, 10));
}

// Sizes in 64 bits: 192 kHz, 8 channels of 32 bits is 6144000 bytes a second, whose products with the lead
// constants pass 32 bits.
TEST(StreamRingSizes, WholeBlocksOfTheAverageRateWithoutOverflow) {
  struct Case {
    uint32_t avg, align;
    int fileStreaming;
    int64_t ring, firstFill, lead, target512, step;
  } cases[] = {
      {176400, 4, 0, 176400, 132300, 132300, 192, 22048},
      {176400, 4, 1, 2293200, 2249100, 2249100, 6144, 22048},
      {22050, 2, 0, 22050, 16536, 16538, 192, 2756},  // 16537.5 bytes: down to 16536, up to 16538
      {6144000, 32, 0, 6144000, 4608000, 4608000, 192, 768000},
      {6144000, 32, 1, 79872000, 78336000, 78336000, 6144, 768000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.avg << " " << c.fileStreaming);
    const STREAM_RING_SIZES s = StreamRingSizes(c.avg, c.align, c.fileStreaming);
    EXPECT_EQ(s.ringBytes, c.ring);
    EXPECT_EQ(s.firstFill, c.firstFill);
    EXPECT_EQ(s.lead, c.lead);
    EXPECT_EQ(s.target512, c.target512);
    EXPECT_EQ(s.step, c.step);
  }
}

// Streams of every kind, a conversion, a failed conversion and refused adds leave nothing behind once deleted.
TEST_F(Streams, DeletedStreamsLeaveNoTrackedMemory) {
  const Bytes ramp = Ramp16(3000), stereo = Wave16(2, OutputRate(), 300);
  WriteFile("file.wav", ramp);
  Mix(2000);  // the mixer's work buffer, kept to the end
  const int count = GetTrackedAllocCount();
  const uint32_t total = GetTrackedAllocTotal();
  {
    const int memory = LoadStream(ramp);
    SoundCreateSettings.dataKind = 3;
    SOUND_LOAD_PARAM param;
    InitSoundLoadParam(&param);
    SoundCreateSettings.dataKind = 0;
    const int file = LoadSoundFileWithParam(&param, u"file.wav", 1, -1, 0, 0);
    const int converted = Load(ramp, 2);
    const int failing = Load(ramp, 1);
    ASSERT_GE(memory, 0);
    ASSERT_GE(file, 0);
    ASSERT_GE(converted, 0);
    ASSERT_GE(failing, 0);
    EXPECT_EQ(Record(file)->entries[0].dataKind, 3);
    ASSERT_EQ(SetSoundHandleLoopBackSample(100, converted), 0);
    SoundCreateSettings.converterSkipFlags = 0x7F;
    EXPECT_EQ(SetSoundHandleLoopBackSample(100, failing), -1);
    SoundCreateSettings.converterSkipFlags = 0;
    EXPECT_EQ(AddStreamSoundMemImage(&param, stereo.data(), stereo.size(), 0, memory, 2, -1, 0), -1);
    for (int h : {memory, file, converted, failing}) ASSERT_EQ(PlaySoundHandle(h, 3, 1), 0);
    for (int i = 0; i < 5; ++i) {
      ProcessStreamSounds();
      Mix(2000);
    }
    for (int h : {memory, file, converted, failing}) EXPECT_EQ(HandleDelete(h), 0);
  }
  EXPECT_EQ(GetTrackedAllocCount(), count);
  EXPECT_EQ(GetTrackedAllocTotal(), total);
}

// A stream added with another stream as its ring source plays through that one's ring: a play of one stops the
// other, and the source is deleted only with its last sharer.
TEST_F(Streams, ASharedRingIsTakenOverAndItsSourceOutlivesItsSharer) {
  const Bytes source = Ramp16(3000);
  const std::vector<int16_t> constant(3000, 777);
  const Bytes sharerImage = sound_kit::PcmWave(1, OutputRate(), 16, sound_kit::Int16Bytes(constant).data(), 6000);
  const int owner = LoadStream(source);
  ASSERT_GE(owner, 0);
  const int sharer = CreateSoundHandle(0, 0, 0);
  ASSERT_GE(sharer, 0);
  SOUND_LOAD_PARAM param;
  InitSoundLoadParam(&param);
  ASSERT_EQ(AddStreamSoundMemImage(&param, sharerImage.data(), sharerImage.size(), 0, sharer, 2, owner, 0), 0);
  EXPECT_EQ(Record(sharer)->ringSource, owner);
  EXPECT_EQ(Record(owner)->ringSharers, 1);
  EXPECT_EQ(Record(sharer)->buffers[0].valid, 0) << "no ring of its own";

  ASSERT_EQ(PlaySoundHandle(owner, 1, 0), 0);
  EXPECT_EQ(Mix(10), Range(0, 10));
  ASSERT_EQ(PlaySoundHandle(sharer, 1, 0), 0);
  EXPECT_EQ(CheckSoundHandlePlaying(owner), 0) << "taken over";
  EXPECT_EQ(CheckSoundHandlePlaying(sharer), 1);
  EXPECT_EQ(Mix(10), std::vector<int>(10, 777));
  ASSERT_EQ(PlaySoundHandle(owner, 1, 1), 0);
  EXPECT_EQ(CheckSoundHandlePlaying(sharer), 0);
  EXPECT_EQ(Mix(10), Range(0, 10));

  EXPECT_EQ(HandleDelete(owner), 0);
  EXPECT_NE(Record(owner), nullptr) << "kept while a sharer remains";
  EXPECT_EQ(Record(owner)->deletePending, 1);
  EXPECT_EQ(HandleDelete(sharer), 0);
  EXPECT_EQ(Record(owner), nullptr) << "gone with its last sharer";
}

}  // namespace
