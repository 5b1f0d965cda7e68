// Windows-shaped folder and file-copy functions (kernel32), the program's module path, and shlwapi's path tests.
// Paths are UTF-8 ("A") or UTF-16 ("W"), with '\\' or '/', resolved without regard to letter case as the file
// functions do. The program's own file lies in the game folder, the current folder when the program started.
#pragma once

#include "platform/include/win_kernel.h"
#include "platform/include/windows_types.h"

namespace win {

// TRUE when the folder was created; FALSE with ERROR_ALREADY_EXISTS when it exists, ERROR_PATH_NOT_FOUND when
// its parent is missing.
BOOL CreateDirectoryA(LPCSTR path, LPSECURITY_ATTRIBUTES security);
BOOL CreateDirectoryW(LPCWSTR path, LPSECURITY_ATTRIBUTES security);
// Removes an empty folder.
BOOL RemoveDirectoryA(LPCSTR path);
BOOL RemoveDirectoryW(LPCWSTR path);
// Copies a file's bytes; with `failIfExists` an existing target is an error (ERROR_FILE_EXISTS), else replaced.
BOOL CopyFileA(LPCSTR existingName, LPCSTR newName, BOOL failIfExists);
BOOL CopyFileW(LPCWSTR existingName, LPCWSTR newName, BOOL failIfExists);
// The program's full file name (the module argument is ignored: the program is the only module with a file).
// Returns the length copied without the terminator; when the buffer is too small the name is cut, terminated,
// and the buffer's size is returned.
DWORD GetModuleFileNameA(HMODULE module, LPSTR buffer, DWORD size);
DWORD GetModuleFileNameW(HMODULE module, LPWSTR buffer, DWORD size);
// shlwapi: whether a file or folder exists, and whether it is a folder.
BOOL PathFileExistsA(LPCSTR path);
BOOL PathFileExistsW(LPCWSTR path);
BOOL PathIsDirectoryW(LPCWSTR path);

}  // namespace win
