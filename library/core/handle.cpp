// The handle manager: per-type tables of slots and live lists, handle creation and deletion, and the
// bookkeeping that lets a handle be filled later by an asynchronous load.
#include "library/core/handle.h"

#include "library/core/async_load.h"
#include "library/core/char_code.h"
#include "library/core/log.h"
#include "library/core/tracked_memory.h"

#include <atomic>
#include <string>
#include <unordered_set>

HANDLE_TYPE_TABLE HandleTypeTables[HANDLE_TYPE_COUNT];

namespace {

#define HANDLE_LOCK(table) SectionLockEnter(&(table).lock, __FILE__, __LINE__)
#define HANDLE_UNLOCK(table) SectionLockLeave(&(table).lock)

// The slots are read without the lock by HandleGetRecordNoLock; publish and clear them atomically so that such
// a reader sees either the old or the new record pointer, never a torn one.
void StoreSlot(HANDLE_TYPE_TABLE& table, int slot, HANDLE_COMMON_HEAD* record) {
  std::atomic_ref<HANDLE_COMMON_HEAD*>(table.slots[slot]).store(record, std::memory_order_release);
}

// The table of a handle's type, or null for a negative handle.
HANDLE_TYPE_TABLE* TableOfHandle(int handle) {
  if (handle < 0) return nullptr;
  return &HandleTypeTables[HandleTypeOf(handle)];
}

HANDLE_TYPE_TABLE* TableOfType(int type) {
  if (type < 0 || type >= HANDLE_TYPE_COUNT) return nullptr;
  return &HandleTypeTables[type];
}

// The validity check, for callers that hold the type's lock.
HANDLE_COMMON_HEAD* ValidRecordLocked(HANDLE_TYPE_TABLE& table, int handle) {
  if (handle < 0 || !table.initialised) return nullptr;
  if ((static_cast<uint32_t>(handle) & HANDLE_TYPE_BITS) != static_cast<uint32_t>(table.typeBits)) return nullptr;
  int slot = HandleSlotOf(handle);
  if (slot >= table.maxCount) return nullptr;
  HANDLE_COMMON_HEAD* record = table.slots[slot];
  if (!record) return nullptr;
  if ((static_cast<uint32_t>(record->checkId) << HANDLE_CHECK_SHIFT) !=
      (static_cast<uint32_t>(handle) & HANDLE_CHECK_BITS)) {
    return nullptr;
  }
  return record;
}

// Runs action(record) under the lock of the handle's type, with the handle's record, or null when the handle is
// not valid, and gives what it gives; -1 without running it when the type has no table.
template <class Action>
int WithRecordLocked(int handle, Action action) {
  HANDLE_TYPE_TABLE* tablePointer = TableOfHandle(handle);
  if (!tablePointer || !tablePointer->initialised) return -1;
  HANDLE_TYPE_TABLE& table = *tablePointer;
  HANDLE_LOCK(table);
  const int result = action(ValidRecordLocked(table, handle));
  HANDLE_UNLOCK(table);
  return result;
}

void AppendNumber(std::u16string& text, long long value) {
  for (char c : std::to_string(value)) text.push_back(static_cast<char16_t>(c));
}

// Waits, outside the type's lock, until the handle has no pending loads, serving the main thread's requests
// meanwhile so that a loader that waits for the main thread can finish. Returns false when the handle stopped
// being valid while we waited (someone else deleted it).
bool WaitForPendingLoads(HANDLE_TYPE_TABLE& table, int handle, int sleepMilliSeconds) {
  for (;;) {
    HANDLE_LOCK(table);
    HANDLE_COMMON_HEAD* record = ValidRecordLocked(table, handle);
    int pending = record ? record->pendingLoads : 0;
    HANDLE_UNLOCK(table);
    if (!record) return false;
    if (pending <= 0) return true;
    ServeMainThreadRequests();
    SleepMilliSeconds(sleepMilliSeconds);
  }
}

// Deletes one handle. *kept is set when the delete callback keeps the record.
int DeleteHandle(int handle, bool* kept) {
  if (kept) *kept = false;
  HANDLE_TYPE_TABLE* tablePointer = TableOfHandle(handle);
  if (!tablePointer || !tablePointer->initialised) return -1;
  HANDLE_TYPE_TABLE& table = *tablePointer;

  HANDLE_LOCK(table);
  HANDLE_COMMON_HEAD* record = ValidRecordLocked(table, handle);
  if (!record) {
    HANDLE_UNLOCK(table);
    return -1;
  }

  if (record->pendingLoads > 0) {
    bool mustWait = true;
    if (record->queueIndex >= 0) {
      // Removed, or not queued any more: go straight on. Still running (-2): wait for it.
      if (RemoveASyncLoad(record->queueIndex, 1) >= -1) mustWait = false;
    }
    if (mustWait) {
      HANDLE_UNLOCK(table);
      if (!WaitForPendingLoads(table, handle, 0)) return -1;
      HANDLE_LOCK(table);
      // The record may have been deleted (or replaced) while the lock was free.
      record = ValidRecordLocked(table, handle);
      if (!record) {
        HANDLE_UNLOCK(table);
        return -1;
      }
    }
  }

  if (table.deleteCallback && table.deleteCallback(record) == 1) {
    if (kept) *kept = true;
    HANDLE_UNLOCK(table);
    return 0;
  }
  // The callback ran under our (recursive) lock and may have deleted other handles, but not this one unless it
  // broke its contract; check again before freeing.
  record = ValidRecordLocked(table, handle);
  if (!record) {
    HANDLE_UNLOCK(table);
    return -1;
  }

  if (record->lostFlag) *record->lostFlag = -1;
  HandleListRemove(&record->listNode);
  int slot = HandleSlotOf(handle);
  StoreSlot(table, slot, nullptr);
  TrackedFree(record);
  table.liveCount--;

  if (table.liveCount == 0) {
    table.lowestUsedSlot = 0;
    table.highestUsedSlot = 0;
  } else if (slot == table.highestUsedSlot) {
    while (table.highestUsedSlot > 0 && !table.slots[table.highestUsedSlot]) table.highestUsedSlot--;
  } else if (slot == table.lowestUsedSlot) {
    while (table.lowestUsedSlot < table.maxCount - 1 && !table.slots[table.lowestUsedSlot]) {
      table.lowestUsedSlot++;
    }
  }

  HANDLE_UNLOCK(table);
  return 0;
}

}  // namespace

