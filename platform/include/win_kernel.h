// Windows-shaped kernel functions: threads, events, semaphores, waits, critical sections, the current
// directory, local time and file-time conversion, system information and debug output. Implemented on Linux in
// platform/kernel/. Narrow ("A") strings are UTF-8; wide ("W") strings are UTF-16 (char16_t).
#pragma once

#include "platform/include/windows_types.h"

#include <mutex>
#include <new>

struct SECURITY_ATTRIBUTES {
  DWORD nLength;
  LPVOID lpSecurityDescriptor;
  BOOL bInheritHandle;
};
using LPSECURITY_ATTRIBUTES = SECURITY_ATTRIBUTES*;

// A thread's entry: receives the parameter given to CreateThread; its result becomes the exit code.
using LPTHREAD_START_ROUTINE = DWORD (*)(LPVOID parameter);

// Our own critical section: a recursive mutex built in place by InitializeCriticalSection and destroyed by
// DeleteCriticalSection, so that records holding one need no allocation and stay plain data.
struct CRITICAL_SECTION {
  alignas(std::recursive_mutex) unsigned char storage[sizeof(std::recursive_mutex)];
  int initialised;
};
using LPCRITICAL_SECTION = CRITICAL_SECTION*;

using LCID = DWORD;
using LCTYPE = DWORD;
inline constexpr LCID LOCALE_SYSTEM_DEFAULT = 0x0800;
inline constexpr LCID LOCALE_USER_DEFAULT = 0x0400;
inline constexpr LCTYPE LOCALE_SENGLANGUAGE = 0x1001;

struct SYSTEM_INFO {
  WORD wProcessorArchitecture;
  WORD wReserved;
  DWORD dwPageSize;
  LPVOID lpMinimumApplicationAddress;
  LPVOID lpMaximumApplicationAddress;
  DWORD_PTR dwActiveProcessorMask;
  DWORD dwNumberOfProcessors;
  DWORD dwProcessorType;
  DWORD dwAllocationGranularity;
  WORD wProcessorLevel;
  WORD wProcessorRevision;
};

inline constexpr DWORD CREATE_SUSPENDED = 0x00000004u;
inline constexpr DWORD STILL_ACTIVE = 259;
inline constexpr DWORD MAXIMUM_WAIT_OBJECTS = 64;

inline constexpr int THREAD_PRIORITY_IDLE = -15;
inline constexpr int THREAD_PRIORITY_LOWEST = -2;
inline constexpr int THREAD_PRIORITY_BELOW_NORMAL = -1;
inline constexpr int THREAD_PRIORITY_NORMAL = 0;
inline constexpr int THREAD_PRIORITY_ABOVE_NORMAL = 1;
inline constexpr int THREAD_PRIORITY_HIGHEST = 2;
inline constexpr int THREAD_PRIORITY_TIME_CRITICAL = 15;
inline constexpr int THREAD_PRIORITY_ERROR_RETURN = 0x7FFFFFFF;

inline constexpr WORD PROCESSOR_ARCHITECTURE_INTEL = 0;
inline constexpr WORD PROCESSOR_ARCHITECTURE_AMD64 = 9;

// The system's version records: 148 (narrow) and 276 (wide) bytes, 156 and 284 with the service-pack and product
// fields.
struct OSVERSIONINFOA {
  DWORD dwOSVersionInfoSize;
  DWORD dwMajorVersion;
  DWORD dwMinorVersion;
  DWORD dwBuildNumber;
  DWORD dwPlatformId;
  char szCSDVersion[128];
};
struct OSVERSIONINFOW {
  DWORD dwOSVersionInfoSize;
  DWORD dwMajorVersion;
  DWORD dwMinorVersion;
  DWORD dwBuildNumber;
  DWORD dwPlatformId;
  WCHAR szCSDVersion[128];
};
struct OSVERSIONINFOEXA : OSVERSIONINFOA {
  WORD wServicePackMajor;
  WORD wServicePackMinor;
  WORD wSuiteMask;
  BYTE wProductType;
  BYTE wReserved;
};
struct OSVERSIONINFOEXW : OSVERSIONINFOW {
  WORD wServicePackMajor;
  WORD wServicePackMinor;
  WORD wSuiteMask;
  BYTE wProductType;
  BYTE wReserved;
};
static_assert(sizeof(OSVERSIONINFOA) == 148 && sizeof(OSVERSIONINFOW) == 276);
static_assert(sizeof(OSVERSIONINFOEXA) == 156 && sizeof(OSVERSIONINFOEXW) == 284);

