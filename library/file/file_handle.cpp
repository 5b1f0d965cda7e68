/*
 * Manages "File" handles: a handle record is created, its file is opened through the installed
 * file-system table and read through the forwarding stream set, either at once or as jobs queued
 * to the async loader. A queued job hands its result back through the record's loadResult and
 * clears queueIndex under the File type's lock. Any later call first runs or waits for the pending
 * load through CompletePendingLoad. Writing and deleting files are forwarded to the Windows layer.
 */
#include "library/file/file_handle.h"

#include "library/core/async_load.h"
#include "library/core/char_code.h"
#include "library/core/log.h"
#include "library/core/system_base.h"
#include "library/core/thread_lock.h"
#include "library/file/windows/file_win.h"

#include <atomic>
#include <cstdio>
#include <string>
#include <vector>

namespace {

// Size of the full path a queued open carries (2048 bytes).
constexpr size_t kQueuedPathBytes = 2048;

// Set by InitializeFileAccess and cleared by TerminateFileAccess; FileHandle_Create initialises on
// first use when it is 0.
std::atomic<int> FileAccessInitialised{0};

// Null when the handle has no record or its record is not of the File type, so every caller can
// test the result alone.
FILE_HANDLE_DATA* FileRecord(int handle) {
  HANDLE_COMMON_HEAD* head = HandleGetRecordNoLock(handle);
  if (!head || HandleTypeOf(handle) != HANDLE_TYPE_FILE) return nullptr;
  return reinterpret_cast<FILE_HANDLE_DATA*>(head);
}

LOCK_RECORD* FileTypeLock() { return &HandleTypeTables[HANDLE_TYPE_FILE].lock; }

void StoreLoadResult(int handle, int64_t result) {
  SectionLockEnter(FileTypeLock(), __FILE__, __LINE__);
  if (FILE_HANDLE_DATA* record = FileRecord(handle)) {
    // Results above the int range are capped, so a read of 3 GiB stores 2147483647; -1 passes
    // through unchanged.
    record->head.loadResult = result > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<int>(result);
  }
  SectionLockLeave(FileTypeLock());
}

// Makes sure a queued load of the handle (its open, or an earlier read) has run: the main thread has it run
// at once; another thread waits for it. 0, or -1 when that fails or the handle is gone afterwards.
int CompletePendingLoad(int handle) {
  int loading = HandleIsASyncLoading(handle);
  if (loading < 0) return -1;
  if (loading == 0) return 0;
  int queueIndex = -1;
  SectionLockEnter(FileTypeLock(), __FILE__, __LINE__);
  if (FILE_HANDLE_DATA* record = FileRecord(handle)) queueIndex = record->head.queueIndex;
  SectionLockLeave(FileTypeLock());
  // The index is read under the lock, and the lock is released before the job runs, because the
  // job enters the same lock in StoreLoadResult and FinishJob.
  if (queueIndex >= 0 && IsCurrentThreadMain()) FinishASyncLoadOnMainThread(queueIndex);
  if (HandleWaitASyncLoad(handle) != 0) return -1;
  // A failed queued open deletes its own handle, so the record is looked up again after the wait.
  return FileRecord(handle) ? 0 : -1;
}

// Queues a job for the handle. The handle counts the load as pending before the item can run, so that a job
// finishing at once never ends a load that has not begun; the type's lock is held until the item's slot is
// recorded (the job needs that lock to finish, so the item is still there to be read). 0, or -1 (nothing left
// queued).
int QueueJob(int handle, ASYNC_LOAD_ITEM* item) {
  SectionLockEnter(FileTypeLock(), __FILE__, __LINE__);
  if (HandleASyncLoadBegin(handle, -1) != 0) {
    SectionLockLeave(FileTypeLock());
    FreeASyncLoad(item);
    return -1;
  }
  if (QueueASyncLoad(item) != 0) {
    // Undone in reverse order: the load counted as begun is ended before the lock is released and
    // the item is freed.
    HandleASyncLoadEnd(handle);
    SectionLockLeave(FileTypeLock());
    FreeASyncLoad(item);
    return -1;
  }
  // Recorded so that a delete can cancel the item while it waits.
  if (FILE_HANDLE_DATA* record = FileRecord(handle)) record->head.queueIndex = item->queueIndex;
  SectionLockLeave(FileTypeLock());
  return 0;
}

void FinishJob(int handle) {
  SectionLockEnter(FileTypeLock(), __FILE__, __LINE__);
  if (FILE_HANDLE_DATA* record = FileRecord(handle)) record->head.queueIndex = -1;
  SectionLockLeave(FileTypeLock());
  HandleASyncLoadEnd(handle);
}

int FileHandle_OpenStream(int handle, const char16_t* path, int asyncReadFlag, int calledFromJob) {
  if (!FileRecord(handle)) return -1;
  // A job is itself the pending load, so it skips the wait that would otherwise wait on itself.
  if (!calledFromJob && CompletePendingLoad(handle) != 0) return -1;
  FILE_HANDLE_DATA* record = FileRecord(handle);
  if (!record || record->mode != 0) return -1;
  void* stream = GetFileSystemFunctions()->Open(path, 0, 1, asyncReadFlag ? 1 : 0);
  if (!stream) return -1;
  record->fileSystemStream = stream;
  // Reads go through the copied forwarding table with the stream as its argument, never through
  // fileSystemStream directly.
  record->streamData.functions = *GetForwardStreamFunctions();
  record->streamData.stream = stream;
  return 0;
}

void FileHandle_OpenJob(ASYNC_LOAD_ITEM* item) {
  const unsigned char* block = ASyncLoadParamBlock(item);
  size_t offset = 0;
  int handle = ParamBlockGetInt(block, &offset);
  const char16_t* path = ParamBlockGetString(block, &offset);
  int asyncReadFlag = ParamBlockGetInt(block, &offset);
  int result = FileHandle_OpenStream(handle, path, asyncReadFlag, 1);
  // The result is stored before the load is ended so a waiter sees it; the handle is deleted only
  // afterwards, while its record still exists.
  StoreLoadResult(handle, result);
  FinishJob(handle);
  if (result < 0) HandleDelete(handle);
}

int64_t FileHandle_ReadNow(int handle, void* buffer, int64_t size) {
  FILE_HANDLE_DATA* record = FileRecord(handle);
  // A negative size or a handle whose open has not succeeded gives -1 without touching the buffer.
  if (!record || !record->fileSystemStream || size < 0) return -1;
  return static_cast<int64_t>(
      record->streamData.functions.Read(buffer, 1, static_cast<size_t>(size), record->streamData.stream));
}

void FileHandle_ReadJob(ASYNC_LOAD_ITEM* item) {
  const unsigned char* block = ASyncLoadParamBlock(item);
  size_t offset = 0;
  int handle = ParamBlockGetInt(block, &offset);
  void* buffer = ParamBlockGetPointer(block, &offset);
  int64_t size = ParamBlockGetInt64(block, &offset);
  StoreLoadResult(handle, FileHandle_ReadNow(handle, buffer, size));
  FinishJob(handle);
}

// Nothing to set up at creation; FileHandle_Create sets the mode.
int FileHandle_CreateCallback(HANDLE_COMMON_HEAD*) { return 0; }

int FileHandle_Delete(HANDLE_COMMON_HEAD* head) {
  FILE_HANDLE_DATA* record = reinterpret_cast<FILE_HANDLE_DATA*>(head);
  // Both pointers are cleared, so a second delete closes nothing.
  if (record->fileSystemStream) {
    GetFileSystemFunctions()->Close(record->fileSystemStream);
    record->fileSystemStream = nullptr;
    record->streamData.stream = nullptr;
  }
  return 0;
}

int FileHandle_Dump(HANDLE_COMMON_HEAD* head) {
  FILE_HANDLE_DATA* record = reinterpret_cast<FILE_HANDLE_DATA*>(head);
  long long size = 0, position = 0;
  if (record->fileSystemStream) {
    const STREAM_FUNCTIONS& f = record->streamData.functions;
    void* stream = record->streamData.stream;
    // The size is found by seeking to the end, then the earlier position is restored so the dump
    // does not move the stream.
    position = f.Tell(stream);
    f.Seek(stream, 0, 2);
    size = f.Tell(stream);
    f.Seek(stream, position, 0);
  }
  char line[128];
  std::snprintf(line, sizeof line, "Handle:0x%08x Type:Normal    FileSize:%lld CurrentPos:%lld",
                static_cast<unsigned>(head->handle), size, position);
  // Each byte becomes one UTF-16 unit, which gives the same text because the formatted line holds
  // only ASCII.
  std::u16string text(line, line + std::char_traits<char>::length(line));
  LogWriteTextUTF16LE(text.c_str());
  return 0;
}

// The path in the wide format; false when it cannot be converted.
bool NarrowPathToWide(const char* path, std::u16string& out) {
  if (!path) return false;
  const int narrow = GetNarrowTextEncoding();
  // When the narrow and the wide encoding are the same, the bytes already are UTF-16 and are taken
  // as they stand.
  if (narrow == GetWideTextEncoding()) {
    out.assign(reinterpret_cast<const char16_t*>(path));
    return true;
  }
  int need = TranscodeString(path, -1, narrow, nullptr, 0, TEXT_ENCODING_UTF16LE);
  if (need <= 0) return false;
  // need counts bytes; for example, 10 bytes give 5 units plus 2 spare, 7 units in all.
  std::vector<char16_t> buffer(static_cast<size_t>(need) / sizeof(char16_t) + 2, 0);
  if (TranscodeString(path, -1, narrow, buffer.data(), static_cast<int>(buffer.size() * sizeof(char16_t)),
                      TEXT_ENCODING_UTF16LE) <= 0) {
    return false;
  }
  out.assign(buffer.data());
  return true;
}

}  // namespace

