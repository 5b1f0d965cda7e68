/*
 * Routes every call of the file-system set either to a stream inside a cached archive or to the
 * plain disk set, choosing for each open or find by the archive priority. Open files sit in the
 * cache's fixed table of atomic slots, and the stream value handed out is the slot number combined
 * with ARCHIVE_STREAM_TAG. Finds are heap records linked into the cache's list, and a find handle
 * is the record's address. Open, Close and the find calls take the cache lock, while Tell, Seek,
 * Read, Eof and IdleCheck only decode the stream value. Each archive-side open or find keeps the
 * archive index it resolved and gives it back through ArchiveCache_Release when it is closed or
 * fails to start.
 */
#include "library/file/archive_file_system.h"

#include "library/core/log.h"
#include "library/core/thread_lock.h"
#include "library/core/tracked_memory.h"
#include "library/file/archive_cache.h"
#include "library/file/archive_find.h"
#include "library/file/file_find_info.h"
#include "library/file/file_path.h"

#include <cstring>

namespace {

// The entries are given by position, so their order must match the field order of
// FILE_SYSTEM_FUNCTIONS.
constexpr FILE_SYSTEM_FUNCTIONS kArchiveSet = {
    ArchiveFile_Open,          ArchiveFile_Close,     ArchiveFile_Tell,      ArchiveFile_Seek,
    ArchiveFile_Read,          ArchiveFile_Eof,       ArchiveFile_IdleCheck, ArchiveFile_IsArchiveFile,
    ArchiveFile_ChangeDir,     ArchiveFile_GetDir,    ArchiveFile_GetDirWithSize,
    ArchiveFile_FindFirst,     ArchiveFile_FindNext,  ArchiveFile_FindClose,
};

const FILE_SYSTEM_FUNCTIONS& Plain() { return *GetPlainFileSystemFunctions(); }

// The low 28 bits of a stream value hold the slot; every bit above them must equal
// ARCHIVE_STREAM_TAG.
constexpr uintptr_t kSlotMask = 0x0FFFFFFF;

// The entry behind a stream value, or null for an unknown stream. The slot is read without the lock: a stream
// is used by one thread at a time, and only its own Open and Close write its slot.
ARCHIVE_OPEN_FILE* Entry(void* stream) {
  const auto value = reinterpret_cast<uintptr_t>(stream);
  if ((value & ~kSlotMask) != ARCHIVE_STREAM_TAG) return nullptr;
  const uintptr_t slot = value & kSlotMask;
  ARCHIVE_CACHE& cache = ArchiveCache_State();
  // Slots beyond the table and any use before the cache is initialised give null, so a value that
  // did not come from Open never indexes outside the table.
  if (slot >= static_cast<uintptr_t>(ARCHIVE_CACHE_MAX_OPEN_FILES) || !cache.initialised.load(std::memory_order_acquire)) {
    return nullptr;
  }
  return cache.openFiles[slot].load(std::memory_order_acquire);
}

// Opens `path` inside the archive it resolves into; false (no reference kept) when there is none or the archive
// does not hold the file.
bool OpenInArchive(ARCHIVE_OPEN_FILE* entry, const char16_t* path, int asyncFlag) {
  int index;
  uint8_t inner[ARCHIVE_INNER_PATH_BYTES];
  if (ResolveArchivePath(path, &index, inner) != 0) return false;
  if (ArchiveStream_Open(&entry->stream, ArchiveCache_Archive(index), inner, asyncFlag) != 0) {
    ArchiveCache_Release(index);
    return false;
  }
  entry->archiveFlag = 1;
  entry->archiveIndex = index;
  return true;
}

bool OpenOnDisk(ARCHIVE_OPEN_FILE* entry, const char16_t* path, int useCacheFlag, int asyncFlag) {
  // The caller's block-read flag is not passed on: the disk stream is always opened with 1 in that
  // position.
  entry->plainStream = Plain().Open(path, useCacheFlag, 1, asyncFlag);
  entry->archiveFlag = 0;
  entry->archiveIndex = -1;
  return entry->plainStream != nullptr;
}

// Undoes whichever open succeeded, as recorded by archiveFlag, then frees the entry; both callers
// empty the slot first so no lookup reaches the freed entry.
void CloseEntry(ARCHIVE_OPEN_FILE* entry) {
  if (entry->archiveFlag) {
    ArchiveStream_Close(&entry->stream);
    ArchiveCache_Release(entry->archiveIndex);
  } else {
    Plain().Close(entry->plainStream);
  }
  TrackedFree(entry);
}

// ---- Finds (under the lock) ----

bool FindInArchive(ARCHIVE_FILE_FIND* record, const char16_t* pattern, FILE_FIND_INFO* info) {
  int index;
  uint8_t inner[ARCHIVE_INNER_PATH_BYTES];
  if (ResolveArchivePath(pattern, &index, inner) != 0) return false;
  ARCHIVE_FIND* find = Archive_FindFirst(ArchiveCache_Archive(index), inner, info);
  if (find == nullptr) {
    ArchiveCache_Release(index);
    return false;
  }
  record->archiveFlag = 1;
  record->archiveIndex = index;
  record->innerFind = reinterpret_cast<intptr_t>(find);
  return true;
}

bool FindOnDisk(ARCHIVE_FILE_FIND* record, const char16_t* pattern, FILE_FIND_INFO* info) {
  const intptr_t find = Plain().FindFirst(pattern, info);
  if (find == -1) return false;
  record->archiveFlag = 0;
  record->archiveIndex = -1;
  record->innerFind = find;
  return true;
}

// A find handle is looked up by walking the live list rather than dereferenced, so a handle that
// was closed or never issued yields null.
ARCHIVE_FILE_FIND* LiveFind(intptr_t handle) {
  for (ARCHIVE_FILE_FIND* f = ArchiveCache_State().finds; f != nullptr; f = f->next) {
    if (reinterpret_cast<intptr_t>(f) == handle) return f;
  }
  return nullptr;
}

// A record with no prev is the list head, so the cache's head pointer moves on to its successor.
void Unlink(ARCHIVE_FILE_FIND* record) {
  ARCHIVE_CACHE& cache = ArchiveCache_State();
  if (record->prev != nullptr) record->prev->next = record->next;
  else cache.finds = record->next;
  if (record->next != nullptr) record->next->prev = record->prev;
}

void CloseFind(ARCHIVE_FILE_FIND* record) {
  if (record->archiveFlag) {
    Archive_FindClose(reinterpret_cast<ARCHIVE_FIND*>(record->innerFind));
    ArchiveCache_Release(record->archiveIndex);
  } else {
    Plain().FindClose(record->innerFind);
  }
  Unlink(record);
  TrackedFree(record);
}

}  // namespace

