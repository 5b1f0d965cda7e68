/*
 * Wraps the kernel32 critical-section, thread, sleep and current-directory entries of the function
 * table for the rest of the library, and every public function calls WinAPI_EnsureLoaded first so
 * the table is filled before any entry is used. A lock enter takes the caller's thread id before
 * entering, then, while holding the section, writes source path, line and thread into the
 * LOCK_RECORD. A library thread starts in ThreadEntryTrampoline and waits suspended for
 * ThreadResume; the new thread reads its function and data through the record pointer, so the
 * record must outlive the thread.
 */
#include "library/core/thread_lock.h"

#include "library/core/char_code.h"
#include "library/core/winapi_table.h"

#include <cstring>

// Clearing lastSourcePath and lastSourceLiteral here means the path reads empty and the shortcut
// in SectionLockEnterLiteral cannot match before the first enter; lastLine and lastThread keep
// whatever the record held until then.
int SectionLockInitialize(LOCK_RECORD* lock) {
  WinAPI_EnsureLoaded();
  WINAPI_FN(kernel32, InitializeCriticalSection)(&lock->section);
  std::memset(lock->lastSourcePath, 0, sizeof(lock->lastSourcePath));
  lock->lastSourceLiteral = nullptr;
  return 0;
}

// Only the section is deleted and the owner fields stay as they were; the lock needs
// SectionLockInitialize again before another enter.
int SectionLockDelete(LOCK_RECORD* lock) {
  WinAPI_EnsureLoaded();
  WINAPI_FN(kernel32, DeleteCriticalSection)(&lock->section);
  return 0;
}

namespace {

// The calling thread's id, asked of the system once per thread: every enter records it.
thread_local DWORD t_threadId = 0;

// A cached 0 counts as not yet asked, so each thread makes the system call once, on its first use.
DWORD CallingThreadId() {
  DWORD id = t_threadId;
  if (id == 0) id = t_threadId = WINAPI_FN(kernel32, GetCurrentThreadId)();
  return id;
}

// A null path records an empty text. A 600-byte path stops at 511 bytes in strnlen: those are
// copied and byte 511 becomes the terminator.
void RecordSourcePath(LOCK_RECORD* lock, const char* sourcePath) {
  // The library's paths are plain ASCII, so the byte count is the narrow length; counting bytes here also keeps
  // the text module (which takes locks of its own) out of every lock enter.
  size_t length = sourcePath ? strnlen(sourcePath, sizeof(lock->lastSourcePath) - 1) : 0;
  if (length > 0) std::memcpy(lock->lastSourcePath, sourcePath, length);
  lock->lastSourcePath[length] = '\0';
}

}  // namespace

int SectionLockEnter(LOCK_RECORD* lock, const char* sourcePath, int line) {
  WinAPI_EnsureLoaded();
  // The id is fetched before EnterCriticalSection, so the thread-local lookup and any first system
  // call run outside the held section.
  DWORD threadId = CallingThreadId();
  WINAPI_FN(kernel32, EnterCriticalSection)(&lock->section);
  RecordSourcePath(lock, sourcePath);
  // The copied path may not come from a literal, so the shortcut is cleared and a later literal
  // enter copies again.
  lock->lastSourceLiteral = nullptr;
  lock->lastLine = line;
  lock->lastThread = threadId;
  return 0;
}

int SectionLockEnterLiteral(LOCK_RECORD* lock, const char* sourcePath, int line) {
  WinAPI_EnsureLoaded();
  DWORD threadId = CallingThreadId();
  WINAPI_FN(kernel32, EnterCriticalSection)(&lock->section);
  // The copy is skipped only when this same non-null pointer made the last enter through this
  // function; a SectionLockEnter in between cleared lastSourceLiteral. A null path always records
  // an empty text and stores null, so it never matches.
  if (sourcePath == nullptr || sourcePath != lock->lastSourceLiteral) {
    RecordSourcePath(lock, sourcePath);
    lock->lastSourceLiteral = sourcePath;
  }
  lock->lastLine = line;
  lock->lastThread = threadId;
  return 0;
}

int SectionLockLeave(LOCK_RECORD* lock) {
  WinAPI_EnsureLoaded();
  WINAPI_FN(kernel32, LeaveCriticalSection)(&lock->section);
  return 0;
}

// function and data are stored before CreateThread because the new thread reads them at once;
// handle and id are stored only on success.
int StartLibraryThread(THREAD_RECORD* record, THREAD_FUNCTION function, void* data) {
  WinAPI_EnsureLoaded();
  record->function = function;
  record->data = data;
  DWORD threadId = 0;
  HANDLE handle = WINAPI_FN(kernel32, CreateThread)(nullptr, 0, ThreadEntryTrampoline, record, 0, &threadId);
  if (!handle) return -1;
  record->threadHandle = handle;
  record->threadId = threadId;
  return 0;
}

