// The asynchronous loading pool: load items, the 33 loader threads, the main-thread request queue and the
// parameter blocks that carry a load's arguments.
#include "library/core/async_load.h"

#include "library/core/clock.h"
#include "library/core/log.h"
#include "library/core/thread_lock.h"
#include "library/core/tracked_memory.h"
#include "library/core/winapi_table.h"

#include <atomic>
#include <cstring>
#include <string>

namespace {

#define POOL_LOCK() SectionLockEnter(&Pool.lock, __FILE__, __LINE__)
#define POOL_UNLOCK() SectionLockLeave(&Pool.lock)

// One pool thread. Every field but the thread record itself is guarded by the pool lock, except "ended", which
// the stop loop polls.
struct ASYNC_LOAD_THREAD {
  THREAD_RECORD thread;
  std::atomic<int> ended;
  int running;              // it holds an item
  int requestPending;       // its main-thread request is queued and not yet run
  int suspendedForRequest;
  int suspended;            // it is, or is about to be, suspended
  int idleSince;            // millisecond tick when it last suspended itself
  ASYNC_LOAD_ITEM* item;    // the item it is running
};

struct POOL_STATE {
  LOCK_RECORD lock;
  std::atomic<int> initialised;
  uint32_t mainThreadId;
  ASYNC_LOAD_ITEM* queue[ASYNC_LOAD_QUEUE_SIZE];
  int queuedCount;
  std::atomic<int> queueEnd;          // one past the highest occupied slot; workers peek at it without the lock
  ASYNC_MAIN_REQUEST* requests[ASYNC_LOAD_REQUEST_QUEUE_SIZE];
  int requestCount;
  int suspendedForRequestCount;
  int workerCount;
  int concurrencyLimit;
  int limitRequested;                 // a LimitASyncLoadWorkers value waiting for the pool's creation
  int limitRequestedSet;
  int runningCount;
  std::atomic<int> stop;
  int forcedIndex;
  std::atomic<int> forcedPending;
  ASYNC_LOAD_THREAD threads[ASYNC_LOAD_THREAD_COUNT];
};

POOL_STATE Pool;

constexpr size_t ParamAlign = 8;

size_t RoundUp(size_t size) {
  return (size + ParamAlign - 1) & ~(ParamAlign - 1);
}

int Clamp(int value, int low, int high) {
  return value < low ? low : (value > high ? high : value);
}

std::u16string Utf16Number(long long value) {
  std::u16string out;
  for (char c : std::to_string(value)) out.push_back(static_cast<char16_t>(c));
  return out;
}

// Resumes a pool thread that the pool believes suspended. A resume that reaches the thread before it has
// suspended itself is lost; give it up to three tries, yielding in between so that it can get there.
bool ResumePoolThread(ASYNC_LOAD_THREAD& t) {
  for (int attempt = 0; attempt < 3; ++attempt) {
    if (ThreadResume(&t.thread) == 1) return true;
    SleepMilliSeconds(0);
  }
  return false;
}

// Resumes one thread whose request the main thread has run; not limited by the concurrency limit. Caller holds
// the pool lock.
void ResumeServedThreadLocked() {
  for (int i = 0; i < ASYNC_LOAD_THREAD_COUNT; ++i) {
    ASYNC_LOAD_THREAD& t = Pool.threads[i];
    if (t.ended.load() || !t.suspendedForRequest || !t.item || t.requestPending) continue;
    if (!ThreadIsValid(&t.thread) || !ResumePoolThread(t)) continue;
    t.suspendedForRequest = 0;
    Pool.suspendedForRequestCount--;
    t.suspended = 0;
    Pool.runningCount++;
    return;
  }
}

// WakeASyncLoadWorker's body; the caller holds the pool lock.
void WakeLocked(int extraAllowance) {
  ResumeServedThreadLocked();

  if (Pool.runningCount >= Pool.concurrencyLimit + extraAllowance) return;

  // Then one idle worker: preferably one holding a half-done item (the oldest item first), else the one that
  // has been idle longest.
  int chosen = -1;
  for (int i = 0; i < Pool.workerCount && i < ASYNC_LOAD_WORKER_COUNT; ++i) {
    ASYNC_LOAD_THREAD& t = Pool.threads[i];
    if (t.ended.load() || !t.suspended || t.requestPending || !ThreadIsValid(&t.thread)) continue;
    if (chosen < 0) {
      chosen = i;
      continue;
    }
    ASYNC_LOAD_THREAD& c = Pool.threads[chosen];
    if (t.item && !c.item) {
      chosen = i;
    } else if (t.item && c.item) {
      if (t.item->queueTime < c.item->queueTime) chosen = i;
    } else if (!t.item && !c.item) {
      if (t.idleSince < c.idleSince) chosen = i;
    }
  }
  if (chosen < 0) return;
  ASYNC_LOAD_THREAD& t = Pool.threads[chosen];
  if (!ResumePoolThread(t)) return;
  if (t.suspendedForRequest) {
    t.suspendedForRequest = 0;
    Pool.suspendedForRequestCount--;
  }
  t.suspended = 0;
  Pool.runningCount++;
}

// The item a worker should run next: among the waiting items below the queue end, the oldest; on equal times
// the later slot. Caller holds the lock.
ASYNC_LOAD_ITEM* SelectItemLocked() {
  ASYNC_LOAD_ITEM* best = nullptr;
  int end = Pool.queueEnd.load();
  for (int i = 0; i < end; ++i) {
    ASYNC_LOAD_ITEM* item = Pool.queue[i];
    if (!item || item->running) continue;
    if (!best || item->queueTime <= best->queueTime) best = item;
  }
  return best;
}

// Runs an item outside the lock and removes it afterwards. Caller holds the lock once; it is held again on
// return.
void RunItemLocked(ASYNC_LOAD_THREAD& t, ASYNC_LOAD_ITEM* item) {
  item->running = 1;
  t.running = 1;
  t.item = item;
  POOL_UNLOCK();
  item->loadFunction(item);
  POOL_LOCK();
  RemoveASyncLoad(item->queueIndex, 0);
  t.running = 0;
  t.item = nullptr;
}

void WorkerBody(THREAD_RECORD*, void* data) {
  ASYNC_LOAD_THREAD& t = *static_cast<ASYNC_LOAD_THREAD*>(data);
  const bool dedicated = &t == &Pool.threads[ASYNC_LOAD_FORCED_THREAD_INDEX];

  while (Pool.stop.load() != 1) {
    bool lookForWork = dedicated ? Pool.forcedPending.load() != 0 : Pool.queueEnd.load() > 0;
    if (lookForWork) {
      POOL_LOCK();
      ASYNC_LOAD_ITEM* item = nullptr;
      if (dedicated) {
        if (Pool.forcedPending.load() && Pool.forcedIndex >= 0) item = Pool.queue[Pool.forcedIndex];
      } else {
        item = SelectItemLocked();
      }
      if (item) {
        RunItemLocked(t, item);
        if (dedicated) Pool.forcedPending.store(0);
        POOL_UNLOCK();
        continue;
      }
      if (dedicated) Pool.forcedPending.store(0);
      POOL_UNLOCK();
      if (!dedicated) WakeASyncLoadWorker(1);
    }

    // Nothing to do: go idle until a wake resumes us.
    POOL_LOCK();
    t.suspended = 1;
    t.idleSince = GetMilliSecondTick();
    Pool.runningCount--;
    POOL_UNLOCK();
    ThreadSuspendSelf();
  }

  POOL_LOCK();
  t.ended.store(1);
  Pool.runningCount--;
  POOL_UNLOCK();
}

// One round of a main-thread wait: pump, serve the loaders' requests, sleep. False when the pump reports that
// the program must end.
bool MainThreadWaitRound(int sleepMilliSeconds) {
  if (ClockRunMessagePumpBody() != 0) return false;
  ServeMainThreadRequests();
  SleepMilliSeconds(sleepMilliSeconds);
  return true;
}

int ReadFlagLocked(const int& flag) {
  POOL_LOCK();
  int value = flag;
  POOL_UNLOCK();
  return value;
}

}  // namespace

