// COM-style objects on this platform: a reference-counted base interface and CoCreateInstance over a registry of
// the classes the platform provides. A class that is not registered does not exist here: creating it fails with
// REGDB_E_CLASSNOTREG, as on a Windows without it, so that the library's fall-backs run.
#pragma once

#include "platform/include/windows_types.h"

inline constexpr HRESULT E_NOINTERFACE = static_cast<HRESULT>(0x80004002u);
inline constexpr HRESULT E_POINTER = static_cast<HRESULT>(0x80004003u);
inline constexpr HRESULT CLASS_E_NOAGGREGATION = static_cast<HRESULT>(0x80040110u);
inline constexpr HRESULT REGDB_E_CLASSNOTREG = static_cast<HRESULT>(0x80040154u);
inline constexpr DWORD CLSCTX_INPROC_SERVER = 0x1;
inline constexpr DWORD CLSCTX_ALL = 0x17;

inline constexpr bool SUCCEEDED(HRESULT r) { return r >= 0; }
inline constexpr bool FAILED(HRESULT r) { return r < 0; }

inline bool IsEqualGUID(const GUID& a, const GUID& b) {
  if (a.Data1 != b.Data1 || a.Data2 != b.Data2 || a.Data3 != b.Data3) return false;
  for (int i = 0; i < 8; ++i) {
    if (a.Data4[i] != b.Data4[i]) return false;
  }
  return true;
}

inline constexpr GUID IID_IUnknown{0x00000000, 0x0000, 0x0000, {0xC0, 0x00, 0, 0, 0, 0, 0, 0x46}};

// The base of every interface: objects are reference counted and destroy themselves on the last Release.
struct IUnknown {
  virtual HRESULT QueryInterface(const GUID& interfaceId, void** object) = 0;
  virtual ULONG AddRef() = 0;
  virtual ULONG Release() = 0;

 protected:
  ~IUnknown() = default;
};

// One class the platform can create: its id and a creator that answers for one interface id.
struct PLATFORM_COM_CLASS {
  const GUID* classId;
  HRESULT (*create)(const GUID& interfaceId, void** object);
};
struct PLATFORM_COM_CLASS_LIST {
  const PLATFORM_COM_CLASS* classes;
  size_t count;
};

// Declares a topic's class list; name it in platform/com/com_class_registry.cpp.
#define PLATFORM_DEFINE_COM_CLASSES(listName, ...)                                  \
  static const PLATFORM_COM_CLASS listName##_entries[] = {__VA_ARGS__};             \
  extern const PLATFORM_COM_CLASS_LIST listName;                                    \
  const PLATFORM_COM_CLASS_LIST listName = {listName##_entries,                     \
                                            sizeof(listName##_entries) / sizeof(PLATFORM_COM_CLASS)}

namespace win {

// Creates an object of a registered class. Aggregation (outer) is not supported.
HRESULT CoCreateInstance(const GUID& classId, void* outer, DWORD context, const GUID& interfaceId, void** object);

// ole32's task memory: blocks that one side allocates and the other frees (mix formats, wave formats, device
// names).
void* CoTaskMemAlloc(SIZE_T bytes);
void CoTaskMemFree(void* block);

}  // namespace win

// Test hook: make a registered class look absent (CoCreateInstance answers REGDB_E_CLASSNOTREG), or present again.
void PlatformHideComClass(const GUID& classId, bool hidden);
// Test hook: create a class (registered or not) with the test's own creator; null puts the platform's back.
// classId must outlive the replacement.
void PlatformReplaceComClass(const GUID& classId, HRESULT (*create)(const GUID& interfaceId, void** object));