int HandleTypeInitialize(int type, int recordSize, int maxCount, HandleCreateCallback createCallback,
                         HandleDeleteCallback deleteCallback, HandleInfoCallback infoCallback,
                         const char16_t* typeName) {
  HANDLE_TYPE_TABLE* tablePointer = TableOfType(type);
  if (!tablePointer || tablePointer->initialised) return -1;
  // A record must hold the common head, and the slot index has 18 bits.
  if (recordSize < static_cast<int>(sizeof(HANDLE_COMMON_HEAD)) || maxCount <= 0 ||
      maxCount > static_cast<int>(HANDLE_SLOT_BITS) + 1) {
    return -1;
  }
  HANDLE_TYPE_TABLE& table = *tablePointer;

  int keptCheckId = table.nextCheckId;
  table = HANDLE_TYPE_TABLE{};
  table.nextCheckId = keptCheckId;

  table.recordSize = recordSize;
  table.createCallback = createCallback;
  table.deleteCallback = deleteCallback;
  table.infoCallback = infoCallback;
  table.typeBits = type << HANDLE_TYPE_SHIFT;
  table.maxCount = maxCount;
  table.nameSource = typeName;
  if (typeName) {
    TranscodeString(typeName, -1, TEXT_ENCODING_UTF16LE, table.name, sizeof(table.name), TEXT_ENCODING_UTF16LE);
  }

  table.slots = static_cast<HANDLE_COMMON_HEAD**>(
      TrackedAllocZero(sizeof(HANDLE_COMMON_HEAD*) * static_cast<size_t>(maxCount), __FILE__, __LINE__));
  if (!table.slots) return -1;

  HandleListInitialize(&table.listHead, &table.listTail);
  SectionLockInitialize(&table.lock);
  table.initialised = 1;
  return 0;
}

