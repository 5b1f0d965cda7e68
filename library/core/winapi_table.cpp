/*
 * Fills and empties the process-wide WinAPI table of system libraries and function slots. Macros
 * over the header's library lists generate one loader and one freer per library, and compile-time
 * checks keep the declared slot counts in step with those lists. WinAPI_LoadAll loads every
 * library, probes whether wide calls work, and only then marks the table loaded.
 * WinAPI_LoadAllAndSetDpiAwareness wraps that load in a mutex and then asks for system DPI
 * awareness.
 */
#include "library/core/winapi_table.h"

#include "platform/include/platform_modules.h"
#include "platform/include/win_kernel.h"
#include "platform/include/win_shcore.h"

#include <mutex>

// Zero-initialized, so every module handle and slot is null and both flags are 0 until
// WinAPI_LoadAll runs.
WINAPI_TABLE WinAPI = {};

namespace {

// ---- Loading and freeing ------------------------------------------------------------------------------------

#define WINAPI_LOOKUP_SLOT(name) library.name = win::GetProcAddress(library.module, #name);
#define WINAPI_CLEAR_SLOT(name) library.name = nullptr;

// One loader and one clearer per library, generated from the function lists.
#define WINAPI_LIBRARY_FUNCTIONS(member, fileName, functions, count)                                  \
  void Load_##member() {                                                                              \
    auto& library = WinAPI.member;                                                                    \
    if (library.module) return;                                                                       \
    library.module = win::LoadLibraryA(fileName);                                                     \
    /* A library that is missing leaves its slots null: the lookups find nothing. */                  \
    functions(WINAPI_LOOKUP_SLOT)                                                                     \
  }                                                                                                   \
  void Free_##member() {                                                                              \
    auto& library = WinAPI.member;                                                                    \
    if (library.module) win::FreeLibrary(library.module);                                             \
    library.module = nullptr;                                                                         \
    functions(WINAPI_CLEAR_SLOT)                                                                      \
  }                                                                                                   \
  static_assert(sizeof(WinAPI.member) == sizeof(HMODULE) + (count) * sizeof(FARPROC),                 \
                fileName " has the wrong number of slots");
// Each static_assert fails the build when a library's count disagrees with its function list, for
// example user32 declared as 138 but listing 137 names.
WINAPI_LIBRARIES(WINAPI_LIBRARY_FUNCTIONS)
#undef WINAPI_LIBRARY_FUNCTIONS

#define WINAPI_COUNT_SLOT(name) +1
#define WINAPI_COUNT_LIBRARY(member, fileName, functions, count) +(0 functions(WINAPI_COUNT_SLOT))
static_assert((0 WINAPI_LIBRARIES(WINAPI_COUNT_LIBRARY)) == kWinAPIFunctionCount);
#define WINAPI_ONE_LIBRARY(member, fileName, functions, count) +1
// Checked together with the function total above: 19 libraries and 362 slots.
static_assert((0 WINAPI_LIBRARIES(WINAPI_ONE_LIBRARY)) == kWinAPILibraryCount);

std::mutex& LoadMutex() {
  // Built on the first call, so it exists whenever the first caller arrives, whatever the order of
  // static initialization.
  static std::mutex mutex;
  return mutex;
}

}  // namespace

int WinAPI_LoadAll() {
  if (WinAPI.loaded.load(std::memory_order_acquire)) return 0;
#define WINAPI_LOAD_LIBRARY(member, fileName, functions, count) Load_##member();
  WINAPI_LIBRARIES(WINAPI_LOAD_LIBRARY)
#undef WINAPI_LOAD_LIBRARY

  // Wide calls work when the wide current-directory call writes into the buffer at all.
  static char16_t probe[1024];
  // Sentinel: the value stays 0xFFFF when the slot is null or the call writes nothing, which gives
  // wideSupported 0.
  probe[0] = 0xFFFF;
  if (auto getDirectory = WINAPI_FN(kernel32, GetCurrentDirectoryW)) getDirectory(1024, probe);
  WinAPI.wideSupported = probe[0] != 0xFFFF ? 1 : 0;

  // Stored last with release, so a thread that reads 1 with acquire also sees every slot filled.
  WinAPI.loaded.store(1, std::memory_order_release);
  return 0;
}

int WinAPI_FreeAll() {
  // Returns 0 without touching any handle when nothing is loaded; wideSupported keeps its value.
  if (!WinAPI.loaded.load(std::memory_order_acquire)) return 0;
  Free_dwmapi();
  Free_winmm();
  Free_kernel32();
  Free_ole32();
  Free_oleaut32();
  Free_comctl32();
  Free_ole32Second();
  Free_user32();
  Free_gdi32();
  Free_advapi32();
  Free_shell32();
  Free_ntdll();
  Free_mfplat();
  Free_mfreadwrite();
  Free_propsys();
  Free_usp10();
  Free_shcore();
  Free_ws2_32();
  Free_imm32();
  // All 19 libraries are freed above, though not in table order.
  WinAPI.loaded.store(0, std::memory_order_release);
  return 0;
}

void WinAPI_LoadAllAndSetDpiAwareness() {
  // Normally the main thread loads the table before any other library thread exists; the mutex only keeps
  // two early callers from filling it at the same time.
  std::lock_guard<std::mutex> guard(LoadMutex());
  // Checked again under the lock: a caller that waited while another thread loaded the table
  // returns here, so awareness is requested only once.
  if (WinAPI.loaded.load(std::memory_order_acquire)) return;
  WinAPI_LoadAll();
  // Skipped when shcore.dll or the function is missing, since the slot is then null.
  if (auto setAwareness = WINAPI_FN(shcore, SetProcessDpiAwareness)) setAwareness(PROCESS_SYSTEM_DPI_AWARE);
}
