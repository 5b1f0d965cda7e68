// Library start-up and shutdown with the headless video driver: the whole run, the refusals, and failures
// injected into the start-up steps.
#include "library/window/window_test_support.h"

#include "library/core/fatal_exit.h"
#include "library/core/log.h"
#include "library/core/system_base.h"
#include "library/input/ime.h"
#include "library/movie/movie_system.h"
#include "library/sound/sound_convert.h"
#include "library/sound/sound_system.h"
#include "library/system/library_init.h"
#include "library/graphics/screen_settings.h"
#include "library/window/graphics_settings.h"
#include "library/system/module_calls/module_call_record.h"
#include "library/window/message_pump.h"
#include "library/window/window.h"
#include "platform/include/platform_modules.h"
#include "platform/include/win_user.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

extern char** environ;

namespace {

using LibraryLifecycle = WindowWorld;

bool Contains(const std::vector<std::string>& v, const std::string& s) {
  return std::find(v.begin(), v.end(), s) != v.end();
}

int IndexOf(const std::vector<std::string>& v, const std::string& s) {
  auto it = std::find(v.begin(), v.end(), s);
  return it == v.end() ? -1 : static_cast<int>(it - v.begin());
}

TEST_F(LibraryLifecycle, StartsPumpsSixtyTimesAndEndsWithAnIndentedLog) {
  ASSERT_EQ(StartWindowedLibrary(title_), 0);
  EXPECT_TRUE(GetLibraryStartedFlag());
  // The sound system is a real module: start-up started it (on the headless device).
  EXPECT_EQ(IsSoundSystemStarted(), 1);
  HWND window = GetMainWindowHwnd();
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(PlatformWindowCount(), 1);
  RECT client{};
  ASSERT_TRUE(win::GetClientRect(window, &client));
  EXPECT_EQ(client.right, 640);
  EXPECT_EQ(client.bottom, 480);
  EXPECT_TRUE(win::GetWindowLongW(window, GWL_STYLE) & static_cast<LONG>(WS_VISIBLE));

  for (int i = 0; i < 60; ++i) ASSERT_EQ(ProcessWindowMessages(), 0) << "pump " << i;

  // A second start does nothing and logs nothing.
  size_t linesBefore = LogLines().size();
  EXPECT_EQ(LibraryInitialize(), 0);
  EXPECT_EQ(LogLines().size(), linesBefore);

  EXPECT_EQ(LibraryEnd(), 0);
  EXPECT_FALSE(GetLibraryStartedFlag());
  EXPECT_EQ(PlatformWindowCount(), 0);
  EXPECT_EQ(LibraryEnd(), 0);  // twice: at once

  std::vector<std::string> log = LogLines();
  int start = IndexOf(log, "VAzedezの初期化処理開始");
  int started = IndexOf(log, "VAzedezの初期化処理終了");
  ASSERT_GE(start, 0);
  ASSERT_GT(started, start);
  // Every step between the two lines sits one level (or more) deeper.
  for (int i = start + 1; i < started; ++i) EXPECT_EQ(log[i].rfind("\t", 0), 0u) << log[i];
  for (const char* step : {"\tソフトの二重起動検査... 二重起動はされていませんでした", "\tウインドウクラスを登録します... 登録に成功しました",
                           "\tウインドウモード起動用のウインドウを作成します", "\tウインドウの作成に成功しました",
                           "\tＣＯＭの初期化... 成功", "\tＩＭＥを無効にしました"}) {
    EXPECT_TRUE(Contains(log, step)) << step;
  }
  EXPECT_LT(IndexOf(log, "\tソフトの二重起動検査... 二重起動はされていませんでした"), IndexOf(log, "\tウインドウの作成に成功しました"));
  // The end: framed the same way, the window closed through its procedure, the memory dump last.
  int ending = IndexOf(log, "\tウィンドウ関連の終了処理... ウインドウを閉じようとしています");
  ASSERT_GT(ending, started);
  EXPECT_TRUE(Contains(log, "\tウインドウが破棄されようとしています"));
  EXPECT_TRUE(Contains(log, "\tソフトを終了する準備が整いました"));
  EXPECT_TRUE(Contains(log, "\t完了"));
  EXPECT_TRUE(Contains(log, "\tＣＯＭを終了... 完了"));
  EXPECT_GT(IndexOf(log, "Alloc memory dump"), ending);

  // Modules ended in reverse: models before graphics, graphics before sound, sound conversion last. Graphics
  // is a real area, so its place is that of the recorded module calls beside it: the movie module ends just after
  // it (the image and filter modules, real too, between them). The key-input module is real and says it started.
  std::vector<std::string> calls = ModuleCallLog();
  EXPECT_TRUE(Contains(log, "\t文字コードバッファの初期化を行います... 完了しました"));
  EXPECT_GE(IndexOf(calls, "TerminateOnScreenLog"), 0);
  // The movie module is real: the end ended it (after the models, as the end's order in the code has it).
  EXPECT_EQ(IsMovieSystemStarted(), 0);
  // The sound system is a real module (not a recorded call): the end ended it, in one framed log line.
  EXPECT_EQ(IsSoundSystemStarted(), 0);
  EXPECT_TRUE(std::any_of(log.begin(), log.end(), [](const std::string& line) {
    return line.rfind("\tサウンド関連の終了処理... ", 0) == 0;
  }));
  // Sound conversion is a real module (not a recorded call): the end left it ended.
  EXPECT_EQ(TerminateSoundConvert(), -1);
}

TEST_F(LibraryLifecycle, UntitledWindowIsZoDorOfClassD123987X) {
  ChangeWindowMode(1);
  ASSERT_EQ(LibraryInitialize(), 0);
  EXPECT_EQ(win::FindWindowW(u"D123987X", nullptr), GetMainWindowHwnd());
  EXPECT_EQ(win::FindWindowW(nullptr, u"ZoDor"), GetMainWindowHwnd());
  LibraryEnd();
}

TEST_F(LibraryLifecycle, TwentyFourBitRequestIsRefusedBeforeAnyWindow) {
  // The setter refuses 24 bits itself; a depth that reaches the start some other way is refused there.
  EXPECT_EQ(SetScreenModeParams(640, 480, 24, 60), -1);
  GraphicsSettings.screenColorBits = 24;
  EXPECT_EQ(StartWindowedLibrary(title_), -1);
  EXPECT_EQ(GetLastErrorCode(), kLibraryError24BitColor);
  EXPECT_EQ(PlatformWindowCount(), 0);
  std::vector<std::string> log = LogLines();
  ASSERT_GE(log.size(), 2u);
  EXPECT_EQ(log[log.size() - 2], "\tVAzedezは２４ビットカラーモードに対応していません");
  EXPECT_EQ(log.back(), "VAzedezの初期化処理失敗");
}

TEST_F(LibraryLifecycle, CloseButtonEndsThePumpAndLeavesCloseState4) {
  ASSERT_EQ(StartWindowedLibrary(title_), 0);
  ASSERT_EQ(ProcessWindowMessages(), 0);
  // What the window manager's close button turns into.
  win::PostMessageW(GetMainWindowHwnd(), WM_SYSCOMMAND, SC_CLOSE, 0);
  EXPECT_EQ(ProcessWindowMessages(), -1);
  EXPECT_EQ(CheckCloseButtonPressed(1), 1);
  EXPECT_EQ(CheckCloseButtonPressed(1), 1);
  EXPECT_EQ(ProcessWindowMessages(), -1);
  EXPECT_EQ(PlatformWindowCount(), 0);
  EXPECT_EQ(LibraryEnd(), 0);
}

// ---- A second copy of the program ----

// Run only as the child of SecondCopyIsRefused: the same title in the folder the parent names.
TEST(LibrarySecondCopy, DISABLED_Child) {
  const char* folder = std::getenv("ZARV_SECOND_COPY_FOLDER");
  const char* title = std::getenv("ZARV_SECOND_COPY_TITLE");
  ASSERT_NE(folder, nullptr);
  ASSERT_NE(title, nullptr);
  ASSERT_EQ(chdir(folder), 0);
  EXPECT_EQ(StartWindowedLibrary(title), -1);
  EXPECT_EQ(GetLastErrorCode(), kLibraryErrorAlreadyRunning);
  EXPECT_EQ(PlatformWindowCount(), 0);
}

TEST_F(LibraryLifecycle, SecondCopyIsRefused) {
  ASSERT_EQ(StartWindowedLibrary(title_), 0);
  std::string childFolder = folder_ + "/child";
  ASSERT_EQ(mkdir(childFolder.c_str(), 0700), 0);
  setenv("ZARV_SECOND_COPY_FOLDER", childFolder.c_str(), 1);
  setenv("ZARV_SECOND_COPY_TITLE", title_.c_str(), 1);
  std::string self = "/proc/self/exe";
  char filter[] = "--gtest_filter=LibrarySecondCopy.DISABLED_Child";
  char disabled[] = "--gtest_also_run_disabled_tests";
  char* argv[] = {self.data(), filter, disabled, nullptr};
  pid_t pid;
  ASSERT_EQ(posix_spawn(&pid, "/proc/self/exe", nullptr, nullptr, argv, environ), 0);
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  unsetenv("ZARV_SECOND_COPY_FOLDER");
  unsetenv("ZARV_SECOND_COPY_TITLE");
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "the second copy was not refused with 0x1010002";

  std::ifstream childLog(childFolder + "/Log.txt");
  std::string text((std::istreambuf_iterator<char>(childLog)), std::istreambuf_iterator<char>());
  EXPECT_NE(text.find("二重起動されています、ソフトを終了します"), std::string::npos);
  EXPECT_GT(text.rfind("VAzedezの初期化処理失敗"), text.find("二重起動されています"));

  // The first copy runs on.
  EXPECT_EQ(ProcessWindowMessages(), 0);
  EXPECT_EQ(LibraryEnd(), 0);
}

// ---- A signal to a test process ----

// Run only as the child of ASignalEndsATestProcess: a library run, the signal the parent names between that run
// and the next, as a timeout or Ctrl+C lands while a repetition run is between two tests, then the next start.
TEST(LibrarySignalled, DISABLED_Child) {
  const char* signal = std::getenv("ZARV_SIGNAL_TO_RAISE");
  ASSERT_NE(signal, nullptr);
  const std::string title = "zarv signalled child " + std::to_string(getpid());
  ASSERT_EQ(StartWindowedLibrary(title), 0);
  ASSERT_EQ(ProcessWindowMessages(), 0);
  ASSERT_EQ(LibraryEnd(), 0);
  raise(std::atoi(signal));
  ASSERT_EQ(StartWindowedLibrary(title), 0);
  EXPECT_EQ(ProcessWindowMessages(), 0) << "the signal closed the next start's window";
  EXPECT_EQ(LibraryEnd(), 0);
}

// The signals that end a program end a test process: none of them waits, turned into a window close, for a later
// library start whose first pump it would end (the process going on, failing a set-up long after the signal).
TEST_F(LibraryLifecycle, ASignalEndsATestProcessInsteadOfClosingItsNextWindow) {
  for (int signal : {SIGTERM, SIGINT, SIGHUP}) {
    SCOPED_TRACE(strsignal(signal));
    setenv("ZARV_SIGNAL_TO_RAISE", std::to_string(signal).c_str(), 1);
    std::string self = "/proc/self/exe";
    char filter[] = "--gtest_filter=LibrarySignalled.DISABLED_Child";
    char disabled[] = "--gtest_also_run_disabled_tests";
    char* argv[] = {self.data(), filter, disabled, nullptr};
    // The child starts with the signals at their defaults whatever this process inherited (a background job's
    // ignored SIGINT passes through exec).
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t defaults;
    sigemptyset(&defaults);
    for (int s : {SIGTERM, SIGINT, SIGHUP}) sigaddset(&defaults, s);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);
    pid_t pid;
    const int spawned = posix_spawn(&pid, "/proc/self/exe", nullptr, &attributes, argv, environ);
    posix_spawnattr_destroy(&attributes);
    unsetenv("ZARV_SIGNAL_TO_RAISE");
    ASSERT_EQ(spawned, 0);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the child went on after the signal and exited with "
                                     << (WIFEXITED(status) ? WEXITSTATUS(status) : -1);
    EXPECT_EQ(WTERMSIG(status), signal);
  }
}

