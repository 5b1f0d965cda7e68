// The sound system's start and end.
#include "library/sound/sound_system.h"

#include "library/core/log.h"
#include "library/sound/beep_buffer.h"
#include "library/sound/sound_capture.h"
#include "library/sound/sound_handle.h"
#include "library/sound/sound_mixer.h"
#include "library/sound/music_handle.h"
#include "library/sound/soft_sound.h"
#include "library/sound/windows/platform_sound_buffer.h"
#include "library/sound/windows/sound_output.h"

#include <cmath>

SOUND_CREATE_SETTINGS SoundCreateSettings{};
SOUND_SYSTEM_STATE SoundSystem{};
int16_t SoundSineTable[65536];

namespace {

void InitializeListsAndLocks() {
  HandleListInitialize(&SoundSystem.list3DHead, &SoundSystem.list3DTail);
  HandleListInitialize(&SoundSystem.streamListHead, &SoundSystem.streamListTail);
  HandleListInitialize(&SoundSystem.softSoundPlayerListHead, &SoundSystem.softSoundPlayerListTail);
  HandleListInitialize(&SoundSystem.autoDeleteListHead, &SoundSystem.autoDeleteListTail);
  HandleListInitialize(&SoundSystem.playingListHead, &SoundSystem.playingListTail);
  HandleListInitialize(&SoundSystem.cycleListHead, &SoundSystem.cycleListTail);
  if (SoundSystem.locksInitialised) return;
  SectionLockInitialize(&SoundSystem.list3DLock);
  SectionLockInitialize(&SoundSystem.cycleListLock);
  // The mix lock and the mix list, between the cycle list lock and the playing list lock.
  SoundBufferLayerInitialize();
  SectionLockInitialize(&SoundSystem.playingListLock);
  SectionLockInitialize(&SoundSystem.streamListLock);
  SoundSystem.locksInitialised = 1;
}

void BuildTables() {
  for (int n = 0; n < 65536; ++n) {
    // The angle in single precision, as the resampler's table was always built.
    const float angle = ((static_cast<float>(n) * 3.1415927f) * 2.0f) * (1.0f / 65536.0f);
    SoundSineTable[n] = static_cast<int16_t>(16384.0 * std::sin(static_cast<double>(angle)));
  }
  for (int i = 0; i < 256; ++i) Sound8BitTable[i] = static_cast<int16_t>(i * 257 - 32768);
}

int FailStart() {
  ShutdownSoundSystem();
  return -1;
}

}  // namespace

int IsSoundSystemStarted() { return SoundSystem.startedFlag.load(); }

LOCK_RECORD* SoundHandleLock() { return &HandleTypeTables[HANDLE_TYPE_SOUND].lock; }

int StartSoundSystem() {
  if (SoundSystem.startedFlag.load()) return -1;
  if (OutputSampleRate == 0) OutputSampleRate = 44100;

  HandleTypeInitialize(HANDLE_TYPE_SOUND, sizeof(SOUND_HANDLE_DATA), HANDLE_MAX_SOUND, InitSoundHandleData,
                       DeleteSoundHandleData, DumpSoundHandleData, u"Sound");
  HandleTypeInitialize(HANDLE_TYPE_SOFTSOUND, sizeof(SOFTSOUND_HANDLE_DATA), HANDLE_MAX_SOFTSOUND, nullptr,
                       DeleteSoftSoundHandleData, nullptr, u"SoftSound");
  HandleTypeInitialize(HANDLE_TYPE_MUSIC, sizeof(MUSIC_HANDLE_DATA), HANDLE_MAX_MUSIC, InitMusicHandleData,
                       DeleteMusicHandleData, nullptr, u"Music");
  InitializeListsAndLocks();

  BuildTables();
  OutputFramesMixed = 0;

  if (StartSoundOutput() < 0) return FailStart();

  InitializeSoundListener();
  SoundCreateSettings.dataKind = 0;
  SoundCreateSettings.pitchOptionOn = 0;
  SoundCreateSettings.pitchFactor = 1.0f;
  SoundCreateSettings.lengthOptionOn = 0;
  SoundCreateSettings.lengthFactor = 1.0f;
  SoundCreateSettings.oggBytesPerSample = 2;

  SoundSystem.startedFlag = 1;

  DeleteAllSoundHandles();
  DeleteAllSoftSounds();
  DeleteAllSoftSoundPlayers();

  if (StartSoundThread() < 0) return FailStart();
  // The limiter releases over half a second of output frames. The output's thread already mixes, holding the
  // mix lock for each block.
  if (SelfMixingFlag.load()) {
    SectionLockEnter(&SoundMixLock, __FILE__, __LINE__);
    SoundMixLimiter.releaseFrames = static_cast<int32_t>(SoundMixOutputFormat.samplesPerSec / 2);
    SectionLockLeave(&SoundMixLock);
  }

  // The sound thread already runs its beep step, which reads the buffers under the "Sound" lock and leaves them
  // alone until they are all made.
  SectionLockEnter(SoundHandleLock(), __FILE__, __LINE__);
  const int beeps = CreateBeepBuffers();
  SectionLockLeave(SoundHandleLock());
  if (beeps < 0) return FailStart();
  return 0;
}

int ShutdownSoundSystem() {
  LogWriteTextUTF16LE(u"サウンド関連の終了処理... ");

  EndSoundThread();
  ReleaseBeepBuffers();
  FinishSoundCaptureFile();

  if (SoundSystem.startedFlag.load()) {
    DeleteAllSoundHandles();
    DeleteAllSoftSounds();
    DeleteAllSoftSoundPlayers();
  }
  DeleteAllMusicHandles();

  // The kept handles go with their type.
  HandleTypeTerminate(HANDLE_TYPE_SOUND);
  HandleTypeTerminate(HANDLE_TYPE_SOFTSOUND);
  HandleTypeTerminate(HANDLE_TYPE_MUSIC);

  if (SoundSystem.locksInitialised) {
    SectionLockDelete(&SoundSystem.list3DLock);
    SectionLockDelete(&SoundSystem.cycleListLock);
    SectionLockDelete(&SoundSystem.playingListLock);
    SectionLockDelete(&SoundSystem.streamListLock);
  }

  EndSoundOutput();
  FreeMixWorkBuffer();
  // The mix lock goes only now: the output's render thread mixes under it until the output has ended.
  if (SoundSystem.locksInitialised) SoundBufferLayerTerminate();
  SoundSystem.locksInitialised = 0;

  SoundSystem.startedFlag = 0;
  LogWriteTextUTF16LE(u"完了\n");
  return 0;
}
