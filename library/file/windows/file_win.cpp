// Reading files: the direct form and the threaded form with its read-ahead worker.
#include "library/file/windows/file_win.h"

#include "library/core/log.h"
#include "library/core/tracked_memory.h"
#include "library/core/winapi_table.h"
#include "platform/include/win_file.h"
#include "platform/include/win_kernel.h"

#include <algorithm>
#include <cstring>

namespace {

// Windows reads and writes at most 4 GiB - 1 per call; larger requests go in pieces of this size.
constexpr size_t kMaxPiece = 0x40000000;

// Opens an existing file for reading while others may read it too; failure comes back as
// INVALID_HANDLE_VALUE, which is what both callers test for.
HANDLE OpenForReading(const char16_t* path) {
  return WinAPI_CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                          FILE_ATTRIBUTE_NORMAL, nullptr);
}

// Reads up to size bytes at the file pointer; the bytes read.
size_t ReadWhole(HANDLE file, void* destination, size_t size) {
  // Goes in pieces of at most kMaxPiece bytes so each count fits a DWORD: a 3 GiB request becomes
  // three 1 GiB ReadFile calls. A failed call still counts the bytes it reported, and a short
  // piece is taken as the end of the file, so the result falls below size only on failure or at
  // the end.
  size_t done = 0;
  while (done < size) {
    DWORD piece = static_cast<DWORD>(std::min(size - done, kMaxPiece));
    DWORD got = 0;
    if (!WINAPI_FN(kernel32, ReadFile)(file, static_cast<uint8_t*>(destination) + done, piece, &got, nullptr)) {
      done += got;
      break;
    }
    done += got;
    if (got < piece) break;
  }
  return done;
}

// The done event is created set, so the first wait on a new file returns at once.
void WaitDone(READ_FILE_WIN* file) { WINAPI_FN(kernel32, WaitForSingleObject)(file->doneEvent, INFINITE); }

// The caller's half of a hand-over: the previous command is finished, the request is filled, then the worker
// is woken.
template <class Fill>
void HandOver(READ_FILE_WIN* file, int32_t command, Fill fill) {
  // Waiting first keeps the request fields from changing under a command the worker is still
  // serving. Done is cleared before the command is signalled: in the other order the worker could
  // finish and set done in between, the clear would lose that signal, and the next WaitDone would
  // block.
  WaitDone(file);
  fill();
  file->command = command;
  WINAPI_FN(kernel32, ResetEvent)(file->doneEvent);
  WINAPI_FN(kernel32, SetEvent)(file->commandEvent);
}

// Polls rather than waiting on the thread handle; stops once the exit code is no longer
// STILL_ACTIVE or cannot be read. A sleep of 0 only gives up the rest of the time slice.
void WaitThreadEnd(READ_FILE_WIN* file, DWORD sleepMilliseconds) {
  for (;;) {
    DWORD code = 0;
    if (!WINAPI_FN(kernel32, GetExitCodeThread)(file->threadHandle, &code) || code != STILL_ACTIVE) break;
    WINAPI_FN(kernel32, Sleep)(sleepMilliseconds);
  }
}

void CloseEvents(READ_FILE_WIN* file) {
  WINAPI_FN(kernel32, CloseHandle)(file->commandEvent);
  WINAPI_FN(kernel32, CloseHandle)(file->doneEvent);
  file->commandEvent = nullptr;
  file->doneEvent = nullptr;
}

void FreeCache(READ_FILE_WIN* file) {
  TrackedFree(file->cache);
  file->cache = nullptr;
}

