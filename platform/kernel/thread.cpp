// Threads on pthreads. Suspension is a wait of the thread on its own condition: a thread can only suspend
// itself, which is all the library does, and a resume that finds the thread running is not remembered.
#include "platform/kernel/thread_object.h"
#include "platform/include/platform_modules.h"

#include <pthread.h>

#include <atomic>
#include <climits>

namespace kernel {
namespace {

const HANDLE CurrentThreadPseudoHandle = reinterpret_cast<HANDLE>(static_cast<intptr_t>(-2));

std::atomic<DWORD> nextThreadId{0x104};

DWORD NewThreadId() { return nextThreadId.fetch_add(4); }

thread_local std::shared_ptr<ThreadObject> currentThread;
// The id of currentThread, 0 until the thread has its object. Every lock enter of the library asks for it, and
// a plain thread_local needs neither the shared pointer's reference count nor its lazy-init wrapper.
thread_local DWORD currentThreadId = 0;

bool ValidPriority(int priority) {
  switch (priority) {
    case THREAD_PRIORITY_IDLE:
    case THREAD_PRIORITY_LOWEST:
    case THREAD_PRIORITY_BELOW_NORMAL:
    case THREAD_PRIORITY_NORMAL:
    case THREAD_PRIORITY_ABOVE_NORMAL:
    case THREAD_PRIORITY_HIGHEST:
    case THREAD_PRIORITY_TIME_CRITICAL:
      return true;
    default:
      return false;
  }
}

// Marks the thread ended when its routine returns (its result is the exit code) or when ExitThread unwinds
// it (which stored the code already).
struct ThreadEndMark {
  ThreadObject* thread;
  bool returned = false;
  DWORD result = 0;
  ~ThreadEndMark() {
    std::lock_guard<std::mutex> guard(KernelStateMutex());
    if (returned) thread->exitCode = result;
    thread->ended = true;
    KernelNotifyStateChangedLocked();
  }
};

void* ThreadMain(void* argument) {
  // The starter passed a reference of its own; it becomes this thread's.
  auto* holder = static_cast<std::shared_ptr<ThreadObject>*>(argument);
  currentThread = std::move(*holder);
  delete holder;
  currentThreadId = currentThread->id;
  ThreadObject* self = currentThread.get();
  ThreadEndMark mark{self};
  {
    // Created suspended: wait for the first resume.
    std::unique_lock<std::mutex> lock(KernelStateMutex());
    self->resumed.wait(lock, [self] { return self->suspendCount == 0; });
  }
  mark.result = self->start(self->parameter);
  mark.returned = true;
  return nullptr;
}

}  // namespace

std::shared_ptr<ThreadObject> CurrentThreadObject() {
  if (!currentThread) {
    currentThread = std::make_shared<ThreadObject>();
    currentThread->id = NewThreadId();
    currentThreadId = currentThread->id;
  }
  return currentThread;
}

std::shared_ptr<ThreadObject> ThreadFromHandle(HANDLE handle) {
  if (handle == CurrentThreadPseudoHandle) return CurrentThreadObject();
  return KernelLookupHandleAs<ThreadObject>(handle, KernelObjectType::Thread);
}

}  // namespace kernel

namespace win {

using kernel::KernelStateMutex;
using kernel::ThreadObject;

HANDLE CreateThread(LPSECURITY_ATTRIBUTES, SIZE_T stackSize, LPTHREAD_START_ROUTINE start, LPVOID parameter,
                    DWORD creationFlags, DWORD* threadId) {
  if (!start) return nullptr;
  auto thread = std::make_shared<ThreadObject>();
  thread->id = kernel::NewThreadId();
  thread->start = start;
  thread->parameter = parameter;
  thread->suspendCount = (creationFlags & CREATE_SUSPENDED) ? 1 : 0;

  pthread_attr_t attributes;
  if (pthread_attr_init(&attributes) != 0) return nullptr;
  pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED);
  if (stackSize > 0) {
    size_t size = stackSize < static_cast<SIZE_T>(PTHREAD_STACK_MIN) ? PTHREAD_STACK_MIN : stackSize;
    pthread_attr_setstacksize(&attributes, size);
  }
  HANDLE handle = kernel::KernelCreateHandle(thread);
  auto* holder = new std::shared_ptr<ThreadObject>(thread);
  pthread_t native;
  int failed = pthread_create(&native, &attributes, kernel::ThreadMain, holder);
  pthread_attr_destroy(&attributes);
  if (failed != 0) {
    delete holder;
    kernel::KernelCloseHandle(handle);
    return nullptr;
  }
  if (threadId) *threadId = thread->id;
  return handle;
}

