// The asynchronous loading pool. A loading function that is asked to load in the background creates its handle
// at once, packs its arguments into a load item's parameter block and queues the item; a pool of loader threads
// runs the items. Work that must happen on the main thread (device calls, COM creation) is handed back through a
// request queue that the message pump serves about 2 ms per pump. When the main thread needs a handle whose
// load has not run yet, a dedicated thread runs that load at once while the main thread waits.
//
// The pool has 33 threads: 32 workers at below-normal priority and one dedicated thread (index 32) at normal
// priority that runs only the loads the main thread forces. At most (logical processors - 1), and at least one,
// run at the same time; the others stay suspended.
#pragma once

#include <cstddef>
#include <cstdint>

inline constexpr int ASYNC_LOAD_QUEUE_SIZE = 32768;
inline constexpr int ASYNC_LOAD_REQUEST_QUEUE_SIZE = 32768;
inline constexpr int ASYNC_LOAD_WORKER_COUNT = 32;
inline constexpr int ASYNC_LOAD_THREAD_COUNT = ASYNC_LOAD_WORKER_COUNT + 1;
inline constexpr int ASYNC_LOAD_FORCED_THREAD_INDEX = ASYNC_LOAD_WORKER_COUNT;

struct ASYNC_LOAD_ITEM;
using ASyncLoadFunction = void (*)(ASYNC_LOAD_ITEM* item);

// One queued load. The parameter block follows the head in the same allocation (ASyncLoadParamBlock).
struct alignas(16) ASYNC_LOAD_ITEM {
  int queueIndex;            // slot of the item in the load queue
  int running;               // set when a thread has taken the item
  int* doneFlag;             // set to 1 when the item is removed; null when nobody waits for it
  int queueTime;             // millisecond tick when the item was queued
  ASyncLoadFunction loadFunction;  // reads its parameters and ends with HandleASyncLoadEnd for its handle
};

// The parameter block that follows the item's head.
inline unsigned char* ASyncLoadParamBlock(ASYNC_LOAD_ITEM* item) {
  return reinterpret_cast<unsigned char*>(item) + sizeof(ASYNC_LOAD_ITEM);
}
inline const unsigned char* ASyncLoadParamBlock(const ASYNC_LOAD_ITEM* item) {
  return reinterpret_cast<const unsigned char*>(item) + sizeof(ASYNC_LOAD_ITEM);
}

// A request from a loader thread to the main thread; owned by the requesting thread (usually on its stack).
struct ASYNC_MAIN_REQUEST {
  int (*function)(ASYNC_MAIN_REQUEST* request);  // runs on the main thread; its result goes to result
  int threadIndex;                               // filled in by AddMainThreadRequest
  int result;
  uintptr_t params[8];                           // the request's own parameters, pointer-sized
};

// Module life: PrepareASyncLoad and CreateASyncLoadPool in the window-side start-up, StopASyncLoadPool and
// DisposeASyncLoad in the window-side end.
int PrepareASyncLoad(uint32_t mainThreadId);
int CreateASyncLoadPool(int logicalProcessorCount);
int LimitASyncLoadWorkers(int count);
int StopASyncLoadPool();
int DisposeASyncLoad();

// A new item with room for a parameter block of that many bytes, or null after logging the size.
ASYNC_LOAD_ITEM* AllocASyncLoad(size_t paramBlockSize);
// Frees an item that was never queued (a queued item is freed by its removal).
void FreeASyncLoad(ASYNC_LOAD_ITEM* item);
// Queues the item and wakes a worker; 0, or -1 when the queue is full (the caller frees the item).
int QueueASyncLoad(ASYNC_LOAD_ITEM* item);
// -1 when the slot is empty, -2 when cancelling and the item is running, else 0 (the item is freed).
int RemoveASyncLoad(int queueIndex, int cancel);
int GetASyncLoadQueuedCount();
// Main thread only: makes sure the item in that slot has run; 0, or -1 off the main thread or for an empty slot.
int FinishASyncLoadOnMainThread(int queueIndex);
// Loader threads only: has the main thread run the request and returns its result; -1 when refused.
int AddMainThreadRequest(ASYNC_MAIN_REQUEST* request);
// Main thread only: runs waiting requests for about 2 ms and wakes workers; 0, or -1 when not prepared or not
// on the main thread.
int ServeMainThreadRequests();
// Resumes at most one thread whose request was served and at most one worker for waiting work; 0.
int WakeASyncLoadWorker(int extraAllowance);
int IsCurrentThreadMain();

// Runs body() on the main thread through AddMainThreadRequest and gives its result: a typed closure in place of
// the request's parameter values. The calling loader thread waits meanwhile, so the body may use the caller's
// variables and out-pointers. -1, with nothing run, when the request is refused.
template <class Body>
int RunOnMainThread(Body& body) {
  ASYNC_MAIN_REQUEST request{};
  request.function = [](ASYNC_MAIN_REQUEST* r) -> int { return (*reinterpret_cast<Body*>(r->params[0]))(); };
  request.params[0] = reinterpret_cast<uintptr_t>(&body);
  return AddMainThreadRequest(&request);
}

// body() at once when handOff is false, else on the main thread as above.
template <class Body>
int RunHereOrOnMainThread(bool handOff, Body body) {
  if (!handOff) return body();
  return RunOnMainThread(body);
}

// Parameter blocks. Every put takes the block or null (null only adds up the size in *offset) and advances
// *offset; the load function reads the values back in the same order with the gets. Each value takes a
// multiple of 8 bytes, so that every value, wide strings included, is read from an aligned place.
// Lengths are 64-bit, so strings and byte blocks of any size survive the trip.
void ParamBlockPutInt(void* block, size_t* offset, int32_t value);
int32_t ParamBlockGetInt(const void* block, size_t* offset);
void ParamBlockPutInt64(void* block, size_t* offset, int64_t value);
int64_t ParamBlockGetInt64(const void* block, size_t* offset);
void ParamBlockPutPointer(void* block, size_t* offset, const void* pointer);
void* ParamBlockGetPointer(const void* block, size_t* offset);
// A null string reads back as null; otherwise the result points into the block.
void ParamBlockPutString(void* block, size_t* offset, const char16_t* text);
const char16_t* ParamBlockGetString(const void* block, size_t* offset);
// Reading returns a pointer into the block and the block's size in *size when size is not null.
void ParamBlockPutBytes(void* block, size_t* offset, const void* data, size_t size);
const void* ParamBlockGetBytes(const void* block, size_t* offset, size_t* size);

// Read-only views of the pool for tests and diagnostics (taken under the lock).
struct ASYNC_LOAD_POOL_STATUS {
  int prepared;
  int concurrencyLimit;
  int runningCount;
  int queuedCount;
  int queueEnd;
  int requestCount;
  int suspendedForRequestCount;
};
ASYNC_LOAD_POOL_STATUS GetASyncLoadPoolStatus();