// The worker's read: from the cache when it starts exactly at the request, the rest straight from the file.
void ServeRead(READ_FILE_WIN* file) {
  // The cache holds the bytes from cachePosition onward, so it serves only a request starting at
  // that byte. Example: cache at 1000 holding 300 bytes, request of 500 at 1000: 300 are copied,
  // the other 200 are read from 1300, and the cache restarts empty at 1500.
  uint8_t* destination = static_cast<uint8_t*>(file->readDestination);
  int64_t position = file->readPosition;
  uint32_t wanted = file->readLength;
  uint32_t delivered = 0;
  if (file->cache && file->cachePosition == position && file->cacheFill > 0) {
    uint32_t k = static_cast<uint32_t>(std::min<int64_t>(wanted, file->cacheFill));
    std::memcpy(destination, file->cache, k);
    destination += k;
    position += k;
    file->cachePosition += k;
    wanted -= k;
    file->cacheFill -= k;
    // Moves the rest to the front so the cache's first byte stays the byte at cachePosition.
    std::memmove(file->cache, file->cache + k, static_cast<size_t>(file->cacheFill));
    delivered += k;
  }
  if (wanted > 0) {
    File_Win_SetFilePointer64(file->workerFileHandle, position);
    size_t got = ReadWhole(file->workerFileHandle, destination, wanted);
    delivered += static_cast<uint32_t>(got);
    if (file->cache) {
      file->cachePosition = position + static_cast<int64_t>(got);
      file->cacheFill = 0;
    }
  }
  // Written back into the request so the caller learns the bytes that arrived once done is set.
  file->readLength = delivered;
}

// Fills the rest of the cache from the file while no command waits.
void ReadAhead(READ_FILE_WIN* file) {
  // Continues after the last cached byte; at the end of the file nothing arrives, cacheFill stays,
  // and each later timeout tries again to no effect.
  if (!file->workerFileHandle || file->cacheFill >= FILE_WIN_CACHE_BYTES) return;
  File_Win_SetFilePointer64(file->workerFileHandle, file->cachePosition + file->cacheFill);
  size_t got = ReadWhole(file->workerFileHandle, file->cache + file->cacheFill,
                         static_cast<size_t>(FILE_WIN_CACHE_BYTES - file->cacheFill));
  file->cacheFill += static_cast<int64_t>(got);
}

DWORD File_Win_ReadThread(LPVOID parameter) {
  READ_FILE_WIN* file = static_cast<READ_FILE_WIN*>(parameter);
  // With a cache the worker waits at most 100 ms for a command and spends each timeout filling it;
  // without one it sleeps until a command comes.
  for (;;) {
    if (file->cache) {
      if (WINAPI_FN(kernel32, WaitForSingleObject)(file->commandEvent, 100) == WAIT_TIMEOUT) {
        ReadAhead(file);
        continue;
      }
    } else {
      WINAPI_FN(kernel32, WaitForSingleObject)(file->commandEvent, INFINITE);
    }
    // Both events are manual reset: without this clear the next wait would return at once for the
    // same command.
    WINAPI_FN(kernel32, ResetEvent)(file->commandEvent);
    WINAPI_FN(kernel32, ResetEvent)(file->doneEvent);
    switch (file->command) {
      case FILE_WIN_COMMAND_OPEN: {
        HANDLE h = OpenForReading(file->path);
        // openFailed is written before done is set, so the caller's WaitDone in OpenThreaded sees
        // it; the thread then returns.
        if (h == INVALID_HANDLE_VALUE) {
          file->openFailed = 1;
          WINAPI_FN(kernel32, SetEvent)(file->doneEvent);
          file->ended = 1;
          return 0;
        }
        file->workerFileHandle = h;
        break;
      }
      case FILE_WIN_COMMAND_CLOSE_FILE:
        if (file->workerFileHandle) WINAPI_FN(kernel32, CloseHandle)(file->workerFileHandle);
        file->workerFileHandle = nullptr;
        break;
      case FILE_WIN_COMMAND_READ:
        ServeRead(file);
        break;
      case FILE_WIN_COMMAND_SEEK:
        // A seek empties the cache and restarts it at the target.
        File_Win_SetFilePointer64(file->workerFileHandle, file->seekTarget);
        if (file->cache) {
          file->cachePosition = file->seekTarget;
          file->cacheFill = 0;
        }
        break;
      case FILE_WIN_COMMAND_EXIT:
        if (file->workerFileHandle) WINAPI_FN(kernel32, CloseHandle)(file->workerFileHandle);
        file->workerFileHandle = nullptr;
        WINAPI_FN(kernel32, SetEvent)(file->doneEvent);
        file->ended = 1;
        return 0;
      // An unknown command only sets the done event.
      default:
        break;
    }
    WINAPI_FN(kernel32, SetEvent)(file->doneEvent);
  }
}

