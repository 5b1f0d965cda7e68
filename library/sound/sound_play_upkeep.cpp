// The per-pass upkeep of played handles, run every 10 ms by the sound thread under the "Sound" lock, or by the
// message pump on a single processor.
#include "library/sound/sound_handle.h"
#include "library/sound/sound_play.h"
#include "library/sound/sound_system.h"
#include "library/sound/stream_sound.h"
#include "library/sound/windows/platform_sound_buffer.h"
#include "library/sound/windows/sound_output.h"

namespace {

// The record of a list member that still resolves, without completing loads (the walk may run on the sound
// thread, which never runs a load itself).
SOUND_HANDLE_DATA* MemberRecord(const HANDLE_LIST_NODE* node) {
  return ResolveSoundHandle(node->handle, 1);
}

// A PCM handle is finished when every buffer is paused without having played, or valid and silent; a stream
// when the stream code says it no longer plays.
bool Finished(SOUND_HANDLE_DATA* r) {
  if (r->kind == 1) return CheckStreamSoundPlaying(r->head.handle) == 0;
  for (int i = 0; i < r->bufferCount; ++i) {
    if (r->paused[i].load()) {
      if (r->wasPlaying[i].load()) return false;
      continue;
    }
    if (!r->buffers[i].valid || SndBuf_IsPlaying(&r->buffers[i]) != 0) return false;
  }
  return true;
}

// Walks the list from its newest member; the first member that `leaves` says must go is taken out and the walk
// starts again from the newest.
template <class Leave>
void WalkAndRemove(HANDLE_LIST_NODE* head, HANDLE_LIST_NODE* tail, Leave leaves) {
  for (bool again = true; again;) {
    again = false;
    for (HANDLE_LIST_NODE* node = head->next; node && node != tail; node = node->next) {
      SOUND_HANDLE_DATA* r = MemberRecord(node);
      if (!r) continue;
      if (leaves(node, r)) {
        again = true;
        break;
      }
    }
  }
}

}  // namespace

int ProcessPlayingSoundHandles() {
  if (!IsSoundOutputStarted()) return -1;
  if (!SoundSystem.startedFlag.load()) return 0;
  SectionLockEnter(&SoundSystem.playingListLock, __FILE__, __LINE__);
  WalkAndRemove(&SoundSystem.playingListHead, &SoundSystem.playingListTail, [](HANDLE_LIST_NODE*, SOUND_HANDLE_DATA* r) {
    if (!Finished(r)) return false;
    r->inPlayingList = 0;
    HandleListRemove(&r->playingListNode);
    return true;
  });
  SectionLockLeave(&SoundSystem.playingListLock);
  return 0;
}

int ProcessAutoDeleteSoundHandles() {
  if (!IsSoundOutputStarted()) return -1;
  if (!SoundSystem.startedFlag.load()) return 0;
  WalkAndRemove(&SoundSystem.autoDeleteListHead, &SoundSystem.autoDeleteListTail,
                [](HANDLE_LIST_NODE* node, SOUND_HANDLE_DATA* r) {
                  if (!Finished(r)) return false;
                  // The delete callback takes the handle out of the list.
                  return HandleDelete(node->handle) == 0;
                });
  return 0;
}

int ProcessSoundBufferCycles() {
  if (!IsSoundOutputStarted()) return -1;
  if (!SoundSystem.startedFlag.load()) return 0;
  SectionLockEnter(&SoundSystem.cycleListLock, __FILE__, __LINE__);
  const bool selfMixing = SelfMixingFlag.load() != 0;
  WalkAndRemove(&SoundSystem.cycleListHead, &SoundSystem.cycleListTail, [selfMixing](HANDLE_LIST_NODE*, SOUND_HANDLE_DATA* r) {
    bool leave = r->bufferCount == 0 || selfMixing;
    if (!leave) {
      bool anyNeedsSteps = false;
      for (int i = 0; i < r->bufferCount; ++i) {
        if (r->buffers[i].valid && SndBufPlatform_Cycle(&r->buffers[i]) == 0) anyNeedsSteps = true;
      }
      leave = !anyNeedsSteps;
    }
    if (!leave) return false;
    r->inCycleList = 0;
    HandleListRemove(&r->cycleListNode);
    return true;
  });
  SectionLockLeave(&SoundSystem.cycleListLock);
  return 0;
}
