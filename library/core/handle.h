// The handle manager. Every resource the library hands out (graphs, sounds, fonts, files, movies, ...) is named
// by a 32-bit handle:
//   bit 31      always 0; any negative value (normally -1) means "no handle"
//   bits 26-30  the handle type number (0 to 31)
//   bits 18-25  a check id (0 to 254), so that a stale handle fails once its slot is reused
//   bits 0-17   the slot index
// Each type has a table with its slots, a list of live records, a lock and its callbacks. A record begins with
// HANDLE_COMMON_HEAD, which also carries the bookkeeping for handles filled later by an asynchronous load.
#pragma once

#include "library/core/thread_lock.h"

#include <atomic>
#include <cstddef>
#include <cstdint>

inline constexpr int HANDLE_TYPE_COUNT = 32;
inline constexpr int HANDLE_TYPE_SHIFT = 26;
inline constexpr int HANDLE_CHECK_SHIFT = 18;
inline constexpr uint32_t HANDLE_TYPE_BITS = 0x7C000000u;
inline constexpr uint32_t HANDLE_CHECK_BITS = 0x03FC0000u;
inline constexpr uint32_t HANDLE_SLOT_BITS = 0x0003FFFFu;

// Handle type numbers. 10 is the network type, which nothing registers; 9 and 11 are not managed here.
enum : int {
  HANDLE_TYPE_GRAPH = 1,
  HANDLE_TYPE_SOFTIMAGE = 2,
  HANDLE_TYPE_SOUND = 3,
  HANDLE_TYPE_SOFTSOUND = 4,
  HANDLE_TYPE_MUSIC = 5,
  HANDLE_TYPE_MOVIE = 6,
  HANDLE_TYPE_MASK = 7,
  HANDLE_TYPE_FONT = 8,
  HANDLE_TYPE_NETWORK = 10,
  HANDLE_TYPE_SHADER = 12,
  HANDLE_TYPE_MODEL_BASE = 13,
  HANDLE_TYPE_MODEL = 14,
  HANDLE_TYPE_VERTEX_BUFFER = 15,
  HANDLE_TYPE_INDEX_BUFFER = 16,
  HANDLE_TYPE_FILE = 17,
  HANDLE_TYPE_SHADOW_MAP = 18,
  HANDLE_TYPE_SHADER_CONSTANT_BUFFER = 19,
  HANDLE_TYPE_LIVE2D_MODEL = 20,
};

// Maximum live handles per type, as each module registers it.
inline constexpr int HANDLE_MAX_GRAPH = 262144;
inline constexpr int HANDLE_MAX_SOFTIMAGE = 8192;
inline constexpr int HANDLE_MAX_SOUND = 32768;
inline constexpr int HANDLE_MAX_SOFTSOUND = 8192;
inline constexpr int HANDLE_MAX_MUSIC = 256;
inline constexpr int HANDLE_MAX_MOVIE = 100;
inline constexpr int HANDLE_MAX_MASK = 32768;
inline constexpr int HANDLE_MAX_FONT = 256;
inline constexpr int HANDLE_MAX_SHADER = 4096;
inline constexpr int HANDLE_MAX_MODEL_BASE = 32768;
inline constexpr int HANDLE_MAX_MODEL = 32768;
inline constexpr int HANDLE_MAX_VERTEX_BUFFER = 16384;
inline constexpr int HANDLE_MAX_INDEX_BUFFER = 16384;
inline constexpr int HANDLE_MAX_FILE = 32768;
inline constexpr int HANDLE_MAX_SHADOW_MAP = 8192;
inline constexpr int HANDLE_MAX_SHADER_CONSTANT_BUFFER = 32768;
inline constexpr int HANDLE_MAX_LIVE2D_MODEL = 32768;

// A node of a handle list: the handle value, the record, and the links.
struct HANDLE_LIST_NODE {
  int handle;
  void* data;
  HANDLE_LIST_NODE* prev;
  HANDLE_LIST_NODE* next;
};

// A node of a plain pointer list (the audio module's own lists).
struct POINTER_LIST_NODE {
  void* data;
  POINTER_LIST_NODE* prev;
  POINTER_LIST_NODE* next;
};

using HandleLoadFinishedCallback = void (*)(int handle, void* data);

// The first fields of every handle record.
struct HANDLE_COMMON_HEAD {
  int checkId;                 // equals bits 18-25 of every handle that names this record
  int handle;                  // the record's own handle value
  int recordSize;              // bytes of the record (kept current by HandleResizeRecord)
  int* lostFlag;               // when the handle is deleted, -1 is written here; null when not set
  int pendingLoads;            // asynchronous loads not yet finished
  int loadResult;              // 0 when the asynchronous load succeeded, -1 when it failed
  int queueIndex;              // the load item that fills this handle, -1 when none
  int deleteRequested;         // delete instead of reporting "finished" when the pending loads reach 0
  HandleLoadFinishedCallback loadFinishedCallback;  // may be null
  void* callbackData;          // second argument of that callback
  HANDLE_LIST_NODE listNode;   // links the record into its type's live list
};

using HandleCreateCallback = int (*)(HANDLE_COMMON_HEAD* record);   // result ignored
using HandleDeleteCallback = int (*)(HANDLE_COMMON_HEAD* record);   // 1 keeps the record
using HandleInfoCallback = int (*)(HANDLE_COMMON_HEAD* record);     // logs one handle's details
using HandleDeleteFilter = int (*)(HANDLE_COMMON_HEAD* record);     // 0 deletes the record

