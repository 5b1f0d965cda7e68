// "Music" handles and the current music. Nothing in the library makes a "Music" handle or sets the current
// music: the tests make them as a MIDI loader would.
#include "library/core/tracked_memory.h"
#include "library/sound/music_handle.h"
#include "library/sound/windows/midi_output.h"
#include "sound_system_test_support.h"

namespace {

using sound_test::SoundSystemWorld;
using sound_kit::Bytes;

// Fixture over the sound system world that also clears the two globals these tests set by hand.
class MusicHandles : public SoundSystemWorld {
 protected:
  // The tests write CurrentMusic and the MCI flags directly, so these are reset before the base
  // teardown and the next test starts with no current music.
  void TearDown() override {
    CurrentMusic = CURRENT_MUSIC{};
    MidiOutput.mciPlayingFlag = MidiOutput.mciPlayRequest = 0;
    SoundSystemWorld::TearDown();
  }
  // Reads the record without taking the handle lock; it gives null once the handle is deleted,
  // which the tests use to see a deletion.
  static MUSIC_HANDLE_DATA* MusicRecord(int handle) {
    return reinterpret_cast<MUSIC_HANDLE_DATA*>(HandleGetRecordNoLock(handle));
  }
};

TEST_F(MusicHandles, TerminateWithoutCurrentMusicDoesNothing) {
  const int music = HandleNew(HANDLE_TYPE_MUSIC, 0);
  ASSERT_GE(music, 0);
  // A new music record starts at volume 255.
  EXPECT_EQ(MusicRecord(music)->volume, 255);
  // With no current music, termination returns 0 and leaves the handle and its record in place.
  EXPECT_EQ(TerminateCurrentMusic(), 0);
  EXPECT_NE(MusicRecord(music), nullptr);
  EXPECT_EQ(ProcessMusicHandles(), 0);
}

TEST_F(MusicHandles, StoppingWhileASoundIsTheCurrentMusicDeletesThatSoundOnly) {
  const Bytes wave = Wave16(2, 44100, 44100);
  const int sound = Load(wave, 1);
  ASSERT_GE(sound, 0);
  ASSERT_EQ(PlaySoundHandle(sound, 3, 1), 0);
  const int music = HandleNew(HANDLE_TYPE_MUSIC, 0);
  ASSERT_GE(music, 0);
  MusicRecord(music)->playingFlag = 1;
  // The sound handle stands as the current music, of kind sound, in place of any music handle.
  CurrentMusic = CURRENT_MUSIC{sound, kCurrentMusicKindSound};

  EXPECT_EQ(CheckMusicHandlePlaying(music), 1) << "the sound answers for every music handle";
  EXPECT_EQ(StopMusicHandle(music), 0);
  EXPECT_EQ(Record(sound), nullptr) << "the sound was stopped and deleted";
  EXPECT_EQ(CurrentMusic.handle, 0);
  ASSERT_NE(MusicRecord(music), nullptr);
  EXPECT_EQ(MusicRecord(music)->playingFlag, 1) << "the given handle is left alone";
  // With the current music cleared, a negative handle gives -1.
  EXPECT_EQ(StopMusicHandle(-1), -1);
}

TEST_F(MusicHandles, InMciModeEveryHandleReportsTheOnePlayingFlagAndStopClearsTheReplay) {
  const int first = HandleNew(HANDLE_TYPE_MUSIC, 0);
  const int second = HandleNew(HANDLE_TYPE_MUSIC, 0);
  // Both MCI flags are set by hand, as during an MCI playback; neither handle's own playingFlag is
  // set.
  MidiOutput.mciPlayingFlag = 1;
  MidiOutput.mciPlayRequest = 1;
  EXPECT_EQ(CheckMusicHandlePlaying(first), 1);
  EXPECT_EQ(CheckMusicHandlePlaying(second), 1);
  MusicRecord(first)->playingFlag = MusicRecord(first)->seenPlayingFlag = 1;
  EXPECT_EQ(StopMusicHandle(first), 0);
  EXPECT_EQ(MidiOutput.mciPlayRequest, 0) << "the end of the piece must not start it again";
  EXPECT_EQ(MidiOutput.mciPlayingFlag, 0);
  EXPECT_EQ(MusicRecord(first)->playingFlag, 0);
  EXPECT_EQ(MusicRecord(first)->seenPlayingFlag, 0);
  // The flag is shared, so clearing it through the first handle makes the second report stopped as
  // well.
  EXPECT_EQ(CheckMusicHandlePlaying(second), 0);
}

TEST_F(MusicHandles, TerminatingACurrentMusicHandleStopsAndDeletesIt) {
  const int music = HandleNew(HANDLE_TYPE_MUSIC, 0);
  ASSERT_GE(music, 0);
  // The piece's data belongs to the record and goes with it.
  MusicRecord(music)->midiData = TrackedAlloc(64, __FILE__, __LINE__);
  MusicRecord(music)->midiDataSize = 64;
  MusicRecord(music)->playingFlag = 1;
  // Kind 0 marks a music handle as the current music.
  CurrentMusic = CURRENT_MUSIC{music, 0};
  EXPECT_EQ(TerminateCurrentMusic(), 0);
  EXPECT_EQ(MusicRecord(music), nullptr);
  EXPECT_EQ(CurrentMusic.handle, 0);
}

}  // namespace
