// Stand-ins: every stream call fails (or does nothing) until streams are built; the beep step runs here, once
// per pass, as the stream refill's last step will run it.
#include "library/sound/stand_in/stream_sound_stand_in.h"

#include "library/core/clock.h"
#include "library/sound/beep_buffer.h"
#include "library/sound/sound_system.h"
#include "library/sound/windows/sound_output.h"

// lastDataKind -1 and addCount 0 mean that no stream add has been asked yet.
STREAM_SOUND_STAND_IN_RECORD StreamSoundStandInRecord{-1, 0};

int AddStreamSoundFile(const SOUND_LOAD_PARAM*, const char16_t*, int, int, int dataKind, int, int) {
  // The data kind is recorded and the call counted before failing, so a test can see which kind a
  // load asked for even though every streamed load fails here.
  StreamSoundStandInRecord.lastDataKind = dataKind;
  StreamSoundStandInRecord.addCount++;
  return -1;
}
int AddStreamSoundMemImage(const SOUND_LOAD_PARAM*, const void*, size_t, int, int, int dataKind, int, int) {
  StreamSoundStandInRecord.lastDataKind = dataKind;
  StreamSoundStandInRecord.addCount++;
  return -1;
}
int StartStreamSound(int, int) { return -1; }
int StopStreamSound(int, int) { return -1; }
int PlayStreamSoundHandle(int, int, int) { return -1; }
int CheckStreamSoundPlaying(int) { return 0; }
int ClaimStreamRingBuffer(int, SOUND_HANDLE_DATA*, SOUNDBUFFER**, int) { return -1; }
int64_t GetStreamSoundPlayBytes(int) { return -1; }
int64_t GetStreamSoundCurrentTime(int) { return -1; }

int ProcessStreamSounds() {
  // The order matters: with no output the answer is -1; with output but no started system it is 0,
  // and the beep buffers are not touched.
  if (!IsSoundOutputStarted()) return -1;
  if (!IsSoundSystemStarted()) return 0;
  LOCK_RECORD* lock = SoundHandleLock();
  SectionLockEnter(lock, __FILE__, __LINE__);
  // The beep step reads the current millisecond tick while the "Sound" lock is held, as the other
  // stream state is.
  ProcessBeepBuffers(GetMilliSecondTick());
  SectionLockLeave(lock);
  return 0;
}

// Both loop setters fail, so a load that gives a loop area fails as well.
int ApplyLoopSamplesAtLoad(int64_t, int64_t, int, int) { return -1; }
int ApplyLoopTimesAtLoad(int64_t, int64_t, int, int) { return -1; }