const FILE_SYSTEM_FUNCTIONS* GetArchiveFileSystemFunctions() { return &kArchiveSet; }

// The block-read argument is unnamed and not used here.
void* ArchiveFile_Open(const char16_t* path, int useCacheFlag, int, int asyncReadFlag) {
  if (path == nullptr) return nullptr;
  ArchiveCache_Enter(__FILE__, __LINE__);
  ARCHIVE_CACHE& cache = ArchiveCache_State();
  if (cache.openFileCount >= ARCHIVE_CACHE_MAX_OPEN_FILES) {
    ArchiveCache_Leave();
    LogWriteTextUTF16LE(u"同時に開けるファイルの数が限界を超えました\n");
    return nullptr;
  }
  // openFileCount equals the number of filled slots and is below the maximum here, so this scan
  // always stops at a free slot inside the table.
  int slot = 0;
  while (cache.openFiles[slot].load(std::memory_order_relaxed) != nullptr) ++slot;
  // Zeroed, so any field the chosen open path does not set starts as 0.
  auto* entry = static_cast<ARCHIVE_OPEN_FILE*>(TrackedAllocZero(sizeof(ARCHIVE_OPEN_FILE), __FILE__, __LINE__));
  if (entry == nullptr) {
    ArchiveCache_Leave();
    LogWriteTextUTF16LE(u"ファイルの情報を格納するメモリの確保に失敗しました\n");
    return nullptr;
  }
  const int asyncFlag = asyncReadFlag ? 1 : 0;
  bool opened;
  // The || stops at the first side that opens; each helper writes archiveFlag and archiveIndex
  // itself, so the entry reflects the side that actually succeeded.
  if (GetArchivePriority() == 0) {
    opened = OpenInArchive(entry, path, asyncFlag) || OpenOnDisk(entry, path, useCacheFlag, asyncFlag);
  } else {
    opened = OpenOnDisk(entry, path, useCacheFlag, asyncFlag) || OpenInArchive(entry, path, asyncFlag);
  }
  if (!opened) {
    TrackedFree(entry);
    ArchiveCache_Leave();
    return nullptr;
  }
  // Published with release only after the entry is fully set up, pairing with the acquire load in
  // Entry so a thread that sees the pointer also sees its fields.
  cache.openFiles[slot].store(entry, std::memory_order_release);
  ++cache.openFileCount;
  ArchiveCache_Leave();
  // Example: slot 3 is returned as ARCHIVE_STREAM_TAG | 3, and Entry recovers 3 with kSlotMask.
  return reinterpret_cast<void*>(static_cast<uintptr_t>(slot) | ARCHIVE_STREAM_TAG);
}