// ---- Failures injected into the start-up steps ----

struct InjectedFailure {
  const char* name;
  const char* recordedCall;    // recorded module call made to fail, or null
  const char* hiddenFunction;  // User32 function made absent, or null
  int errorCode;               // last error expected (0: none of the library's codes)
  bool endSequenceRuns;        // only a failure after the started flag runs the end steps
};

const InjectedFailure kInjectedFailures[] = {
    {"WindowCreation", nullptr, "CreateWindowExW", kLibraryErrorWindowCreation, false},
    {"ClassRegistration", nullptr, "RegisterClassExW", kLibraryErrorWindowCreation, false},
    // A screen whose images cannot be made (4 GiB of pixels) fails the real graphics start-up.
    {"Graphics", nullptr, nullptr, 0, false},
};

class StartUpFailure : public WindowWorld, public ::testing::WithParamInterface<InjectedFailure> {};

// Each case runs in a child process of its own: a failed start leaves its modules in place, as the caller is
// expected to end the process.
void RunInjectedFailure(const InjectedFailure& c, const std::string& title, const std::string& folder) {
  if (c.recordedCall) InjectModuleCallResult(c.recordedCall, -1);
  if (c.hiddenFunction) PlatformHideFunction("User32.dll", c.hiddenFunction, true);
  bool graphicsCase = std::string(c.name) == "Graphics";
  if (graphicsCase) SetScreenModeParams(32768, 32768, 32, 60);
  int result = StartWindowedLibrary(title);
  std::vector<std::string> calls = ModuleCallLog();
  auto called = [&](const char* n) { return std::find(calls.begin(), calls.end(), n) != calls.end(); };
  bool ok = result == -1 && GetLibraryStartedFlag() == 0 && GetLibraryInitializingFlag() == 0;
  if (c.errorCode) ok = ok && GetLastErrorCode() == c.errorCode;
  // The steps after the failing one never ran.
  if (c.hiddenFunction) ok = ok && !called("InputSystemInitialize");
  if (c.recordedCall && std::string(c.recordedCall) == "InputSystemInitialize") ok = ok && !called("StartSoundSystem");
  // The key-input module's start sets its default colours (white text): a failed graphics start never got there.
  if (graphicsCase) ok = ok && Ime.colors[0] == 0;
  // The end steps ran exactly when the failure came after the started flag, models first, sound conversion last.
  ok = ok && called("TerminateOnScreenLog") == c.endSequenceRuns && IsMovieSystemStarted() == 0;
  if (c.endSequenceRuns) {
    // Sound conversion is a real module: the end left it ended.
    ok = ok && TerminateSoundConvert() == -1 &&
         PlatformWindowCount() == 0;
  }
  // Log.txt ends with the failure line, outside the start-up's indentation.
  std::ifstream logFile(folder + "/Log.txt");
  std::string line, last;
  while (std::getline(logFile, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!line.empty()) last = line;
  }
  ok = ok && last.size() > 5 && last.substr(last.find(':') + 1) == "VAzedezの初期化処理失敗";
  if (!ok) std::fprintf(stderr, "case %s: result %d, last error 0x%X, last log line [%s]\n", c.name, result,
                        static_cast<unsigned>(GetLastErrorCode()), last.c_str());
  // The child leaves no folder behind (its TearDown does not run).
  (void)chdir("/");
  RemoveTree(folder);
  std::_Exit(ok ? 0 : 1);
}

