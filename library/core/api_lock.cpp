#include "library/core/api_lock.h"

#include "library/core/winapi_table.h"

#include <mutex>

namespace {

struct API_LOCK_QUEUE_ENTRY {
  DWORD threadId;
  HANDLE event;
};

struct API_LOCK {
  int depth;
  int locked;
  DWORD owner;  // (DWORD)-1 after a full release
  // Waiting threads in arrival order; every slot holds one of the 4,096 events, so the handles in the queue
  // are always a permutation of the events created.
  API_LOCK_QUEUE_ENTRY queue[kGlobalAPILockQueueSize];
  int eventsCreated;
  int waitingCount;
  LOCK_RECORD guard;  // protects every field above
};

API_LOCK ApiLock = {};

const char kSourcePath[] = __FILE__;
constexpr DWORD kNoOwner = static_cast<DWORD>(-1);

std::mutex& CreationMutex() {
  static std::mutex mutex;
  return mutex;
}

void CreateLockObjects() {
  // Normally the main thread's start-up enters first; the mutex only keeps two first users from both creating.
  std::lock_guard<std::mutex> creation(CreationMutex());
  if (ApiLock.eventsCreated) return;
  auto createEvent = WINAPI_FN(kernel32, CreateEventA);
  for (API_LOCK_QUEUE_ENTRY& entry : ApiLock.queue) {
    entry.threadId = 0;
    entry.event = createEvent(nullptr, 1, 0, nullptr);  // manual reset, unsignalled
  }
  SectionLockInitialize(&ApiLock.guard);
  ApiLock.eventsCreated = 1;
}

void Take(DWORD threadId) {
  ApiLock.depth++;
  ApiLock.locked = 1;
  ApiLock.owner = threadId;
  SectionLockLeave(&ApiLock.guard);
}

// Removes the head entry (this thread's) from the queue; its event goes to the slot freed at the end.
void RemoveQueueHead() {
  int count = ApiLock.waitingCount;
  if (count > 1) {
    HANDLE headEvent = ApiLock.queue[0].event;
    for (int i = 1; i < count; ++i) ApiLock.queue[i - 1] = ApiLock.queue[i];
    ApiLock.queue[count - 1] = {0, headEvent};
  }
  ApiLock.waitingCount = count - 1;
}

}  // namespace

void GlobalAPILockEnter() {
  WinAPI_EnsureLoaded();
  if (!ApiLock.eventsCreated) CreateLockObjects();
  DWORD threadId = WINAPI_FN(kernel32, GetCurrentThreadId)();
  for (;;) {
    SectionLockEnter(&ApiLock.guard, kSourcePath, __LINE__);
    if (ApiLock.locked) {
      if (ApiLock.owner == threadId) {
        Take(threadId);
        return;
      }
    } else {
      if (ApiLock.waitingCount == 0 || ApiLock.owner == threadId) {
        Take(threadId);
        return;
      }
      if (ApiLock.queue[0].threadId == threadId) {
        RemoveQueueHead();
        Take(threadId);
        return;
      }
    }
    // Queue behind everybody who arrived earlier.
    if (ApiLock.waitingCount == kGlobalAPILockQueueSize) {
      SectionLockLeave(&ApiLock.guard);
      WINAPI_FN(kernel32, Sleep)(1);
      continue;
    }
    API_LOCK_QUEUE_ENTRY& slot = ApiLock.queue[ApiLock.waitingCount];
    slot.threadId = threadId;
    HANDLE event = slot.event;
    ApiLock.waitingCount++;
    SectionLockLeave(&ApiLock.guard);
    WINAPI_FN(kernel32, WaitForSingleObject)(event, INFINITE);
    WINAPI_FN(kernel32, ResetEvent)(event);
  }
}

void GlobalAPILockLeave() {
  WinAPI_EnsureLoaded();
  SectionLockEnter(&ApiLock.guard, kSourcePath, __LINE__);
  HANDLE wake = nullptr;
  if (ApiLock.depth == 1) {
    ApiLock.locked = 0;
    ApiLock.owner = kNoOwner;
    // Read under the guard: once it is left, the head may change.
    if (ApiLock.waitingCount > 0) wake = ApiLock.queue[0].event;
  }
  ApiLock.depth--;
  SectionLockLeave(&ApiLock.guard);
  if (wake) {
    WINAPI_FN(kernel32, SetEvent)(wake);
    WINAPI_FN(kernel32, Sleep)(0);
  }
}

void CloseGlobalAPILock() {
  if (!ApiLock.eventsCreated) return;
  WinAPI_EnsureLoaded();
  std::lock_guard<std::mutex> creation(CreationMutex());
  ApiLock.eventsCreated = 0;
  auto closeHandle = WINAPI_FN(kernel32, CloseHandle);
  for (API_LOCK_QUEUE_ENTRY& entry : ApiLock.queue) {
    if (entry.event) closeHandle(entry.event);
    entry.event = nullptr;
  }
  SectionLockDelete(&ApiLock.guard);
}

int GlobalAPILockWaitingCount() {
  if (!ApiLock.eventsCreated) return 0;
  SectionLockEnter(&ApiLock.guard, kSourcePath, __LINE__);
  int count = ApiLock.waitingCount;
  SectionLockLeave(&ApiLock.guard);
  return count;
}

int GlobalAPILockDepth() {
  if (!ApiLock.eventsCreated) return 0;
  SectionLockEnter(&ApiLock.guard, kSourcePath, __LINE__);
  int depth = ApiLock.depth;
  SectionLockLeave(&ApiLock.guard);
  return depth;
}
