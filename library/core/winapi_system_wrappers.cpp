/*
 * Each wrapper fills the function table, then calls the wide entry and returns its result
 * unchanged when WinAPI_WideSupported says so; otherwise it calls the narrow entry, converting
 * string arguments through WinAPI_NarrowArgument and text results back into the wide format. A
 * missing entry gives its return type's failure value: null, 0 or ERROR_CALL_NOT_IMPLEMENTED.
 * Registry text results are measured first and then converted into a scratch buffer that is copied
 * to the caller.
 */
#include "library/core/winapi_system.h"

#include "library/core/char_code.h"
#include "platform/include/win_user.h"

#include <cstring>

// ---- Modules ------------------------------------------------------------------------------------------------

HMODULE WinAPI_GetModuleHandleW(LPCWSTR name) {
  WinAPI_EnsureLoaded();
  if (WinAPI_WideSupported()) {
    auto wide = WINAPI_FN(kernel32, GetModuleHandleW);
    return wide ? wide(name) : nullptr;
  }
  auto narrow = WINAPI_FN(kernel32, GetModuleHandleA);
  if (!narrow) return nullptr;
  WinAPI_NarrowArgument narrowName(name);
  // A name that cannot be converted gives null, the same result as a module that is not loaded.
  if (narrowName.Failed()) return nullptr;
  return narrow(narrowName.Text());
}

// ---- Version ------------------------------------------------------------------------------------------------

BOOL WinAPI_GetVersionExW(OSVERSIONINFOW* info) {
  WinAPI_EnsureLoaded();
  if (WinAPI_WideSupported()) {
    auto wide = WINAPI_FN(kernel32, GetVersionExW);
    return wide ? wide(info) : 0;
  }
  auto narrow = WINAPI_FN(kernel32, GetVersionExA);
  if (!narrow || !info) return 0;
  OSVERSIONINFOA narrowInfo{};
  // 148 is the narrow basic record: five DWORDs (20 bytes) and a 128-byte service-pack text, so no
  // extended fields are asked for.
  narrowInfo.dwOSVersionInfoSize = 148;
  if (!narrow(&narrowInfo)) return 0;
  // Only the four numbers and the text reach the caller's record; its dwOSVersionInfoSize is
  // neither read nor written on this path.
  info->dwMajorVersion = narrowInfo.dwMajorVersion;
  info->dwMinorVersion = narrowInfo.dwMinorVersion;
  info->dwBuildNumber = narrowInfo.dwBuildNumber;
  info->dwPlatformId = narrowInfo.dwPlatformId;
  // 256 bytes give the wide field's 128 units.
  WinAPI_NarrowToWideField(narrowInfo.szCSDVersion, info->szCSDVersion, 256 / sizeof(char16_t));
  return 1;
}

BOOL WinAPI_VerifyVersionInfoW(OSVERSIONINFOEXW* info, DWORD typeMask, ULONGLONG conditionMask) {
  WinAPI_EnsureLoaded();
  if (WinAPI_WideSupported()) {
    auto wide = WINAPI_FN(kernel32, VerifyVersionInfoW);
    return wide ? wide(info, typeMask, conditionMask) : 0;
  }
  auto narrow = WINAPI_FN(kernel32, VerifyVersionInfoA);
  if (!narrow || !info) return 0;
  OSVERSIONINFOEXA narrowInfo{};
  // The narrow record is filled field by field because the two layouts differ in the width of the
  // service-pack text; the size marks it as the extended record.
  narrowInfo.dwOSVersionInfoSize = sizeof(OSVERSIONINFOEXA);
  narrowInfo.dwMajorVersion = info->dwMajorVersion;
  narrowInfo.dwMinorVersion = info->dwMinorVersion;
  narrowInfo.dwBuildNumber = info->dwBuildNumber;
  narrowInfo.dwPlatformId = info->dwPlatformId;
  // The text is cut to the narrow field's 128 bytes.
  WinAPI_WideToNarrowField(info->szCSDVersion, narrowInfo.szCSDVersion, sizeof(narrowInfo.szCSDVersion));
  narrowInfo.wServicePackMajor = info->wServicePackMajor;
  narrowInfo.wServicePackMinor = info->wServicePackMinor;
  narrowInfo.wSuiteMask = info->wSuiteMask;
  narrowInfo.wProductType = info->wProductType;
  narrowInfo.wReserved = info->wReserved;
  return narrow(&narrowInfo, typeMask, conditionMask);
}

