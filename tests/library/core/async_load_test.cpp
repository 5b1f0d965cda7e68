// The asynchronous loading pool: ordering, cancelling, forced loads, main-thread requests and parameter blocks.
#include "library/core/async_load.h"

#include "library/core/handle.h"
#include "library/core/thread_lock.h"
#include "library/core/winapi_table.h"

#include "fake_clock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace {

constexpr int kHandleType = 27;  // registered by no module of the library

// A load that can be held at its start until the test opens its gate.
struct Gate {
  std::atomic<bool> open{false};
};

struct Recorder {
  static inline std::mutex lock;
  static inline std::vector<int> order;  // ids of the loads, in the order they ran
  static inline std::atomic<int> started{0};
  static inline std::atomic<int> requestResult{0};
  static inline std::atomic<uint32_t> requestThread{0};
  static inline std::atomic<int> finishFromWorker{0};
  static inline std::atomic<int> serveFromWorker{0};
  static inline FakeClock* clock = nullptr;

  static void Reset() {
    std::lock_guard<std::mutex> g(lock);
    order.clear();
    started = 0;
    requestResult = 0;
    requestThread = 0;
    finishFromWorker = 0;
    serveFromWorker = 0;
  }
  static std::vector<int> Order() {
    std::lock_guard<std::mutex> g(lock);
    return order;
  }
};

// What a test load does, besides recording its id.
enum LoadKind : int {
  kPlain = 0,
  kAskMainThread = 1,      // sends a main-thread request and keeps its result
  kTryMainThreadOnly = 2,  // calls the main-thread-only operations from the worker
};

int MainThreadRequest(ASYNC_MAIN_REQUEST* request) {
  Recorder::requestThread = GetCurrentThreadIdValue();
  // Each request takes 1 ms of the fake clock when one is installed.
  if (Recorder::clock) Recorder::clock->milliseconds.fetch_add(1);
  return static_cast<int>(request->params[0]);
}

void TestLoad(ASYNC_LOAD_ITEM* item) {
  size_t offset = 0;
  const unsigned char* block = ASyncLoadParamBlock(item);
  int id = ParamBlockGetInt(block, &offset);
  auto* gate = static_cast<Gate*>(ParamBlockGetPointer(block, &offset));
  int kind = ParamBlockGetInt(block, &offset);
  int handle = ParamBlockGetInt(block, &offset);

  Recorder::started++;
  while (gate && !gate->open.load()) SleepMilliSeconds(1);
  if (kind == kAskMainThread) {
    ASYNC_MAIN_REQUEST request{};
    request.function = MainThreadRequest;
    request.params[0] = 42;
    Recorder::requestResult = AddMainThreadRequest(&request);
  } else if (kind == kTryMainThreadOnly) {
    Recorder::finishFromWorker = FinishASyncLoadOnMainThread(item->queueIndex);
    Recorder::serveFromWorker = ServeMainThreadRequests();
  }
  {
    std::lock_guard<std::mutex> g(Recorder::lock);
    Recorder::order.push_back(id);
  }
  if (handle >= 0) HandleASyncLoadEnd(handle);
}

// Builds an item the way a loading function does: measure, allocate, write.
ASYNC_LOAD_ITEM* MakeItem(int id, Gate* gate = nullptr, int kind = kPlain, int handle = -1) {
  size_t size = 0;
  ParamBlockPutInt(nullptr, &size, id);
  ParamBlockPutPointer(nullptr, &size, gate);
  ParamBlockPutInt(nullptr, &size, kind);
  ParamBlockPutInt(nullptr, &size, handle);
  ASYNC_LOAD_ITEM* item = AllocASyncLoad(size);
  if (!item) return nullptr;
  item->loadFunction = TestLoad;
  size_t offset = 0;
  unsigned char* block = ASyncLoadParamBlock(item);
  ParamBlockPutInt(block, &offset, id);
  ParamBlockPutPointer(block, &offset, gate);
  ParamBlockPutInt(block, &offset, kind);
  ParamBlockPutInt(block, &offset, handle);
  return item;
}

