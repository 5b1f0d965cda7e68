// The message pump.
#include "library/window/message_pump.h"

#include "library/core/api_lock.h"
#include "library/core/async_load.h"
#include "library/core/clock.h"
#include "library/core/library_state.h"
#include "library/core/network.h"
#include "library/core/system_base.h"
#include "library/core/system_info_log.h"
#include "library/core/thread_lock.h"
#include "library/core/tracked_memory.h"
#include "library/core/winapi_table.h"
#include "library/core/winapi_user.h"
#include "library/window/upper_calls.h"
#include "library/window/window.h"
#include "library/window/window_procedure.h"

#define USER32(name) WINAPI_FN(user32, name)

namespace {

// Counts as idle when deactivated or minimised, unless the program was told to keep running in the
// background.
bool Inactive() {
  return (!MainWindow.activeFlag || MainWindow.minimisedFlag) && !MainWindow.settings.keepRunningInBackground;
}

// Without a sound thread (one logical processor, or its creation failed) the pump does its work.
void SoundRefillsOnOneProcessor() {
  // With more than one logical processor and a running sound thread, that thread refills the
  // sound, so the pump skips it.
  if (LogicalProcessorCount() != 1 && SoundCalls.IsSoundThreadRunning()) return;
  SoundCalls.ProcessStreamSounds();
  SoundCalls.ProcessSoftSoundPlayers();
  SoundCalls.ProcessSoundBufferCycles();
  SoundCalls.ProcessPlayingSoundHandles();
}

bool OnMainThread() { return GetCurrentThreadIdValue() == GetLibraryMainThreadId(); }

}  // namespace

