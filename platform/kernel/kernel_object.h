// Kernel objects and their handles. Events, semaphores, threads and files share one handle scheme so that
// CloseHandle and the wait functions work on all of them: a handle is a key into one process-wide table of
// objects. Handle values are multiples of 4 starting at 0x1000 and are never reused, so a stale handle fails
// instead of reaching a newer object.
//
// Waiting: the state of every waitable object is guarded by one mutex (KernelStateMutex); whoever changes a
// state that could release a waiter calls KernelNotifyStateChangedLocked while holding it.
#pragma once

#include "platform/include/windows_types.h"

#include <condition_variable>
#include <memory>
#include <mutex>

namespace kernel {

enum class KernelObjectType {
  Event,
  Semaphore,
  Thread,
  File,
  FindSearch,
  Other,
};

class KernelObject {
 public:
  explicit KernelObject(KernelObjectType type) : type_(type) {}
  virtual ~KernelObject() = default;
  KernelObject(const KernelObject&) = delete;
  KernelObject& operator=(const KernelObject&) = delete;

  KernelObjectType Type() const { return type_; }

  // Whether the wait functions accept this object. Only for waitable objects, and always with
  // KernelStateMutex held: whether a wait would be satisfied now, and taking the signal once it is (an
  // auto-reset event resets, a semaphore counts down).
  virtual bool Waitable() const { return false; }
  virtual bool IsSignalledLocked() const { return false; }
  virtual void ConsumeSignalLocked() {}

 private:
  KernelObjectType type_;
};

// Registers an object and returns its new handle (never null, never INVALID_HANDLE_VALUE).
HANDLE KernelCreateHandle(std::shared_ptr<KernelObject> object);
// The object a handle names, or null for an unknown or closed handle.
std::shared_ptr<KernelObject> KernelLookupHandle(HANDLE handle);
// The object when the handle names one of that type, else null.
template <class T>
std::shared_ptr<T> KernelLookupHandleAs(HANDLE handle, KernelObjectType type) {
  std::shared_ptr<KernelObject> object = KernelLookupHandle(handle);
  if (!object || object->Type() != type) return nullptr;
  return std::static_pointer_cast<T>(object);
}
// Removes the handle; the object itself lives on while anything else (a running thread, a waiter) holds it.
// False for an unknown handle.
bool KernelCloseHandle(HANDLE handle);
// Number of open handles (tests use it to check that nothing leaks).
size_t KernelOpenHandleCount();

std::mutex& KernelStateMutex();
std::condition_variable& KernelStateCondition();
void KernelNotifyStateChangedLocked();

}  // namespace kernel