// Polls for up to 5 s; the main thread keeps serving the loaders meanwhile unless told not to.
bool WaitUntil(const std::function<bool()>& condition, bool serve = true) {
  for (int i = 0; i < 5000; ++i) {
    if (condition()) return true;
    if (serve) ServeMainThreadRequests();
    SleepMilliSeconds(1);
  }
  return condition();
}

class ASyncLoadTest : public ::testing::Test {
 protected:
  void SetUp() override { Recorder::Reset(); }

  void TearDown() override {
    for (Gate* gate : gates_) gate->open = true;
    if (GetASyncLoadPoolStatus().prepared) {
      EXPECT_TRUE(WaitUntil([] { return GetASyncLoadQueuedCount() == 0; }));
      StopASyncLoadPool();
      EXPECT_EQ(0, GetASyncLoadPoolStatus().runningCount) << "after stop";
      DisposeASyncLoad();
    }
    for (Gate* gate : gates_) delete gate;
    Recorder::clock = nullptr;
    if (HandleTypeTables[kHandleType].initialised) HandleTypeTerminate(kHandleType);
  }

  void StartPool(int processors, int limit = 0) {
    ASSERT_EQ(0, PrepareASyncLoad(GetCurrentThreadIdValue()));
    if (limit > 0) LimitASyncLoadWorkers(limit);
    ASSERT_EQ(0, CreateASyncLoadPool(processors));
  }

  Gate* NewGate() {
    gates_.push_back(new Gate);
    return gates_.back();
  }

  // Queues a held load and waits until a worker runs it, so that a limit of 1 is used up.
  int QueueBlocker(Gate* gate, int id = 0) {
    int before = Recorder::started.load();
    ASYNC_LOAD_ITEM* item = MakeItem(id, gate);
    EXPECT_EQ(0, QueueASyncLoad(item));
    int index = item->queueIndex;
    EXPECT_TRUE(WaitUntil([&] { return Recorder::started.load() > before; }));
    return index;
  }

  std::vector<Gate*> gates_;
};

TEST_F(ASyncLoadTest, ConcurrencyLimitFromProcessorsOrFromTheLimitSet) {
  struct Case {
    int processors;
    int limitBeforePrepare;  // 0: none
    int expected;
  };
  const Case cases[] = {{1, 0, 1}, {2, 0, 1}, {8, 0, 7}, {8, 5, 5}, {8, 100, 32}, {8, -3, 1}};
  for (const Case& c : cases) {
    if (c.limitBeforePrepare != 0) LimitASyncLoadWorkers(c.limitBeforePrepare);
    ASSERT_EQ(0, PrepareASyncLoad(GetCurrentThreadIdValue()));
    EXPECT_EQ(-1, PrepareASyncLoad(GetCurrentThreadIdValue()));
    ASSERT_EQ(0, CreateASyncLoadPool(c.processors));
    EXPECT_EQ(c.expected, GetASyncLoadPoolStatus().concurrencyLimit) << c.processors << " " << c.limitBeforePrepare;
    if (&c == &cases[0]) {
      // After creation the limit is clamped at once.
      LimitASyncLoadWorkers(0);
      EXPECT_EQ(1, GetASyncLoadPoolStatus().concurrencyLimit);
      LimitASyncLoadWorkers(100);
      EXPECT_EQ(32, GetASyncLoadPoolStatus().concurrencyLimit);
    }
    EXPECT_EQ(0, StopASyncLoadPool());
    EXPECT_EQ(0, DisposeASyncLoad());
  }
  EXPECT_EQ(-1, DisposeASyncLoad());
}