int PrepareASyncLoad(uint32_t mainThreadId) {
  if (Pool.initialised.load()) return -1;
  LogWriteTextUTF16LE(u"非同期読み込み処理の初期化...");
  Pool.mainThreadId = mainThreadId;
  SectionLockInitialize(&Pool.lock);
  Pool.initialised.store(1);
  LogWriteTextUTF16LE(u"成功\n");
  return 0;
}

int CreateASyncLoadPool(int logicalProcessorCount) {
  if (!Pool.initialised.load()) return -1;
  POOL_LOCK();
  Pool.workerCount = ASYNC_LOAD_WORKER_COUNT;
  if (Pool.limitRequestedSet) {
    Pool.concurrencyLimit = Clamp(Pool.limitRequested, 1, ASYNC_LOAD_WORKER_COUNT);
  } else {
    Pool.concurrencyLimit = logicalProcessorCount - 1 < 1 ? 1 : logicalProcessorCount - 1;
  }
  Pool.stop.store(0);
  Pool.forcedPending.store(0);
  Pool.forcedIndex = -1;
  POOL_UNLOCK();

  for (int i = 0; i < ASYNC_LOAD_THREAD_COUNT; ++i) {
    ASYNC_LOAD_THREAD& t = Pool.threads[i];
    // The dedicated thread of an earlier pool was never stopped and still sleeps; keep it.
    if (i == ASYNC_LOAD_FORCED_THREAD_INDEX && ThreadIsValid(&t.thread)) continue;
    POOL_LOCK();
    t.thread = THREAD_RECORD{};
    t.ended.store(0);
    t.running = 0;
    t.requestPending = 0;
    t.suspendedForRequest = 0;
    t.suspended = 1;
    t.idleSince = GetMilliSecondTick();
    t.item = nullptr;
    POOL_UNLOCK();
    if (StartLibraryThread(&t.thread, WorkerBody, &t) != 0) return -1;
    ThreadSetPriorityCode(&t.thread, i == ASYNC_LOAD_FORCED_THREAD_INDEX ? THREAD_PRIORITY_CODE_NORMAL
                                                                         : THREAD_PRIORITY_CODE_BELOW_NORMAL);
  }

  // Let the new threads reach their first self-suspension before work arrives.
  SleepMilliSeconds(16);
  return 0;
}