DWORD ThreadEntryTrampoline(void* parameter) {
  auto* record = static_cast<THREAD_RECORD*>(parameter);
  // Suspending first keeps the function from running before the owner has stored threadHandle and
  // threadId.
  ThreadSuspendSelf();
  record->function(record, record->data);
  return 0;
}

int ThreadResume(THREAD_RECORD* record) {
  WinAPI_EnsureLoaded();
  // ResumeThread reports the previous suspend count: 1 for a thread stopped in ThreadSuspendSelf
  // (which now runs), 0 for a running one.
  DWORD previous = WINAPI_FN(kernel32, ResumeThread)(record->threadHandle);
  // (DWORD)-1, a failure, counts as "was suspended" too, so that a caller's retry loop ends.
  return previous != 0 ? 1 : 0;
}

void ThreadSuspendSelf() {
  WinAPI_EnsureLoaded();
  WINAPI_FN(kernel32, SuspendThread)(WINAPI_FN(kernel32, GetCurrentThread)());
}

void ThreadSetPriorityCode(THREAD_RECORD* record, int priorityCode) {
  WinAPI_EnsureLoaded();
  int priority;
  switch (priorityCode) {
    case THREAD_PRIORITY_CODE_LOWEST: priority = THREAD_PRIORITY_LOWEST; break;
    case THREAD_PRIORITY_CODE_BELOW_NORMAL: priority = THREAD_PRIORITY_BELOW_NORMAL; break;
    case THREAD_PRIORITY_CODE_NORMAL: priority = THREAD_PRIORITY_NORMAL; break;
    case THREAD_PRIORITY_CODE_HIGHEST: priority = THREAD_PRIORITY_HIGHEST; break;
    // Any code outside 0 to 3, such as 4, returns here without calling SetThreadPriority.
    default: return;
  }
  WINAPI_FN(kernel32, SetThreadPriority)(record->threadHandle, priority);
}

int ThreadCloseHandle(THREAD_RECORD* record) {
  WinAPI_EnsureLoaded();
  int result = WINAPI_FN(kernel32, CloseHandle)(record->threadHandle);
  // The handle is cleared whatever CloseHandle reports, so ThreadIsValid gives 0 after any close.
  record->threadHandle = nullptr;
  return result;
}

int ThreadIsValid(const THREAD_RECORD* record) { return record->threadHandle ? 1 : 0; }

DWORD GetCurrentThreadIdValue() {
  WinAPI_EnsureLoaded();
  return CallingThreadId();
}

void SleepMilliSeconds(int milliseconds) {
  WinAPI_EnsureLoaded();
  // A negative time such as -5 becomes Sleep(0).
  WINAPI_FN(kernel32, Sleep)(milliseconds < 0 ? 0 : static_cast<DWORD>(milliseconds));
}

namespace {
// Units of the UTF-16 buffer both directory calls use: 2048 bytes.
constexpr int kDirectoryUnits = 1024;
}

int SetCurrentDirCharCode(const char16_t* path) {
  WinAPI_EnsureLoaded();
  if (!path) return -1;
  // A path that does not fit whole is refused: its cut prefix could name another, existing folder.
  int needed = TranscodeString(path, -1, GetWideTextEncoding(), nullptr, 0x7FFFFFFF, TEXT_ENCODING_UTF16LE);
  char16_t utf16[kDirectoryUnits];
  if (needed <= 0 || needed > static_cast<int>(sizeof(utf16))) return -1;
  TranscodeString(path, -1, GetWideTextEncoding(), utf16, sizeof(utf16), TEXT_ENCODING_UTF16LE);
  return WinAPI_SetCurrentDirectoryW(utf16) ? 0 : -1;
}

char16_t* GetCurrentDirCharCode(char16_t* buffer, size_t bufferBytes) {
  WinAPI_EnsureLoaded();
  char16_t utf16[kDirectoryUnits];
  // GetCurrentDirectoryW returns the length without terminator when the path fits, else the units
  // it needs, so 1024 or more means it did not fit.
  DWORD length = WinAPI_GetCurrentDirectoryW(kDirectoryUnits, utf16);
  // A failed read, or a directory longer than the buffer, gives an empty text.
  if (length == 0 || length >= static_cast<DWORD>(kDirectoryUnits)) utf16[0] = 0;
  // TranscodeString takes an int size, so larger buffers are clamped; below 2 bytes there is no
  // room for a terminator and the buffer is returned untouched.
  int dstBytes = bufferBytes > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<int>(bufferBytes);
  if (dstBytes >= 2) {
    TranscodeString(utf16, -1, TEXT_ENCODING_UTF16LE, buffer, dstBytes, GetWideTextEncoding());
  }
  return buffer;
}
