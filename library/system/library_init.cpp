// Library start-up and shutdown.
#include "library/system/library_init.h"

#include "library/core/api_lock.h"
#include "library/core/async_load.h"
#include "library/core/base_functions.h"
#include "library/core/char_code.h"
#include "library/core/clock.h"
#include "library/core/fatal_exit.h"
#include "library/core/log.h"
#include "library/core/network.h"
#include "library/core/system_base.h"
#include "library/core/system_info_log.h"
#include "library/core/thread_lock.h"
#include "library/core/tracked_memory.h"
#include "library/core/winapi_system.h"
#include "library/core/winapi_table.h"
#include "library/core/winapi_user.h"
#include "library/file/archive_cache.h"
#include "library/file/file_handle.h"
#include "library/file/file_system.h"
#include "library/graphics/draw_settings.h"
#include "library/graphics/graphics_start.h"
#include "library/graphics/graphics_restore.h"
#include "library/graphics/image_filter.h"
#include "library/graphics/screen_settings.h"
#include "library/input/ime.h"
#include "library/input/input_state.h"
#include "library/input/key_input.h"
#include "library/graphics/soft_image.h"
#include "library/image/image_module.h"
#include "library/sound/music_handle.h"
#include "library/sound/sound_convert.h"
#include "library/sound/sound_system.h"
#include "library/system/area_calls.h"
#include "library/model/live2d_system.h"
#include "library/model/model_system.h"
#include "library/movie/movie_system.h"
#include "library/system/module_calls/on_screen_log_start.h"
#include "library/window/message_pump.h"
#include "library/window/window.h"
#include "library/window/window_procedure.h"
#include "library/window/window_style.h"
#include "platform/include/platform_modules.h"

#include <cstdio>

#define USER32(name) WINAPI_FN(user32, name)