int LimitASyncLoadWorkers(int count) {
  if (!Pool.initialised.load()) {
    Pool.limitRequested = count;
    Pool.limitRequestedSet = 1;
    return 0;
  }
  POOL_LOCK();
  Pool.limitRequested = count;
  Pool.limitRequestedSet = 1;
  Pool.concurrencyLimit = Clamp(count, 1, ASYNC_LOAD_WORKER_COUNT);
  POOL_UNLOCK();
  return 0;
}

int StopASyncLoadPool() {
  if (!Pool.initialised.load()) return 0;
  Pool.stop.store(1);
  for (int i = 0; i < ASYNC_LOAD_WORKER_COUNT; ++i) {
    ASYNC_LOAD_THREAD& t = Pool.threads[i];
    if (!ThreadIsValid(&t.thread)) continue;
    while (!t.ended.load()) {
      ServeMainThreadRequests();
      POOL_LOCK();
      if (Pool.runningCount <= 0) WakeLocked(0);
      POOL_UNLOCK();
      SleepMilliSeconds(1);
    }
    // The ended flag is set while the worker still holds the pool's lock: wait until it has left that lock and
    // its function too, so that the lock deleted after the stop, and the library ended after it, are no longer
    // in use by a thread that outlives the pool.
    WINAPI_FN(kernel32, WaitForSingleObject)(t.thread.threadHandle, INFINITE);
    ThreadCloseHandle(&t.thread);
  }
  Pool.stop.store(0);
  return 0;
}

int DisposeASyncLoad() {
  if (!Pool.initialised.load()) return -1;
  Pool.initialised.store(0);
  SectionLockDelete(&Pool.lock);
  // A limit asked for belongs to the life that ends here.
  Pool.limitRequestedSet = 0;
  return 0;
}

