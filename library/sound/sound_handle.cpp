// "Sound" handles: creation, resolution, the type's callbacks, deleting them all and the pause walk.
#include "library/sound/sound_handle.h"

#include "library/core/async_load.h"
#include "library/core/log.h"
#include "library/core/tracked_memory.h"
#include "library/sound/beep_buffer.h"
#include "library/sound/sound_play.h"
#include "library/sound/sound_system.h"
#include "library/sound/stream_sound.h"
#include "library/sound/windows/platform_sound_buffer.h"
#include "library/sound/windows/sound_output.h"

namespace {

// Holds a section lock for the rest of the scope and leaves it on any return. Copying is deleted
// so the lock is left exactly once.
struct ListLock {
  explicit ListLock(LOCK_RECORD* lock) : lock_(lock) { SectionLockEnter(lock_, __FILE__, __LINE__); }
  ~ListLock() { SectionLockLeave(lock_); }
  ListLock(const ListLock&) = delete;
  ListLock& operator=(const ListLock&) = delete;
  LOCK_RECORD* lock_;
};

// Null unless the handle is of the "Sound" type. The record is taken without the handle lock.
SOUND_HANDLE_DATA* RecordOf(int handle) {
  if (HandleTypeOf(handle) != HANDLE_TYPE_SOUND) return nullptr;
  return reinterpret_cast<SOUND_HANDLE_DATA*>(HandleGetRecordNoLock(handle));
}

// Completes the handle's pending load: the main thread has the loading pool run it at once, another thread
// waits for it. 0, or -1 when that fails or the handle is gone afterwards.
int CompletePendingLoad(int handle) { return HandleCompletePendingLoad(handle, HANDLE_TYPE_SOUND, SoundHandleLock()); }

// Callback for HandleDeleteAllOfType: a nonzero keepOnDeleteAll spares the handle.
int KeepOnDeleteAll(HANDLE_COMMON_HEAD* record) {
  return reinterpret_cast<SOUND_HANDLE_DATA*>(record)->keepOnDeleteAll;
}

// Releases entries up to entryCount, capped at kStreamEntryMax. Afterwards entryCount is 0, so a
// second call touches nothing.
void ReleaseStreamEntries(SOUND_HANDLE_DATA* r) {
  for (int i = 0; i < r->entryCount && i < kStreamEntryMax; ++i) {
    STREAM_ENTRY& e = r->entries[i];
    if (e.dataKind == 3 && r->entryOwnsStream[i] && e.converter.stream.functions.Close) {
      // The file the loader opened: the converter reads it and it goes with the handle.
      e.converter.stream.functions.Close(e.converter.stream.stream);
    }
    // Runs for every entry, after its loader-owned stream (if any) is closed.
    CloseSoundConverter(&e.converter);
    if (e.image) TrackedFree(e.image);
    e.image = nullptr;
    // The entry's own stream is closed and then nulled, so it is never closed twice.
    if (e.ownStream.stream && e.ownStream.functions.Close) e.ownStream.functions.Close(e.ownStream.stream);
    e.ownStream.stream = nullptr;
  }
  r->entryCount = 0;
}

}  // namespace

// A loading caller starts the handle with one pending load. 3D handles also join the 3D list under
// that list's lock.
int CreateSoundHandle(int is3D, int keepOnDeleteAll, int loading) {
  const int handle = HandleNew(HANDLE_TYPE_SOUND, loading ? 1 : 0);
  if (handle < 0) return -1;
  SOUND_HANDLE_DATA* r = RecordOf(handle);
  r->is3D = is3D;
  r->keepOnDeleteAll = keepOnDeleteAll;
  if (is3D) {
    ListLock lock(&SoundSystem.list3DLock);
    HandleListAdd(&SoundSystem.list3DHead, &r->list3DNode, handle, r);
  }
  return handle;
}