namespace {

// The waits of the clock pump the window and, for the wait for a key, read every input device: without the
// input check a wait for any key would never end.
const CLOCK_WAIT_HOOKS PumpHooks{MessagePumpBody, ProcessWindowMessages, CheckAnyInput};

// The memory report of the window-side start-up.
void ReportMemory() {
  // GlobalMemoryStatusEx is looked up at run time from Kernel32, and only on Windows 2000 or
  // later; the library handle is released whether or not the lookup or the call succeeded.
  if (GetWindowsVersionCode() >= WINDOWS_VERSION_2000) {
    if (HMODULE kernel = win::LoadLibraryA("Kernel32.dll")) {
      auto statusEx = reinterpret_cast<decltype(&win::GlobalMemoryStatusEx)>(win::GetProcAddress(kernel, "GlobalMemoryStatusEx"));
      if (statusEx) {
        MEMORYSTATUSEX status{};
        status.dwLength = 64;  // the record's size as Windows knows it
        static_assert(sizeof(MEMORYSTATUSEX) == 64, "memory status record of 64 bytes");
        if (statusEx(&status)) {
          // Byte counts are divided by 1048576 to give megabytes, so 8589934592 bytes of physical
          // memory are logged as 8192.00MB.
          LogWriteFormatUTF16LE(u"メモリ総量:%.2fMB  空きメモリ領域:%.2fMB ", status.ullTotalPhys / 1048576.0,
                                status.ullAvailPhys / 1048576.0);
          Library.totalPhysicalMemory = status.ullTotalPhys;
          Library.freePhysicalMemory = status.ullAvailPhys;
        }
      }
      win::FreeLibrary(kernel);
    }
  }
  // The older call runs only when the extended path left the total at zero: before Windows 2000,
  // or when the lookup or the extended call failed.
  if (Library.totalPhysicalMemory == 0 && WinAPI.kernel32.GlobalMemoryStatus) {
    MEMORYSTATUS status{};
    status.dwLength = sizeof(status);
    WINAPI_FN(kernel32, GlobalMemoryStatus)(&status);
    LogWriteFormatUTF16LE(u"メモリ総量:%.2fMB  空きメモリ領域:%.2fMB ", status.dwTotalPhys / 1048576.0,
                          status.dwAvailPhys / 1048576.0);
    if (auto debugOut = WINAPI_FN(kernel32, OutputDebugStringA)) {
      char line[64];
      std::snprintf(line, sizeof(line), "%.2fMB\n", status.dwAvailPhys / 1048576.0);
      debugOut(line);
    }
    Library.totalPhysicalMemory = static_cast<uint32_t>(status.dwTotalPhys);
    Library.freePhysicalMemory = static_cast<uint32_t>(status.dwAvailPhys);
  }
}

// A display mode of the requested size whose depth is the requested one (or 32 with the 32-bit allowance).
bool FindDisplayMode(int display, int width, int height, int bits, bool allow32) {
  // Scans the display's mode entries and stops at the first match; with allow32, a request for
  // 640x480 at 16 bits also accepts a 640x480 entry at 32 bits.
  int count = GetDisplayModeCount(display);
  for (int i = 0; i < count; ++i) {
    DISPLAY_MODE m{};
    ReadDisplayModeEntry(&m, i, display);
    if (m.width == width && m.height == height && (m.colorBits == bits || (allow32 && m.colorBits == 32))) return true;
  }
  return false;
}

// Compares the configured full-screen mode with the chosen display's mode list. When nothing
// matches, only a 640x480 16-bit request gets a second try.
void CheckDisplayMode() {
  int bits = GetScreenColorBitDepth();
  int width, height;
  GetGraphModeSize(&width, &height);
  LogWriteFormatUTF16LE(u"設定されている画面設定 %dx%d %dbit color", width, height, bits);
  Graphics_EnumerateDisplays();
  int display = GraphicsSettings.displayChosen ? GraphicsSettings.chosenDisplayIndex : GraphicsSettings.primaryDisplayIndex;
  if (FindDisplayMode(display, width, height, bits, false)) return;
  LogWriteFormatUTF16LE(u"対応している画面モードなし");
  // Any other size or depth without a matching mode stays as configured; the only effect is the
  // log line.
  if (!(width == 640 && height == 480 && bits == 16)) return;
  if (GraphicsSettings.hardwareRenderingForbidden) {
    FindDisplayMode(display, width, height, bits, true);
  } else {
    // Without the hardware-rendering ban, the request moves to 640x480 at 32 bits and keeps the
    // display's refresh rate. An index outside the display list uses 60.
    int refresh = 60;
    if (display >= 0 && display < static_cast<int>(GraphicsSettings.displays.size())) {
      refresh = GraphicsSettings.displays[display].refreshRate;
    }
    SetScreenModeParams(640, 480, 32, refresh);
    FindDisplayMode(display, 640, 480, 32, false);
  }
}

// Desktop depth is read from the screen's device context as planes times bits per pixel. Without
// GetDeviceCaps, 32 is assumed, which passes the 24-bit check at start-up.
int DesktopDepth() {
  HDC dc = USER32(GetDC)(nullptr);
  auto caps = WINAPI_FN(gdi32, GetDeviceCaps);
  int depth = caps ? caps(dc, PLANES) * caps(dc, BITSPIXEL) : 32;
  USER32(ReleaseDC)(nullptr, dc);
  return depth;
}

// Common failure exit once the window side has begun. It runs shutdown, closes the log indentation
// that LibraryInitializeBody opened, clears the initialising flag and yields -1 for the caller to
// return.
int InitializeFailed() {
  LibraryEndBody();
  LogIndentDecrease();
  LogWriteFormatUTF16LE(u"VAzedezの初期化処理失敗");
  Library.initialisingFlag = 0;
  return -1;
}

void SetQuitAndEnding() {
  MainWindow.quitFlag = 1;
  FlagProgramEnding();
}

}  // namespace

// Runs the whole start-up under the library-wide API lock. A call after a successful start returns
// 0 at once, without taking the lock.
int LibraryInitialize() {
  if (Library.startedFlag) return 0;
  GlobalAPILockEnter();
  int result = LibraryInitializeBody();
  GlobalAPILockLeave();
  return result;
}

int LibraryEnd() {
  if (!Library.startedFlag) return 0;
  GlobalAPILockEnter();
  LibraryEndBody();
  GlobalAPILockLeave();
  // LibraryEndBody finishes with WinAPI_FreeAll, so the function table is loaded again before the
  // lock is closed.
  WinAPI_EnsureLoaded();
  CloseGlobalAPILock();
  return 0;
}