ASYNC_LOAD_ITEM* AllocASyncLoad(size_t paramBlockSize) {
  size_t total = sizeof(ASYNC_LOAD_ITEM) + paramBlockSize;
  void* memory = nullptr;
  if (paramBlockSize <= SIZE_MAX - sizeof(ASYNC_LOAD_ITEM)) memory = TrackedAlloc(total, __FILE__, __LINE__);
  if (!memory) {
    std::u16string text = u"非同期読み込みデータを格納するメモリ領域 ";
    text += Utf16Number(static_cast<long long>(total));
    text += u"Byte の確保に失敗しました\n";
    LogWriteTextUTF16LE(text.c_str());
    return nullptr;
  }
  auto* item = static_cast<ASYNC_LOAD_ITEM*>(memory);
  *item = ASYNC_LOAD_ITEM{};
  item->queueIndex = -1;
  return item;
}

void FreeASyncLoad(ASYNC_LOAD_ITEM* item) {
  TrackedFree(item);
}

int QueueASyncLoad(ASYNC_LOAD_ITEM* item) {
  if (!item || !Pool.initialised.load()) return -1;
  POOL_LOCK();
  if (Pool.queuedCount >= ASYNC_LOAD_QUEUE_SIZE) {
    POOL_UNLOCK();
    LogWriteTextUTF16LE(u"非同期読み込みデータの数が許容量を越えました終了します\n");
    return -1;
  }
  int end = Pool.queueEnd.load();
  int slot = end;
  if (end >= ASYNC_LOAD_QUEUE_SIZE) {
    slot = 0;
    while (Pool.queue[slot]) slot++;
  }
  item->queueIndex = slot;
  item->running = 0;
  item->doneFlag = nullptr;
  item->queueTime = GetMilliSecondTick();
  Pool.queue[slot] = item;
  if (slot == end) Pool.queueEnd.store(end + 1);
  Pool.queuedCount++;
  WakeLocked(0);
  POOL_UNLOCK();
  return 0;
}

int RemoveASyncLoad(int queueIndex, int cancel) {
  if (!Pool.initialised.load()) return -1;
  POOL_LOCK();
  if (queueIndex < 0 || queueIndex >= ASYNC_LOAD_QUEUE_SIZE || !Pool.queue[queueIndex]) {
    POOL_UNLOCK();
    return -1;
  }
  ASYNC_LOAD_ITEM* item = Pool.queue[queueIndex];
  if (cancel && item->running) {
    POOL_UNLOCK();
    return -2;
  }
  if (item->doneFlag) *item->doneFlag = 1;
  Pool.queuedCount--;
  Pool.queue[queueIndex] = nullptr;
  int end = Pool.queueEnd.load();
  if (queueIndex == end - 1) {
    while (end > 0 && !Pool.queue[end - 1]) end--;
    Pool.queueEnd.store(end);
  }
  TrackedFree(item);
  POOL_UNLOCK();
  return 0;
}

int GetASyncLoadQueuedCount() {
  if (!Pool.initialised.load()) return 0;
  POOL_LOCK();
  int count = Pool.queuedCount;
  POOL_UNLOCK();
  return count;
}

int FinishASyncLoadOnMainThread(int queueIndex) {
  if (!Pool.initialised.load() || !IsCurrentThreadMain()) return -1;
  POOL_LOCK();
  if (queueIndex < 0 || queueIndex >= ASYNC_LOAD_QUEUE_SIZE || !Pool.queue[queueIndex]) {
    POOL_UNLOCK();
    return -1;
  }
  ASYNC_LOAD_ITEM* item = Pool.queue[queueIndex];

  if (item->running) {
    // A worker has it: wait for its removal, serving the requests it may send us meanwhile.
    int done = 0;
    item->doneFlag = &done;
    POOL_UNLOCK();
    while (!ReadFlagLocked(done)) {
      ServeMainThreadRequests();
      SleepMilliSeconds(0);
    }
    return 0;
  }

  ASYNC_LOAD_THREAD& forced = Pool.threads[ASYNC_LOAD_FORCED_THREAD_INDEX];
  if (!ThreadIsValid(&forced.thread)) {
    // No pool to hand it to: run it here.
    ASYNC_LOAD_THREAD none{};
    RunItemLocked(none, item);
    POOL_UNLOCK();
    return 0;
  }

  item->running = 1;
  Pool.forcedIndex = queueIndex;
  Pool.forcedPending.store(1);
  forced.suspended = 0;
  Pool.runningCount++;
  POOL_UNLOCK();
  while (ThreadResume(&forced.thread) != 1) SleepMilliSeconds(0);

  while (Pool.forcedPending.load()) {
    if (!MainThreadWaitRound(1)) return 0;
  }
  while (!ReadFlagLocked(forced.suspended)) {
    if (!MainThreadWaitRound(1)) return 0;
  }
  return 0;
}