// The record is looked up again after CompletePendingLoad, because completing the load can delete
// the handle.
SOUND_HANDLE_DATA* ResolveSoundHandle(int handle, int loading) {
  if (!SoundSystem.startedFlag.load()) return nullptr;
  if (!RecordOf(handle)) return nullptr;
  if (!loading && CompletePendingLoad(handle) != 0) return nullptr;
  return RecordOf(handle);
}

// Reverb takes preset 0 only when sound output is already running. Channel volumes start at 255
// (full, 0 dB) and the 3D radius at 14.
int InitSoundHandleData(HANDLE_COMMON_HEAD* record) {
  auto* r = reinterpret_cast<SOUND_HANDLE_DATA*>(record);
  if (IsSoundOutputStarted()) GetReverbPresetParam(&r->reverb, 0);
  for (int i = 0; i < 8; ++i) {
    r->channelVolumeDb[i] = 0;
    r->channelVolume[i] = 255;
  }
  for (int i = 0; i < 3; ++i) r->position3D[i] = r->velocity3D[i] = 0.0f;
  r->radius3D = 14.0f;
  r->pan = 0;
  r->frequency = 0;
  r->rateScaleOn = 0;
  r->rateScale = 0.0f;
  r->inAutoDeleteList = 0;
  r->fileStreaming = 0;
  r->entryCount = 0;
  return 0;
}

// Playback is stopped before the record leaves the lists. The 3D, cycle and playing lists are each
// unlinked under their own lock; the auto-delete list is unlinked without one. Returns 1 to keep
// the record while other handles still share its ring.
int DeleteSoundHandleData(HANDLE_COMMON_HEAD* record) {
  auto* r = reinterpret_cast<SOUND_HANDLE_DATA*>(record);
  const int handle = record->handle;
  if (r->kind == 1) {
    StopStreamSound(handle, 0);
  } else if (r->buffers[0].valid) {
    StopSoundRecord(handle, r, 0);
  }
  if (r->is3D) {
    {
      ListLock lock(&SoundSystem.list3DLock);
      HandleListRemove(&r->list3DNode);
    }
    ListLock lock(&SoundSystem.cycleListLock);
    if (r->inCycleList) {
      r->inCycleList = 0;
      HandleListRemove(&r->cycleListNode);
    }
  }
  {
    ListLock lock(&SoundSystem.playingListLock);
    if (r->inPlayingList) {
      r->inPlayingList = 0;
      HandleListRemove(&r->playingListNode);
    }
  }
  if (r->inAutoDeleteList) {
    r->inAutoDeleteList = 0;
    HandleListRemove(&r->autoDeleteNode);
  }

  // PCM handle: every valid buffer is released, and the shared PCM data is dropped by one
  // reference.
  if (r->kind == 0) {
    for (int i = 0; i < r->bufferCount && i < kSoundHandleMaxBuffers; ++i) {
      if (r->buffers[i].valid) SndBuf_Release(&r->buffers[i]);
    }
    // Duplicates share pcm. The handle whose decrement brings the count to 0 frees both the data
    // and the count block.
    if (r->pcmRefCount) {
      if (--*r->pcmRefCount == 0) {
        TrackedFree(r->pcm);
        TrackedFree(r->pcmRefCount);
      }
    }
    r->pcm = nullptr;
    r->pcmRefCount = nullptr;
    return 0;
  }

  // This handle used another handle's ring, so that handle loses a sharer. If it was waiting to be
  // deleted, it is deleted again; its own callback defers once more while sharers remain.
  if (SOUND_HANDLE_DATA* source = RecordOf(r->ringSource)) {
    source->ringSharers--;
    if (r->ringSource != handle && source->deletePending == 1) HandleDelete(r->ringSource);
  }
  if (r->ringSharers != 0) {
    r->deletePending = 1;
    return 1;
  }
  {
    ListLock lock(&SoundSystem.streamListLock);
    // A stream whose setup failed never joined the list: its node is still zero.
    if (r->streamListNode.prev) HandleListRemove(&r->streamListNode);
  }
  ReleaseStreamEntries(r);
  if (r->buffers[0].valid) SndBuf_Release(&r->buffers[0]);
  return 0;
}

