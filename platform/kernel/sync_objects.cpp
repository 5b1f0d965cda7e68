// Events, semaphores, the wait functions, CloseHandle, Sleep and critical sections.
#include "platform/include/platform_modules.h"
#include "platform/include/win_kernel.h"
#include "platform/kernel/kernel_object.h"
#include "platform/kernel/thread_object.h"

#include <array>
#include <chrono>
#include <thread>
#include <vector>

namespace kernel {
namespace {

// A manual-reset event stays signalled until ResetEvent; an auto-reset one clears when a wait
// takes it. The flag is only read or changed with KernelStateMutex held.
class EventObject : public KernelObject {
 public:
  EventObject(bool manualReset, bool signalled)
      : KernelObject(KernelObjectType::Event), manualReset_(manualReset), signalled_(signalled) {}
  bool Waitable() const override { return true; }
  bool IsSignalledLocked() const override { return signalled_; }
  // An auto-reset event lets one waiter through and resets itself.
  void ConsumeSignalLocked() override {
    if (!manualReset_) signalled_ = false;
  }
  void SetLocked(bool signalled) { signalled_ = signalled; }

 private:
  bool manualReset_;
  bool signalled_;
};

// The count stays between 0 and the maximum; each satisfied wait takes one.
class SemaphoreObject : public KernelObject {
 public:
  SemaphoreObject(LONG count, LONG maximum)
      : KernelObject(KernelObjectType::Semaphore), count_(count), maximum_(maximum) {}
  bool Waitable() const override { return true; }
  bool IsSignalledLocked() const override { return count_ > 0; }
  void ConsumeSignalLocked() override { --count_; }
  // False (and no change) when the release would pass the maximum.
  bool ReleaseLocked(LONG amount, LONG* previous) {
    // Comparing with maximum_ - count_ avoids overflowing count_ + amount. With count 3 and
    // maximum 5, releasing 2 succeeds and releasing 3 fails.
    if (amount <= 0 || amount > maximum_ - count_) return false;
    if (previous) *previous = count_;
    count_ += amount;
    return true;
  }

 private:
  LONG count_;
  LONG maximum_;
};

// The current-thread pseudo handle is not in the table, so it maps to the calling thread's object.
// Files, finds and other objects that cannot be waited on give null.
std::shared_ptr<KernelObject> WaitableFromHandle(HANDLE handle) {
  std::shared_ptr<KernelObject> object;
  if (handle == win::GetCurrentThread()) object = CurrentThreadObject();
  else object = KernelLookupHandle(handle);
  if (!object || !object->Waitable()) return nullptr;
  return object;
}

}  // namespace
}  // namespace kernel