int AddMainThreadRequest(ASYNC_MAIN_REQUEST* request) {
  if (!request || !Pool.initialised.load()) return -1;
  POOL_LOCK();
  if (Pool.requestCount >= ASYNC_LOAD_REQUEST_QUEUE_SIZE) {
    POOL_UNLOCK();
    LogWriteTextUTF16LE(u"非同期読み込みスレッドからメインスレッドへの処理依頼数が許容量を越えました終了します\n");
    return -1;
  }
  uint32_t self = GetCurrentThreadIdValue();
  int index = -1;
  for (int i = 0; i < ASYNC_LOAD_THREAD_COUNT; ++i) {
    if (ThreadIsValid(&Pool.threads[i].thread) && Pool.threads[i].thread.threadId == self) {
      index = i;
      break;
    }
  }
  if (index < 0) {
    POOL_UNLOCK();
    LogWriteTextUTF16LE(u"非同期読み込みスレッド以外からメインスレッドへの処理依頼が行われました\n");
    return -1;
  }
  ASYNC_LOAD_THREAD& t = Pool.threads[index];
  request->threadIndex = index;
  request->result = 0;
  Pool.requests[Pool.requestCount++] = request;
  t.requestPending = 1;

  // This thread is about to stop running; let another take its place.
  WakeLocked(1);

  t.suspended = 1;
  t.suspendedForRequest = 1;
  Pool.suspendedForRequestCount++;
  t.idleSince = GetMilliSecondTick();
  Pool.runningCount--;
  POOL_UNLOCK();
  ThreadSuspendSelf();

  POOL_LOCK();
  int result = request->result;
  POOL_UNLOCK();
  return result;
}

int ServeMainThreadRequests() {
  if (!Pool.initialised.load() || !IsCurrentThreadMain()) return -1;
  POOL_LOCK();
  if (Pool.requestCount > 0) {
    int start = GetMilliSecondTick();
    int served = 0;
    while (served < Pool.requestCount) {
      // The first request always runs; later ones only within about 2 ms of the start.
      if (served > 0 && GetMilliSecondTick() - start > 2) break;
      ASYNC_MAIN_REQUEST* request = Pool.requests[served];
      request->result = request->function(request);
      Pool.threads[request->threadIndex].requestPending = 0;
      served++;
      WakeLocked(0);
    }
    int left = Pool.requestCount - served;
    for (int i = 0; i < left; ++i) Pool.requests[i] = Pool.requests[served + i];
    for (int i = left; i < Pool.requestCount; ++i) Pool.requests[i] = nullptr;
    Pool.requestCount = left;
  }
  // A thread whose request was served but that had not yet suspended itself when the wake came lost that
  // resume; offer it again on every serving call, or it would sleep with its item half done.
  if (Pool.suspendedForRequestCount > 0) ResumeServedThreadLocked();
  if (Pool.queuedCount > 0) {
    int want = Pool.concurrencyLimit == 1 ? 1 : Pool.concurrencyLimit - 1;
    if (Pool.queuedCount < want) want = Pool.queuedCount;
    for (int missing = want - Pool.runningCount; missing > 0; --missing) WakeLocked(0);
  }
  POOL_UNLOCK();
  return 0;
}

