// The kernel object behind a thread handle, shared by the thread functions and the waits.
#pragma once

#include "platform/include/win_kernel.h"
#include "platform/kernel/kernel_object.h"

#include <condition_variable>

namespace kernel {

class ThreadObject : public KernelObject {
 public:
  ThreadObject() : KernelObject(KernelObjectType::Thread) {}

  bool Waitable() const override { return true; }
  bool IsSignalledLocked() const override { return ended; }

  DWORD id = 0;
  LPTHREAD_START_ROUTINE start = nullptr;
  LPVOID parameter = nullptr;
  // The fields below are guarded by KernelStateMutex.
  bool ended = false;
  DWORD exitCode = STILL_ACTIVE;
  DWORD suspendCount = 0;
  int priority = THREAD_PRIORITY_NORMAL;
  std::condition_variable resumed;
};

// The calling thread's object; threads that CreateThread did not start (the main thread, threads of the
// C++ library) get one on first use.
std::shared_ptr<ThreadObject> CurrentThreadObject();
// The thread a handle names; the pseudo handle of GetCurrentThread names the calling thread.
std::shared_ptr<ThreadObject> ThreadFromHandle(HANDLE handle);

}  // namespace kernel
