/*
 * These tests check the emulated kernel objects reached through win::: events, semaphores, single
 * and multiple waits, handle closing and counting, threads with exit codes, suspend and resume,
 * priorities, critical sections, and functions looked up by module name. Each test creates objects
 * through win:: calls and polls them with a zero or short timeout. It closes its handles at the
 * end, which keeps kernel::KernelOpenHandleCount comparable between tests. Where another thread is
 * involved, short sleeps give that thread time to block or act before the main thread continues.
 */
#include "platform/include/platform_modules.h"
#include "platform/include/win_kernel.h"
#include "platform/kernel/kernel_object.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace {

TEST(KernelEvent, AutoResetLetsOneWaiterThrough) {
  // A manual-reset flag of 0 and an initial state of 0 give an unsignalled auto-reset event. A
  // timeout of 0 polls without blocking.
  HANDLE event = win::CreateEventA(nullptr, 0, 0, nullptr);
  ASSERT_NE(event, nullptr);
  EXPECT_EQ(win::WaitForSingleObject(event, 0), WAIT_TIMEOUT);
  EXPECT_TRUE(win::SetEvent(event));
  EXPECT_EQ(win::WaitForSingleObject(event, 0), WAIT_OBJECT_0);
  // The successful wait reset it.
  EXPECT_EQ(win::WaitForSingleObject(event, 0), WAIT_TIMEOUT);
  EXPECT_TRUE(win::CloseHandle(event));
}

TEST(KernelEvent, ManualResetStaysSignalledUntilReset) {
  // This event is manual-reset and starts signalled, so successful waits do not consume it.
  HANDLE event = win::CreateEventA(nullptr, 1, 1, nullptr);
  EXPECT_EQ(win::WaitForSingleObject(event, 0), WAIT_OBJECT_0);
  EXPECT_EQ(win::WaitForSingleObject(event, 0), WAIT_OBJECT_0);
  EXPECT_TRUE(win::ResetEvent(event));
  EXPECT_EQ(win::WaitForSingleObject(event, 10), WAIT_TIMEOUT);
  win::CloseHandle(event);
}

TEST(KernelEvent, WaiterOnAnotherThreadWakes) {
  HANDLE event = win::CreateEventA(nullptr, 1, 0, nullptr);
  std::atomic<DWORD> result{WAIT_FAILED};
  std::thread waiter([&] { result = win::WaitForSingleObject(event, INFINITE); });
  // The 20 ms pause lets the waiter block in its INFINITE wait before the event is set, so the
  // wake-up path is what gets exercised.
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  win::SetEvent(event);
  waiter.join();
  EXPECT_EQ(result.load(), WAIT_OBJECT_0);
  win::CloseHandle(event);
}

TEST(KernelSemaphore, CountsAndMaximum) {
  // The semaphore has an initial count of 1 and a maximum of 2.
  HANDLE semaphore = win::CreateSemaphoreA(nullptr, 1, 2, nullptr);
  ASSERT_NE(semaphore, nullptr);
  EXPECT_EQ(win::WaitForSingleObject(semaphore, 0), WAIT_OBJECT_0);
  EXPECT_EQ(win::WaitForSingleObject(semaphore, 0), WAIT_TIMEOUT);
  LONG previous = -1;
  // Releasing 2 from a count of 0 reaches the maximum exactly, and previous receives the old
  // count.
  EXPECT_TRUE(win::ReleaseSemaphore(semaphore, 2, &previous));
  EXPECT_EQ(previous, 0);
  // Past the maximum: refused, count unchanged.
  EXPECT_FALSE(win::ReleaseSemaphore(semaphore, 1, &previous));
  EXPECT_EQ(win::WaitForSingleObject(semaphore, 0), WAIT_OBJECT_0);
  EXPECT_EQ(win::WaitForSingleObject(semaphore, 0), WAIT_OBJECT_0);
  EXPECT_EQ(win::WaitForSingleObject(semaphore, 0), WAIT_TIMEOUT);
  // An initial count of 3 above a maximum of 2 is refused with a null handle.
  EXPECT_EQ(win::CreateSemaphoreA(nullptr, 3, 2, nullptr), nullptr);
  win::CloseHandle(semaphore);
}