int HandleTypeTerminate(int type) {
  HANDLE_TYPE_TABLE* tablePointer = TableOfType(type);
  if (!tablePointer || !tablePointer->initialised) return -1;
  HANDLE_TYPE_TABLE& table = *tablePointer;

  HandleDeleteAllOfType(type, nullptr);

  HANDLE_LOCK(table);
  table.initialised = 0;
  HANDLE_COMMON_HEAD** slots = table.slots;
  table.slots = nullptr;
  HANDLE_UNLOCK(table);

  TrackedFree(slots);
  SectionLockDelete(&table.lock);
  int keptCheckId = table.nextCheckId;
  table = HANDLE_TYPE_TABLE{};
  table.nextCheckId = keptCheckId;
  return 0;
}

int HandleNew(int type, int asyncFlag, int requestedHandle) {
  HANDLE_TYPE_TABLE* tablePointer = TableOfType(type);
  if (!tablePointer || !tablePointer->initialised) return -1;
  HANDLE_TYPE_TABLE& table = *tablePointer;

  HANDLE_LOCK(table);
  if (table.liveCount >= table.maxCount) {
    HANDLE_UNLOCK(table);
    std::u16string text = table.name;
    text += u"ハンドルの数が限界数( ";
    AppendNumber(text, table.maxCount);
    text += u" )に達していて新たなハンドルを作成できません\n";
    LogWriteTextUTF16LE(text.c_str());
    return -1;
  }

  // A requested value is honoured only when it could be a handle of this type: not negative, the same type
  // bits and a slot inside the table. Anything else is treated as no request.
  bool requested = requestedHandle >= 0 &&
                   (static_cast<uint32_t>(requestedHandle) & HANDLE_TYPE_BITS) ==
                       static_cast<uint32_t>(table.typeBits) &&
                   HandleSlotOf(requestedHandle) < table.maxCount;

  int slot;
  if (requested && !table.slots[HandleSlotOf(requestedHandle)]) {
    slot = HandleSlotOf(requestedHandle);
  } else if (table.liveCount == 0) {
    slot = 0;
  } else if (table.highestUsedSlot + 1 < table.maxCount) {
    slot = table.highestUsedSlot + 1;
  } else if (table.lowestUsedSlot - 1 >= 1) {
    slot = table.lowestUsedSlot - 1;
  } else {
    slot = 0;
    while (table.slots[slot]) slot++;
  }

  auto* record = static_cast<HANDLE_COMMON_HEAD*>(
      TrackedAllocZero(static_cast<size_t>(table.recordSize), __FILE__, __LINE__));
  if (!record) {
    HANDLE_UNLOCK(table);
    std::u16string text = table.name;
    text += u"ハンドルのデータを格納するメモリ領域の確保に失敗しました\n";
    LogWriteTextUTF16LE(text.c_str());
    return -1;
  }

  int checkId;
  if (requested) {
    checkId = HandleCheckIdOf(requestedHandle);
  } else {
    table.nextCheckId++;
    if (table.nextCheckId >= 255) table.nextCheckId = 0;
    checkId = table.nextCheckId;
  }

  record->checkId = checkId;
  record->recordSize = table.recordSize;
  record->pendingLoads = asyncFlag ? 1 : 0;
  record->queueIndex = -1;
  record->deleteRequested = 0;
  record->loadFinishedCallback = nullptr;
  record->callbackData = nullptr;

  int handle = (checkId << HANDLE_CHECK_SHIFT) | table.typeBits | slot;
  record->handle = handle;

  table.liveCount++;
  if (table.liveCount == 1) {
    table.lowestUsedSlot = slot;
    table.highestUsedSlot = slot;
  } else {
    if (slot < table.lowestUsedSlot) table.lowestUsedSlot = slot;
    if (slot > table.highestUsedSlot) table.highestUsedSlot = slot;
  }

  HandleListAdd(&table.listHead, &record->listNode, handle, record);
  StoreSlot(table, slot, record);

  if (table.createCallback) table.createCallback(record);
  HANDLE_UNLOCK(table);
  return handle;
}

