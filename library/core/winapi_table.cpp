#include "library/core/winapi_table.h"

#include "library/core/char_code.h"
#include "library/core/tracked_memory.h"
#include "platform/include/platform_modules.h"
#include "platform/include/win_kernel.h"
#include "platform/include/win_shcore.h"

#include <cstring>
#include <mutex>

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
WINAPI_LIBRARIES(WINAPI_LIBRARY_FUNCTIONS)
#undef WINAPI_LIBRARY_FUNCTIONS

#define WINAPI_COUNT_SLOT(name) +1
#define WINAPI_COUNT_LIBRARY(member, fileName, functions, count) +(0 functions(WINAPI_COUNT_SLOT))
static_assert((0 WINAPI_LIBRARIES(WINAPI_COUNT_LIBRARY)) == kWinAPIFunctionCount);
#define WINAPI_ONE_LIBRARY(member, fileName, functions, count) +1
static_assert((0 WINAPI_LIBRARIES(WINAPI_ONE_LIBRARY)) == kWinAPILibraryCount);

std::mutex& LoadMutex() {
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
  probe[0] = 0xFFFF;
  if (auto getDirectory = WINAPI_FN(kernel32, GetCurrentDirectoryW)) getDirectory(1024, probe);
  WinAPI.wideSupported = probe[0] != 0xFFFF ? 1 : 0;

  WinAPI.loaded.store(1, std::memory_order_release);
  return 0;
}

int WinAPI_FreeAll() {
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
  WinAPI.loaded.store(0, std::memory_order_release);
  return 0;
}

void WinAPI_LoadAllAndSetDpiAwareness() {
  // Normally the main thread loads the table before any other library thread exists; the mutex only keeps
  // two early callers from filling it at the same time.
  std::lock_guard<std::mutex> guard(LoadMutex());
  if (WinAPI.loaded.load(std::memory_order_acquire)) return;
  WinAPI_LoadAll();
  if (auto setAwareness = WINAPI_FN(shcore, SetProcessDpiAwareness)) setAwareness(PROCESS_SYSTEM_DPI_AWARE);
}

// ---- Wrappers -----------------------------------------------------------------------------------------------

namespace {

// A wide string argument converted to the library's narrow format for the narrow form of a function: on the
// stack when (length x 6 + 16) bytes are at most 512, else from the tracked allocator.
class NarrowArgument {
 public:
  explicit NarrowArgument(LPCWSTR text) {
    if (!text) return;
    size_t length = 0;
    while (text[length]) ++length;
    size_t bytes = length * 6 + 16;
    if (bytes <= sizeof(stack_)) {
      text_ = stack_;
    } else {
      heap_ = static_cast<char*>(TrackedAlloc(bytes, __FILE__, __LINE__));
      if (!heap_) {
        failed_ = true;
        return;
      }
      text_ = heap_;
    }
    TranscodeString(text, -1, GetWideTextEncoding(), text_, static_cast<int>(bytes), GetNarrowTextEncoding());
    WinAPI_LastArgumentBuffer = {bytes, heap_ != nullptr};
  }
  ~NarrowArgument() { TrackedFree(heap_); }
  NarrowArgument(const NarrowArgument&) = delete;
  NarrowArgument& operator=(const NarrowArgument&) = delete;

  bool Failed() const { return failed_; }
  const char* Text() const { return text_; }

 private:
  char stack_[512];
  char* heap_ = nullptr;
  char* text_ = nullptr;
  bool failed_ = false;
};

}  // namespace

thread_local WINAPI_ARGUMENT_BUFFER_INFO WinAPI_LastArgumentBuffer = {};

BOOL WinAPI_SetCurrentDirectoryW(LPCWSTR path) {
  WinAPI_EnsureLoaded();
  if (WinAPI_WideSupported()) {
    auto wide = WINAPI_FN(kernel32, SetCurrentDirectoryW);
    return wide ? wide(path) : 0;
  }
  auto narrow = WINAPI_FN(kernel32, SetCurrentDirectoryA);
  if (!narrow) return 0;
  NarrowArgument narrowPath(path);
  if (narrowPath.Failed()) return 0;
  return narrow(narrowPath.Text());
}

void WinAPI_OutputDebugStringW(LPCWSTR text) {
  WinAPI_EnsureLoaded();
  if (WinAPI_WideSupported()) {
    if (auto wide = WINAPI_FN(kernel32, OutputDebugStringW)) wide(text);
    return;
  }
  auto narrow = WINAPI_FN(kernel32, OutputDebugStringA);
  if (!narrow) return;
  NarrowArgument narrowText(text);
  if (narrowText.Failed()) return;
  narrow(narrowText.Text());
}

