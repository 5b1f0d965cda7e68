// Finds through FindFirstFileW and FindNextFileW.
#include "library/file/windows/file_win.h"

#include "library/core/system_base.h"
#include "library/core/winapi_table.h"
#include "library/file/file_find_info.h"
#include "platform/include/win_file.h"

namespace {

// Copies at most FILE_FIND_NAME_UNITS - 1 units of the name, so a longer name is cut but ends with
// a zero; the size is joined from its two 32-bit halves. A null info skips it all.
void File_Win_ConvertFindData(const WIN32_FIND_DATAW* data, FILE_FIND_INFO* info) {
  if (!info) return;
  int n = 0;
  while (n < FILE_FIND_NAME_UNITS - 1 && data->cFileName[n]) {
    info->name[n] = data->cFileName[n];
    ++n;
  }
  info->name[n] = 0;
  info->directory = (data->dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) ? 1 : 0;
  info->size = static_cast<int64_t>((static_cast<uint64_t>(data->nFileSizeHigh) << 32) | data->nFileSizeLow);
  FileTimeToLocalDate(&data->ftCreationTime, &info->creationTime);
  FileTimeToLocalDate(&data->ftLastWriteTime, &info->lastWriteTime);
}

}  // namespace

int File_Win_FindFirst(FIND_FILE_WIN* find, const char16_t* pattern, FILE_FIND_INFO* info) {
  WinAPI_EnsureLoaded();
  if (!find || !pattern) return -1;
  WIN32_FIND_DATAW data;
  HANDLE h = WinAPI_FindFirstFileW(pattern, &data);
  // findHandle is written only on success, so FindNext and FindClose need a successful FindFirst
  // first.
  if (h == INVALID_HANDLE_VALUE) return -1;
  find->findHandle = h;
  File_Win_ConvertFindData(&data, info);
  return 0;
}

int File_Win_FindNext(FIND_FILE_WIN* find, FILE_FIND_INFO* info) {
  WinAPI_EnsureLoaded();
  WIN32_FIND_DATAW data;
  // -1 both when no entries remain and when the call fails; info is left untouched then.
  if (!WinAPI_FindNextFileW(find->findHandle, &data)) return -1;
  File_Win_ConvertFindData(&data, info);
  return 0;
}

int File_Win_FindClose(FIND_FILE_WIN* find) {
  WinAPI_EnsureLoaded();
  return WINAPI_FN(kernel32, FindClose)(find->findHandle) ? 0 : -1;
}
