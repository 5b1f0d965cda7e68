// "Sound" handles: the dump line, PCM shared by duplicates, kept handles, the buffer-count limits, 3-D
// duplicates, and loads queued on the loading pool that the first operation completes.
#include "sound_system_test_support.h"

#include "library/core/async_load.h"
#include "library/core/system_base.h"
#include "library/core/tracked_memory.h"

namespace {

using sound_test::Bytes;
using sound_test::SoundSystemWorld;

using SoundHandles = SoundSystemWorld;

// Wave16(2, 44100, 44100) is one second of 16-bit stereo: 44100 frames × 2 channels × 2 bytes =
// 176400 PCM bytes, which pcmBytes must show. The dump's Samples field counts frames, so it reads
// 44100, not 88200.
TEST_F(SoundHandles, DumpOfOneSecondOfStereoPcmCountsItsSamples) {
  const Bytes wave = Wave16(2, 44100, 44100);
  const int handle = Load(wave, 1);
  ASSERT_GE(handle, 0);
  SOUND_HANDLE_DATA* record = Record(handle);
  ASSERT_NE(record, nullptr);
  EXPECT_EQ(record->pcmBytes, 176400u);
  EXPECT_EQ(record->kind, 0);
  DumpSoundHandleData(&record->head);
  char expected[128];
  // The handle is printed as eight hex digits and the rest must match the logged line character
  // for character, so any change to the dump's wording or order shows up here.
  std::snprintf(expected, sizeof(expected),
                "Handle:0x%08x Type:Normal SamplePerSec:44100 BitsPerSample:16 Channels:2 Samples:44100", handle);
  EXPECT_TRUE(LogHas(expected)) << LogText();
}

// Three handles share one PCM block whose holders are counted in pcmRefCount. The
// tracked-allocation total shows when the block is actually freed.
TEST_F(SoundHandles, PcmSharedByDuplicatesGoesWithTheLastOfThem) {
  const Bytes wave = Wave16(2, 44100, 44100);
  const uint32_t before = GetTrackedAllocTotal();
  const int original = Load(wave, 2);
  ASSERT_GE(original, 0);
  const int first = DuplicateSoundHandle(original, 2);
  const int second = DuplicateSoundHandle(first, 1);
  ASSERT_GE(first, 0);
  ASSERT_GE(second, 0);
  void* pcm = Record(original)->pcm;
  EXPECT_EQ(Record(first)->pcm, pcm);
  EXPECT_EQ(Record(second)->pcm, pcm);
  // The second duplicate is made from the first, not from the original, yet all three records
  // point at the same block and the count is 3.
  EXPECT_EQ(*Record(original)->pcmRefCount, 3);
  const uint32_t loaded = GetTrackedAllocTotal();
  // GE rather than EQ: the load takes at least the 176400 PCM bytes, and the handle records may
  // add allocations of their own.
  EXPECT_GE(loaded - before, 176400u);

  EXPECT_EQ(HandleDelete(original), 0);
  EXPECT_EQ(*Record(first)->pcmRefCount, 2);
  EXPECT_EQ(HandleDelete(second), 0);
  // After two of the three deletes the total is still more than 176400 above the start, so the PCM
  // has not been freed while one holder remains.
  EXPECT_GT(GetTrackedAllocTotal() - before, 176400u) << "one holder left";
  EXPECT_EQ(PlaySoundHandle(first, 1, 1), 0) << "the PCM still plays";
  EXPECT_EQ(HandleDelete(first), 0);
  // When the last holder goes, the tracked total returns exactly to its starting value: the PCM
  // and every allocation made for the three records are gone.
  EXPECT_EQ(GetTrackedAllocTotal(), before);
}

TEST_F(SoundHandles, KeptHandlesSurviveDeleteAll) {
  const Bytes wave = Wave16(1, 22050, 100);
  SOUND_LOAD_PARAM param;
  InitSoundLoadParam(&param);
  param.keepOnDeleteAll = 1;
  const int kept = LoadSoundFromMemoryImageWithParam(&param, 1, -1, wave.data(), wave.size(), 1, -1, 0, 0);
  const int plain = Load(wave, 1);
  ASSERT_GE(kept, 0);
  ASSERT_GE(plain, 0);
  // DeleteAllSoundHandles spares handles loaded with keepOnDeleteAll. Record returns null for a
  // handle that was deleted.
  EXPECT_EQ(DeleteAllSoundHandles(), 0);
  EXPECT_NE(Record(kept), nullptr);
  EXPECT_EQ(Record(plain), nullptr);
  // The kept handle still answers queries: all 100 frames are reported.
  EXPECT_EQ(GetSoundHandleTotalSamples(kept, 0), 100);
}

// Load, the base memory loader, refuses a count of 11 outright. LoadSoundFileWithParam and
// DuplicateSoundHandle instead clamp 11 to 10, and 10 itself is kept as given.
TEST_F(SoundHandles, BufferCountsAboveTenAreRefusedByTheBaseAndClampedElsewhere) {
  const Bytes wave = Wave16(1, 22050, 100);
  EXPECT_EQ(Load(wave, 11), -1) << "the base loader";
  const int ten = Load(wave, 10);
  ASSERT_GE(ten, 0);
  EXPECT_EQ(Record(ten)->bufferCount, 10);

  WriteFile("ten.wav", wave);
  SOUND_LOAD_PARAM param;
  InitSoundLoadParam(&param);
  const int fromFile = LoadSoundFileWithParam(&param, u"ten.wav", 11, -1, 0, 0);
  ASSERT_GE(fromFile, 0) << "the file load clamps";
  EXPECT_EQ(Record(fromFile)->bufferCount, 10);

  const int duplicate = DuplicateSoundHandle(ten, 11);
  ASSERT_GE(duplicate, 0) << "the duplicate clamps";
  EXPECT_EQ(Record(duplicate)->bufferCount, 10);
}

// A 3-D handle keeps the four buffers it asked for, but its duplicate gets one buffer whatever
// count is asked (5 here).
TEST_F(SoundHandles, ThreeDimensionalDuplicatesGetOneBuffer) {
  const Bytes wave = Wave16(1, 22050, 100);
  SoundCreateSettings.is3D = 1;
  const int handle = Load(wave, 4);
  // The setting is cleared right after the load so that only this one handle is 3-D.
  SoundCreateSettings.is3D = 0;
  ASSERT_GE(handle, 0);
  EXPECT_EQ(Record(handle)->is3D, 1);
  EXPECT_EQ(Record(handle)->bufferCount, 4);
  const int duplicate = DuplicateSoundHandle(handle, 5);
  ASSERT_GE(duplicate, 0);
  EXPECT_EQ(Record(duplicate)->is3D, 1);
  EXPECT_EQ(Record(duplicate)->bufferCount, 1);
  // Both joined the 3-D list, newest first.
  EXPECT_EQ(SoundSystem.list3DHead.next->handle, duplicate);
  EXPECT_EQ(SoundSystem.list3DHead.next->next->handle, handle);
  EXPECT_EQ(PlaySoundHandle(duplicate, 1, 1), 0);
  // Deleting the duplicate unlinks it from the 3-D list and leaves the original at its head.
  EXPECT_EQ(HandleDelete(duplicate), 0);
  EXPECT_EQ(SoundSystem.list3DHead.next->handle, handle);
}

// LoadFileToMemory succeeds on the real file, then fails once the Read hook delivers fewer bytes
// than the file size promised. The sound file load fails the same way and logs it.
TEST_F(SoundHandles, AFileThatReadsShortFailsTheLoad) {
  const Bytes wave = Wave16(1, 22050, 1000);
  WriteFile("short.wav", wave);
  void* data = nullptr;
  size_t size = 0;
  ASSERT_EQ(LoadFileToMemory(u"short.wav", &data, &size, 0), 0);
  EXPECT_EQ(size, wave.size());
  // The loaded memory is released with TrackedFree, so it comes from the tracked allocator.
  TrackedFree(data);

  // A file that shrank between its size and its read: the read gives 10 bytes fewer than the size said.
  static FILE_SYSTEM_FUNCTIONS shortReads;
  shortReads = *GetPlainFileSystemFunctions();
  // The lambda captures nothing, so it converts to the plain function pointer that Read holds. It
  // asks for ten elements fewer, and for none when count is 10 or less, so the unsigned
  // subtraction cannot wrap.
  shortReads.Read = [](void* buffer, size_t elementSize, size_t count, void* stream) -> size_t {
    return GetPlainFileSystemFunctions()->Read(buffer, elementSize, count > 10 ? count - 10 : 0, stream);
  };
  SetFileSystemFunctions(&shortReads);
  EXPECT_EQ(LoadFileToMemory(u"short.wav", &data, &size, 0), -1);
  SOUND_LOAD_PARAM param;
  InitSoundLoadParam(&param);
  EXPECT_EQ(LoadSoundFileWithParam(&param, u"short.wav", 1, -1, 0, 0), -1);
  SetFileSystemFunctions(nullptr);
  EXPECT_TRUE(LogHas("Sound File Load Error : "));
}

// Adds the loading pool to the sound system world. TearDown undoes SetUp in reverse: it turns
// queuing off before the pool stops and the loading state is disposed.
class QueuedSoundLoads : public SoundSystemWorld {
 protected:
  void SetUp() override {
    SoundSystemWorld::SetUp();
    ASSERT_EQ(PrepareASyncLoad(GetCurrentThreadIdValue()), 0);
    ASSERT_EQ(CreateASyncLoadPool(3), 0);
  }
  void TearDown() override {
    SetASyncLoadSwitch(0);
    StopASyncLoadPool();
    DisposeASyncLoad();
    SoundSystemWorld::TearDown();
  }
};

// While the switch is on, each load returns a handle at once and its work is queued. The first
// query or play on a handle completes its load. The garbage image also gets a handle, which
// disappears when its load fails at that first play.
TEST_F(QueuedSoundLoads, AQueuedLoadIsCompletedByTheFirstOperation) {
  const Bytes wave = Wave16(2, 44100, 44100);
  const Bytes garbage(300, 0x55);
  WriteFile("queued.wav", wave);
  SOUND_LOAD_PARAM param;
  InitSoundLoadParam(&param);
  SetASyncLoadSwitch(1);
  std::vector<int> images;
  for (int i = 0; i < 6; ++i) images.push_back(Load(wave, 3));
  const int fromFile = LoadSoundFileWithParam(&param, u"queued.wav", 2, -1, 1, 0);
  const int failing = Load(garbage, 1);
  // Only the eight loads between the two switch calls are queued, and the switch is off again
  // before any handle is touched.
  SetASyncLoadSwitch(0);
  for (int handle : images) {
    ASSERT_GE(handle, 0);
    EXPECT_EQ(GetSoundHandleTotalSamples(handle, 0), 44100);
    EXPECT_EQ(PlaySoundHandle(handle, 1, 1), 0);
  }
  ASSERT_GE(fromFile, 0);
  // 44100 frames at 44100 Hz give a total time of 1000, so the time is in milliseconds.
  EXPECT_EQ(GetSoundHandleTotalTime(fromFile), 1000);
  EXPECT_EQ(Record(fromFile)->bufferCount, 2);
  ASSERT_GE(failing, 0) << "queued: the handle exists until the load has run";
  EXPECT_EQ(PlaySoundHandle(failing, 1, 1), -1);
  EXPECT_EQ(Record(failing), nullptr);
  EXPECT_TRUE(LogHas("音声ファイルのＰＣＭへの変換に失敗しました"));
}

}  // namespace