TEST_F(ASyncLoadTest, OldestItemFirstAndTheLaterSlotOnATie) {
  FakeClock clock;
  clock.multimediaReadsPerMillisecond = 0;
  clock.SetMilliseconds(100);
  StartPool(2);  // one thread at a time
  Gate* gate = NewGate();
  EXPECT_EQ(0, QueueBlocker(gate, 1));

  struct Queued {
    int id;
    uint32_t tick;
  };
  const Queued queued[] = {{2, 200}, {3, 50}, {4, 50}};
  for (const Queued& q : queued) {
    clock.SetMilliseconds(q.tick);
    ASYNC_LOAD_ITEM* item = MakeItem(q.id);
    ASSERT_EQ(0, QueueASyncLoad(item));
    EXPECT_EQ(q.id - 1, item->queueIndex);
    EXPECT_EQ(static_cast<int>(q.tick), item->queueTime);
  }
  EXPECT_EQ(4, GetASyncLoadQueuedCount());
  gate->open = true;
  ASSERT_TRUE(WaitUntil([] { return GetASyncLoadQueuedCount() == 0; }));
  EXPECT_EQ((std::vector<int>{1, 4, 3, 2}), Recorder::Order());
  EXPECT_EQ(0, GetASyncLoadPoolStatus().queueEnd);
}

TEST_F(ASyncLoadTest, CancellingARunningItemIsRefusedAndAWaitingOneIsRemoved) {
  StartPool(2);
  Gate* gate = NewGate();
  int running = QueueBlocker(gate, 1);
  EXPECT_EQ(-2, RemoveASyncLoad(running, 1));
  EXPECT_EQ(1, GetASyncLoadQueuedCount());

  ASYNC_LOAD_ITEM* waiting = MakeItem(2);
  ASSERT_EQ(0, QueueASyncLoad(waiting));
  int waitingIndex = waiting->queueIndex;
  EXPECT_EQ(0, RemoveASyncLoad(waitingIndex, 1));
  EXPECT_EQ(-1, RemoveASyncLoad(waitingIndex, 1));
  EXPECT_EQ(1, GetASyncLoadQueuedCount());

  gate->open = true;
  ASSERT_TRUE(WaitUntil([] { return GetASyncLoadQueuedCount() == 0; }));
  EXPECT_EQ((std::vector<int>{1}), Recorder::Order());
}

TEST_F(ASyncLoadTest, QueueEndDropsPastEmptySlots) {
  StartPool(2);
  Gate* gate = NewGate();
  QueueBlocker(gate, 1);
  int index[4] = {0};
  for (int i = 1; i <= 3; ++i) {
    ASYNC_LOAD_ITEM* item = MakeItem(10 + i);
    ASSERT_EQ(0, QueueASyncLoad(item));
    index[i] = item->queueIndex;
  }
  EXPECT_EQ(4, GetASyncLoadPoolStatus().queueEnd);
  ASSERT_EQ(0, RemoveASyncLoad(index[2], 1));
  EXPECT_EQ(4, GetASyncLoadPoolStatus().queueEnd);
  ASSERT_EQ(0, RemoveASyncLoad(index[3], 1));
  EXPECT_EQ(2, GetASyncLoadPoolStatus().queueEnd);
  ASSERT_EQ(0, RemoveASyncLoad(index[1], 1));
  EXPECT_EQ(1, GetASyncLoadPoolStatus().queueEnd);
  gate->open = true;
  ASSERT_TRUE(WaitUntil([] { return GetASyncLoadQueuedCount() == 0; }));
  EXPECT_EQ(0, GetASyncLoadPoolStatus().queueEnd);
}