int HandleDelete(int handle) {
  return DeleteHandle(handle, nullptr);
}

int HandleDeleteAllOfType(int type, HandleDeleteFilter filter) {
  HANDLE_TYPE_TABLE* tablePointer = TableOfType(type);
  if (!tablePointer || !tablePointer->initialised) return -1;
  HANDLE_TYPE_TABLE& table = *tablePointer;

  // Records that their delete callback kept during this call; they are not offered again, so that the pass
  // ends even when a callback keeps a record for good.
  std::unordered_set<int> keptHandles;
  for (;;) {
    HANDLE_LOCK(table);
    if (!table.initialised) {
      HANDLE_UNLOCK(table);
      return 0;
    }
    int handle = -1;
    if (table.liveCount > 0) {
      for (int slot = table.lowestUsedSlot; slot <= table.highestUsedSlot; ++slot) {
        HANDLE_COMMON_HEAD* record = table.slots[slot];
        if (!record) continue;
        if (keptHandles.count(record->handle)) continue;
        if (filter && filter(record) != 0) continue;
        handle = record->handle;
        break;
      }
    }
    HANDLE_UNLOCK(table);
    if (handle == -1) return 0;

    bool kept = false;
    if (DeleteHandle(handle, &kept) == 0 && kept) keptHandles.insert(handle);
  }
}

int HandleResizeRecord(int handle, int newSize) {
  HANDLE_COMMON_HEAD* record = HandleGetRecordNoLock(handle);
  if (!record) return -1;
  if (newSize == record->recordSize) return 0;
  if (newSize < static_cast<int>(sizeof(HANDLE_COMMON_HEAD))) return -1;

  HANDLE_TYPE_TABLE& table = *TableOfHandle(handle);
  HANDLE_LOCK(table);
  record = ValidRecordLocked(table, handle);
  if (!record) {
    HANDLE_UNLOCK(table);
    return -1;
  }
  auto* moved = static_cast<HANDLE_COMMON_HEAD*>(
      TrackedRealloc(record, static_cast<size_t>(newSize), __FILE__, __LINE__));
  if (!moved) {
    HANDLE_UNLOCK(table);
    return -1;
  }
  moved->recordSize = newSize;
  if (moved != record) {
    StoreSlot(table, HandleSlotOf(handle), moved);
    moved->listNode.data = moved;
    moved->listNode.prev->next = &moved->listNode;
    moved->listNode.next->prev = &moved->listNode;
  }
  HANDLE_UNLOCK(table);
  return 0;
}

int HandleSetLostFlag(int handle, int* lostFlag) {
  HANDLE_COMMON_HEAD* record = HandleGetRecordNoLock(handle);
  if (!record) return -1;
  record->lostFlag = lostFlag;
  return 0;
}

int HandleASyncLoadBegin(int handle, int queueIndex) {
  return WithRecordLocked(handle, [queueIndex](HANDLE_COMMON_HEAD* record) {
    if (!record) return -1;
    record->pendingLoads++;
    record->queueIndex = queueIndex;
    return 0;
  });
}

int HandleASyncLoadEnd(int handle) {
  return WithRecordLocked(handle, [handle](HANDLE_COMMON_HEAD* record) {
    if (!record || record->pendingLoads <= 0) return -1;
    record->pendingLoads--;
    if (record->pendingLoads == 0) {
      // Still under the (recursive) lock, so nobody sees the handle finished before its callback has run.
      if (record->deleteRequested) {
        DeleteHandle(handle, nullptr);
      } else if (record->loadFinishedCallback) {
        record->loadFinishedCallback(handle, record->callbackData);
      }
    }
    return 0;
  });
}