DWORD SuspendThread(HANDLE handle) {
  std::shared_ptr<ThreadObject> thread = kernel::ThreadFromHandle(handle);
  if (!thread) return static_cast<DWORD>(-1);
  // Only the calling thread can be suspended here: stopping another thread at an arbitrary point has no
  // safe equivalent, and the library never asks for it.
  if (thread != kernel::CurrentThreadObject()) return static_cast<DWORD>(-1);
  std::unique_lock<std::mutex> lock(KernelStateMutex());
  DWORD previous = thread->suspendCount++;
  thread->resumed.wait(lock, [&thread] { return thread->suspendCount == 0; });
  return previous;
}

DWORD ResumeThread(HANDLE handle) {
  std::shared_ptr<ThreadObject> thread = kernel::ThreadFromHandle(handle);
  if (!thread) return static_cast<DWORD>(-1);
  std::lock_guard<std::mutex> guard(KernelStateMutex());
  DWORD previous = thread->suspendCount;
  if (previous > 0) {
    thread->suspendCount--;
    if (thread->suspendCount == 0) thread->resumed.notify_all();
  }
  return previous;
}

BOOL SetThreadPriority(HANDLE handle, int priority) {
  std::shared_ptr<ThreadObject> thread = kernel::ThreadFromHandle(handle);
  if (!thread || !kernel::ValidPriority(priority)) return 0;
  // The value is kept for GetThreadPriority; the scheduler's own priorities are left alone, as an
  // unprivileged Linux process cannot raise them again.
  std::lock_guard<std::mutex> guard(KernelStateMutex());
  thread->priority = priority;
  return 1;
}

int GetThreadPriority(HANDLE handle) {
  std::shared_ptr<ThreadObject> thread = kernel::ThreadFromHandle(handle);
  if (!thread) return THREAD_PRIORITY_ERROR_RETURN;
  std::lock_guard<std::mutex> guard(KernelStateMutex());
  return thread->priority;
}

DWORD GetCurrentThreadId() {
  DWORD id = kernel::currentThreadId;
  return id != 0 ? id : kernel::CurrentThreadObject()->id;
}

HANDLE GetCurrentThread() { return kernel::CurrentThreadPseudoHandle; }

void ExitThread(DWORD exitCode) {
  std::shared_ptr<ThreadObject> thread = kernel::CurrentThreadObject();
  {
    std::lock_guard<std::mutex> guard(KernelStateMutex());
    thread->exitCode = exitCode;
  }
  // Unwinds the thread's stack (destructors run) and ends it; the end mark of a thread we started then
  // signals its waiters.
  pthread_exit(nullptr);
}

BOOL GetExitCodeThread(HANDLE handle, DWORD* exitCode) {
  std::shared_ptr<ThreadObject> thread = kernel::ThreadFromHandle(handle);
  if (!thread || !exitCode) return 0;
  std::lock_guard<std::mutex> guard(KernelStateMutex());
  *exitCode = thread->ended ? thread->exitCode : STILL_ACTIVE;
  return 1;
}

}  // namespace win

PLATFORM_DEFINE_EXPORTS(Kernel32ThreadExports,
                        PLATFORM_EXPORT_FN(CreateThread),
                        PLATFORM_EXPORT_FN(SetThreadPriority),
                        PLATFORM_EXPORT_FN(GetThreadPriority),
                        PLATFORM_EXPORT_FN(ExitThread),
                        PLATFORM_EXPORT_FN(GetExitCodeThread),
                        PLATFORM_EXPORT_FN(GetCurrentThread),
                        PLATFORM_EXPORT_FN(GetCurrentThreadId),
                        PLATFORM_EXPORT_FN(SuspendThread),
                        PLATFORM_EXPORT_FN(ResumeThread));