TEST_F(ASyncLoadTest, DeletingAHandleCancelsItsQueuedLoadOrWaitsForItsRunningOne) {
  StartPool(2);
  ASSERT_EQ(0, HandleTypeInitialize(kHandleType, sizeof(HANDLE_COMMON_HEAD), 100, nullptr, nullptr, nullptr,
                                    u"PoolTest"));
  Gate* blocker = NewGate();
  QueueBlocker(blocker, 1);

  // Queued behind the blocker: deleting the handle removes the item, and its load never runs.
  int queuedHandle = HandleNew(kHandleType, 0);
  ASYNC_LOAD_ITEM* item = MakeItem(2, nullptr, kPlain, queuedHandle);
  ASSERT_EQ(0, QueueASyncLoad(item));
  ASSERT_EQ(0, HandleASyncLoadBegin(queuedHandle, item->queueIndex));
  EXPECT_EQ(0, HandleDelete(queuedHandle));
  EXPECT_EQ(nullptr, HandleGetRecordNoLock(queuedHandle));
  EXPECT_EQ(1, GetASyncLoadQueuedCount());
  blocker->open = true;
  ASSERT_TRUE(WaitUntil([] { return GetASyncLoadQueuedCount() == 0; }));

  // Running: the delete waits until the load has ended.
  Gate* gate = NewGate();
  int runningHandle = HandleNew(kHandleType, 0);
  item = MakeItem(3, gate, kPlain, runningHandle);
  ASSERT_EQ(0, QueueASyncLoad(item));
  ASSERT_EQ(0, HandleASyncLoadBegin(runningHandle, item->queueIndex));
  ASSERT_TRUE(WaitUntil([] { return Recorder::started.load() == 2; }));
  std::thread opener([gate] {
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    gate->open = true;
  });
  EXPECT_EQ(0, HandleDelete(runningHandle));
  EXPECT_TRUE(gate->open.load());
  opener.join();
  EXPECT_EQ((std::vector<int>{1, 3}), Recorder::Order());
  EXPECT_EQ(nullptr, HandleGetRecordNoLock(runningHandle));
}

TEST_F(ASyncLoadTest, ForcedLoadThatAsksTheMainThreadStillCompletes) {
  StartPool(2);
  Gate* blocker = NewGate();
  QueueBlocker(blocker, 1);
  // The only running place is taken, so this item waits in the queue until the main thread forces it.
  ASYNC_LOAD_ITEM* item = MakeItem(2, nullptr, kAskMainThread);
  ASSERT_EQ(0, QueueASyncLoad(item));
  int index = item->queueIndex;
  SleepMilliSeconds(20);
  EXPECT_EQ(1, Recorder::started.load());

  EXPECT_EQ(0, FinishASyncLoadOnMainThread(index));
  EXPECT_EQ(42, Recorder::requestResult.load());
  EXPECT_EQ(GetCurrentThreadIdValue(), Recorder::requestThread.load());
  EXPECT_EQ((std::vector<int>{2}), Recorder::Order());
  EXPECT_EQ(1, GetASyncLoadQueuedCount());
  EXPECT_EQ(-1, FinishASyncLoadOnMainThread(index));  // its slot is empty now
  blocker->open = true;
}

TEST_F(ASyncLoadTest, FinishingARunningItemWaitsForIt) {
  StartPool(2);
  Gate* gate = NewGate();
  int index = QueueBlocker(gate, 7);
  std::thread opener([gate] {
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    gate->open = true;
  });
  EXPECT_EQ(0, FinishASyncLoadOnMainThread(index));
  EXPECT_EQ((std::vector<int>{7}), Recorder::Order());
  opener.join();
}

// The first use of a handle reads its queue slot and then finishes that slot's item. A loader that ends the
// load and removes the item in between leaves the slot empty: the load is done, not failed. A slot that is
// empty while the handle still waits belongs to a load nobody will run, which fails at once instead of hanging.
TEST_F(ASyncLoadTest, FirstUseAfterTheLoaderRemovedTheItemCompletes) {
  StartPool(2);
  ASSERT_EQ(0, HandleTypeInitialize(kHandleType, sizeof(HANDLE_COMMON_HEAD), 100, nullptr, nullptr, nullptr,
                                    u"PoolTest"));
  LOCK_RECORD recordLock;
  SectionLockInitialize(&recordLock);
  Gate* gate = NewGate();
  int handle = HandleNew(kHandleType, 0);
  ASYNC_LOAD_ITEM* item = MakeItem(1, gate, kPlain, handle);
  ASSERT_EQ(0, QueueASyncLoad(item));
  const int index = item->queueIndex;
  ASSERT_EQ(0, HandleASyncLoadBegin(handle, index));

  // Holding the record lock stops the first use after it has seen the load pending and before it reads the
  // slot; meanwhile the loader runs the item to its end and removes it.
  std::atomic<bool> held{false};
  std::thread loaderSide([&] {
    SectionLockEnter(&recordLock, __FILE__, __LINE__);
    held = true;
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    gate->open = true;
    for (int i = 0; i < 5000 && GetASyncLoadQueuedCount() != 0; ++i) SleepMilliSeconds(1);
    SectionLockLeave(&recordLock);
  });
  while (!held.load()) SleepMilliSeconds(0);
  EXPECT_EQ(0, HandleCompletePendingLoad(handle, kHandleType, &recordLock));
  loaderSide.join();
  EXPECT_EQ((std::vector<int>{1}), Recorder::Order());
  EXPECT_EQ(0, HandleIsASyncLoading(handle));

  // Pending on a slot that no item fills any more.
  ASSERT_EQ(0, HandleASyncLoadBegin(handle, index));
  EXPECT_EQ(-1, HandleCompletePendingLoad(handle, kHandleType, &recordLock));
  ASSERT_EQ(0, HandleASyncLoadEnd(handle));
  SectionLockDelete(&recordLock);
}