// VerifyVersionInfo's fields (the type mask) and the comparisons VerSetConditionMask stores for them, three bits
// per field at three times the field bit's index.
inline constexpr DWORD VER_MINORVERSION = 0x01;
inline constexpr DWORD VER_MAJORVERSION = 0x02;
inline constexpr DWORD VER_BUILDNUMBER = 0x04;
inline constexpr DWORD VER_PLATFORMID = 0x08;
inline constexpr DWORD VER_SERVICEPACKMINOR = 0x10;
inline constexpr DWORD VER_SERVICEPACKMAJOR = 0x20;
inline constexpr DWORD VER_SUITENAME = 0x40;
inline constexpr DWORD VER_PRODUCT_TYPE = 0x80;
inline constexpr BYTE VER_EQUAL = 1;
inline constexpr BYTE VER_GREATER = 2;
inline constexpr BYTE VER_GREATER_EQUAL = 3;
inline constexpr BYTE VER_LESS = 4;
inline constexpr BYTE VER_LESS_EQUAL = 5;
inline constexpr BYTE VER_AND = 6;
inline constexpr BYTE VER_OR = 7;
inline constexpr DWORD VER_PLATFORM_WIN32s = 0;
inline constexpr DWORD VER_PLATFORM_WIN32_WINDOWS = 1;
inline constexpr DWORD VER_PLATFORM_WIN32_NT = 2;
inline constexpr DWORD ERROR_OLD_WIN_VERSION = 1150;
inline constexpr LONG STATUS_SUCCESS = 0;
inline constexpr LONG STATUS_INVALID_PARAMETER = static_cast<LONG>(0xC000000Du);