// Can also be called directly without the lock, hence its own started check. Every return of -1
// clears initialisingFlag again.
int LibraryInitializeBody() {
  if (Library.startedFlag) return 0;
  LogWriteFormatUTF16LE(u"VAzedezの初期化処理開始");
  LogIndentIncrease();
  WinAPI_EnsureLoaded();
  // The calls into the input, graphics, sound and movie areas are filled in before any module
  // starts.
  InstallAreaCalls();
  // From here on, a fatal exit takes the library down through the same shutdown body.
  SetFatalExitEndFunction(LibraryEndBody);
  ClockSetWaitHooks(&PumpHooks);

  Library.initialisingFlag = 1;
  MainWindow.quitFlag = 0;
  ClearProgramEndingFlag();

  InitializeBaseFunctionTables();
  ChooseDefaultTextEncodings();
  InitializeArchive();
  SetFileSystemFunctions(nullptr);
  // The buffer is emptied first, so if reading the current folder writes nothing, shutdown sees an
  // empty first character and skips the restore.
  Library.savedCurrentFolder[0] = 0;
  StreamGetCurrentDir(Library.savedCurrentFolder, sizeof(Library.savedCurrentFolder));
  LogFileSetup();

  if (!MainWindow.settings.windowModeFlag && QueryFullScreenResolutionMode() != 0) CheckDisplayMode();

  // A windowed program on a 24-bit desktop fails here, and so does any request for 24 bits. A
  // full-screen program with a mode change, asking for 32 bits on a 24-bit desktop, goes on.
  bool windowLike = MainWindow.settings.windowModeFlag || QueryFullScreenResolutionMode() == 0;
  if ((DesktopDepth() == 24 && windowLike) || GetScreenColorBitDepth() == 24) {
    LogWriteTextUTF16LE(u"VAzedezは２４ビットカラーモードに対応していません\n");
    LogIndentDecrease();
    LogWriteFormatWithErrorCodeUTF16LE(kLibraryError24BitColor, u"VAzedezの初期化処理失敗");
    Library.initialisingFlag = 0;
    return -1;
  }

  // A counter frequency of 0 means there is no performance counter; performanceCounterFlag records
  // that.
  ClockReadFrequency();
  Library.counterFrequency = GetClockState().counterFrequency;
  Library.performanceCounterFlag = Library.counterFrequency != 0;
  SystemInfoLog();
  SetGraphicsRestoreCallback(nullptr);
  StartComApartment();

  // The window side comes first, so the main window exists when input, sound and graphics start.
  // Each failing step goes to the common failure exit.
  if (WindowSideInitialize() == -1) return InitializeFailed();
  if (InputSystemInitialize() == -1) return InitializeFailed();
  InitializeSoundConvert();
  StartSoundSystem();
  InitializeBaseImage();
  InitSoftImageHandleType();
  StartMovieSystem();
  if (Graphics_StartUp() < 0) return InitializeFailed();
  StartKeyInputModule();

  // startedFlag is raised before the on-screen log and the models start, so a model failure below
  // runs the full shutdown of every module already started.
  Library.startedFlag = 1;
  if (IsResolutionChangingFullScreen()) ForceForegroundWindow(MainWindow.settings.mainWindow, 0);
  InitializeOnScreenLog();
  SelectDrawTarget(-2);
  SelectDrawTarget(-4);
  if (StartModelSystem() < 0) return InitializeFailed();
  StartLive2DSystem();

  // The client-size setting that was meant only for start-up is dropped here. The request is
  // cleared with it, so this happens once.
  if (MainWindow.forgetClientSizeAtStartupEnd) {
    MainWindow.settings.clientSizeSetFlag = 0;
    MainWindow.forgetClientSizeAtStartupEnd = 0;
  }
  Library.initialisingFlag = 0;
  LogIndentDecrease();
  LogWriteFormatUTF16LE(u"VAzedezの初期化処理終了");
  return 0;
}