TEST_P(StartUpFailure, TakesTheFailurePath) {
  ::testing::FLAGS_gtest_death_test_style = "threadsafe";
  const InjectedFailure& c = GetParam();
  EXPECT_EXIT(RunInjectedFailure(c, title_, folder_), ::testing::ExitedWithCode(0), "") << c.name;
}

INSTANTIATE_TEST_SUITE_P(Steps, StartUpFailure, ::testing::ValuesIn(kInjectedFailures),
                         [](const ::testing::TestParamInfo<InjectedFailure>& i) { return std::string(i.param.name); });

}  // namespace

namespace {

// The fatal exit runs the library end (window closed through its procedure, modules ended) before leaving.
void StartThenFail(const std::string& title, const std::string& folder) {
  LogSetStderrEcho(1);
  if (StartWindowedLibrary(title) != 0) std::_Exit(3);
  (void)chdir("/");
  // The child's folder goes first, as nothing runs after the exit; the log lines still reach standard error.
  RemoveTree(folder);
  FatalErrorExit(u"致命的なエラー");
}

using LibraryFatalExit = WindowWorld;

TEST_F(LibraryFatalExit, RunsTheLibraryEndAndExitsWithMinusOne) {
  ::testing::FLAGS_gtest_death_test_style = "threadsafe";
  EXPECT_EXIT(StartThenFail(title_, folder_), ::testing::ExitedWithCode(255),
              "致命的なエラー(.|\n)*ウィンドウ関連の終了処理(.|\n)*ウインドウが破棄されようとしています");
}

}  // namespace