namespace win {

using kernel::KernelStateMutex;

// Security and name are ignored; every call makes a new event.
HANDLE CreateEventA(LPSECURITY_ATTRIBUTES, BOOL manualReset, BOOL initialState, LPCSTR) {
  return kernel::KernelCreateHandle(std::make_shared<kernel::EventObject>(manualReset != 0, initialState != 0));
}

BOOL SetEvent(HANDLE handle) {
  auto event = kernel::KernelLookupHandleAs<kernel::EventObject>(handle, kernel::KernelObjectType::Event);
  if (!event) return 0;
  // Setting and notifying under the state mutex means a waiter between its check and its wait
  // cannot miss the change.
  std::lock_guard<std::mutex> guard(KernelStateMutex());
  event->SetLocked(true);
  kernel::KernelNotifyStateChangedLocked();
  return 1;
}

BOOL ResetEvent(HANDLE handle) {
  auto event = kernel::KernelLookupHandleAs<kernel::EventObject>(handle, kernel::KernelObjectType::Event);
  if (!event) return 0;
  std::lock_guard<std::mutex> guard(KernelStateMutex());
  // No notify: clearing a signal cannot release a waiter.
  event->SetLocked(false);
  return 1;
}

HANDLE CreateSemaphoreA(LPSECURITY_ATTRIBUTES, LONG initialCount, LONG maximumCount, LPCSTR) {
  // A non-positive maximum or an initial count outside 0..maximum fails with a null handle.
  if (maximumCount <= 0 || initialCount < 0 || initialCount > maximumCount) return nullptr;
  return kernel::KernelCreateHandle(std::make_shared<kernel::SemaphoreObject>(initialCount, maximumCount));
}

BOOL ReleaseSemaphore(HANDLE handle, LONG releaseCount, LONG* previousCount) {
  auto semaphore =
      kernel::KernelLookupHandleAs<kernel::SemaphoreObject>(handle, kernel::KernelObjectType::Semaphore);
  if (!semaphore) return 0;
  std::lock_guard<std::mutex> guard(KernelStateMutex());
  if (!semaphore->ReleaseLocked(releaseCount, previousCount)) return 0;
  kernel::KernelNotifyStateChangedLocked();
  return 1;
}

DWORD WaitForMultipleObjects(DWORD count, const HANDLE* handles, BOOL waitAll, DWORD milliseconds) {
  if (count == 0 || count > MAXIMUM_WAIT_OBJECTS || !handles) return WAIT_FAILED;
  // On the stack: the game's frame loop polls its input events through here many times a frame.
  std::array<std::shared_ptr<kernel::KernelObject>, MAXIMUM_WAIT_OBJECTS> objects;
  for (DWORD i = 0; i < count; ++i) {
    // One unknown or unwaitable handle fails the whole call before anything is consumed.
    objects[i] = kernel::WaitableFromHandle(handles[i]);
    if (!objects[i]) return WAIT_FAILED;
  }
  // Fixed once, so wakeups that satisfy nothing do not stretch the timeout.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
  std::unique_lock<std::mutex> lock(KernelStateMutex());
  for (;;) {
    // Signals are consumed only when all objects are signalled together, so no object loses its
    // signal to a wait that then keeps waiting.
    if (waitAll) {
      bool all = true;
      for (DWORD i = 0; i < count; ++i) all = all && objects[i]->IsSignalledLocked();
      if (all) {
        for (DWORD i = 0; i < count; ++i) objects[i]->ConsumeSignalLocked();
        return WAIT_OBJECT_0;
      }
    } else {
      // The lowest signalled index wins: with objects 1 and 3 signalled the result is
      // WAIT_OBJECT_0 + 1.
      for (DWORD i = 0; i < count; ++i) {
        if (objects[i]->IsSignalledLocked()) {
          objects[i]->ConsumeSignalLocked();
          return WAIT_OBJECT_0 + i;
        }
      }
    }
    // A zero timeout is a single check; after a timeout the loop also ends here.
    if (milliseconds == 0) return WAIT_TIMEOUT;
    if (milliseconds == INFINITE) {
      // Every state change wakes all waiters, and each rechecks its own objects.
      kernel::KernelStateCondition().wait(lock);
    } else if (kernel::KernelStateCondition().wait_until(lock, deadline) == std::cv_status::timeout) {
      // One last look: the state may have changed just as the time ran out.
      if (std::chrono::steady_clock::now() >= deadline) milliseconds = 0;
    }
  }
}

DWORD WaitForSingleObject(HANDLE handle, DWORD milliseconds) {
  // A single handle is waited on as waitAll over one object.
  return WaitForMultipleObjects(1, &handle, 1, milliseconds);
}

BOOL CloseHandle(HANDLE handle) {
  if (handle == GetCurrentThread() || handle == GetCurrentProcess()) return 1;  // pseudo handles need no closing
  return kernel::KernelCloseHandle(handle) ? 1 : 0;
}

void Sleep(DWORD milliseconds) {
  // Sleep(0) only gives up the rest of the time slice.
  if (milliseconds == 0) {
    std::this_thread::yield();
    return;
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

void InitializeCriticalSection(LPCRITICAL_SECTION section) {
  // A recursive mutex built inside the section's storage, so the owning thread may enter again and
  // must leave as many times as it entered.
  new (section->storage) std::recursive_mutex();
  section->initialised = 1;
}

void DeleteCriticalSection(LPCRITICAL_SECTION section) {
  // Deleting a section not initialised, or already deleted, does nothing.
  if (!section->initialised) return;
  // launder gives a pointer to the mutex living in the raw storage.
  std::launder(reinterpret_cast<std::recursive_mutex*>(section->storage))->~recursive_mutex();
  section->initialised = 0;
}

void EnterCriticalSection(LPCRITICAL_SECTION section) {
  std::launder(reinterpret_cast<std::recursive_mutex*>(section->storage))->lock();
}

void LeaveCriticalSection(LPCRITICAL_SECTION section) {
  std::launder(reinterpret_cast<std::recursive_mutex*>(section->storage))->unlock();
}

}  // namespace win

PLATFORM_DEFINE_EXPORTS(Kernel32SyncExports,
                        PLATFORM_EXPORT_FN(CreateEventA),
                        PLATFORM_EXPORT_FN(SetEvent),
                        PLATFORM_EXPORT_FN(ResetEvent),
                        PLATFORM_EXPORT_FN(WaitForSingleObject),
                        PLATFORM_EXPORT_FN(WaitForMultipleObjects),
                        PLATFORM_EXPORT_FN(CreateSemaphoreA),
                        PLATFORM_EXPORT_FN(ReleaseSemaphore),
                        PLATFORM_EXPORT_FN(CloseHandle),
                        PLATFORM_EXPORT_FN(Sleep),
                        PLATFORM_EXPORT_FN(InitializeCriticalSection),
                        PLATFORM_EXPORT_FN(DeleteCriticalSection),
                        PLATFORM_EXPORT_FN(EnterCriticalSection),
                        PLATFORM_EXPORT_FN(LeaveCriticalSection));