DWORD WinAPI_GetCurrentDirectoryW(DWORD bufferLength, LPWSTR buffer) {
  WinAPI_EnsureLoaded();
  if (WinAPI_WideSupported()) {
    auto wide = WINAPI_FN(kernel32, GetCurrentDirectoryW);
    return wide ? wide(bufferLength, buffer) : 0;
  }
  auto narrow = WINAPI_FN(kernel32, GetCurrentDirectoryA);
  if (!narrow) return 0;
  DWORD narrowSize = narrow(0, nullptr);
  if (narrowSize == 0) return 0;
  char stackBuffer[512];
  char* narrowPath = stackBuffer;
  if (narrowSize > sizeof(stackBuffer)) {
    narrowPath = static_cast<char*>(TrackedAlloc(narrowSize, __FILE__, __LINE__));
    if (!narrowPath) return 0;
  }
  DWORD result = 0;
  DWORD written = narrow(narrowSize, narrowPath);
  if (written > 0 && written < narrowSize) {
    // Units the wide text needs with its terminator.
    int neededBytes = TranscodeString(narrowPath, -1, GetNarrowTextEncoding(), nullptr, 0x7FFFFFFF,
                                      GetWideTextEncoding());
    DWORD neededUnits = neededBytes > 0 ? static_cast<DWORD>(neededBytes / 2) : 0;
    if (neededUnits == 0) {
      result = 0;
    } else if (!buffer || bufferLength < neededUnits) {
      result = neededUnits;
    } else {
      TranscodeString(narrowPath, -1, GetNarrowTextEncoding(), buffer, static_cast<int>(bufferLength * 2),
                      GetWideTextEncoding());
      result = neededUnits - 1;
    }
  }
  if (narrowPath != stackBuffer) TrackedFree(narrowPath);
  return result;
}

// The library's own wide string functions, used when the system offers no wide calls.
namespace {

int OwnLength(LPCWSTR text) {
  int length = 0;
  while (text[length]) ++length;
  return length;
}

}  // namespace

int WinAPI_lstrlenW(LPCWSTR text) {
  WinAPI_EnsureLoaded();
  if (!text) return 0;
  auto wide = WINAPI_FN(kernel32, lstrlenW);
  if (WinAPI_WideSupported() && wide) return wide(text);
  return OwnLength(text);
}

int WinAPI_lstrcmpW(LPCWSTR a, LPCWSTR b) {
  WinAPI_EnsureLoaded();
  auto wide = WINAPI_FN(kernel32, lstrcmpW);
  if (WinAPI_WideSupported() && wide) return wide(a, b);
  if (!a) a = u"";
  if (!b) b = u"";
  while (*a && *a == *b) ++a, ++b;
  if (*a == *b) return 0;
  return *a < *b ? -1 : 1;
}

LPWSTR WinAPI_lstrcpyW(LPWSTR dst, LPCWSTR src) {
  WinAPI_EnsureLoaded();
  auto wide = WINAPI_FN(kernel32, lstrcpyW);
  if (WinAPI_WideSupported() && wide) return wide(dst, src);
  if (!dst || !src) return nullptr;
  int length = OwnLength(src);
  std::memmove(dst, src, (static_cast<size_t>(length) + 1) * sizeof(char16_t));
  return dst;
}

LPWSTR WinAPI_lstrcpynW(LPWSTR dst, LPCWSTR src, int maxLength) {
  WinAPI_EnsureLoaded();
  auto wide = WINAPI_FN(kernel32, lstrcpynW);
  if (WinAPI_WideSupported() && wide) return wide(dst, src, maxLength);
  if (!dst || !src) return nullptr;
  if (maxLength <= 0) return dst;
  int i = 0;
  for (; i < maxLength - 1 && src[i]; ++i) dst[i] = src[i];
  dst[i] = 0;
  return dst;
}

namespace {

using EnumFontFamiliesExWFunction = int (*)(HDC__*, LOGFONTW*, WINAPI_FONTENUMPROCW, LPARAM, DWORD);
using GetCharacterPlacementWFunction = DWORD (*)(HDC__*, LPCWSTR, int, int, GCP_RESULTSW*, DWORD);

}  // namespace

int WinAPI_EnumFontFamiliesExW(HDC__* dc, LOGFONTW* font, WINAPI_FONTENUMPROCW callback, LPARAM data,
                               DWORD flags) {
  WinAPI_EnsureLoaded();
  auto wide = reinterpret_cast<EnumFontFamiliesExWFunction>(WinAPI.gdi32.EnumFontFamiliesExW);
  if (!WinAPI_WideSupported() || !wide) return -1;
  return wide(dc, font, callback, data, flags);
}

DWORD WinAPI_GetCharacterPlacementW(HDC__* dc, LPCWSTR text, int count, int maxExtent, GCP_RESULTSW* results,
                                    DWORD flags) {
  WinAPI_EnsureLoaded();
  auto wide = reinterpret_cast<GetCharacterPlacementWFunction>(WinAPI.gdi32.GetCharacterPlacementW);
  if (!WinAPI_WideSupported() || !wide) return 0;
  return wide(dc, text, count, maxExtent, results, flags);
}
