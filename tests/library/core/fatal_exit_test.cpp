// The fatal-error exit: exit code -1 (255), the message on standard error and in the log, the library end run
// once, and no second end when a fatal error happens during the end.
#include "library/core/fatal_exit.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstring>
#include <string>

#include "library/core/heap.h"
#include "library/core/log.h"
#include "library/core/tracked_memory.h"
#include "memory_test_support.h"

namespace {

// Writes straight to descriptor 2 so its line follows the fatal message on standard error, where
// the death tests match it.
int EndBodyThatReports() {
  const char text[] = "end body ran\n";
  (void)!write(2, text, sizeof text - 1);
  return 0;
}

int EndBodyThatFailsFatally() {
  const char text[] = "end body ran\n";
  (void)!write(2, text, sizeof text - 1);
  // Fails fatally from inside the end function; the test expects the second message and then the
  // exit, with no second run of the end.
  FatalErrorExit(u"二度目のエラー");
}

uint32_t g_idsBefore = 0;

// Reports whether anything was allocated from the tracked heaps since g_idsBefore was taken: every new tag takes
// an id.
int EndBodyThatChecksAllocations() {
  const char* text = TrackedSmallBlockHeap()->IDCounter == g_idsBefore ? "no allocation\n" : "allocated\n";
  (void)!write(2, text, strlen(text));
  return 0;
}

class FatalExitDeathTest : public ::testing::Test {
 protected:
  // Clears the end function so it does not carry into later tests.
  void TearDown() override { SetFatalExitEndFunction(nullptr); }
};

TEST_F(FatalExitDeathTest, ExitsWithMinusOneAndTheMessage) {
  EXPECT_EXIT(FatalErrorExit(u"致命的なエラー: 123"), ::testing::ExitedWithCode(255),
              ExactStderr(u"致命的なエラー: 123"));
  EXPECT_EXIT(FatalErrorExitUTF16LE(u"UTF-16LE text"), ::testing::ExitedWithCode(255), ExactStderr(u"UTF-16LE text"));
}

TEST_F(FatalExitDeathTest, FormatsItsMessageWithValues) {
  EXPECT_EXIT(FormatFatalError(u"キー入力ハンドル %d が不正です (%s)", 7, u"確認"), ::testing::ExitedWithCode(255),
              ExactStderr(u"キー入力ハンドル 7 が不正です (確認)"));
}

TEST_F(FatalExitDeathTest, RunsTheLibraryEndAfterTheMessage) {
  SetFatalExitEndFunction(EndBodyThatReports);
  // The anchored pattern requires the message first, then the end function's line, and nothing
  // else.
  EXPECT_EXIT(FatalErrorExit(u"stop"), ::testing::ExitedWithCode(255), "^stop\nend body ran\n$");
}

TEST_F(FatalExitDeathTest, AFatalErrorDuringTheEndStopsAtOnce) {
  SetFatalExitEndFunction(EndBodyThatFailsFatally);
  EXPECT_EXIT(FatalErrorExit(u"first"), ::testing::ExitedWithCode(255),
              "^first\nend body ran\n" + Utf8(u"二度目のエラー") + "\n$");
}

TEST_F(FatalExitDeathTest, HeapDamageSkipsTheLibraryEnd) {
  SetFatalExitEndFunction(EndBodyThatReports);
  // Only the message appears: a heap-damage exit never calls the end function.
  EXPECT_EXIT(FatalErrorExitHeapDamaged(u"heap"), ::testing::ExitedWithCode(255), "^heap\n$");
}

TEST_F(FatalExitDeathTest, ALongMessageIsLoggedWithoutAllocating) {
  TempFolder folder;
  // The log is reset and pointed at a temporary folder before setup, so the child writes a fresh
  // Log.txt there.
  LogResetForTest();
  LogSetFolder(folder.path16().c_str());
  LogFileSetup();
  TrackedHeapsStart();
  // 3,001 characters, the first 3,000 of them three bytes each in UTF-8, about 9,000 bytes of
  // message.
  std::u16string message(3000, u'長');
  message += u"!";
  SetFatalExitEndFunction(EndBodyThatChecksAllocations);
  // Taken just before the death test, so the child compares its counter with this value.
  g_idsBefore = TrackedSmallBlockHeap()->IDCounter;
  EXPECT_EXIT(FatalErrorExit(message.c_str()), ::testing::ExitedWithCode(255),
              "^" + Utf8(message) + "\nno allocation\n$");
  std::string log = ReadFileBytes(folder.path() + "/Log.txt");
  // Restored after reading, so later tests log where they did before.
  RestoreTestLog();
  EXPECT_NE(std::string::npos, log.find(":" + Utf8(message) + "\r\n"));
}

TEST_F(FatalExitDeathTest, TheMessageReachesTheLog) {
  TempFolder folder;
  LogResetForTest();
  LogSetFolder(folder.path16().c_str());
  LogFileSetup();
  EXPECT_EXIT(FatalErrorExit(u"logged reason"), ::testing::ExitedWithCode(255), "");
  std::string log = ReadFileBytes(folder.path() + "/Log.txt");
  RestoreTestLog();
  // The child process wrote the log in the folder both share.
  EXPECT_NE(std::string::npos, log.find(":logged reason\r\n")) << log;
}

}  // namespace