int ArchiveFile_Close(void* stream) {
  // The unlocked check screens out foreign values; the slot is read again under the lock because
  // another Close of the same stream may have emptied it in the meantime.
  if (Entry(stream) == nullptr) return -1;
  ArchiveCache_Enter(__FILE__, __LINE__);
  ARCHIVE_CACHE& cache = ArchiveCache_State();
  const uintptr_t slot = reinterpret_cast<uintptr_t>(stream) & kSlotMask;
  ARCHIVE_OPEN_FILE* entry = cache.openFiles[slot].load(std::memory_order_relaxed);
  if (entry == nullptr) {
    ArchiveCache_Leave();
    return -1;
  }
  // The slot is emptied and the count lowered before the entry is freed, keeping openFileCount
  // equal to the number of filled slots.
  cache.openFiles[slot].store(nullptr, std::memory_order_release);
  --cache.openFileCount;
  CloseEntry(entry);
  ArchiveCache_Leave();
  return 0;
}

int64_t ArchiveFile_Tell(void* stream) {
  ARCHIVE_OPEN_FILE* entry = Entry(stream);
  if (entry == nullptr) return -1;
  return entry->archiveFlag ? ArchiveStream_Tell(&entry->stream) : Plain().Tell(entry->plainStream);
}

int ArchiveFile_Seek(void* stream, int64_t offset, int origin) {
  ARCHIVE_OPEN_FILE* entry = Entry(stream);
  if (entry == nullptr) return -1;
  return entry->archiveFlag ? ArchiveStream_Seek(&entry->stream, offset, origin)
                            : Plain().Seek(entry->plainStream, offset, origin);
}

size_t ArchiveFile_Read(void* buffer, size_t elementSize, size_t elementCount, void* stream) {
  ARCHIVE_OPEN_FILE* entry = Entry(stream);
  if (entry == nullptr) return 0;
  if (!entry->archiveFlag) return Plain().Read(buffer, elementSize, elementCount, entry->plainStream);
  // Returning here also keeps the division below from dividing by zero.
  if (elementSize == 0) return 0;
  // A product beyond the address space asks for everything there is; the stream stops at the end anyway.
  const size_t bytes = elementCount > SIZE_MAX / elementSize ? SIZE_MAX : elementSize * elementCount;
  return ArchiveStream_Read(&entry->stream, buffer, bytes) / elementSize;
}

int ArchiveFile_Eof(void* stream) {
  ARCHIVE_OPEN_FILE* entry = Entry(stream);
  if (entry == nullptr) return -1;
  if (!entry->archiveFlag) return Plain().Eof(entry->plainStream);
  // Pending asynchronous work is finished first so the eof flag reflects every read already
  // issued.
  ArchiveStream_WaitIdle(&entry->stream);
  return entry->stream.eof ? -1 : 0;
}

int ArchiveFile_IdleCheck(void* stream) {
  ARCHIVE_OPEN_FILE* entry = Entry(stream);
  if (entry == nullptr) return -1;
  return entry->archiveFlag ? ArchiveStream_IdleCheck(&entry->stream) : Plain().IdleCheck(entry->plainStream);
}

