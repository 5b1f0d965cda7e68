// The registry of stand-in system libraries. Each stand-in module ("kernel32.dll", "User32.dll", ...) lists the
// functions it provides by name; the library loads modules and looks functions up by name through this
// registry, exactly as it would on Windows. A module or function that is not listed behaves as absent on an old
// Windows, so the library's fall-backs run.
#pragma once

#include "platform/include/windows_types.h"

#include <initializer_list>

// One function that a module provides.
struct PLATFORM_EXPORT {
  const char* name;
  FARPROC proc;
};

// One list of exports; a module is made of several, one per topic (threads, files, clocks, ...), so that
// each topic's file keeps its own list.
struct PLATFORM_EXPORT_LIST {
  const PLATFORM_EXPORT* exports;
  size_t count;
};

struct PLATFORM_MODULE {
  const char* name;  // file name as Windows spells it, matched without regard to case
  std::initializer_list<const PLATFORM_EXPORT_LIST*> lists;
  // Null for a module that is always there; else asked at each load: false makes the module absent (a module
  // that needs an outside library or data file this machine lacks).
  bool (*present)() = nullptr;
};

// Builds an export entry from a function of namespace win, named as Windows names it.
#define PLATFORM_EXPORT_FN(fn) PLATFORM_EXPORT{#fn, reinterpret_cast<FARPROC>(&win::fn)}

// Declares a topic's export list; define it in the topic's source with PLATFORM_DEFINE_EXPORTS.
#define PLATFORM_DEFINE_EXPORTS(listName, ...)                                   \
  static const PLATFORM_EXPORT listName##_entries[] = {__VA_ARGS__};             \
  extern const PLATFORM_EXPORT_LIST listName;                                    \
  const PLATFORM_EXPORT_LIST listName = {listName##_entries,                     \
                                         sizeof(listName##_entries) / sizeof(PLATFORM_EXPORT)}

namespace win {

// Loads a stand-in module by name ("kernel32.dll", case-insensitive; a name without extension gets ".dll").
// Null when no such module exists or it is hidden. Each load counts a reference.
HMODULE LoadLibraryA(LPCSTR name);
HMODULE LoadLibraryW(LPCWSTR name);
// The function of that name, or null.
FARPROC GetProcAddress(HMODULE module, LPCSTR name);
BOOL FreeLibrary(HMODULE module);

}  // namespace win

// Test hooks: make a module or one function look absent (as on an older Windows), or present again.
void PlatformHideModule(const char* moduleName, bool hidden);
void PlatformHideFunction(const char* moduleName, const char* functionName, bool hidden);
void PlatformUnhideAll();
// Test hook: give a module (one of the platform's, or a name it does not have) the test's own functions,
// looked up before the platform's; the list must outlive its use. Null takes the test's functions away again.
// A module with nothing but test functions loads as long as they are there.
void PlatformSetTestExports(const char* moduleName, const PLATFORM_EXPORT_LIST* exports);
// How many references the module currently holds through LoadLibrary (0 when not loaded).
int PlatformModuleLoadCount(const char* moduleName);