// Runs after File_Win_Open checked that the path and its terminator fit file->path. On any failure
// the cache and events are released, a message is logged and -1 is returned.
int OpenThreaded(READ_FILE_WIN* file, const char16_t* path, int useCache) {
  if (useCache) {
    file->cache = static_cast<uint8_t*>(TrackedAlloc(FILE_WIN_CACHE_BYTES, __FILE__, __LINE__));
    if (!file->cache) {
      LogWriteTextUTF16LE(u"ファイル読み込みキャッシュ用メモリの確保に失敗しました\n");
      return -1;
    }
  }
  file->commandEvent = WINAPI_FN(kernel32, CreateEventA)(nullptr, 1, 0, nullptr);
  file->doneEvent = WINAPI_FN(kernel32, CreateEventA)(nullptr, 1, 1, nullptr);
  if (file->commandEvent && file->doneEvent) {
    file->threadHandle =
        WINAPI_FN(kernel32, CreateThread)(nullptr, 0, File_Win_ReadThread, file, 0, &file->threadId);
  }
  // threadHandle is still null here when an event could not be made, as the record starts zeroed.
  if (!file->threadHandle) {
    FreeCache(file);
    if (file->commandEvent) WINAPI_FN(kernel32, CloseHandle)(file->commandEvent);
    if (file->doneEvent) WINAPI_FN(kernel32, CloseHandle)(file->doneEvent);
    file->commandEvent = file->doneEvent = nullptr;
    LogWriteTextUTF16LE(u"ファイルアクセス専用スレッドの作成に失敗しました\n");
    return -1;
  }
  WINAPI_FN(kernel32, SetThreadPriority)(file->threadHandle, THREAD_PRIORITY_LOWEST);
  size_t n = 0;
  while (path[n]) {
    file->path[n] = path[n];
    ++n;
  }
  file->path[n] = 0;
  // Issued without HandOver: nothing has been handed over yet, so done is known to be set.
  file->command = FILE_WIN_COMMAND_OPEN;
  WINAPI_FN(kernel32, ResetEvent)(file->doneEvent);
  WINAPI_FN(kernel32, SetEvent)(file->commandEvent);
  WaitDone(file);
  if (file->openFailed) {
    FreeCache(file);
    CloseEvents(file);
    // The worker has returned after its failed open, so this wait ends quickly; only then is the
    // thread handle closed.
    WaitThreadEnd(file, 0);
    WINAPI_FN(kernel32, CloseHandle)(file->threadHandle);
    file->threadHandle = nullptr;
    LogWriteTextUTF16LE(u"ファイルのオープンに失敗しました\n");
    return -1;
  }
  return 0;
}

}  // namespace

// Splits the position for SetFilePointer: 0x100000005 goes as low 5 and high 1.
// INVALID_SET_FILE_POINTER can also be a real low half, so it is a failure only when GetLastError
// reports an error.
int File_Win_SetFilePointer64(HANDLE file, int64_t position) {
  WinAPI_EnsureLoaded();
  LONG high = static_cast<LONG>(static_cast<uint64_t>(position) >> 32);
  DWORD low = WINAPI_FN(kernel32, SetFilePointer)(file, static_cast<LONG>(static_cast<uint32_t>(position)), &high,
                                                  FILE_BEGIN);
  if (low == INVALID_SET_FILE_POINTER && WINAPI_FN(kernel32, GetLastError)() != NO_ERROR) return -1;
  return 0;
}