// One table per type number.
struct HANDLE_TYPE_TABLE {
  int initialised;
  HANDLE_COMMON_HEAD** slots;         // maxCount record pointers; null for a free slot
  HANDLE_LIST_NODE listHead;          // sentinels of the live list (newest first); both carry handle -1
  HANDLE_LIST_NODE listTail;
  int typeBits;                       // the type number shifted left by 26
  int recordSize;
  int maxCount;
  int liveCount;
  int lowestUsedSlot;                 // bounds of the occupied slots, both 0 when the type is empty
  int highestUsedSlot;
  int nextCheckId;                    // check id of the last handle created; survives termination
  LOCK_RECORD lock;                   // guards the table and its records' common heads
  HandleCreateCallback createCallback;
  HandleDeleteCallback deleteCallback;
  HandleInfoCallback infoCallback;
  const char16_t* nameSource;         // the name passed at registration
  char16_t name[64];                  // the name as UTF-16LE, for messages
};

extern HANDLE_TYPE_TABLE HandleTypeTables[HANDLE_TYPE_COUNT];

inline int HandleTypeOf(int handle) {
  return static_cast<int>((static_cast<uint32_t>(handle) & HANDLE_TYPE_BITS) >> HANDLE_TYPE_SHIFT);
}
inline int HandleSlotOf(int handle) {
  return static_cast<int>(static_cast<uint32_t>(handle) & HANDLE_SLOT_BITS);
}
inline int HandleCheckIdOf(int handle) {
  return static_cast<int>((static_cast<uint32_t>(handle) & HANDLE_CHECK_BITS) >> HANDLE_CHECK_SHIFT);
}

// The record of a valid handle, or null: the type is registered, the value is not negative, the type bits
// match, the slot lies below the maximum, the slot is occupied and the check id matches. Takes no lock.
inline HANDLE_COMMON_HEAD* HandleGetRecordNoLock(int handle) {
  if (handle < 0) return nullptr;
  const HANDLE_TYPE_TABLE& table = HandleTypeTables[HandleTypeOf(handle)];
  if (!table.initialised) return nullptr;
  if ((static_cast<uint32_t>(handle) & HANDLE_TYPE_BITS) != static_cast<uint32_t>(table.typeBits)) return nullptr;
  int slot = HandleSlotOf(handle);
  if (slot >= table.maxCount) return nullptr;
  // Slots are published atomically by the manager, so a reader on another thread sees a whole pointer.
  HANDLE_COMMON_HEAD* record =
      std::atomic_ref<HANDLE_COMMON_HEAD*>(table.slots[slot]).load(std::memory_order_acquire);
  if (!record) return nullptr;
  if ((static_cast<uint32_t>(record->checkId) << HANDLE_CHECK_SHIFT) !=
      (static_cast<uint32_t>(handle) & HANDLE_CHECK_BITS)) {
    return nullptr;
  }
  return record;
}

// Registers a type; 0, or -1 when it is already registered or the slot array cannot be allocated.
int HandleTypeInitialize(int type, int recordSize, int maxCount, HandleCreateCallback createCallback,
                         HandleDeleteCallback deleteCallback, HandleInfoCallback infoCallback,
                         const char16_t* typeName);
// Deletes every handle of the type and unregisters it (the next check id is kept); 0, or -1 when not registered.
int HandleTypeTerminate(int type);
// A new handle (a requested value is reused when its slot is free), or -1.
int HandleNew(int type, int asyncFlag, int requestedHandle = -1);
// 0, or -1 when the handle is not valid.
int HandleDelete(int handle);
// Deletes every handle of the type for which the filter returns 0 (all when no filter); 0, or -1 when not
// registered. A record that its delete callback keeps is offered only once per call.
int HandleDeleteAllOfType(int type, HandleDeleteFilter filter = nullptr);
int HandleResizeRecord(int handle, int newSize);
int HandleSetLostFlag(int handle, int* lostFlag);

// Asynchronous-load bookkeeping.
int HandleASyncLoadBegin(int handle, int queueIndex);
int HandleASyncLoadEnd(int handle);
int HandleIsASyncLoading(int handle);
int HandleWaitASyncLoad(int handle);
// Makes sure a queued load that fills a handle of `type` has run: on the main thread the queued item runs at
// once, another thread waits for it. The record's queue index is read under `recordLock`, the lock its area
// writes it under. 0; -1 when the handle is not of that type, the item fails or the handle is gone afterwards.
int HandleCompletePendingLoad(int handle, int type, LOCK_RECORD* recordLock);

// Visits every live record of `type` once no loader thread holds it any more (a device release must not pull
// objects from under a load); a record deleted while its load was awaited is skipped.
template <class Visit>
void HandleForEachLiveSettled(int type, Visit visit) {
  const HANDLE_TYPE_TABLE& table = HandleTypeTables[type];
  if (!table.initialised || table.liveCount == 0) return;
  for (int slot = table.lowestUsedSlot; slot <= table.highestUsedSlot; ++slot) {
    HANDLE_COMMON_HEAD* head = table.slots[slot];
    if (head == nullptr) continue;
    HandleWaitASyncLoad(head->handle);
    head = table.slots[slot];
    if (head != nullptr) visit(head);
  }
}

// Live-list helpers.
void HandleListInitialize(HANDLE_LIST_NODE* head, HANDLE_LIST_NODE* tail);
void HandleListAdd(HANDLE_LIST_NODE* after, HANDLE_LIST_NODE* node, int handle, void* data);
void HandleListRemove(HANDLE_LIST_NODE* node);
void PointerListInitialize(POINTER_LIST_NODE* head, POINTER_LIST_NODE* tail);
void PointerListAdd(POINTER_LIST_NODE* after, POINTER_LIST_NODE* node, void* data);
void PointerListRemove(POINTER_LIST_NODE* node);