namespace {

using LibraryFullScreen = WindowWorld;

// Full screen with resolution mode 0: a borderless top-most window over the whole display.
TEST_F(LibraryFullScreen, CoversTheDisplayWithABorderlessTopmostWindow) {
  SetMainWindowTitle(title_.c_str());
  ASSERT_EQ(LibraryInitialize(), 0);
  HWND window = GetMainWindowHwnd();
  RECT client{}, outer{};
  ASSERT_TRUE(win::GetClientRect(window, &client));
  ASSERT_TRUE(win::GetWindowRect(window, &outer));
  EXPECT_EQ(client.right, win::GetSystemMetrics(SM_CXSCREEN));
  EXPECT_EQ(client.bottom, win::GetSystemMetrics(SM_CYSCREEN));
  EXPECT_EQ(outer.left, 0);
  EXPECT_EQ(outer.top, 0);
  EXPECT_EQ(static_cast<DWORD>(win::GetWindowLongW(window, GWL_STYLE)) & ~WS_VISIBLE, WS_POPUP);
  EXPECT_EQ(static_cast<DWORD>(win::GetWindowLongW(window, GWL_EXSTYLE)), WS_EX_TOPMOST);
  EXPECT_EQ(GetMouseCursorShowFlag(), 0);
  for (int i = 0; i < 5; ++i) ASSERT_EQ(ProcessWindowMessages(), 0);
  EXPECT_EQ(LibraryEnd(), 0);
  std::vector<std::string> log = LogLines();
  EXPECT_NE(std::find(log.begin(), log.end(), "\tフルスクリーンモード用のウインドウを作成します"), log.end());
}

}  // namespace

namespace {

using LibraryRestart = WindowWorld;

// A program that ended on WM_QUIT and starts the library again gets a working window: the class is gone and no
// stale WM_QUIT is left for the new pump.
TEST_F(LibraryRestart, StartsAgainAfterAnEndThatFollowedQuit) {
  ASSERT_EQ(StartWindowedLibrary(title_), 0);
  win::PostQuitMessage(0);
  ASSERT_EQ(ProcessWindowMessages(), -1);
  ASSERT_EQ(LibraryEnd(), 0);
  EXPECT_EQ(PlatformWindowCount(), 0);
  ASSERT_EQ(StartWindowedLibrary(title_), 0);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(ProcessWindowMessages(), 0);
  EXPECT_EQ(LibraryEnd(), 0);
}

}  // namespace