TEST_F(ASyncLoadTest, MainThreadOperationsAreRefusedElsewhere) {
  StartPool(2);
  ASYNC_LOAD_ITEM* item = MakeItem(1, nullptr, kTryMainThreadOnly);
  ASSERT_EQ(0, QueueASyncLoad(item));
  ASSERT_TRUE(WaitUntil([] { return GetASyncLoadQueuedCount() == 0; }));
  EXPECT_EQ(-1, Recorder::finishFromWorker.load());
  EXPECT_EQ(-1, Recorder::serveFromWorker.load());

  size_t logBefore = ReadLogText().size();
  std::atomic<int> result{0};
  std::thread outsider([&] {
    ASYNC_MAIN_REQUEST request{};
    request.function = MainThreadRequest;
    result = AddMainThreadRequest(&request);
  });
  outsider.join();
  EXPECT_EQ(-1, result.load());
  EXPECT_NE(std::string::npos, ReadLogText().substr(logBefore).find(
                                   "非同期読み込みスレッド以外からメインスレッドへの処理依頼が行われました"));
  EXPECT_EQ(0, GetASyncLoadPoolStatus().requestCount);
}

TEST_F(ASyncLoadTest, ServingRunsRequestsForAboutTwoMillisecondsAndKeepsTheRest) {
  FakeClock clock;
  clock.multimediaReadsPerMillisecond = 0;
  Recorder::clock = &clock;
  StartPool(33);
  for (int i = 0; i < 20; ++i) ASSERT_EQ(0, QueueASyncLoad(MakeItem(i, nullptr, kAskMainThread)));
  // Poll without serving: a wake that found its thread not yet asleep is given up, so offer wakes meanwhile.
  ASSERT_TRUE(WaitUntil(
      [] {
        WakeASyncLoadWorker(0);
        return GetASyncLoadPoolStatus().requestCount == 20;
      },
      false));
  EXPECT_EQ(20, GetASyncLoadPoolStatus().suspendedForRequestCount);

  // Each request takes 1 ms: the first always runs, then two more while no more than 2 ms have passed.
  for (int left : {17, 14, 11}) {
    ASSERT_EQ(0, ServeMainThreadRequests());
    EXPECT_EQ(left, GetASyncLoadPoolStatus().requestCount);
  }
  ASSERT_TRUE(WaitUntil([] { return GetASyncLoadQueuedCount() == 0; }));
  EXPECT_EQ(20u, Recorder::Order().size());
  EXPECT_EQ(0, GetASyncLoadPoolStatus().suspendedForRequestCount);
}

