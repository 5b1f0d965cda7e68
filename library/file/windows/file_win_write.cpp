// Files for writing, temporary files and the current directory.
#include "library/file/windows/file_win.h"

#include "library/core/char_code.h"
#include "library/core/winapi_table.h"
#include "library/file/file_path.h"
#include "platform/include/win_file.h"
#include "platform/include/win_kernel.h"

#include <algorithm>
#include <string>
#include <vector>

namespace {

// Largest count given to one WriteFile call, so each piece fits its DWORD.
constexpr size_t kMaxPiece = 0x40000000;
constexpr size_t kTempPathUnits = 1536;

// CREATE_NEW fails when the name already exists, so callers delete it first; failure comes back as
// null, not INVALID_HANDLE_VALUE.
HANDLE CreateForWritingW(const char16_t* path) {
  HANDLE h = WinAPI_CreateFileW(path, GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL,
                                              nullptr);
  return h == INVALID_HANDLE_VALUE ? nullptr : h;
}

bool EndsInSeparator(const std::u16string& s) { return !s.empty() && (s.back() == u'\\' || s.back() == u'/'); }

// Hands the path to the caller in full, or not at all: a cut path would name another file.
bool CopyPathOut(const std::u16string& path, char16_t* destination, size_t destinationBytes) {
  if (!destination) return true;
  if (path.size() + 1 > destinationBytes / sizeof(char16_t)) return false;
  std::copy(path.begin(), path.end(), destination);
  destination[path.size()] = 0;
  return true;
}

HANDLE MakeTempFileWide(char16_t* destination, size_t destinationBytes, const char16_t* extension) {
  std::vector<char16_t> folderBuffer(kTempPathUnits, 0);
  // GetTempPathW returns 0 on failure, or the size it needs when the buffer is too small, so a
  // length at or above the buffer size means nothing usable.
  DWORD length = WinAPI_GetTempPathW(static_cast<DWORD>(folderBuffer.size()), folderBuffer.data());
  if (length == 0 || length >= folderBuffer.size()) return nullptr;
  std::u16string folder(folderBuffer.data(), length);
  if (!EndsInSeparator(folder)) folder.push_back(u'\\');

  char16_t firstName[MAX_PATH] = {};
  // With a unique number of 0 GetTempFileNameW creates the file itself, so each later failure
  // deletes it.
  if (WinAPI_GetTempFileNameW(folder.c_str(), u"tmp", 0, firstName) == 0) return nullptr;
  std::vector<char16_t> full(FILE_PATH_MAX_UNITS, 0);
  if (ConvertToFullPath(firstName, full.data(), full.size() * sizeof(char16_t), nullptr) != 0) {
    WinAPI_DeleteFileW(firstName);
    return nullptr;
  }
  std::u16string finalName(full.data());
  if (extension) {
    finalName.push_back(u'.');
    finalName += extension;
    // The name GetTempFileName created is not the one handed out: remove it, or every call leaves one behind.
    WinAPI_DeleteFileW(firstName);
  }
  // Without an extension this deletes the file GetTempFileNameW just made so CREATE_NEW can make
  // it again open for writing; with one, it removes any older file of the final name.
  WinAPI_DeleteFileW(finalName.c_str());
  HANDLE h = CreateForWritingW(finalName.c_str());
  if (!h) return nullptr;
  if (!CopyPathOut(finalName, destination, destinationBytes)) {
    WINAPI_FN(kernel32, CloseHandle)(h);
    WinAPI_DeleteFileW(finalName.c_str());
    return nullptr;
  }
  return h;
}

// The same steps with the narrow functions, for systems without wide calls.
HANDLE MakeTempFileNarrow(char16_t* destination, size_t destinationBytes, const char16_t* extension) {
  const int narrow = GetNarrowTextEncoding();
  // Four bytes per unit leave room for multibyte folder names.
  std::vector<char> folderBuffer(kTempPathUnits * 4, 0);
  DWORD length = WINAPI_FN(kernel32, GetTempPathA)(static_cast<DWORD>(folderBuffer.size()), folderBuffer.data());
  if (length == 0 || length >= folderBuffer.size()) return nullptr;
  std::string folder(folderBuffer.data(), length);
  if (folder.back() != '\\' && folder.back() != '/') folder.push_back('\\');

  char firstName[MAX_PATH * 4] = {};
  if (WINAPI_FN(kernel32, GetTempFileNameA)(folder.c_str(), "tmp", 0, firstName) == 0) return nullptr;
  std::vector<char> full(FILE_PATH_MAX_UNITS * 4, 0);
  if (ConvertToFullPathNarrow(firstName, full.data(), full.size(), nullptr) != 0) {
    WINAPI_FN(kernel32, DeleteFileA)(firstName);
    return nullptr;
  }
  std::string finalName(full.data());
  if (extension) {
    // Sizes the narrow extension first; when that fails it stays empty and the name ends in a bare
    // dot.
    int need = TranscodeString(extension, -1, TEXT_ENCODING_UTF16LE, nullptr, 0, narrow);
    std::vector<char> ext(need > 0 ? static_cast<size_t>(need) : 1, 0);
    if (need > 0) TranscodeString(extension, -1, TEXT_ENCODING_UTF16LE, ext.data(), need, narrow);
    finalName.push_back('.');
    finalName += ext.data();
    WINAPI_FN(kernel32, DeleteFileA)(firstName);
  }
  WINAPI_FN(kernel32, DeleteFileA)(finalName.c_str());
  HANDLE h = WINAPI_FN(kernel32, CreateFileA)(finalName.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                              FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return nullptr;
  int need = TranscodeString(finalName.c_str(), -1, narrow, nullptr, 0, TEXT_ENCODING_UTF16LE);
  // need is taken as bytes of UTF-16: need / 2 units plus one for the terminator.
  std::vector<char16_t> wide(need > 0 ? static_cast<size_t>(need) / 2 + 1 : 1, 0);
  if (need > 0) {
    TranscodeString(finalName.c_str(), -1, narrow, wide.data(), static_cast<int>(wide.size() * 2),
                    TEXT_ENCODING_UTF16LE);
  }
  // A path that cannot be converted or handed out removes the file, as in the wide form.
  if (need <= 0 || !CopyPathOut(std::u16string(wide.data()), destination, destinationBytes)) {
    WINAPI_FN(kernel32, CloseHandle)(h);
    WINAPI_FN(kernel32, DeleteFileA)(finalName.c_str());
    return nullptr;
  }
  return h;
}

}  // namespace

int File_Win_GetCurrentDir(char16_t* buffer, size_t bufferBytes) {
  WinAPI_EnsureLoaded();
  size_t units = bufferBytes / sizeof(char16_t);
  if (!buffer || units == 0) return 0;
  // Capped to fit the DWORD parameter; example: 7 bytes give 3 units.
  DWORD result = WinAPI_GetCurrentDirectoryW(static_cast<DWORD>(std::min<size_t>(units, 0x7FFFFFFF)), buffer);
  // 0 is a failure; a result of the buffer's size or more is the size needed and the buffer was not written.
  if (result == 0 || result >= units) {
    buffer[0] = 0;
    return 0;
  }
  return static_cast<int>(result);
}

int File_Win_SetCurrentDir(const char16_t* path) {
  WinAPI_EnsureLoaded();
  return WinAPI_SetCurrentDirectoryW(path);
}

HANDLE File_Win_WriteOpen(const char16_t* path) {
  WinAPI_EnsureLoaded();
  if (!path) return nullptr;
  WinAPI_DeleteFileW(path);
  return CreateForWritingW(path);
}

int File_Win_Write(HANDLE file, const void* data, size_t size, size_t* written) {
  WinAPI_EnsureLoaded();
  size_t done = 0;
  while (done < size) {
    // Stops at a failed or short write; written gets the bytes written so far while the return is
    // 0 either way.
    DWORD piece = static_cast<DWORD>(std::min(size - done, kMaxPiece));
    DWORD wrote = 0;
    BOOL ok = WINAPI_FN(kernel32, WriteFile)(file, static_cast<const uint8_t*>(data) + done, piece, &wrote, nullptr);
    done += wrote;
    if (!ok || wrote < piece) break;
  }
  if (written) *written = done;
  return 0;
}

int File_Win_WriteSeek(HANDLE file, int64_t offset, int origin) {
  WinAPI_EnsureLoaded();
  // 1 and 2 choose current and end; every other value counts from the start. A negative offset
  // keeps its sign in the high half: -1 gives high -1, low 0xFFFFFFFF. The result is not checked.
  DWORD method = origin == 1 ? FILE_CURRENT : origin == 2 ? FILE_END : FILE_BEGIN;
  LONG high = static_cast<LONG>(static_cast<uint64_t>(offset) >> 32);
  WINAPI_FN(kernel32, SetFilePointer)(file, static_cast<LONG>(static_cast<uint32_t>(offset)), &high, method);
  return 0;
}

int File_Win_WriteClose(HANDLE file) {
  WinAPI_EnsureLoaded();
  // Unlike the other functions here, non-zero means success.
  return WINAPI_FN(kernel32, CloseHandle)(file) ? 1 : 0;
}

int File_Win_Delete(const char16_t* path) {
  WinAPI_EnsureLoaded();
  if (path) WinAPI_DeleteFileW(path);
  return 0;
}

HANDLE File_Win_MakeTempFile(char16_t* destination, size_t destinationBytes, const char16_t* extension) {
  WinAPI_EnsureLoaded();
  // The wide calls when the system has them, else the narrow path.
  if (WinAPI_WideSupported()) return MakeTempFileWide(destination, destinationBytes, extension);
  return MakeTempFileNarrow(destination, destinationBytes, extension);
}
