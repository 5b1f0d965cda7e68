// Playing, stopping and asking about stream "Sound" handles: claiming the ring, the stop with and without the
// after-loop flag, the preparation of a play (restart, a change between looping and not after the end) and the
// play position in bytes and milliseconds.
#include "library/core/clock.h"
#include "library/core/thread_lock.h"
#include "library/sound/sound_handle.h"
#include "library/sound/sound_play.h"
#include "library/sound/sound_system.h"
#include "library/sound/stream_sound.h"
#include "library/sound/windows/sound_output.h"

namespace {

bool Running() { return IsSoundSystemStarted() && IsSoundOutputStarted(); }

}  // namespace

int ClaimStreamRingBuffer(int handle, SOUND_HANDLE_DATA* r, SOUNDBUFFER** buffer, int takeOver) {
  if (r->kind != 1) {
    *buffer = &r->buffers[0];
    return 0;
  }
  SOUND_HANDLE_DATA* owner = r;
  if (r->ringSource != -1) {
    owner = ResolveSoundHandle(r->ringSource, 1);
    if (!owner) return -1;
  }
  *buffer = &owner->buffers[0];
  if (owner->ringUser != -1 && owner->ringUser != handle) {
    if (!takeOver) return -1;
    StopStreamSound(owner->ringUser, 0);
  }
  // Written only when it changes: the queries of the sound thread claim too.
  if (owner->ringUser != handle) owner->ringUser = handle;
  return 0;
}

int CheckStreamSoundPlaying(int handle) {
  SOUND_HANDLE_DATA* r = ResolveSoundHandle(handle, 0);
  if (!r) return -1;
  SOUNDBUFFER* ring = nullptr;
  if (ClaimStreamRingBuffer(handle, r, &ring, 0) < 0) return 0;
  if (r->paused[0].load()) return r->wasPlaying[0].load();
  return SndBuf_IsPlaying(ring) != 0 ? 1 : 0;
}

int StopStreamSound(int handle, int afterLoop) {
  if (!Running()) return -1;
  SoundLockGuard lock;
  SOUND_HANDLE_DATA* r = ResolveSoundHandle(handle, 0);
  if (!r) return -1;
  UpdateStreamPlayPosition(handle, -1, 0);
  SOUNDBUFFER* ring = nullptr;
  if (ClaimStreamRingBuffer(handle, r, &ring, 0) < 0) return 0;
  if (afterLoop == 1) {
    // The current pass is the last; a looping list plays to its end once more and ends.
    r->stopAfterLoop = 1;
    if (r->streamPlayType == 3) r->streamPlayType = 1;
    return 0;
  }
  if (r->ringSource != -1) {
    if (SOUND_HANDLE_DATA* owner = ResolveSoundHandle(r->ringSource, 1)) owner->ringUser = -1;
  }
  const int playing = SndBuf_IsPlaying(ring);
  if (playing == -1) return -1;
  if (playing) {
    SndBuf_Stop(ring, 0);
    r->paused[0] = 0;
    r->wasPlaying[0] = 0;
  }
  // The ring keeps its contents and the stream stays started: a play without restart resumes.
  return 0;
}

int PrepareStreamSoundPlay(int handle, SOUND_HANDLE_DATA* r, int playType, int restart, SOUNDBUFFER** buffer) {
  ClaimStreamRingBuffer(handle, r, buffer, 1);
  if (!restart && CheckStreamSoundPlaying(handle) == 1) return 1;
  StopStreamSound(handle, 0);
  // Looping and not looping end differently: after the end, a change between them starts from the beginning.
  if ((playType == 3) != (r->streamPlayType == 3) && r->endReached) {
    r->loopJumpPending = 0;
    r->endReached = 0;
    r->entryBytePos = 0;
    r->playBytePos = 0;
    r->currentEntryPlays = 0;
    r->currentEntry = 0;
    r->streamStarted = 0;
  }
  if (restart) {
    r->endReached = 0;
    if (r->playBytePos != 0) {
      r->entryBytePos = 0;
      r->playBytePos = 0;
      r->loopJumpPending = 0;
      r->currentEntryPlays = 0;
      r->currentEntry = 0;
      r->streamStarted = 0;
    }
  }
  r->streamPlayType = playType;
  r->stopAfterLoop = 0;
  StartStreamSound(handle, 0);
  ApplySoundHandleValues(r, *buffer);
  return 0;
}

int PlayStreamSoundHandle(int handle, int playType, int restart) {
  if (!Running()) return -1;
  {
    SoundLockGuard lock;
    SOUND_HANDLE_DATA* r = ResolveSoundHandle(handle, 0);
    if (!r) return -1;
    SOUNDBUFFER* ring = nullptr;
    if (PrepareStreamSoundPlay(handle, r, playType, restart, &ring) != 0) return -1;
    if (SndBuf_Play(ring, 1) < 0) return -1;
    JoinSoundPlayLists(handle, r);
  }
  if (playType == 0) {
    bool ending = ClockRunMessagePumpBody() != 0;
    while (!ending && CheckSoundHandlePlaying(handle) == 1) {
      SleepMilliSeconds(1);
      ending = ClockRunMessagePumpBody() != 0;
    }
  }
  return 0;
}

int64_t GetStreamSoundPlayBytes(int handle) {
  if (!Running()) return -1;
  SoundLockGuard lock;
  if (!ResolveSoundHandle(handle, 0)) return -1;
  UpdateStreamPlayPosition(handle, -1, 0);
  SOUND_HANDLE_DATA* r = ResolveSoundHandle(handle, 0);
  return r ? r->playBytePos : -1;
}

int64_t GetStreamSoundCurrentTime(int handle) {
  if (!Running()) return -1;
  SoundLockGuard lock;
  if (!ResolveSoundHandle(handle, 0)) return -1;
  UpdateStreamPlayPosition(handle, -1, 0);
  SOUND_HANDLE_DATA* r = ResolveSoundHandle(handle, 0);
  if (!r || !r->format.nBlockAlign) return -1;
  const int64_t time = SamplesToMilliSeconds(static_cast<int>(r->format.nSamplesPerSec), r->playBytePos / r->format.nBlockAlign);
  const int64_t total = GetSoundHandleTotalTime(handle);
  return total >= 0 && time > total ? total : time;
}
