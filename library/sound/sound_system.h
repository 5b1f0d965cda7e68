// The sound system's frame: its start and end, the module state every sound operation reads (the started flag,
// the create-sound settings, the handle lists and their locks) and the tables the resampler and the mixer read.
//
// Lock order: the "Sound" handle-type lock, then a list lock, then the mix lock; never the reverse. The list
// locks guard list membership only; the auto-delete list has none.
#pragma once

#include "library/core/handle.h"
#include "library/core/thread_lock.h"

#include <atomic>
#include <cstdint>

// Read by every load through InitSoundLoadParam; set by the sound settings.
struct SOUND_CREATE_SETTINGS {
  int32_t dataKind;
  int32_t pitchOptionOn;
  float pitchFactor;
  int32_t lengthOptionOn;
  float lengthFactor;
  int64_t loopStartMs;
  int64_t loopEndMs;
  int64_t loopStartSample;
  int64_t loopEndSample;
  int32_t ignoreLoop;
  int32_t converterSkipFlags;
  int32_t oggBytesPerSample;
  int32_t oggVariant;
  int32_t is3D;
};
extern SOUND_CREATE_SETTINGS SoundCreateSettings;

struct SOUND_SYSTEM_STATE {
  // 1 from a successful start to the end; read by the sound thread's passes too.
  std::atomic<int32_t> startedFlag;
  // Two-sentinel lists; a member joins right after the head, so walks run from the newest member.
  HANDLE_LIST_NODE list3DHead, list3DTail;
  HANDLE_LIST_NODE streamListHead, streamListTail;
  HANDLE_LIST_NODE softSoundPlayerListHead, softSoundPlayerListTail;
  HANDLE_LIST_NODE autoDeleteListHead, autoDeleteListTail;
  HANDLE_LIST_NODE playingListHead, playingListTail;
  HANDLE_LIST_NODE cycleListHead, cycleListTail;
  LOCK_RECORD list3DLock;
  LOCK_RECORD cycleListLock;
  LOCK_RECORD playingListLock;
  LOCK_RECORD streamListLock;
  // The list locks exist: every start that made them is matched by an end that deletes them, whether or not
  // the start got as far as the started flag.
  int32_t locksInitialised;
};
extern SOUND_SYSTEM_STATE SoundSystem;

// 16384 x sin(2 pi n / 65536), truncated toward zero (the resampler's table).
extern int16_t SoundSineTable[65536];

// 0, or -1 when already started or a step failed (the system is then ended again and every sound operation
// answers -1).
int StartSoundSystem();
// Always completes: stopped, every lock deleted, 0. A second end does nothing harmful.
int ShutdownSoundSystem();
int IsSoundSystemStarted();

// The "Sound" handle-type lock, which guards the stream state and the pause walk.
LOCK_RECORD* SoundHandleLock();
// Holds the "Sound" lock for a scope.
struct SoundLockGuard {
  SoundLockGuard() { SectionLockEnter(SoundHandleLock(), __FILE__, __LINE__); }
  ~SoundLockGuard() { SectionLockLeave(SoundHandleLock()); }
  SoundLockGuard(const SoundLockGuard&) = delete;
  SoundLockGuard& operator=(const SoundLockGuard&) = delete;
};
