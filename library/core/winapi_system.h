// WinAPI_ wrappers over the system queries with a wide and a narrow form: modules, the system's version and the
// registry. The wide form is used when the system supports wide calls, else the narrow form, with string
// arguments converted to the library's narrow format and string results converted back.
#pragma once

#include "library/core/winapi_table.h"
#include "platform/include/win_kernel.h"
#include "platform/include/win_registry.h"

// The module's handle (null names the program); null when it is not loaded or a conversion buffer cannot be had.
HMODULE WinAPI_GetModuleHandleW(LPCWSTR name);

// Without wide calls the narrow record is asked for with a size of 148 (the version fields and the service-pack
// text, whatever size the caller's record has), and its service-pack text converted into the caller's 256
// bytes. 0 on failure.
BOOL WinAPI_GetVersionExW(OSVERSIONINFOW* info);
// Without wide calls the record goes to the narrow form as an OSVERSIONINFOEXA, its service-pack text converted.
BOOL WinAPI_VerifyVersionInfoW(OSVERSIONINFOEXW* info, DWORD typeMask, ULONGLONG conditionMask);

// The registry reads, with the registry's results (ERROR_SUCCESS is 0). Without wide calls, names are converted
// on the way in, and key names and text values (REG_SZ, REG_EXPAND_SZ, REG_MULTI_SZ) on the way out: a result
// that does not fit the caller's buffer gives ERROR_MORE_DATA, and *dataBytes the size it needs. A missing
// function gives ERROR_CALL_NOT_IMPLEMENTED and a conversion buffer that cannot be had ERROR_NOT_ENOUGH_MEMORY:
// never 0, which would read as success.
LONG WinAPI_RegOpenKeyW(HKEY key, LPCWSTR subKey, HKEY* result);
LONG WinAPI_RegOpenKeyExW(HKEY key, LPCWSTR subKey, DWORD options, DWORD access, HKEY* result);
LONG WinAPI_RegEnumKeyW(HKEY key, DWORD index, LPWSTR name, DWORD nameLength);
LONG WinAPI_RegQueryValueExW(HKEY key, LPCWSTR valueName, DWORD* reserved, DWORD* type, BYTE* data, DWORD* dataBytes);
