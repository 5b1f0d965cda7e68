// The library-wide API lock: serialises start-up, end and the message pump, which any thread may call. It is
// recursive for its owner and strictly first come first served for everybody else: each waiting thread sleeps
// on an event of its own in a queue, and a thread that arrives while others wait always queues behind them,
// even when the lock happens to be free at that moment.
#pragma once

#include "library/core/thread_lock.h"

inline constexpr int kGlobalAPILockQueueSize = 4096;

// Enters the lock, creating its events and guard on first use.
void GlobalAPILockEnter();
// Leaves it once; the last leave of the owner wakes the first waiter. The caller must own the lock.
void GlobalAPILockLeave();
// Closes the 4,096 events and deletes the guard (when they exist); the next enter creates them again.
void CloseGlobalAPILock();

// Debugging aids: threads queued now, and the owner's recursion depth.
int GlobalAPILockWaitingCount();
int GlobalAPILockDepth();