int InitializeFileAccess() {
  if (FileAccessInitialised.load()) return -1;
  LogWriteTextUTF16LE(u"ファイルアクセス処理の初期化...");
  if (HandleTypeInitialize(HANDLE_TYPE_FILE, sizeof(FILE_HANDLE_DATA), HANDLE_MAX_FILE, FileHandle_CreateCallback,
                           FileHandle_Delete, FileHandle_Dump, u"File") != 0) {
    return -1;
  }
  // The flag is set only after the type is registered, so a failed registration leaves a later
  // call free to try again.
  ResetBuiltInStreamFunctions();
  FileAccessInitialised.store(1);
  LogWriteTextUTF16LE(u"成功\n");
  return 0;
}

int TerminateFileAccess() {
  if (!FileAccessInitialised.load()) return -1;
  HandleTypeTerminate(HANDLE_TYPE_FILE);
  FileAccessInitialised.store(0);
  return 0;
}

int FileHandle_Create(const char16_t* path, int asyncReadFlag, int asyncLoadSwitch) {
  if (!path) return 0;
  // The result is ignored; a failed initialisation shows up as HandleNew failing.
  if (!FileAccessInitialised.load()) InitializeFileAccess();
  int handle = HandleNew(HANDLE_TYPE_FILE, 0);
  if (handle < 0) return 0;
  FileRecord(handle)->mode = 0;

  if (!asyncLoadSwitch) {
    if (FileHandle_OpenStream(handle, path, asyncReadFlag, 0) == 0) return handle;
    HandleDelete(handle);
    return 0;
  }

  // The queued job gets a full path built now against the current directory, so it does not depend
  // on the directory in effect when it runs.
  std::vector<char16_t> full(kQueuedPathBytes / sizeof(char16_t), 0);
  if (ConvertToFullPath(path, full.data(), kQueuedPathBytes, nullptr) != 0) {
    HandleDelete(handle);
    return 0;
  }
  size_t size = 0;
  // The first pass with a null block only measures the size; the second writes it, and the order
  // int, string, int must match the reads in FileHandle_OpenJob.
  ParamBlockPutInt(nullptr, &size, handle);
  ParamBlockPutString(nullptr, &size, full.data());
  ParamBlockPutInt(nullptr, &size, asyncReadFlag);
  ASYNC_LOAD_ITEM* item = AllocASyncLoad(size);
  if (!item) {
    HandleDelete(handle);
    return 0;
  }
  size_t offset = 0;
  unsigned char* block = ASyncLoadParamBlock(item);
  ParamBlockPutInt(block, &offset, handle);
  ParamBlockPutString(block, &offset, full.data());
  ParamBlockPutInt(block, &offset, asyncReadFlag);
  item->loadFunction = FileHandle_OpenJob;
  // On failure QueueJob has already freed the item, so only the handle is deleted.
  if (QueueJob(handle, item) != 0) {
    HandleDelete(handle);
    return 0;
  }
  return handle;
}