int WakeASyncLoadWorker(int extraAllowance) {
  if (!Pool.initialised.load()) return 0;
  POOL_LOCK();
  WakeLocked(extraAllowance);
  POOL_UNLOCK();
  return 0;
}

int IsCurrentThreadMain() {
  return GetCurrentThreadIdValue() == Pool.mainThreadId ? 1 : 0;
}

ASYNC_LOAD_POOL_STATUS GetASyncLoadPoolStatus() {
  ASYNC_LOAD_POOL_STATUS status{};
  status.prepared = Pool.initialised.load();
  if (!status.prepared) return status;
  POOL_LOCK();
  status.concurrencyLimit = Pool.concurrencyLimit;
  status.runningCount = Pool.runningCount;
  status.queuedCount = Pool.queuedCount;
  status.queueEnd = Pool.queueEnd.load();
  status.requestCount = Pool.requestCount;
  status.suspendedForRequestCount = Pool.suspendedForRequestCount;
  POOL_UNLOCK();
  return status;
}

// ---- Parameter blocks ------------------------------------------------------------------------------------

void ParamBlockPutInt(void* block, size_t* offset, int32_t value) {
  if (block) std::memcpy(static_cast<unsigned char*>(block) + *offset, &value, sizeof(value));
  *offset += RoundUp(sizeof(value));
}

int32_t ParamBlockGetInt(const void* block, size_t* offset) {
  int32_t value;
  std::memcpy(&value, static_cast<const unsigned char*>(block) + *offset, sizeof(value));
  *offset += RoundUp(sizeof(value));
  return value;
}

void ParamBlockPutInt64(void* block, size_t* offset, int64_t value) {
  if (block) std::memcpy(static_cast<unsigned char*>(block) + *offset, &value, sizeof(value));
  *offset += RoundUp(sizeof(value));
}

int64_t ParamBlockGetInt64(const void* block, size_t* offset) {
  int64_t value;
  std::memcpy(&value, static_cast<const unsigned char*>(block) + *offset, sizeof(value));
  *offset += RoundUp(sizeof(value));
  return value;
}

void ParamBlockPutPointer(void* block, size_t* offset, const void* pointer) {
  if (block) std::memcpy(static_cast<unsigned char*>(block) + *offset, &pointer, sizeof(pointer));
  *offset += RoundUp(sizeof(pointer));
}

void* ParamBlockGetPointer(const void* block, size_t* offset) {
  void* pointer;
  std::memcpy(&pointer, static_cast<const unsigned char*>(block) + *offset, sizeof(pointer));
  *offset += RoundUp(sizeof(pointer));
  return pointer;
}

void ParamBlockPutBytes(void* block, size_t* offset, const void* data, size_t size) {
  uint64_t length = size;
  if (block) {
    unsigned char* at = static_cast<unsigned char*>(block) + *offset;
    std::memcpy(at, &length, sizeof(length));
    if (size > 0) {
      if (data) std::memcpy(at + sizeof(length), data, size);
      else std::memset(at + sizeof(length), 0, size);
    }
  }
  *offset += sizeof(length) + RoundUp(size);
}

const void* ParamBlockGetBytes(const void* block, size_t* offset, size_t* size) {
  const unsigned char* at = static_cast<const unsigned char*>(block) + *offset;
  uint64_t length;
  std::memcpy(&length, at, sizeof(length));
  if (size) *size = static_cast<size_t>(length);
  *offset += sizeof(length) + RoundUp(static_cast<size_t>(length));
  return at + sizeof(length);
}

void ParamBlockPutString(void* block, size_t* offset, const char16_t* text) {
  if (!text) {
    ParamBlockPutBytes(block, offset, nullptr, 0);
    return;
  }
  size_t units = 0;
  while (text[units]) units++;
  ParamBlockPutBytes(block, offset, text, (units + 1) * sizeof(char16_t));
}

const char16_t* ParamBlockGetString(const void* block, size_t* offset) {
  size_t size = 0;
  const void* bytes = ParamBlockGetBytes(block, offset, &size);
  return size == 0 ? nullptr : static_cast<const char16_t*>(bytes);
}