int HandleIsASyncLoading(int handle) {
  return WithRecordLocked(handle, [](HANDLE_COMMON_HEAD* record) {
    return !record ? -1 : (record->pendingLoads > 0 ? 1 : 0);
  });
}

int HandleWaitASyncLoad(int handle) {
  HANDLE_TYPE_TABLE* tablePointer = TableOfHandle(handle);
  if (!tablePointer || !tablePointer->initialised) return -1;
  HANDLE_TYPE_TABLE& table = *tablePointer;
  HANDLE_LOCK(table);
  bool valid = ValidRecordLocked(table, handle) != nullptr;
  HANDLE_UNLOCK(table);
  if (!valid) return -1;
  if (!WaitForPendingLoads(table, handle, 1)) return -1;
  // Taking the lock once more makes sure that a load-finished callback running under it has returned.
  HANDLE_LOCK(table);
  valid = ValidRecordLocked(table, handle) != nullptr;
  HANDLE_UNLOCK(table);
  return valid ? 0 : -1;
}

int HandleCompletePendingLoad(int handle, int type, LOCK_RECORD* recordLock) {
  const int loading = HandleIsASyncLoading(handle);
  if (loading < 0) return -1;
  if (loading == 0) return 0;
  auto recordOfType = [&]() { return HandleTypeOf(handle) == type ? HandleGetRecordNoLock(handle) : nullptr; };
  int queueIndex = -1;
  SectionLockEnter(recordLock, __FILE__, __LINE__);
  if (HANDLE_COMMON_HEAD* record = recordOfType()) queueIndex = record->queueIndex;
  SectionLockLeave(recordLock);
  // The slot was read before the item could finish: a loader may have run it and removed it since, which leaves
  // the slot empty. Several handles share one item (the cells of a divided graph), and each is finished before
  // the item goes, so an empty slot is a failure only when this handle is still waiting; a load nobody will run
  // any more must not be waited for.
  if (queueIndex >= 0 && IsCurrentThreadMain() && FinishASyncLoadOnMainThread(queueIndex) < 0 &&
      HandleIsASyncLoading(handle) != 0) {
    return -1;
  }
  if (HandleWaitASyncLoad(handle) != 0) return -1;
  return recordOfType() ? 0 : -1;
}

void HandleListInitialize(HANDLE_LIST_NODE* head, HANDLE_LIST_NODE* tail) {
  head->handle = -1;
  head->data = nullptr;
  head->prev = nullptr;
  head->next = tail;
  tail->handle = -1;
  tail->data = nullptr;
  tail->prev = head;
  tail->next = nullptr;
}

void HandleListAdd(HANDLE_LIST_NODE* after, HANDLE_LIST_NODE* node, int handle, void* data) {
  node->handle = handle;
  node->data = data;
  node->prev = after;
  node->next = after->next;
  if (after->next) after->next->prev = node;
  after->next = node;
}

void HandleListRemove(HANDLE_LIST_NODE* node) {
  if (node->prev) node->prev->next = node->next;
  if (node->next) node->next->prev = node->prev;
  node->prev = nullptr;
  node->next = nullptr;
}

void PointerListInitialize(POINTER_LIST_NODE* head, POINTER_LIST_NODE* tail) {
  head->data = nullptr;
  head->prev = nullptr;
  head->next = tail;
  tail->data = nullptr;
  tail->prev = head;
  tail->next = nullptr;
}

void PointerListAdd(POINTER_LIST_NODE* after, POINTER_LIST_NODE* node, void* data) {
  node->data = data;
  node->prev = after;
  node->next = after->next;
  if (after->next) after->next->prev = node;
  after->next = node;
}

void PointerListRemove(POINTER_LIST_NODE* node) {
  if (node->prev) node->prev->next = node->next;
  if (node->next) node->next->prev = node->prev;
}
