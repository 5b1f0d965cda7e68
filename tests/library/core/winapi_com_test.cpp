/*
 * Tests WinAPI_CoCreateInstanceOnMainThread on four paths: with CoCreateInstance hidden, with a
 * class the calling thread's COM does not know, from a thread outside the async-load pool, and
 * from a pool worker whose request the main thread serves. The pool tests call PrepareASyncLoad
 * with the main thread's id before CreateASyncLoadPool, and they stop the pool before disposing of
 * it.
 */
#include "library/core/async_load.h"
#include "library/core/thread_lock.h"
#include "library/core/winapi_table.h"
#include "platform/include/platform_modules.h"
#include "platform/include/win_com.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

const GUID kClass = {0x12345678, 0x1234, 0x5678, {1, 2, 3, 4, 5, 6, 7, 8}};
const GUID kInterface = {0x87654321, 0x4321, 0x8765, {8, 7, 6, 5, 4, 3, 2, 1}};

TEST(CoCreateInstanceOnMainThread, WithoutComCreationFailsAndClearsTheResult) {
  PlatformHideFunction("ole32.dll", "CoCreateInstance", true);
  // The table resolves its slots when it loads, so it is freed here for the hidden function to
  // take effect on the next call.
  WinAPI_FreeAll();
  // The pointer starts at its own address, so a null afterwards shows that the wrapper cleared it.
  void* object = &object;
  EXPECT_EQ(WinAPI_CoCreateInstanceOnMainThread(kClass, nullptr, 1, kInterface, &object, 0), E_FAIL);
  EXPECT_EQ(object, nullptr);
  PlatformHideFunction("ole32.dll", "CoCreateInstance", false);
  // Frees the table again so that later tests reload it with CoCreateInstance visible.
  WinAPI_FreeAll();
}

TEST(CoCreateInstanceOnMainThread, UnknownClassIsNotRegistered) {
  void* object = &object;
  EXPECT_EQ(WinAPI_CoCreateInstanceOnMainThread(kClass, nullptr, 1, kInterface, &object, 0), REGDB_E_CLASSNOTREG);
  EXPECT_EQ(object, nullptr);
}

TEST(CoCreateInstanceOnMainThread, ThreadThatIsNoLoaderIsRefused) {
  ASSERT_EQ(0, PrepareASyncLoad(GetCurrentThreadIdValue()));
  ASSERT_EQ(0, CreateASyncLoadPool(2));
  std::atomic<HRESULT> result{0};
  std::thread outsider([&] {
    void* object = nullptr;
    result = WinAPI_CoCreateInstanceOnMainThread(kClass, nullptr, 1, kInterface, &object, 1);
  });
  outsider.join();
  // The calling thread is not a pool worker, so the call is refused with -1.
  EXPECT_EQ(result.load(), -1);
  StopASyncLoadPool();
  DisposeASyncLoad();
}

// These are globals because the load callback receives only its item.
std::atomic<HRESULT> LoaderResult{0};
std::atomic<bool> LoaderDone{false};
void* LoaderObject = nullptr;

void CreateFromLoader(ASYNC_LOAD_ITEM*) {
  LoaderObject = &LoaderObject;
  LoaderResult = WinAPI_CoCreateInstanceOnMainThread(kClass, nullptr, 1, kInterface, &LoaderObject, 1);
  LoaderDone = true;
}

TEST(CoCreateInstanceOnMainThread, LoaderThreadHasTheMainThreadCreate) {
  ASSERT_EQ(0, PrepareASyncLoad(GetCurrentThreadIdValue()));
  ASSERT_EQ(0, CreateASyncLoadPool(2));
  ASYNC_LOAD_ITEM* item = AllocASyncLoad(0);
  ASSERT_NE(item, nullptr);
  item->loadFunction = CreateFromLoader;
  ASSERT_EQ(0, QueueASyncLoad(item));
  // Runs for at most about 5000 rounds of 1 ms. Each round serves the worker's pending request on
  // this thread and wakes worker 0, until the callback reports that it is done.
  for (int i = 0; i < 5000 && !LoaderDone; ++i) {
    ServeMainThreadRequests();
    WakeASyncLoadWorker(0);
    SleepMilliSeconds(1);
  }
  EXPECT_TRUE(LoaderDone.load());
  // The request reached the main thread, whose COM has no such class.
  EXPECT_EQ(LoaderResult.load(), REGDB_E_CLASSNOTREG);
  EXPECT_EQ(LoaderObject, nullptr);
  // Waits for the queue to empty before the pool is stopped.
  for (int i = 0; i < 5000 && GetASyncLoadQueuedCount() != 0; ++i) SleepMilliSeconds(1);
  StopASyncLoadPool();
  DisposeASyncLoad();
}

}  // namespace
