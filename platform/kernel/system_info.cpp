// System information, the OEM code page, debug output and kernel32's wide string helpers.
#include "platform/include/platform_modules.h"
#include "platform/include/win_kernel.h"
#include "platform/kernel/utf_convert.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

namespace {

// The environment is read on every call, so a change while running takes effect at once; only the
// exact text "1" turns output on, not "true" or "01".
bool DebugOutputEnabled() {
  const char* value = std::getenv("ZARV_DEBUG_OUTPUT");
  return value && std::strcmp(value, "1") == 0;
}

}  // namespace

namespace win {

// Null returns with nothing written. The record is zeroed so fields not set below read as 0; the
// processor count falls back from sysconf to hardware_concurrency and then to 1, so it is never 0.
void GetSystemInfo(SYSTEM_INFO* info) {
  if (!info) return;
  std::memset(info, 0, sizeof(*info));
  long online = sysconf(_SC_NPROCESSORS_ONLN);
  DWORD processors = online > 0 ? static_cast<DWORD>(online) : std::thread::hardware_concurrency();
  if (processors == 0) processors = 1;
  long pageSize = sysconf(_SC_PAGESIZE);
  info->wProcessorArchitecture = sizeof(void*) == 8 ? PROCESSOR_ARCHITECTURE_AMD64 : PROCESSOR_ARCHITECTURE_INTEL;
  info->dwPageSize = pageSize > 0 ? static_cast<DWORD>(pageSize) : 4096;
  info->lpMinimumApplicationAddress = reinterpret_cast<LPVOID>(static_cast<uintptr_t>(0x10000));
  // All bits shifted right by 17 give 0x00007FFFFFFFFFFF on a 64-bit build and 0x7FFF on a 32-bit
  // build.
  info->lpMaximumApplicationAddress = reinterpret_cast<LPVOID>(~static_cast<uintptr_t>(0) >> 17);
  const DWORD maskBits = static_cast<DWORD>(sizeof(DWORD_PTR) * 8);
  // One bit per processor from bit 0, so 4 processors give 0xF; at the mask's full width every bit
  // is set, because a shift by the width itself is undefined.
  info->dwActiveProcessorMask =
      processors >= maskBits ? ~static_cast<DWORD_PTR>(0) : (static_cast<DWORD_PTR>(1) << processors) - 1;
  info->dwNumberOfProcessors = processors;
  info->dwProcessorType = sizeof(void*) == 8 ? 8664 : 586;
  info->dwAllocationGranularity = 65536;
  info->wProcessorLevel = 6;
}

// The runtime is made for Japanese games: behave as a Japanese Windows.
UINT GetOEMCP() { return 932; }

void OutputDebugStringA(LPCSTR text) {
  if (!text || !DebugOutputEnabled()) return;
  std::fputs(text, stderr);
  std::fflush(stderr);
}

void OutputDebugStringW(LPCWSTR text) {
  if (!text || !DebugOutputEnabled()) return;
  std::fputs(kernel::Utf16ToUtf8(text).c_str(), stderr);
  std::fflush(stderr);
}

// Counts UTF-16 code units up to the terminator, so a surrogate pair counts as 2.
int lstrlenW(LPCWSTR text) {
  if (!text) return 0;
  int length = 0;
  while (text[length]) ++length;
  return length;
}

// Null reads as the empty string, and units compare by value, case-sensitively, giving only -1, 0
// or 1: "ab" against "abc" stops at the first terminator, and 0 < 'c' gives -1.
int lstrcmpW(LPCWSTR a, LPCWSTR b) {
  if (!a) a = u"";
  if (!b) b = u"";
  while (*a && *a == *b) ++a, ++b;
  if (*a == *b) return 0;
  return *a < *b ? -1 : 1;
}

// Copies the terminator too, with no bound on dst; a null pointer gives nullptr.
LPWSTR lstrcpyW(LPWSTR dst, LPCWSTR src) {
  if (!dst || !src) return nullptr;
  LPWSTR out = dst;
  while ((*out++ = *src++) != 0) {
  }
  return dst;
}

// Copies at most maxLength - 1 units and always terminates (when maxLength > 0).
LPWSTR lstrcpynW(LPWSTR dst, LPCWSTR src, int maxLength) {
  if (!dst || !src) return nullptr;
  if (maxLength <= 0) return dst;
  int i = 0;
  // With maxLength 3 and src "abcd", "ab" is copied and dst[2] gets the terminator.
  for (; i < maxLength - 1 && src[i]; ++i) dst[i] = src[i];
  dst[i] = 0;
  return dst;
}

}  // namespace win

PLATFORM_DEFINE_EXPORTS(Kernel32SystemExports,
                        PLATFORM_EXPORT_FN(GetSystemInfo),
                        PLATFORM_EXPORT_FN(GetOEMCP),
                        PLATFORM_EXPORT_FN(OutputDebugStringA),
                        PLATFORM_EXPORT_FN(OutputDebugStringW),
                        PLATFORM_EXPORT_FN(lstrlenW),
                        PLATFORM_EXPORT_FN(lstrcmpW),
                        PLATFORM_EXPORT_FN(lstrcpyW),
                        PLATFORM_EXPORT_FN(lstrcpynW));