TEST(KernelWait, MultipleObjectsAnyAndAll) {
  HANDLE a = win::CreateEventA(nullptr, 1, 0, nullptr);
  HANDLE b = win::CreateEventA(nullptr, 1, 1, nullptr);
  HANDLE both[] = {a, b};
  // In wait-any mode, only b is signalled, so the result is WAIT_OBJECT_0 plus index 1. In
  // wait-all mode, the wait times out while a is still unsignalled.
  EXPECT_EQ(win::WaitForMultipleObjects(2, both, 0, 0), WAIT_OBJECT_0 + 1);
  EXPECT_EQ(win::WaitForMultipleObjects(2, both, 1, 0), WAIT_TIMEOUT);
  win::SetEvent(a);
  EXPECT_EQ(win::WaitForMultipleObjects(2, both, 1, 0), WAIT_OBJECT_0);
  win::CloseHandle(a);
  win::CloseHandle(b);
}

TEST(KernelHandles, ClosedOrUnknownHandlesFail) {
  // The count is checked relative to its earlier value, because handles from elsewhere in the
  // process may already be open.
  size_t before = kernel::KernelOpenHandleCount();
  HANDLE event = win::CreateEventA(nullptr, 0, 0, nullptr);
  EXPECT_EQ(kernel::KernelOpenHandleCount(), before + 1);
  EXPECT_TRUE(win::CloseHandle(event));
  EXPECT_EQ(kernel::KernelOpenHandleCount(), before);
  // Once closed, the handle value is refused by CloseHandle, SetEvent and waits alike.
  EXPECT_FALSE(win::CloseHandle(event));
  EXPECT_FALSE(win::SetEvent(event));
  EXPECT_EQ(win::WaitForSingleObject(event, 0), WAIT_FAILED);
  EXPECT_EQ(win::WaitForSingleObject(nullptr, 0), WAIT_FAILED);
  // A handle of another kind is not an event.
  HANDLE semaphore = win::CreateSemaphoreA(nullptr, 0, 1, nullptr);
  EXPECT_FALSE(win::SetEvent(semaphore));
  win::CloseHandle(semaphore);
}

DWORD ReturnSeven(LPVOID) { return 7; }

// ExitThread does not return, so the exit code 9 comes from ExitThread and not from a return.
DWORD ExitWithNine(LPVOID) { win::ExitThread(9); }

// The thread suspends itself through the current-thread pseudo handle. The counter is raised only
// after another thread resumes it.
DWORD SuspendSelfThenCount(LPVOID parameter) {
  win::SuspendThread(win::GetCurrentThread());
  static_cast<std::atomic<int>*>(parameter)->fetch_add(1);
  return 0;
}

TEST(KernelThread, ExitCodeFromReturnAndFromExitThread) {
  DWORD id = 0;
  HANDLE thread = win::CreateThread(nullptr, 0, ReturnSeven, nullptr, 0, &id);
  ASSERT_NE(thread, nullptr);
  EXPECT_NE(id, 0u);
  EXPECT_NE(id, win::GetCurrentThreadId());
  // Waits on threads are bounded at 5000 ms, so a hang fails the test instead of stalling it.
  EXPECT_EQ(win::WaitForSingleObject(thread, 5000), WAIT_OBJECT_0);
  DWORD code = 0;
  EXPECT_TRUE(win::GetExitCodeThread(thread, &code));
  EXPECT_EQ(code, 7u);
  win::CloseHandle(thread);

  thread = win::CreateThread(nullptr, 0, ExitWithNine, nullptr, 0, nullptr);
  EXPECT_EQ(win::WaitForSingleObject(thread, 5000), WAIT_OBJECT_0);
  EXPECT_TRUE(win::GetExitCodeThread(thread, &code));
  EXPECT_EQ(code, 9u);
  win::CloseHandle(thread);
}

