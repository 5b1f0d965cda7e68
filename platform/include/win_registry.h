// The registry reads, the in-place lower-casing and the CLSID parsing that the ASIO driver walk uses: our own
// declarations, wide and narrow. This platform offers none of them (Linux has no registry, and advapi32 has no
// functions here), so the walk is reached only through test fakes.
#pragma once

#include "platform/include/win_file.h"
#include "platform/include/windows_types.h"

struct HKEY__;
using HKEY = HKEY__*;

inline const HKEY HKEY_CLASSES_ROOT = reinterpret_cast<HKEY>(static_cast<uintptr_t>(0x80000000u));
inline const HKEY HKEY_LOCAL_MACHINE = reinterpret_cast<HKEY>(static_cast<uintptr_t>(0x80000002u));
inline constexpr DWORD KEY_READ = 0x20019;
// Value types whose data is text.
inline constexpr DWORD REG_SZ = 1;
inline constexpr DWORD REG_EXPAND_SZ = 2;
inline constexpr DWORD REG_MULTI_SZ = 7;

namespace win {

LONG RegOpenKeyW(HKEY key, LPCWSTR subKey, HKEY* result);
LONG RegEnumKeyW(HKEY key, DWORD index, LPWSTR name, DWORD nameLength);
LONG RegOpenKeyExW(HKEY key, LPCWSTR subKey, DWORD options, DWORD access, HKEY* result);
LONG RegQueryValueExW(HKEY key, LPCWSTR valueName, DWORD* reserved, DWORD* type, BYTE* data, DWORD* dataBytes);
LONG RegCloseKey(HKEY key);
LONG RegOpenKeyA(HKEY key, LPCSTR subKey, HKEY* result);
LONG RegEnumKeyA(HKEY key, DWORD index, LPSTR name, DWORD nameLength);
LONG RegOpenKeyExA(HKEY key, LPCSTR subKey, DWORD options, DWORD access, HKEY* result);
LONG RegQueryValueExA(HKEY key, LPCSTR valueName, DWORD* reserved, DWORD* type, BYTE* data, DWORD* dataBytes);
DWORD CharLowerBuffW(LPWSTR text, DWORD length);
DWORD CharLowerBuffA(LPSTR text, DWORD length);
HRESULT CLSIDFromString(LPCWSTR text, GUID* classId);

}  // namespace win