// For in-memory sounds, the sample count is pcmBytes / nBlockAlign. For example, 88200 bytes at
// block align 4 gives 22050, and a zero block align gives 0.
int DumpSoundHandleData(HANDLE_COMMON_HEAD* record) {
  auto* r = reinterpret_cast<SOUND_HANDLE_DATA*>(record);
  if (r->kind == 1) {
    LogWriteFormatWide(u"Handle:0x%08x Type:Stream SamplePerSec:%d BitsPerSample:%d Channels:%d", record->handle,
                       static_cast<int>(r->format.nSamplesPerSec), static_cast<int>(r->format.wBitsPerSample),
                       static_cast<int>(r->format.nChannels));
  } else {
    const int samples = r->format.nBlockAlign ? static_cast<int>(r->pcmBytes / r->format.nBlockAlign) : 0;
    LogWriteFormatWide(u"Handle:0x%08x Type:Normal SamplePerSec:%d BitsPerSample:%d Channels:%d Samples:%d",
                       record->handle, static_cast<int>(r->format.nSamplesPerSec),
                       static_cast<int>(r->format.wBitsPerSample), static_cast<int>(r->format.nChannels), samples);
  }
  return 0;
}

// Handles whose keepOnDeleteAll is set survive.
int DeleteAllSoundHandles() {
  if (!SoundSystem.startedFlag.load()) return -1;
  HandleDeleteAllOfType(HANDLE_TYPE_SOUND, KeepOnDeleteAll);
  return 0;
}

// The walk runs under the handle lock. A buffer counts only if it is valid and either self-mixing
// is on or it has a platform object.
int SetSoundHandlesPause(int pause) {
  if (!SoundSystem.startedFlag.load() || !IsSoundOutputStarted()) return -1;
  SectionLockEnter(SoundHandleLock(), __FILE__, __LINE__);
  const bool selfMixing = SelfMixingFlag.load() != 0;
  for (HANDLE_LIST_NODE* node = SoundSystem.playingListHead.next; node && node != &SoundSystem.playingListTail;
       node = node->next) {
    auto* r = static_cast<SOUND_HANDLE_DATA*>(node->data);
    for (int i = 0; i < kSoundHandleMaxBuffers; ++i) {
      SOUNDBUFFER* b = &r->buffers[i];
      if (!b->valid || !(selfMixing || SndBufPlatform_HasObject(b))) continue;
      if (pause) {
        // Already paused buffers are skipped, so a second pause does not overwrite wasPlaying with
        // 0.
        if (r->paused[i].load()) continue;
        const int playing = SndBuf_IsPlaying(b);
        // An unreadable play state leaves the buffer unpaused, so a later resume does not replay
        // it.
        if (playing == -1) {
          r->paused[i] = 0;
          continue;
        }
        r->paused[i] = 1;
        r->wasPlaying[i] = playing;
        if (playing) SndBuf_Stop(b, 0);
      } else {
        // Only buffers that were playing when paused restart, each with its own loop flag. The
        // paused mark is cleared either way.
        if (r->paused[i].load() && r->wasPlaying[i].load()) SndBuf_Play(b, b->loopFlag.load());
        r->paused[i] = 0;
      }
    }
  }
  // The beep buffer is stopped or restarted looping, with no memory of whether it was actually
  // sounding.
  if (Beep.playing) {
    SOUNDBUFFER* b = &Beep.buffers[Beep.current].buffer;
    if (pause) {
      SndBuf_Stop(b, 0);
    } else {
      SndBuf_Play(b, 1);
    }
  }
  SectionLockLeave(SoundHandleLock());
  return 0;
}