// Returns at once unless the library was started. closeState is set to 1 here and goes back to 0
// only in WindowSideInitialize.
int LibraryEndBody() {
  if (!Library.startedFlag) return 0;
  WinAPI_EnsureLoaded();
  MainWindow.closeState = 1;
  // The end steps are framed by one indentation level, as the start-up steps are.
  LogIndentIncrease();

  // The window side and then the COM apartment end last, after every module that runs on them.
  DeleteAllSoftImages();
  TerminateOnScreenLog();
  NetworkTerminate();
  EndLive2DSystem();
  TerminateCurrentMusic();
  EndModelSystem();
  Graphics_ShutDown();
  // The image module ends after graphics, so that a start after this end finds it clean.
  TerminateBaseImage();
  TerminateGraphFilter();
  TerminateSoftImageHandleType();
  EndMovieSystem();
  InputSystemTerminate();
  EndKeyInputModule();
  ShutdownSoundSystem();
  TerminateSoundConvert();
  WindowSideTerminate();
  EndComApartment();

  // Cleared before the window is taken down, so any further call of this body, such as from the
  // fatal exit, returns at once.
  Library.startedFlag = 0;

  if (MainWindow.settings.mainWindow) {
    // All the work is in the condition: pump until the pump reports an end, the quit flag is set
    // or the window is destroyed.
    while (MessagePumpBody() == 0 && !MainWindow.quitFlag && !MainWindow.windowDestroyedFlag) {
    }
  }
  HWND window = MainWindow.settings.mainWindow;
  WinAPI_UnregisterClassW(MainWindow.settings.className, MainWindow.instance);
  // Destroys the window again every 100 ms for as long as the first window found with the class
  // name is this one.
  while (window && WinAPI_FindWindowW(MainWindow.settings.className, nullptr) == window) {
    USER32(DestroyWindow)(window);
    SleepMilliSeconds(100);
  }
  // The class could not go while the window lived; a class left registered would fail the next start's
  // registration.
  WinAPI_UnregisterClassW(MainWindow.settings.className, MainWindow.instance);
  // Destroying the window posted WM_QUIT; when the pump did not take it (the quit flag was set already), it
  // would end the first pump of a later start.
  MSG quit;
  // A window handle of -1 makes PeekMessage take only messages posted to the thread itself; the
  // loop removes every such WM_QUIT.
  while (WinAPI_PeekMessageW(&quit, reinterpret_cast<HWND>(static_cast<intptr_t>(-1)), WM_QUIT, WM_QUIT, PM_REMOVE)) {
  }

  LogIndentDecrease();
  if (Library.savedCurrentFolder[0]) StreamChangeDir(Library.savedCurrentFolder);
  TerminateArchive();
  // The tracked-memory dump runs while the log file is still open. The tracked heaps stop and the
  // function table is freed only after the log has closed.
  TrackedDump();
  LogFileEnd();
  TrackedHeapsStop();
  WinAPI_FreeAll();
  return 0;
}

// Returns -1 when the apartment is already open, or when CoInitializeEx is missing or fails. Only
// a negative HRESULT counts as failure, so S_FALSE also raises comFlag, and EndComApartment then
// balances it with CoUninitialize.
int StartComApartment() {
  if (Library.comFlag) return -1;
  LogWriteTextUTF16LE(u"ＣＯＭの初期化... ");
  auto coInitialize = WINAPI_FN(ole32, CoInitializeEx);
  if (!coInitialize || coInitialize(nullptr, COINIT_APARTMENTTHREADED) < 0) {
    LogWriteTextUTF16LE(u"失敗\n");
    return -1;
  }
  LogWriteTextUTF16LE(u"成功\n");
  Library.comFlag = 1;
  return 0;
}

// Returns -1 when no apartment was opened here. The flag is cleared even when CoUninitialize is
// not available.
int EndComApartment() {
  if (!Library.comFlag) return -1;
  if (auto coUninitialize = WINAPI_FN(ole32, CoUninitialize)) coUninitialize();
  LogWriteTextUTF16LE(u"ＣＯＭを終了... 完了\n");
  Library.comFlag = 0;
  return 0;
}