// A worker's last leave of the pool's lock, held up on its way out: the stop must not return while a worker
// is still in it, since the lock is deleted and the library ended right after the stop.
struct SlowWorkerLeave {
  static inline FARPROC original = nullptr;
  static inline std::thread::id mainThread;
  static inline std::atomic<int> inside{0};
  static void Leave(CRITICAL_SECTION* section) {
    const bool worker = std::this_thread::get_id() != mainThread;
    if (worker) {
      inside++;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    reinterpret_cast<decltype(&win::LeaveCriticalSection)>(original)(section);
    if (worker) inside--;
  }
};

TEST_F(ASyncLoadTest, StopReturnsOnlyAfterEveryWorkerHasLeftThePoolsLock) {
  StartPool(2);
  SlowWorkerLeave::original = WinAPI.kernel32.LeaveCriticalSection;
  SlowWorkerLeave::mainThread = std::this_thread::get_id();
  WinAPI.kernel32.LeaveCriticalSection = reinterpret_cast<FARPROC>(&SlowWorkerLeave::Leave);
  EXPECT_EQ(0, StopASyncLoadPool());
  EXPECT_EQ(0, SlowWorkerLeave::inside.load()) << "a worker still in the pool's lock after the stop";
  // Let a late worker out before the lock goes.
  EXPECT_TRUE(WaitUntil([] { return SlowWorkerLeave::inside.load() == 0; }, false));
  WinAPI.kernel32.LeaveCriticalSection = SlowWorkerLeave::original;
}

TEST(ParamBlockTest, ValuesComeBackInOrderAndLargeBlocksSurvive) {
  // A byte block of 64 KiB or more, and a string of as many bytes: their lengths do not fit 16 bits.
  std::vector<unsigned char> bytes(70000);
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<unsigned char>(i * 7);
  std::u16string text(40000, u'あ');
  int marker = 0;

  auto put = [&](void* block, size_t* offset) {
    ParamBlockPutInt(block, offset, -12345);
    ParamBlockPutBytes(block, offset, bytes.data(), 3);  // odd size: later values must stay aligned
    ParamBlockPutString(block, offset, u"path/名前.png");
    ParamBlockPutInt64(block, offset, 0x123456789ABCDEF0LL);
    ParamBlockPutPointer(block, offset, &marker);
    ParamBlockPutString(block, offset, nullptr);
    ParamBlockPutBytes(block, offset, bytes.data(), bytes.size());
    ParamBlockPutString(block, offset, text.c_str());
  };
  size_t size = 0;
  put(nullptr, &size);
  std::vector<unsigned char> storage(size + 16);
  unsigned char* block = storage.data() + (16 - reinterpret_cast<uintptr_t>(storage.data()) % 16) % 16;
  size_t written = 0;
  put(block, &written);
  EXPECT_EQ(size, written);

  size_t offset = 0;
  EXPECT_EQ(-12345, ParamBlockGetInt(block, &offset));
  size_t small = 0;
  const auto* three = static_cast<const unsigned char*>(ParamBlockGetBytes(block, &offset, &small));
  EXPECT_EQ(3u, small);
  EXPECT_EQ(bytes[2], three[2]);
  const char16_t* path = ParamBlockGetString(block, &offset);
  ASSERT_NE(nullptr, path);
  EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(path) % alignof(char16_t));
  EXPECT_EQ(std::u16string(u"path/名前.png"), std::u16string(path));
  EXPECT_EQ(0x123456789ABCDEF0LL, ParamBlockGetInt64(block, &offset));
  EXPECT_EQ(&marker, ParamBlockGetPointer(block, &offset));
  EXPECT_EQ(nullptr, ParamBlockGetString(block, &offset));
  size_t large = 0;
  const auto* copy = static_cast<const unsigned char*>(ParamBlockGetBytes(block, &offset, &large));
  EXPECT_EQ(bytes.size(), large);
  EXPECT_EQ(0, std::memcmp(bytes.data(), copy, bytes.size()));
  EXPECT_EQ(text, std::u16string(ParamBlockGetString(block, &offset)));
  EXPECT_EQ(size, offset);
}

TEST(ParamBlockTest, ItemsCarryTheirBlockAfterTheHead) {
  ASYNC_LOAD_ITEM* item = AllocASyncLoad(100000);
  ASSERT_NE(nullptr, item);
  EXPECT_EQ(-1, item->queueIndex);
  EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(ASyncLoadParamBlock(item)) % 8);
  std::memset(ASyncLoadParamBlock(item), 0xAB, 100000);
  FreeASyncLoad(item);
  EXPECT_EQ(-1, QueueASyncLoad(nullptr));
}

}  // namespace