int MessagePumpBody() {
  // ProcessKeyInput runs with this flag set, so a pump reached from inside it returns 0 at once
  // instead of nesting.
  if (MainWindow.keyInputReentryFlag) return 0;
  WinAPI_EnsureLoaded();
  MainWindow.inPumpFlag = 1;
  HWND window = MainWindow.settings.mainWindow;
  if (window) {
    auto peek = &WinAPI_PeekMessageW;
    HWND dialog = MainWindow.settings.dialogWindow;
    int passes = 0;
    bool previousPassEmpty = false;
    for (;;) {
      // When the program is active (or a close is posted, or activation events are queued), the
      // loop ends after a pass that removed no message, or on quit. While idle it keeps passing
      // instead, so an inactive program stays here.
      if (!Inactive() || MainWindow.closePostedFlag || MainWindow.ringCount > 0) {
        if (previousPassEmpty || MainWindow.quitFlag) break;
      }
      if (Inactive()) {
        SleepMilliSeconds(1);
        int now = GetMilliSecondTick();
        // While idle, the window is repainted from the back buffer at most once per 64 ms, and
        // only when a redraw was asked for.
        if (MainWindow.redrawNeededFlag && now - MainWindow.lastRedrawTime > 64) {
          GraphicsCalls.RefreshWindowFromBackBuffer();
          MainWindow.lastRedrawTime = now;
          MainWindow.redrawNeededFlag = 0;
        }
      }
      bool sawMessage = false;
      bool leave = false;
      for (;;) {
        MSG msg;
        bool got = false;
        // If any message waits, it is removed. Otherwise the pump tries thread messages (a window
        // of -1 takes only messages with no window) and then the main window's.
        if (peek(&msg, nullptr, 0, 0, PM_NOREMOVE)) {
          got = peek(&msg, nullptr, 0, 0, PM_REMOVE) != 0;
        } else {
          got = peek(&msg, reinterpret_cast<HWND>(static_cast<intptr_t>(-1)), 0, 0, PM_REMOVE) ||
                peek(&msg, window, 0, 0, PM_REMOVE);
        }
        if (!got) {
          // With the queue empty, one message of the modeless dialog still gets its dialog
          // handling.
          if (dialog) {
            MSG d;
            if (peek(&d, dialog, 0, 0, PM_REMOVE)) WinAPI_IsDialogMessageW(dialog, &d);
          }
          break;
        }
        bool handled = dialog && WinAPI_IsDialogMessageW(dialog, &msg);
        if (!handled) {
          // Activation follows WM_ACTIVATEAPP only in window mode or when full screen does not
          // change the resolution.
          if (msg.message == WM_ACTIVATEAPP && (MainWindow.settings.windowModeFlag || GraphicsCalls.QueryFullScreenResolutionMode() == 0)) {
            MainWindow.activeFlag = LOWORD(msg.wParam);
          }
          // Once quit is set, the message just taken is dropped and the pump stops.
          if (MainWindow.quitFlag) {  // the removed message is not dispatched
            leave = true;
            break;
          }
          // WM_QUIT raises the quit flag but is still translated and dispatched.
          if (msg.message == WM_QUIT) {
            MainWindow.quitFlag = 1;
            FlagProgramEnding();
          }
          USER32(TranslateMessage)(&msg);
          WinAPI_DispatchMessageW(&msg);
        }
        sawMessage = true;
        if (dialog) {
          MSG d;
          if (peek(&d, dialog, 0, 0, PM_REMOVE)) WinAPI_IsDialogMessageW(dialog, &d);
        }
      }
      if (leave) break;
      // Decides, at the top of the next pass, whether an active program may leave.
      previousPassEmpty = !sawMessage;
      // While idle, each pass keeps memory, network, sound, cache and main-thread requests moving,
      // then sleeps 1 ms.
      if (Inactive()) {
        TrackedHeapsTick();
        NetworkProcess(0);
        SoundRefillsOnOneProcessor();
        SoundCalls.ProcessAutoDeleteSoundHandles();
        GraphicsCalls.Graphics_Api_ReleaseIdleMemoryCaches();
        ServeMainThreadRequests();
        SleepMilliSeconds(1);
      }
      // A call from another thread makes a single pass.
      if (MainWindow.quitFlag || !OnMainThread()) break;
      ++passes;
      // During a close, the loop stops after 10 passes even while idle.
      if (MainWindow.closeState != 0 && passes >= 10) break;
    }

    if (OnMainThread()) UpdateFullScreenCursor();
    // Activation events queued during the call are replayed oldest first; the read index wraps at
    // kActivationRingSize. They are skipped while a close is posted.
    if (!MainWindow.closePostedFlag) {
      while (MainWindow.ringCount > 0) {
        ACTIVATION_EVENT e = MainWindow.activationRing[MainWindow.ringRead];
        MainWindow.ringRead = (MainWindow.ringRead + 1) % kActivationRingSize;
        --MainWindow.ringCount;
        ProcessActivation(e.wParam, e.lParam, e.applicationFlag, 0);
      }
    }
    SoundRefillsOnOneProcessor();
    SoundCalls.ProcessAutoDeleteSoundHandles();
    GraphicsCalls.Graphics_Api_ReleaseIdleMemoryCaches();
    // Main-thread requests are no longer served once quit is set.
    if (!MainWindow.quitFlag) ServeMainThreadRequests();
    SoundCalls.ProcessMusicHandles();
    InputCalls.RefreshKeyboardState(0);
    InputCalls.ProcessJoypadVibration();
    NetworkProcess(0);
    TrackedHeapsTick();
    SoundCalls.ProcessAudioDeviceChange();
    // Marks ProcessKeyInput's span so that a pump called from inside it returns at once.
    MainWindow.keyInputReentryFlag = 1;
    InputCalls.ProcessKeyInput();
    MainWindow.keyInputReentryFlag = 0;
  }
  MainWindow.inPumpFlag = 0;
  // -1 exactly when quit is set, whether it was set now or earlier.
  return MainWindow.quitFlag ? -1 : 0;
}

int ProcessWindowMessages() {
  // Holds the library-wide API lock for the whole pump, so other threads' API calls wait for it.
  GlobalAPILockEnter();
  int result = MessagePumpBody();
  GlobalAPILockLeave();
  return result;
}

int MustWaitWhileInactive() {
  // A present or paint in progress never waits, nor does a program set to keep running in the
  // background.
  return !GraphicsSettings.presentingFrame && !MainWindow.paintingFlag &&
                 (!MainWindow.activeFlag || MainWindow.minimisedFlag) && !MainWindow.settings.keepRunningInBackground
             ? 1
             : 0;
}

bool DrawingWouldWaitForWindow() {
  return MustWaitWhileInactive() == 1 && !MainWindow.quitFlag && MainWindow.settings.mainWindow;
}

int WaitWhileWindowInactive() {
  int must = MustWaitWhileInactive();
  if (must != 1) return must;
  // A wait is needed but would never end without a window, or after quit.
  if (MainWindow.quitFlag || !MainWindow.settings.mainWindow) return 1;
  for (;;) {
    // Each pump call already loops while idle, so this outer loop mostly re-checks activation; a
    // -1 from the pump ends the wait.
    int r = MessagePumpBody();
    if (r != 0) return r;
    if (MainWindow.activeFlag && !MainWindow.minimisedFlag) return 0;
  }
}