int OpenFileHandle(const char* path, int asyncReadFlag) {
  std::u16string wide;
  if (!NarrowPathToWide(path, wide)) return 0;
  return FileHandle_Create(wide.c_str(), asyncReadFlag, GetASyncLoadSwitch());
}

int64_t FileHandle_Read(int handle, void* buffer, int64_t size, int asyncLoadSwitch) {
  if (!FileRecord(handle)) return -1;
  if (CompletePendingLoad(handle) != 0) return -1;
  // Without the switch, the read runs on this thread and returns its byte count.
  if (!asyncLoadSwitch) return FileHandle_ReadNow(handle, buffer, size);

  // Same two-pass layout as the open; int, pointer, int64 must match FileHandle_ReadJob, and the
  // buffer must stay valid until the job has run.
  size_t blockSize = 0;
  ParamBlockPutInt(nullptr, &blockSize, handle);
  ParamBlockPutPointer(nullptr, &blockSize, buffer);
  ParamBlockPutInt64(nullptr, &blockSize, size);
  ASYNC_LOAD_ITEM* item = AllocASyncLoad(blockSize);
  if (!item) return -1;
  size_t offset = 0;
  unsigned char* block = ASyncLoadParamBlock(item);
  ParamBlockPutInt(block, &offset, handle);
  ParamBlockPutPointer(block, &offset, buffer);
  ParamBlockPutInt64(block, &offset, size);
  item->loadFunction = FileHandle_ReadJob;
  // 0 means only that the read is queued; its byte count arrives later in the record's loadResult.
  return QueueJob(handle, item) == 0 ? 0 : -1;
}

int64_t ReadFileHandle(void* buffer, int64_t size, int handle) {
  return FileHandle_Read(handle, buffer, size, GetASyncLoadSwitch());
}

int64_t GetFileSizeByName(const char* path) {
  std::u16string wide;
  if (!NarrowPathToWide(path, wide)) return -1;
  FILE_SYSTEM_FUNCTIONS* fs = GetFileSystemFunctions();
  void* stream = fs->Open(wide.c_str(), 0, 1, 0);
  if (!stream) return -1;
  // The file is opened for reading only to seek to its end; the position there is the size.
  fs->Seek(stream, 0, 2);
  int64_t size = fs->Tell(stream);
  fs->Close(stream);
  return size;
}

HANDLE WriteFileOpen(const char16_t* path) { return File_Win_WriteOpen(path); }

int WriteFileWrite(HANDLE file, const void* data, size_t size, size_t* written) {
  return File_Win_Write(file, data, size, written);
}

int WriteFileSeek(HANDLE file, int64_t offset, int origin) { return File_Win_WriteSeek(file, offset, origin); }

int WriteFileClose(HANDLE file) { return File_Win_WriteClose(file); }

int DeleteFileByPath(const char16_t* path) { return File_Win_Delete(path); }
