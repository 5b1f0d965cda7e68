// The sound thread: every 10 ms it refills stream sounds and soft-sound players and keeps the playing list, at
// time-critical priority. Without it (one logical processor, or a thread that could not be made) the message
// pump does the same work once per pass.
#include "library/core/clock.h"
#include "library/core/handle.h"
#include "library/core/log.h"
#include "library/core/system_info_log.h"
#include "library/core/thread_lock.h"
#include "library/core/winapi_table.h"
#include "library/sound/windows/sound_output.h"
#include "platform/include/win_kernel.h"

#include <atomic>

#define KERNEL32(name) WINAPI_FN(kernel32, name)

SOUND_THREAD_CALLS SoundThreadCalls{};

namespace {

HANDLE soundThread = nullptr;
DWORD soundThreadId = 0;
// 0 or 2 while no end is requested, 1 once it is; the thread writes 2 as its last act.
std::atomic<int> endState{0};

constexpr int kPassMilliseconds = 10;

int Call(int (*work)()) { return work ? work() : 0; }

// The lock of a handle type, when the type is set up.
LOCK_RECORD* TypeLock(int type) {
  HANDLE_TYPE_TABLE& t = HandleTypeTables[type];
  return t.initialised ? &t.lock : nullptr;
}

DWORD SoundThreadProc(void*) {
  while (endState.load() != 1) {
    if (LOCK_RECORD* lock = TypeLock(HANDLE_TYPE_SOUND)) SectionLockEnter(lock, __FILE__, __LINE__);
    Call(SoundThreadCalls.ProcessStreamSounds);
    Call(SoundThreadCalls.ProcessSoundBufferCycles);
    Call(SoundThreadCalls.ProcessPlayingSoundHandles);
    if (LOCK_RECORD* lock = TypeLock(HANDLE_TYPE_SOUND)) SectionLockLeave(lock);
    if (LOCK_RECORD* lock = TypeLock(HANDLE_TYPE_SOFTSOUND)) SectionLockEnter(lock, __FILE__, __LINE__);
    Call(SoundThreadCalls.ProcessSoftSoundPlayers);
    if (LOCK_RECORD* lock = TypeLock(HANDLE_TYPE_SOFTSOUND)) SectionLockLeave(lock);
    if (endState.load() == 1) break;
    SleepMilliSeconds(kPassMilliseconds);
  }
  endState = 2;
  return 0;
}

}  // namespace

int StartSoundThread() {
  WinAPI_EnsureLoaded();
  soundThread = nullptr;
  endState = 0;
  if (LogicalProcessorCount() > 1) {
    soundThread = KERNEL32(CreateThread)(nullptr, 0, SoundThreadProc, nullptr, CREATE_SUSPENDED, &soundThreadId);
    if (soundThread) {
      KERNEL32(SetThreadPriority)(soundThread, THREAD_PRIORITY_TIME_CRITICAL);
      KERNEL32(ResumeThread)(soundThread);
    } else {
      // Reported, and the message pump takes over the thread's work (it asks IsSoundThreadRunning).
      LogWriteTextUTF16LE(u"サウンド処理用スレッドの作成に失敗しました\n");
    }
  }
  const SOUND_OUTPUT_BACKEND* running = GetRunningSoundOutput();
  if (running && !running->selfMixing) {
    if (UseXAudio2Output) {
      LogIndentDecrease();
      LogWriteTextUTF16LE(u"XAudio2 の初期化は正常に終了しました\n");
    } else {
      LogWriteTextUTF16LE(u"DirectSound の初期化は正常に終了しました\n");
    }
  }
  return 0;
}

int EndSoundThread() {
  if (!soundThread) return 0;
  endState = 1;
  // The pump keeps the window alive while the thread finishes its pass; once the application is ending the
  // pump is left alone, but the wait goes on: the locks the thread holds are freed only after it has ended.
  bool pumping = ClockRunMessagePumpBody() == 0;
  while (endState.load() == 1) {
    if (!pumping) {
      KERNEL32(WaitForSingleObject)(soundThread, INFINITE);
      break;
    }
    SleepMilliSeconds(2);
    pumping = ClockRunMessagePumpBody() == 0;
  }
  KERNEL32(WaitForSingleObject)(soundThread, INFINITE);
  KERNEL32(CloseHandle)(soundThread);
  soundThread = nullptr;
  return 0;
}

int IsSoundThreadRunning() { return soundThread != nullptr ? 1 : 0; }