// ---- Registry -----------------------------------------------------------------------------------------------

LONG WinAPI_RegOpenKeyW(HKEY key, LPCWSTR subKey, HKEY* result) {
  WinAPI_EnsureLoaded();
  if (WinAPI_WideSupported()) {
    auto wide = WINAPI_FN(advapi32, RegOpenKeyW);
    // Without the wide entry the result is ERROR_CALL_NOT_IMPLEMENTED, never 0, which would read
    // as success.
    return wide ? wide(key, subKey, result) : ERROR_CALL_NOT_IMPLEMENTED;
  }
  auto narrow = WINAPI_FN(advapi32, RegOpenKeyA);
  if (!narrow) return ERROR_CALL_NOT_IMPLEMENTED;
  WinAPI_NarrowArgument narrowKey(subKey);
  if (narrowKey.Failed()) return ERROR_NOT_ENOUGH_MEMORY;
  return narrow(key, narrowKey.Text(), result);
}

LONG WinAPI_RegOpenKeyExW(HKEY key, LPCWSTR subKey, DWORD options, DWORD access, HKEY* result) {
  WinAPI_EnsureLoaded();
  if (WinAPI_WideSupported()) {
    auto wide = WINAPI_FN(advapi32, RegOpenKeyExW);
    return wide ? wide(key, subKey, options, access, result) : ERROR_CALL_NOT_IMPLEMENTED;
  }
  auto narrow = WINAPI_FN(advapi32, RegOpenKeyExA);
  if (!narrow) return ERROR_CALL_NOT_IMPLEMENTED;
  WinAPI_NarrowArgument narrowKey(subKey);
  if (narrowKey.Failed()) return ERROR_NOT_ENOUGH_MEMORY;
  return narrow(key, narrowKey.Text(), options, access, result);
}

namespace {

// Bytes of the narrow text's units [0, count) in the wide format with its terminator.
size_t WideBytesOf(const char* narrow, size_t count) {
  // A destination size of 0x7FFFFFFF with a null buffer only measures; the count is cast to int.
  int bytes = TranscodeString(narrow, static_cast<int>(count), GetNarrowTextEncoding(), nullptr, 0x7FFFFFFF,
                              GetWideTextEncoding());
  // A piece that converts to nothing still takes one wide terminator, 2 bytes.
  return bytes > 0 ? static_cast<size_t>(bytes) : sizeof(char16_t);
}

// A narrow registry text (REG_MULTI_SZ: several, each ended by a zero) of `bytes` bytes in the wide format: each
// piece converted with its terminator. Writes into wide (when not null) and returns the bytes it takes.
size_t RegistryTextToWide(const char* narrow, size_t bytes, char16_t* wide) {
  size_t total = 0;
  // For "ab\0c\0" with bytes 5: piece "ab" (length 2) moves i to 3, piece "c" moves i to 5, and
  // total is the two pieces' wide bytes, each with terminator. A last piece without a zero stops
  // strnlen at the end, is still given a terminator, and i passes bytes, ending the loop.
  for (size_t i = 0; i < bytes;) {
    size_t length = strnlen(narrow + i, bytes - i);
    size_t pieceBytes = WideBytesOf(narrow + i, length);
    if (wide) {
      char16_t* out = wide + total / sizeof(char16_t);
      // The terminator is written first so that a piece that converts to nothing still leaves an
      // empty wide text.
      out[0] = 0;
      TranscodeString(narrow + i, static_cast<int>(length), GetNarrowTextEncoding(), out, static_cast<int>(pieceBytes),
                      GetWideTextEncoding());
    }
    total += pieceBytes;
    i += length + 1;
  }
  return total;
}

}  // namespace

