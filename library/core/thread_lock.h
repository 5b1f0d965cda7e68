// The library's locks, threads, sleep and current directory. Every module that needs mutual exclusion uses
// LOCK_RECORD; library threads use THREAD_RECORD with its start protocol: a new thread suspends itself first
// and runs its function only after its owner resumed it.
#pragma once

#include "platform/include/win_kernel.h"
#include "platform/include/windows_types.h"

#include <cstddef>
#include <cstdint>

// A recursive lock that remembers who entered it last. The owner fields are debugging aids: written on every
// enter (while the lock is held, so they name the current owner), never cleared on leave, read by nobody.
struct LOCK_RECORD {
  CRITICAL_SECTION section;
  char lastSourcePath[512];  // NUL-terminated, cut to at most 511 bytes
  int32_t lastLine;
  uint32_t lastThread;
  // The literal whose text lastSourcePath holds when the last enter was SectionLockEnterLiteral, else null: a
  // literal's text never changes, so entering again from the same one need not copy it again.
  const char* lastSourceLiteral;
};

// All return 0. A lock must be initialised before its first enter; every enter needs one leave.
int SectionLockInitialize(LOCK_RECORD* lock);
int SectionLockDelete(LOCK_RECORD* lock);
int SectionLockEnter(LOCK_RECORD* lock, const char* sourcePath, int line);
// As SectionLockEnter for a sourcePath whose text never changes (a string literal such as __FILE__); records
// the same path, line and thread.
int SectionLockEnterLiteral(LOCK_RECORD* lock, const char* sourcePath, int line);
int SectionLockLeave(LOCK_RECORD* lock);

struct THREAD_RECORD;
// What a library thread runs: (its record, the record's data). Its result is not used.
using THREAD_FUNCTION = void (*)(THREAD_RECORD* record, void* data);

// One library thread. Users may embed it as the first member of a larger record of their own; the function
// then receives the larger record.
struct THREAD_RECORD {
  THREAD_FUNCTION function;
  void* data;
  HANDLE threadHandle;  // null when there is no thread
  DWORD threadId;
};

// Priority codes of ThreadSetPriorityCode.
enum : int {
  THREAD_PRIORITY_CODE_LOWEST = 0,
  THREAD_PRIORITY_CODE_BELOW_NORMAL = 1,
  THREAD_PRIORITY_CODE_NORMAL = 2,
  THREAD_PRIORITY_CODE_HIGHEST = 3,
};

// Starts a thread that suspends itself at once; 0, or -1 when it could not be created (handle stays null).
int StartLibraryThread(THREAD_RECORD* record, THREAD_FUNCTION function, void* data);
// The entry of every library thread: suspends itself, then runs the record's function; reports 0.
DWORD ThreadEntryTrampoline(void* record);
// Resumes the thread once: 1 when it had been suspended (or the system call failed), 0 when it was running
// (the resume is then lost, so callers retry or check state first).
int ThreadResume(THREAD_RECORD* record);
// Suspends the calling thread until somebody resumes it.
void ThreadSuspendSelf();
// Codes 0 to 3 (lowest, below normal, normal, highest); any other code changes nothing.
void ThreadSetPriorityCode(THREAD_RECORD* record, int priorityCode);
// Closes the thread handle and clears it; the close call's result.
int ThreadCloseHandle(THREAD_RECORD* record);
// 1 when the record holds a thread handle.
int ThreadIsValid(const THREAD_RECORD* record);
DWORD GetCurrentThreadIdValue();
// 0 gives up the rest of the time slice.
void SleepMilliSeconds(int milliseconds);

// The process's current directory in the library's wide format. Set: 0, or -1 when the system refuses the
// directory. Get: writes at most bufferBytes bytes (terminated) and returns the buffer.
int SetCurrentDirCharCode(const char16_t* path);
char16_t* GetCurrentDirCharCode(char16_t* buffer, size_t bufferBytes);