int ArchiveFile_IsArchiveFile(void* stream) {
  ARCHIVE_OPEN_FILE* entry = Entry(stream);
  if (entry == nullptr) return -1;
  return entry->archiveFlag ? 1 : 0;
}

int ArchiveFile_ChangeDir(const char16_t* path) {
  // Only the process's current directory is changed; the result is always 0.
  SetCurrentDirCharCode(path);
  return 0;
}

int ArchiveFile_GetDir(char16_t* buffer) {
  // The size handed on is in bytes, derived from the fixed unit count the caller's buffer is
  // expected to hold.
  GetCurrentDirCharCode(buffer, FILE_PATH_MAX_UNITS * sizeof(char16_t));
  return 0;
}

int ArchiveFile_GetDirWithSize(char16_t* buffer, size_t bufferBytes) {
  GetCurrentDirCharCode(buffer, bufferBytes);
  return 0;
}

intptr_t ArchiveFile_FindFirst(const char16_t* pattern, FILE_FIND_INFO* info) {
  if (pattern == nullptr) return -1;
  ArchiveCache_Enter(__FILE__, __LINE__);
  // Allocated before the search so the helpers can fill it directly; it is freed again when
  // neither side matches.
  auto* record = static_cast<ARCHIVE_FILE_FIND*>(TrackedAllocZero(sizeof(ARCHIVE_FILE_FIND), __FILE__, __LINE__));
  if (record == nullptr) {
    ArchiveCache_Leave();
    return -1;
  }
  bool found;
  if (GetArchivePriority() == 0) {
    found = FindInArchive(record, pattern, info) || FindOnDisk(record, pattern, info);
  } else {
    found = FindOnDisk(record, pattern, info) || FindInArchive(record, pattern, info);
  }
  if (!found) {
    TrackedFree(record);
    ArchiveCache_Leave();
    return -1;
  }
  // The record is pushed at the head of the doubly linked list, and its address becomes the handle
  // that LiveFind later looks for.
  ARCHIVE_CACHE& cache = ArchiveCache_State();
  record->prev = nullptr;
  record->next = cache.finds;
  if (cache.finds != nullptr) cache.finds->prev = record;
  cache.finds = record;
  ArchiveCache_Leave();
  return reinterpret_cast<intptr_t>(record);
}

int ArchiveFile_FindNext(intptr_t findHandle, FILE_FIND_INFO* info) {
  // Without an initialised cache the call returns -1 before entering the lock.
  if (!ArchiveCache_State().initialised.load(std::memory_order_acquire)) return -1;
  ArchiveCache_Enter(__FILE__, __LINE__);
  ARCHIVE_FILE_FIND* record = LiveFind(findHandle);
  int result = -1;
  if (record != nullptr) {
    result = record->archiveFlag ? Archive_FindNextEntry(reinterpret_cast<ARCHIVE_FIND*>(record->innerFind), info)
                                 : Plain().FindNext(record->innerFind, info);
  }
  ArchiveCache_Leave();
  return result;
}

int ArchiveFile_FindClose(intptr_t findHandle) {
  if (!ArchiveCache_State().initialised.load(std::memory_order_acquire)) return -1;
  ArchiveCache_Enter(__FILE__, __LINE__);
  ARCHIVE_FILE_FIND* record = LiveFind(findHandle);
  if (record != nullptr) CloseFind(record);
  ArchiveCache_Leave();
  return record != nullptr ? 0 : -1;
}

// Takes no lock of its own; finds are closed from the head repeatedly because CloseFind unlinks
// the record it is given.
void ArchiveFile_CloseAll() {
  ARCHIVE_CACHE& cache = ArchiveCache_State();
  for (auto& slot : cache.openFiles) {
    ARCHIVE_OPEN_FILE* entry = slot.load(std::memory_order_relaxed);
    if (entry == nullptr) continue;
    slot.store(nullptr, std::memory_order_release);
    CloseEntry(entry);
  }
  // Every slot is empty after the loop, so the count is reset instead of lowered one by one.
  cache.openFileCount = 0;
  while (cache.finds != nullptr) CloseFind(cache.finds);
}
