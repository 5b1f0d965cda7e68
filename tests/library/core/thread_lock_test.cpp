/*
 * Tests the library's section lock, thread records and current-directory helpers with gtest. The
 * section lock tests check the last-holder bookkeeping (path, line and thread) across recursion,
 * contention, the literal entry form and long paths. The thread tests start a library thread that
 * parks itself before running its function, resume it until a resume is accepted, wait on its
 * handle for the exit code and close it. The directory tests change the process working directory
 * inside a temporary folder per test and restore the saved directory in TearDown.
 */
#include "library/core/char_code.h"
#include "library/core/thread_lock.h"
#include "library/core/winapi_table.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

namespace {

// ---- LOCK_RECORD ----

class SectionLockTest : public testing::Test {
 protected:
  // Each test gets a freshly initialized lock that is deleted afterwards, so recorded fields never
  // carry over between tests.
  void SetUp() override { SectionLockInitialize(&lock_); }
  void TearDown() override { SectionLockDelete(&lock_); }
  LOCK_RECORD lock_;
};

TEST_F(SectionLockTest, EnterRecordsPathLineAndThreadAndKeepsThemAfterLeave) {
  // Enter writes the record and leave leaves it alone, so after release it still names the last
  // holder.
  SectionLockEnter(&lock_, "..\\Source\\Library\\Main\\Handle", 120);
  EXPECT_STREQ(lock_.lastSourcePath, "..\\Source\\Library\\Main\\Handle");
  EXPECT_EQ(lock_.lastLine, 120);
  EXPECT_EQ(lock_.lastThread, GetCurrentThreadIdValue());
  SectionLockLeave(&lock_);
  EXPECT_STREQ(lock_.lastSourcePath, "..\\Source\\Library\\Main\\Handle");
  EXPECT_EQ(lock_.lastLine, 120);
  EXPECT_EQ(lock_.lastThread, GetCurrentThreadIdValue());
}

TEST_F(SectionLockTest, LongPathIsCutTo511Bytes) {
  // The 600 characters cycle through the alphabet, so a wrong cut position would show up as a
  // different tail.
  std::string path(600, 'p');
  for (size_t i = 0; i < path.size(); ++i) path[i] = static_cast<char>('a' + i % 26);
  SectionLockEnter(&lock_, path.c_str(), 7);
  // Exactly 511 bytes are kept, with the terminator at index 511, so the field holds at least 512
  // bytes.
  EXPECT_EQ(std::string(lock_.lastSourcePath), path.substr(0, 511));
  EXPECT_EQ(lock_.lastSourcePath[511], '\0');
  SectionLockLeave(&lock_);
}

TEST_F(SectionLockTest, RecursiveEnterRecordsTheInnerCallAndLeaveDoesNotRestore) {
  SectionLockEnter(&lock_, "outer", 1);
  // The second enter by the same thread does not block, so the lock is re-entrant; two leaves are
  // needed to release it.
  SectionLockEnter(&lock_, "inner", 2);
  EXPECT_STREQ(lock_.lastSourcePath, "inner");
  EXPECT_EQ(lock_.lastLine, 2);
  SectionLockLeave(&lock_);
  EXPECT_STREQ(lock_.lastSourcePath, "inner");
  EXPECT_EQ(lock_.lastLine, 2);
  SectionLockLeave(&lock_);
}

TEST_F(SectionLockTest, OtherThreadWaitsAndThenRecordsItself) {
  // The main thread holds the lock, so the other thread's enter must wait until the leave below.
  SectionLockEnter(&lock_, "main", 1);
  std::atomic<bool> entered{false};
  std::atomic<DWORD> otherId{0};
  std::thread other([&] {
    // The id is stored before the thread blocks, so it is ready when the record is compared after
    // the join.
    otherId = GetCurrentThreadIdValue();
    SectionLockEnter(&lock_, "other", 2);
    entered = true;
    SectionLockLeave(&lock_);
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  EXPECT_FALSE(entered.load());
  // While the other thread waits, the record must still show the holder.
  EXPECT_STREQ(lock_.lastSourcePath, "main");
  SectionLockLeave(&lock_);
  other.join();
  EXPECT_TRUE(entered.load());
  EXPECT_STREQ(lock_.lastSourcePath, "other");
  EXPECT_EQ(lock_.lastThread, otherId.load());
  EXPECT_NE(otherId.load(), GetCurrentThreadIdValue());
}

// The literal form skips the copy when the same literal enters again, so every interleaving with the plain form
// (which may pass a changing buffer) must still leave the last caller's text, line and thread.
TEST_F(SectionLockTest, LiteralEnterRecordsTheLastCallerAcrossBothForms) {
  // Being static, the literal has the same address on every call, which is what lets the literal
  // form recognise a repeated entry.
  static const char kLiteral[] = "library/core/heap.cpp";
  char buffer[16] = "buffer-1";
  struct Step {
    bool literal;
    int line;
    const char* expected;
  };
  const Step steps[] = {
      {true, 10, kLiteral}, {true, 11, kLiteral}, {false, 12, "buffer-1"}, {true, 13, kLiteral},
      {false, 14, "buffer-2"}, {false, 15, "buffer-3"}, {true, 16, kLiteral}, {true, 17, kLiteral},
  };
  int plainCalls = 0;
  for (const Step& step : steps) {
    if (step.literal) {
      SectionLockEnterLiteral(&lock_, kLiteral, step.line);
    } else {
      // The same buffer with new text each time: the plain form must copy it again.
      buffer[7] = char('1' + plainCalls++);
      SectionLockEnter(&lock_, buffer, step.line);
    }
    EXPECT_STREQ(lock_.lastSourcePath, step.expected) << "line " << step.line;
    EXPECT_EQ(lock_.lastLine, step.line);
    EXPECT_EQ(lock_.lastThread, GetCurrentThreadIdValue());
    SectionLockLeave(&lock_);
  }
  // A null literal is recorded as an empty string.
  SectionLockEnterLiteral(&lock_, nullptr, 18);
  EXPECT_STREQ(lock_.lastSourcePath, "");
  SectionLockLeave(&lock_);
}

// ---- THREAD_RECORD ----

// A thread record embedded at the start of a larger record, as the loading pool does.
struct TestThread {
  // The record must be the first member, because the thread functions cast the record pointer back
  // to TestThread.
  THREAD_RECORD thread;
  // The atomics are written by the library thread and polled by the test thread while it runs.
  std::atomic<int> stage{0};
  std::atomic<bool> release{false};
  std::atomic<DWORD> idSeenInside{0};
  // These plain fields are read only after the wait on the thread handle has returned.
  THREAD_RECORD* recordSeen = nullptr;
  void* dataSeen = nullptr;
};

// Captures what the thread function receives, so the test can compare the record, the data and the
// thread id with what it passed in.
void RunToEnd(THREAD_RECORD* record, void* data) {
  auto* self = reinterpret_cast<TestThread*>(record);
  self->recordSeen = record;
  self->dataSeen = data;
  self->idSeenInside = GetCurrentThreadIdValue();
  self->stage = 1;
}

// Runs, waits to be released, suspends itself, then finishes.
void RunSuspendAndFinish(THREAD_RECORD* record, void*) {
  auto* self = reinterpret_cast<TestThread*>(record);
  self->stage = 1;
  while (!self->release) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  ThreadSuspendSelf();
  self->stage = 2;
}

// ThreadResume answers 1 only when it wakes a suspended thread; while the new thread has not yet
// parked itself it answers 0, so the loop yields and retries.
void ResumeUntilAccepted(THREAD_RECORD* record) {
  while (ThreadResume(record) != 1) SleepMilliSeconds(0);
}

DWORD WaitAndReadExitCode(THREAD_RECORD* record) {
  // Waits at most 5000 ms. The non-zero starting code keeps a failed GetExitCodeThread from
  // reading as exit code 0.
  EXPECT_EQ(win::WaitForSingleObject(record->threadHandle, 5000), WAIT_OBJECT_0);
  DWORD code = 12345;
  EXPECT_TRUE(win::GetExitCodeThread(record->threadHandle, &code));
  return code;
}

TEST(LibraryThread, RunsOnlyAfterTheFirstResumeAndEndsWithCodeZero) {
  TestThread t{};
  int data = 0;
  ASSERT_EQ(StartLibraryThread(&t.thread, RunToEnd, &data), 0);
  EXPECT_EQ(ThreadIsValid(&t.thread), 1);
  // StartLibraryThread fills in the id before it returns.
  EXPECT_NE(t.thread.threadId, 0u);
  // It suspends itself before running its function.
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  // Stage 0 after 20 ms shows the function has not run before the first resume.
  EXPECT_EQ(t.stage.load(), 0);
  ResumeUntilAccepted(&t.thread);
  EXPECT_EQ(WaitAndReadExitCode(&t.thread), 0u);
  EXPECT_EQ(t.stage.load(), 1);
  EXPECT_EQ(t.recordSeen, &t.thread);
  EXPECT_EQ(t.dataSeen, &data);
  EXPECT_EQ(t.idSeenInside.load(), t.thread.threadId);
  EXPECT_EQ(ThreadCloseHandle(&t.thread), 1);
  // After a successful close the record no longer counts as valid.
  EXPECT_EQ(ThreadIsValid(&t.thread), 0);
}

TEST(LibraryThread, ResumeOfARunningThreadReturnsZeroAndIsNotRemembered) {
  TestThread t{};
  ASSERT_EQ(StartLibraryThread(&t.thread, RunSuspendAndFinish, nullptr), 0);
  ResumeUntilAccepted(&t.thread);
  while (t.stage != 1) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  // Running inside its function: the resume finds nothing to resume.
  EXPECT_EQ(ThreadResume(&t.thread), 0);
  t.release = true;
  // The lost resume must not let the coming self-suspension pass.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(t.stage.load(), 1);
  ResumeUntilAccepted(&t.thread);
  EXPECT_EQ(WaitAndReadExitCode(&t.thread), 0u);
  EXPECT_EQ(t.stage.load(), 2);
  ThreadCloseHandle(&t.thread);
}

TEST(LibraryThread, ResumeOfASuspendedThreadReturnsOne) {
  TestThread t{};
  ASSERT_EQ(StartLibraryThread(&t.thread, RunToEnd, nullptr), 0);
  // The thread suspends itself when it gets to run, which on a loaded machine may take long: until then a resume
  // finds it running and answers 0 (and is not remembered). Once suspended, the resume answers 1.
  int result = 0;
  // This allows up to 10000 tries about 1 ms apart.
  for (int tries = 0; tries < 10000 && result == 0; ++tries) {
    result = ThreadResume(&t.thread);
    if (result == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  EXPECT_EQ(result, 1);
  EXPECT_EQ(WaitAndReadExitCode(&t.thread), 0u);
  ThreadCloseHandle(&t.thread);
}

TEST(LibraryThread, PriorityCodesMapToWindowsPrioritiesAndOthersChangeNothing) {
  TestThread t{};
  ASSERT_EQ(StartLibraryThread(&t.thread, RunToEnd, nullptr), 0);
  struct Case {
    int code;
    int expected;
  };
  // Out-of-range codes leave the priority as it was: 4 and -1 follow 3 and stay at highest, and 99
  // follows 1 and stays below normal. The thread is still parked while the priorities are set.
  const Case cases[] = {
      {3, THREAD_PRIORITY_HIGHEST},     {4, THREAD_PRIORITY_HIGHEST},  {-1, THREAD_PRIORITY_HIGHEST},
      {0, THREAD_PRIORITY_LOWEST},      {1, THREAD_PRIORITY_BELOW_NORMAL}, {99, THREAD_PRIORITY_BELOW_NORMAL},
      {2, THREAD_PRIORITY_NORMAL},
  };
  for (const Case& c : cases) {
    ThreadSetPriorityCode(&t.thread, c.code);
    EXPECT_EQ(win::GetThreadPriority(t.thread.threadHandle), c.expected) << "code " << c.code;
  }
  ResumeUntilAccepted(&t.thread);
  WaitAndReadExitCode(&t.thread);
  ThreadCloseHandle(&t.thread);
}

TEST(LibraryThread, SleepZeroReturns) {
  SleepMilliSeconds(0);
  auto start = std::chrono::steady_clock::now();
  SleepMilliSeconds(5);
  // The wait is measured on the steady clock, so it cannot be shortened by changes to the wall
  // clock.
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(5));
}

// ---- Current directory ----

class CurrentDirTest : public testing::Test {
 protected:
  void SetUp() override {
    // UTF-8 is selected so that narrow and UTF-16 paths convert in the same way for every test.
    StoreNarrowTextEncoding(TEXT_ENCODING_UTF8);
    saved_ = std::filesystem::current_path();
    // The process id and the fixture address make the folder distinct per process and per test
    // instance.
    root_ = std::filesystem::temp_directory_path() /
            ("zarv_curdir_" + std::to_string(::getpid()) + "_" + std::to_string(reinterpret_cast<uintptr_t>(this)));
    std::filesystem::create_directories(root_);
  }
  void TearDown() override {
    // The saved directory is restored before removal, so the process no longer sits inside the
    // tree being deleted.
    std::filesystem::current_path(saved_);
    std::filesystem::remove_all(root_);
  }
  std::filesystem::path saved_;
  std::filesystem::path root_;
};

TEST_F(CurrentDirTest, SetAndGetRoundTripWithJapaneseName) {
  // A non-ASCII name checks that the path keeps its characters through the UTF-16 interface in
  // both directions.
  std::filesystem::path folder = root_ / std::filesystem::u8path(u8"セーブ");
  std::filesystem::create_directory(folder);
  std::u16string wide = folder.u16string();
  ASSERT_EQ(SetCurrentDirCharCode(wide.c_str()), 0);
  // canonical resolves the folder, so the comparison is made with the same resolved form that
  // current_path reports.
  EXPECT_EQ(std::filesystem::current_path(), std::filesystem::canonical(folder));
  char16_t buffer[1024];
  // The size is given in bytes (2048 here), not in UTF-16 units.
  GetCurrentDirCharCode(buffer, sizeof(buffer));
  EXPECT_EQ(std::u16string(buffer), std::filesystem::current_path().u16string());
}

TEST_F(CurrentDirTest, MissingFolderFailsAndLeavesTheDirectory) {
  std::filesystem::current_path(root_);
  std::u16string missing = (root_ / "no_such_folder").u16string();
  EXPECT_EQ(SetCurrentDirCharCode(missing.c_str()), -1);
  // A failed change returns -1 and keeps the previous directory.
  EXPECT_EQ(std::filesystem::current_path(), std::filesystem::canonical(root_));
}

TEST_F(CurrentDirTest, PathTooLongForTheBufferIsRefusedInsteadOfCut) {
  // An existing folder whose path is exactly 1,023 units: cut to the 1,024-unit buffer, the longer path below
  // would name it.
  std::u16string existing = root_.u16string();
  while (existing.size() < 1023) {
    // The room is counted without the slash, so the last segment ends exactly at 1023 units; for
    // example, at size 900 the room is 122 and adding "/" plus 122 units reaches 1023.
    size_t room = 1023 - existing.size() - 1;
    existing += u"/" + std::u16string(room > 200 ? 200 : room, u'd');
  }
  ASSERT_EQ(existing.size(), 1023u);
  std::filesystem::create_directories(std::filesystem::path(existing));
  std::filesystem::current_path(root_);
  std::u16string tooLong = existing + u"/more";
  EXPECT_EQ(SetCurrentDirCharCode(tooLong.c_str()), -1);
  EXPECT_EQ(std::filesystem::current_path(), std::filesystem::canonical(root_));
  // The path of exactly 1023 units is still accepted, and a null path is refused with -1.
  EXPECT_EQ(SetCurrentDirCharCode(existing.c_str()), 0);
  EXPECT_EQ(SetCurrentDirCharCode(nullptr), -1);
}

TEST_F(CurrentDirTest, GetIsBoundedByTheCallersBytes) {
  std::filesystem::current_path(root_);
  char16_t buffer[8];
  // The '#' fill shows which units the call actually wrote.
  for (char16_t& c : buffer) c = u'#';
  // Four units are passed as 8 bytes.
  GetCurrentDirCharCode(buffer, 4 * sizeof(char16_t));
  // Three units of the path and the terminator; nothing beyond the four units given.
  EXPECT_EQ(std::u16string(buffer), root_.u16string().substr(0, 3));
  EXPECT_EQ(buffer[4], u'#');
}

}  // namespace