namespace win {

// Threads. SuspendThread works only on the calling thread (the library suspends nothing else): it blocks until
// another thread resumes it. ResumeThread returns the previous suspend count (0 when the thread was running, in
// which case nothing is remembered), or (DWORD)-1 for a handle that names no thread.
HANDLE CreateThread(LPSECURITY_ATTRIBUTES attributes, SIZE_T stackSize, LPTHREAD_START_ROUTINE start,
                    LPVOID parameter, DWORD creationFlags, DWORD* threadId);
DWORD SuspendThread(HANDLE thread);
DWORD ResumeThread(HANDLE thread);
BOOL SetThreadPriority(HANDLE thread, int priority);
int GetThreadPriority(HANDLE thread);
DWORD GetCurrentThreadId();
// The pseudo handle (-2) that names the calling thread; closing it does nothing.
HANDLE GetCurrentThread();
// The process: its ID, the pseudo handle (-1) that names it (closing it does nothing), and OpenProcess, which
// opens only the calling process (by its ID; that pseudo handle) and fails for any other.
DWORD GetCurrentProcessId();
HANDLE GetCurrentProcess();
HANDLE OpenProcess(DWORD access, BOOL inherit, DWORD processId);
inline constexpr DWORD PROCESS_ALL_ACCESS = 0x1FFFFF;
[[noreturn]] void ExitThread(DWORD exitCode);
BOOL GetExitCodeThread(HANDLE thread, DWORD* exitCode);

// Events and semaphores. Names are not supported: a named object is created unnamed.
HANDLE CreateEventA(LPSECURITY_ATTRIBUTES attributes, BOOL manualReset, BOOL initialState, LPCSTR name);
BOOL SetEvent(HANDLE event);
BOOL ResetEvent(HANDLE event);
HANDLE CreateSemaphoreA(LPSECURITY_ATTRIBUTES attributes, LONG initialCount, LONG maximumCount, LPCSTR name);
BOOL ReleaseSemaphore(HANDLE semaphore, LONG releaseCount, LONG* previousCount);

// Waits on events, semaphores and threads (a thread is signalled once it has ended).
DWORD WaitForSingleObject(HANDLE object, DWORD milliseconds);
DWORD WaitForMultipleObjects(DWORD count, const HANDLE* objects, BOOL waitAll, DWORD milliseconds);
BOOL CloseHandle(HANDLE object);
void Sleep(DWORD milliseconds);

void InitializeCriticalSection(LPCRITICAL_SECTION section);
void DeleteCriticalSection(LPCRITICAL_SECTION section);
void EnterCriticalSection(LPCRITICAL_SECTION section);
void LeaveCriticalSection(LPCRITICAL_SECTION section);

// The process's working directory; paths cross into the OS as UTF-8. The getters return the length written
// (without the terminator), or the size needed (with it) when the buffer is too small, or 0 on failure.
DWORD GetCurrentDirectoryA(DWORD bufferLength, LPSTR buffer);
DWORD GetCurrentDirectoryW(DWORD bufferLength, LPWSTR buffer);
BOOL SetCurrentDirectoryA(LPCSTR path);
BOOL SetCurrentDirectoryW(LPCWSTR path);

void GetLocalTime(SYSTEMTIME* time);
BOOL FileTimeToLocalFileTime(const FILETIME* fileTime, FILETIME* localFileTime);
BOOL FileTimeToSystemTime(const FILETIME* fileTime, SYSTEMTIME* systemTime);

void GetSystemInfo(SYSTEM_INFO* info);
UINT GetOEMCP();
// The user's language (LOCALE_SENGLANGUAGE, its English name such as "Japanese") for the system or user default
// locale, from the POSIX locale variables. Gives the characters written with the terminator, the size needed
// when `dataLength` is 0, or 0 on failure (another locale or type, a buffer too small).
int GetLocaleInfoA(LCID locale, LCTYPE type, LPSTR data, int dataLength);
// Written to stderr only when the environment variable ZARV_DEBUG_OUTPUT is "1".
void OutputDebugStringA(LPCSTR text);
void OutputDebugStringW(LPCWSTR text);

// The system's version. This platform is Windows 10 (NT, platform 2, 10.0 build 19045) as a program sees it
// that does not declare itself made for Windows 8.1 or later, as the games this runtime plays do not: GetVersionEx
// and VerifyVersionInfo answer for Windows 8 (6.2 build 9200), and only RtlGetVersion tells the true version. Each
// record carries the real system (kernel name, release and machine, as "Linux 6.1.0 x86_64") as its service-pack
// text, cut at a whole character to fit its 128 units.
// GetVersionEx: the record's size must be 148 or 156 (narrow), 276 or 284 (wide); the larger records also get the
// service-pack numbers, suite and product fields. 0 for another size.
BOOL GetVersionExA(OSVERSIONINFOA* info);
BOOL GetVersionExW(OSVERSIONINFOW* info);
// Compares the fields of typeMask with the system's by the comparisons of conditionMask: major version, minor
// version and service-pack major and minor in that order of weight (the first that differs decides, by its own
// comparison), build number and platform each on its own. The record must be the larger one (156 or 284 bytes).
// FALSE with ERROR_OLD_WIN_VERSION when the system fails a comparison, with ERROR_INVALID_PARAMETER when the record,
// the mask or a named field's comparison is missing.
BOOL VerifyVersionInfoA(OSVERSIONINFOEXA* info, DWORD typeMask, ULONGLONG conditionMask);
BOOL VerifyVersionInfoW(OSVERSIONINFOEXW* info, DWORD typeMask, ULONGLONG conditionMask);
// Adds the comparison for each field of typeMask to conditionMask (0 comparison: the mask unchanged).
ULONGLONG VerSetConditionMask(ULONGLONG conditionMask, DWORD typeMask, BYTE condition);
// ntdll's true version into a 276- or 284-byte wide record: STATUS_SUCCESS, or STATUS_INVALID_PARAMETER for a
// null record or another size.
LONG RtlGetVersion(OSVERSIONINFOW* info);

// String helpers of kernel32 (plain code-unit work, no locale).
int lstrlenW(LPCWSTR text);
int lstrcmpW(LPCWSTR a, LPCWSTR b);
LPWSTR lstrcpyW(LPWSTR dst, LPCWSTR src);
LPWSTR lstrcpynW(LPWSTR dst, LPCWSTR src, int maxLength);

}  // namespace win