// Both forms open the file here to learn its size; the threaded form then closes it and the worker
// opens the path again on its own thread. asyncRead must be set in the record before this call to
// choose the threaded form.
int File_Win_Open(READ_FILE_WIN* file, const char16_t* path, int useCache) {
  WinAPI_EnsureLoaded();
  if (!file || !path) return -1;
  bool threaded = useCache || file->asyncRead;
  // The worker keeps its own copy of the path: one that does not fit would open another file.
  if (threaded) {
    size_t length = 0;
    while (path[length]) ++length;
    if (length >= FILE_WIN_PATH_UNITS) return -1;
  }
  HANDLE h = OpenForReading(path);
  if (h == INVALID_HANDLE_VALUE) return -1;
  DWORD high = 0;
  DWORD low = WINAPI_FN(kernel32, GetFileSize)(h, &high);
  if (low == INVALID_FILE_SIZE && WINAPI_FN(kernel32, GetLastError)() != NO_ERROR) {
    WINAPI_FN(kernel32, CloseHandle)(h);
    return -1;
  }
  file->size = static_cast<int64_t>((static_cast<uint64_t>(high) << 32) | low);
  file->useCache = useCache ? 1 : 0;
  if (!threaded) {
    file->threaded = 0;
    file->fileHandle = h;
    return 0;
  }
  WINAPI_FN(kernel32, CloseHandle)(h);
  file->threaded = 1;
  return OpenThreaded(file, path, useCache);
}

size_t File_Win_Read(void* destination, size_t elementSize, size_t elementCount, READ_FILE_WIN* file) {
  WinAPI_EnsureLoaded();
  // A product of size and count that would overflow size_t reads nothing and returns 0.
  if (elementSize != 0 && elementCount > SIZE_MAX / elementSize) return 0;
  size_t n = elementSize * elementCount;
  if (!file->threaded) return ReadWhole(file->fileHandle, destination, n);

  size_t delivered = 0;
  // The threaded form starts at file->position and does not advance it.
  int64_t position = file->position;
  while (delivered < n) {
    uint32_t piece = static_cast<uint32_t>(std::min(n - delivered, kMaxPiece));
    HandOver(file, FILE_WIN_COMMAND_READ, [&] {
      file->readDestination = static_cast<uint8_t*>(destination) + delivered;
      file->readPosition = position + static_cast<int64_t>(delivered);
      file->readLength = piece;
    });
    // Each later piece's HandOver waits for the one before, so one piece at a time is in flight
    // and the last may still run on return.
    if (file->asyncRead) {
      // The read has only been issued; what arrives is known once the idle check reports 1.
      delivered += piece;
      continue;
    }
    // Stops at the first short piece: the file ended or the read failed.
    WaitDone(file);
    delivered += file->readLength;
    if (file->readLength < piece) break;
  }
  return delivered;
}

int File_Win_Seek(READ_FILE_WIN* file, int64_t position) {
  WinAPI_EnsureLoaded();
  if (!file->threaded) return File_Win_SetFilePointer64(file->fileHandle, position);
  // The worker's seek result is not reported; 0 comes back once the command is handed over.
  HandOver(file, FILE_WIN_COMMAND_SEEK, [&] { file->seekTarget = position; });
  return 0;
}

int File_Win_IdleCheck(READ_FILE_WIN* file) {
  WinAPI_EnsureLoaded();
  if (!file->threaded) return 1;
  // A zero timeout polls done without blocking.
  return WINAPI_FN(kernel32, WaitForSingleObject)(file->doneEvent, 0) == WAIT_OBJECT_0 ? 1 : 0;
}

int File_Win_Close(READ_FILE_WIN* file) {
  WinAPI_EnsureLoaded();
  if (!file->threaded) {
    if (!WINAPI_FN(kernel32, CloseHandle)(file->fileHandle)) return -1;
    file->fileHandle = nullptr;
    return 0;
  }
  HandOver(file, FILE_WIN_COMMAND_EXIT, [] {});
  WaitDone(file);
  // The cache is freed only after the thread has ended, since the worker reads ahead into it until
  // it returns.
  WaitThreadEnd(file, 1);
  FreeCache(file);
  WINAPI_FN(kernel32, CloseHandle)(file->threadHandle);
  file->threadHandle = nullptr;
  // Closed last: the worker waits on and sets both events up to its exit.
  CloseEvents(file);
  return 0;
}
