/*
 * Tests the global API lock: the owner re-enters and keeps it until as many leaves, waiters get it
 * in arrival order, a thread that finds it free while others wait queues behind them, and closing
 * drops its events until the next enter makes them again. WaitForWaitingCount lets each test know
 * a thread is queued before it leaves, so the hand-over order is fixed.
 */
#include "library/core/api_lock.h"
#include "platform/kernel/kernel_object.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

namespace {

// Polls about 5 s; the ASSERT ends only this helper, so a timeout fails the test but the caller
// goes on.
void WaitForWaitingCount(int count) {
  for (int i = 0; i < 5000 && GlobalAPILockWaitingCount() != count; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ASSERT_EQ(GlobalAPILockWaitingCount(), count);
}

TEST(GlobalAPILock, OwnerReentersAndReleasesAfterAsManyLeaves) {
  GlobalAPILockEnter();
  GlobalAPILockEnter();
  GlobalAPILockEnter();
  EXPECT_EQ(GlobalAPILockDepth(), 3);
  std::atomic<bool> otherEntered{false};
  std::thread other([&] {
    GlobalAPILockEnter();
    otherEntered = true;
    GlobalAPILockLeave();
  });
  WaitForWaitingCount(1);
  // Depth is still 1 after these two leaves, so 20 ms later the other thread must still be
  // waiting.
  GlobalAPILockLeave();
  GlobalAPILockLeave();
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_FALSE(otherEntered.load());
  GlobalAPILockLeave();
  other.join();
  EXPECT_TRUE(otherEntered.load());
  EXPECT_EQ(GlobalAPILockDepth(), 0);
}

TEST(GlobalAPILock, WaitersGetTheLockInArrivalOrder) {
  std::mutex orderLock;
  std::vector<int> order;
  GlobalAPILockEnter();
  std::vector<std::thread> threads;
  for (int i = 1; i <= 3; ++i) {
    threads.emplace_back([&, i] {
      GlobalAPILockEnter();
      {
        std::lock_guard<std::mutex> guard(orderLock);
        order.push_back(i);
      }
      // Hold it a little, so that a wrong hand-over would show.
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
      GlobalAPILockLeave();
    });
    // Each thread starts only once the previous one is counted as waiting, so the queue order is
    // 1, 2, 3.
    WaitForWaitingCount(i);
  }
  GlobalAPILockLeave();
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));
}

TEST(GlobalAPILock, ThreadArrivingWhileTheLockIsFreeButOthersWaitQueuesBehindThem) {
  // Twenty rounds, since whether the waiter runs before the main thread re-enters depends on
  // timing.
  for (int round = 0; round < 20; ++round) {
    std::atomic<bool> waiterHadIt{false};
    GlobalAPILockEnter();
    std::thread waiter([&] {
      GlobalAPILockEnter();
      waiterHadIt = true;
      GlobalAPILockLeave();
    });
    WaitForWaitingCount(1);
    // Leaving wakes the waiter; entering at once finds the lock free (unless the waiter was quick) with the
    // waiter still queued, and must wait for it.
    GlobalAPILockLeave();
    GlobalAPILockEnter();
    EXPECT_TRUE(waiterHadIt.load()) << "round " << round;
    GlobalAPILockLeave();
    waiter.join();
  }
}

TEST(GlobalAPILock, CloseDropsTheEventsAndTheNextEnterCreatesThemAgain) {
  GlobalAPILockEnter();
  GlobalAPILockLeave();
  // Counted after an enter and leave, so the lock's queue events exist; a close removes
  // kGlobalAPILockQueueSize handles.
  size_t withEvents = kernel::KernelOpenHandleCount();
  CloseGlobalAPILock();
  EXPECT_EQ(kernel::KernelOpenHandleCount(), withEvents - kGlobalAPILockQueueSize);
  CloseGlobalAPILock();  // a second close does nothing
  EXPECT_EQ(kernel::KernelOpenHandleCount(), withEvents - kGlobalAPILockQueueSize);
  GlobalAPILockEnter();
  EXPECT_EQ(kernel::KernelOpenHandleCount(), withEvents);
  // The re-created lock works for waiters as well.
  std::atomic<bool> otherEntered{false};
  std::thread other([&] {
    GlobalAPILockEnter();
    otherEntered = true;
    GlobalAPILockLeave();
  });
  WaitForWaitingCount(1);
  GlobalAPILockLeave();
  other.join();
  EXPECT_TRUE(otherEntered.load());
}

}  // namespace