int WindowSideInitialize() {
  ResetMainWindowState();
  WinAPI_EnsureLoaded();
  MainWindow.instance = WinAPI_GetModuleHandleW(nullptr);
  // The asynchronous loader is bound to whichever thread runs start-up.
  Library.mainThreadId = GetCurrentThreadIdValue();
  PrepareASyncLoad(Library.mainThreadId);
  InitializeFileAccess();
  FillWindowClassName();

  ReportMemory();
  GetBaseClientSize(nullptr, nullptr);
  ClockChooseSource();
  // The screen saver is off while the library runs; WindowSideTerminate switches it back on.
  WinAPI_SystemParametersInfoW(SPI_SETSCREENSAVEACTIVE, 0, nullptr, SPIF_SENDWININICHANGE);

  LogWriteTextUTF16LE(u"ソフトの二重起動検査... ");
  // A window of the same class name means another instance is running, and this start ends with
  // -1.
  if (WinAPI_FindWindowW(MainWindow.settings.className, nullptr)) {
    LogWriteTextWithErrorCodeUTF16LE(kLibraryErrorAlreadyRunning, u"二重起動されています、ソフトを終了します\n");
    SetQuitAndEnding();
    return -1;
  }
  LogWriteTextUTF16LE(u"二重起動はされていませんでした\n");

  if (CreateMainWindow() != 0) {
    SetQuitAndEnding();
    LogWriteTextWithErrorCodeUTF16LE(kLibraryErrorWindowCreation, u"ウインドウの作成に失敗しました\n");
    return -1;
  }
  HWND window = MainWindow.settings.mainWindow;
  LogWriteTextUTF16LE(u"ウインドウの作成に成功しました\n");
  LogWriteTextUTF16LE(u"ウインドウを表示します\n");
  int mode = MainWindow.settings.styleMode;
  // A style mode outside the table, such as -1, uses entry 0's show command.
  USER32(ShowWindow)(window, WindowStyleTable[(mode < 0 || mode >= kWindowStyleModeCount) ? 0 : mode].show);
  USER32(UpdateWindow)(window);
  if (auto registerTouch = USER32(RegisterTouchWindow)) registerTouch(window, 0);

  MainWindow.closePostedFlag = 0;
  MainWindow.windowDestroyedFlag = 0;
  MainWindow.activeFlag = 1;
  if (IsResolutionChangingFullScreen()) {
    LogWriteTextUTF16LE(u"カーソルを不可視にしました\n");
    USER32(SetCursor)(nullptr);
  }

  LogWriteTextUTF16LE(u"ＩＭＥを無効にしました\n");
  // The argument follows IsIMEUsed: 1 when the IME is in use, else 0.
  if (auto enableIme = USER32(WINNLSEnableIME)) enableIme(window, IsIMEUsed() ? 1 : 0);
  // Unless a full-screen mode change is active, the client area's screen rectangle is stored,
  // built from its two corners converted to screen coordinates.
  if (!IsResolutionChangingFullScreen()) {
    RECT c{};
    USER32(GetClientRect)(window, &c);
    POINT a{c.left, c.top}, b{c.right, c.bottom};
    USER32(ClientToScreen)(window, &a);
    USER32(ClientToScreen)(window, &b);
    MainWindow.clientScreenRect = RECT{a.x, a.y, b.x, b.y};
  }
  SetMouseCursorShow(-1);
  MainWindow.closeState = 0;
  USER32(BringWindowToTop)(window);
  USER32(GetWindowRect)(window, &MainWindow.windowRect);
  MainWindow.minimisedFlag = 0;
  FitWindowToClientSize();
  MainWindow.settings.positionRequested = 0;
  ApplyDragFileAcceptFlag();

  // Starts one loading thread per logical processor. If they cannot be started, the whole window
  // side fails.
  if (CreateASyncLoadPool(LogicalProcessorCount()) != 0) {
    LogWriteTextWithErrorCodeUTF16LE(kLibraryErrorASyncLoadThreads,
                                     u"非同期読み込み処理を行うスレッドの立ち上げに失敗しました\n");
    SetQuitAndEnding();
    return -1;
  }
  return 0;
}

// Does nothing without a main window. WM_CLOSE is posted at most once, as closePostedFlag records;
// the pump then runs until the window is destroyed or the pump reports an end.
int WindowSideTerminate() {
  HWND window = MainWindow.settings.mainWindow;
  if (!window) return 0;
  LogWriteTextUTF16LE(u"ウィンドウ関連の終了処理... ");
  WinAPI_SystemParametersInfoW(SPI_SETSCREENSAVEACTIVE, 1, nullptr, SPIF_SENDWININICHANGE);
  if (auto enableIme = USER32(WINNLSEnableIME)) enableIme(window, 1);
  SetMouseCursorShow(1);
  if (!MainWindow.closePostedFlag) {
    MainWindow.closePostedFlag = 1;
    WinAPI_PostMessageW(window, WM_CLOSE, 0, 0);
  }
  while (MessagePumpBody() == 0 && !MainWindow.windowDestroyedFlag) {
  }
  // The class is unregistered only after the window is gone. The loading threads stop before file
  // access and the loader itself are ended.
  WinAPI_UnregisterClassW(MainWindow.settings.className, MainWindow.instance);
  DeleteAllKeyInputHandles();
  StopASyncLoadPool();
  TerminateFileAccess();
  DisposeASyncLoad();
  ClockEndPeriod();
  LogWriteTextUTF16LE(u"完了\n");
  return 0;
}