TEST(KernelThread, ResumeBeforeSuspendIsNotRemembered) {
  std::atomic<int> ran{0};
  HANDLE thread = win::CreateThread(nullptr, 0, SuspendSelfThenCount, &ran, CREATE_SUSPENDED, nullptr);
  // Created suspended: the first resume finds a count of 1 and lets it start.
  DWORD code = 0;
  // While a thread is still suspended, its exit code reads STILL_ACTIVE.
  win::GetExitCodeThread(thread, &code);
  EXPECT_EQ(code, STILL_ACTIVE);
  EXPECT_EQ(win::ResumeThread(thread), 1u);
  // Wait until it has suspended itself, then a resume finds a count of 1.
  DWORD previous = 0;
  // ResumeThread returns the previous suspend count. A 0 means the thread has not suspended itself
  // yet, and the test requires such early resumes not to be stored up. The loop polls every 1 ms,
  // up to 5000 times, until a resume returns 1 and wakes the thread.
  for (int i = 0; i < 5000 && previous == 0; ++i) {
    previous = win::ResumeThread(thread);
    if (previous == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  EXPECT_EQ(previous, 1u);
  EXPECT_EQ(win::WaitForSingleObject(thread, 5000), WAIT_OBJECT_0);
  EXPECT_EQ(ran.load(), 1);
  // An ended thread is not suspended: nothing to resume.
  EXPECT_EQ(win::ResumeThread(thread), 0u);
  win::CloseHandle(thread);
}

TEST(KernelThread, PriorityIsRecordedAndValidated) {
  HANDLE self = win::GetCurrentThread();
  // The pseudo handle names the test thread itself, so the old priority is saved and restored for
  // later tests.
  int before = win::GetThreadPriority(self);
  EXPECT_TRUE(win::SetThreadPriority(self, THREAD_PRIORITY_HIGHEST));
  EXPECT_EQ(win::GetThreadPriority(self), THREAD_PRIORITY_HIGHEST);
  // 5 is not an accepted priority level, so it is refused and the recorded priority stays HIGHEST.
  EXPECT_FALSE(win::SetThreadPriority(self, 5));
  EXPECT_EQ(win::GetThreadPriority(self), THREAD_PRIORITY_HIGHEST);
  win::SetThreadPriority(self, before);
  // An arbitrary value that is not an open thread handle gives THREAD_PRIORITY_ERROR_RETURN.
  EXPECT_EQ(win::GetThreadPriority(reinterpret_cast<HANDLE>(0x7)), THREAD_PRIORITY_ERROR_RETURN);
}

TEST(KernelThread, CannotSuspendAnotherThread) {
  std::atomic<int> ran{0};
  HANDLE thread = win::CreateThread(nullptr, 0, SuspendSelfThenCount, &ran, CREATE_SUSPENDED, nullptr);
  // Suspending a thread other than the caller fails with (DWORD)-1.
  EXPECT_EQ(win::SuspendThread(thread), static_cast<DWORD>(-1));
  // The first resume lifts CREATE_SUSPENDED. The loop then keeps resuming until one finds the
  // self-suspension and returns nonzero.
  win::ResumeThread(thread);
  while (win::ResumeThread(thread) == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  EXPECT_EQ(win::WaitForSingleObject(thread, 5000), WAIT_OBJECT_0);
  win::CloseHandle(thread);
}

TEST(KernelCriticalSection, IsRecursiveAndExcludesOthers) {
  CRITICAL_SECTION section;
  win::InitializeCriticalSection(&section);
  // The same thread enters twice without deadlock, so it must leave twice before another thread
  // can enter.
  win::EnterCriticalSection(&section);
  win::EnterCriticalSection(&section);
  std::atomic<bool> entered{false};
  std::thread other([&] {
    win::EnterCriticalSection(&section);
    entered = true;
    win::LeaveCriticalSection(&section);
  });
  // After one leave the other thread is still shut out, because one entry remains. After the
  // second leave it can enter, and join waits for it.
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_FALSE(entered.load());
  win::LeaveCriticalSection(&section);
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_FALSE(entered.load());
  win::LeaveCriticalSection(&section);
  other.join();
  EXPECT_TRUE(entered.load());
  win::DeleteCriticalSection(&section);
}

TEST(KernelRegistry, Kernel32AndShcoreOfferTheirFunctions) {
  // Modules are looked up by DLL name, and each listed function must resolve to a non-null
  // address.
  HMODULE kernel32 = win::LoadLibraryA("kernel32.dll");
  ASSERT_NE(kernel32, nullptr);
  for (const char* name : {"CreateThread", "SuspendThread", "ResumeThread", "WaitForMultipleObjects", "CloseHandle",
                           "EnterCriticalSection", "GetCurrentDirectoryW", "FileTimeToSystemTime", "GetOEMCP"}) {
    EXPECT_NE(win::GetProcAddress(kernel32, name), nullptr) << name;
  }
  win::FreeLibrary(kernel32);
  HMODULE shcore = win::LoadLibraryA("shcore.dll");
  ASSERT_NE(shcore, nullptr);
  EXPECT_NE(win::GetProcAddress(shcore, "SetProcessDpiAwareness"), nullptr);
  win::FreeLibrary(shcore);
}

}  // namespace