LONG WinAPI_RegEnumKeyW(HKEY key, DWORD index, LPWSTR name, DWORD nameLength) {
  WinAPI_EnsureLoaded();
  if (WinAPI_WideSupported()) {
    auto wide = WINAPI_FN(advapi32, RegEnumKeyW);
    return wide ? wide(key, index, name, nameLength) : ERROR_CALL_NOT_IMPLEMENTED;
  }
  auto narrow = WINAPI_FN(advapi32, RegEnumKeyA);
  if (!narrow) return ERROR_CALL_NOT_IMPLEMENTED;
  // A unit of the wide name takes at most three bytes in any narrow format.
  WinAPI_NarrowBuffer narrowName(static_cast<size_t>(nameLength) * 3 + 1);
  if (narrowName.Failed()) return ERROR_NOT_ENOUGH_MEMORY;
  LONG result = narrow(key, index, narrowName.Text(), static_cast<DWORD>(narrowName.Bytes()));
  if (result != ERROR_SUCCESS) return result;
  // The converted name with terminator is compared in bytes: nameLength 10 allows 20. A null name
  // buffer also gives ERROR_MORE_DATA.
  if (!name || WideBytesOf(narrowName.Text(), std::strlen(narrowName.Text())) > nameLength * sizeof(char16_t)) {
    return ERROR_MORE_DATA;
  }
  WinAPI_NarrowToWideField(narrowName.Text(), name, nameLength);
  return ERROR_SUCCESS;
}

LONG WinAPI_RegQueryValueExW(HKEY key, LPCWSTR valueName, DWORD* reserved, DWORD* type, BYTE* data, DWORD* dataBytes) {
  WinAPI_EnsureLoaded();
  if (WinAPI_WideSupported()) {
    auto wide = WINAPI_FN(advapi32, RegQueryValueExW);
    return wide ? wide(key, valueName, reserved, type, data, dataBytes) : ERROR_CALL_NOT_IMPLEMENTED;
  }
  auto narrow = WINAPI_FN(advapi32, RegQueryValueExA);
  if (!narrow) return ERROR_CALL_NOT_IMPLEMENTED;
  WinAPI_NarrowArgument narrowName(valueName);
  if (narrowName.Failed()) return ERROR_NOT_ENOUGH_MEMORY;
  DWORD valueType = 0;
  DWORD narrowBytes = 0;
  // A first call with null data learns the value's type and narrow size without reading it.
  LONG result = narrow(key, narrowName.Text(), reserved, &valueType, nullptr, &narrowBytes);
  if (result != ERROR_SUCCESS) return result;
  if (type) *type = valueType;
  if (valueType != REG_SZ && valueType != REG_EXPAND_SZ && valueType != REG_MULTI_SZ) {
    // Other values are the same bytes in both forms.
    return narrow(key, narrowName.Text(), reserved, nullptr, data, dataBytes);
  }
  WinAPI_NarrowBuffer text(static_cast<size_t>(narrowBytes) + 1);
  if (text.Failed()) return ERROR_NOT_ENOUGH_MEMORY;
  DWORD got = narrowBytes;
  result = narrow(key, narrowName.Text(), reserved, nullptr, reinterpret_cast<BYTE*>(text.Text()), &got);
  if (result != ERROR_SUCCESS) return result;
  // The cap keeps the conversion within the bytes measured by the first call.
  if (got > narrowBytes) got = narrowBytes;
  // A null destination makes this pass only measure the wide size.
  const size_t needed = RegistryTextToWide(text.Text(), got, nullptr);
  // Without dataBytes only a pure type query (data null) succeeds.
  if (!dataBytes) return data ? ERROR_INVALID_PARAMETER : ERROR_SUCCESS;
  const DWORD room = *dataBytes;
  *dataBytes = static_cast<DWORD>(needed);
  if (!data) return ERROR_SUCCESS;
  if (room < needed) return ERROR_MORE_DATA;
  // Converted in a buffer of our own: the caller's bytes need not be aligned for 16-bit units.
  WinAPI_NarrowBuffer wide(needed);
  if (wide.Failed()) return ERROR_NOT_ENOUGH_MEMORY;
  RegistryTextToWide(text.Text(), got, reinterpret_cast<char16_t*>(wide.Text()));
  std::memcpy(data, wide.Text(), needed);
  return ERROR_SUCCESS;
}
