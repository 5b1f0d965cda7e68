/*
 * Implements the plain set: each open file is a READ_FILE_WIN record and each find a FIND_FILE_WIN
 * record, both zero-filled by the tracked allocator. Close and FindClose free them. These
 * functions keep position, size clamping and eof in the record, while the File_Win_ calls do the
 * disk work. A find handle is the record's address cast to intptr_t, so 0 and -1 are rejected as
 * handles.
 */
#include "library/file/plain_file_system.h"

#include "library/core/tracked_memory.h"
#include "library/file/file_find_info.h"
#include "library/file/windows/file_win.h"

#include <limits>

namespace {

READ_FILE_WIN* File(void* stream) { return static_cast<READ_FILE_WIN*>(stream); }

// base + offset, saturating at the 64-bit limits.
int64_t AddClamped(int64_t base, int64_t offset) {
  if (offset > 0 && base > std::numeric_limits<int64_t>::max() - offset) return std::numeric_limits<int64_t>::max();
  if (offset < 0 && base < std::numeric_limits<int64_t>::min() - offset) return std::numeric_limits<int64_t>::min();
  return base + offset;
}

}  // namespace

// blockReadFlag is ignored. The record is zero-filled, so position and eof start at 0; asyncRead
// is set before File_Win_Open is called.
void* PlainFile_Open(const char16_t* path, int useCacheFlag, int, int asyncReadFlag) {
  READ_FILE_WIN* file = static_cast<READ_FILE_WIN*>(TrackedAllocZero(sizeof(READ_FILE_WIN), __FILE__, __LINE__));
  if (!file) return nullptr;
  file->asyncRead = asyncReadFlag ? 1 : 0;
  // When the back end cannot open the file, the record is freed and null is returned.
  if (File_Win_Open(file, path, useCacheFlag) != 0) {
    TrackedFree(file);
    return nullptr;
  }
  return file;
}

int PlainFile_Close(void* stream) {
  if (!stream) return -1;
  // When the back end's close fails, the record is not freed and -1 is returned.
  if (File_Win_Close(File(stream)) != 0) return -1;
  TrackedFree(stream);
  return 0;
}

int64_t PlainFile_Tell(void* stream) { return File(stream)->position; }

int PlainFile_Seek(void* stream, int64_t offset, int origin) {
  READ_FILE_WIN* file = File(stream);
  int64_t target;
  switch (origin) {
    case 0: target = offset; break;
    case 1: target = AddClamped(file->position, offset); break;
    case 2: target = AddClamped(file->size, offset); break;
    // Unlike MemStream_Seek, an unknown origin fails and leaves position and eof unchanged.
    default: return -1;
  }
  if (target < 0) target = 0;
  if (target > file->size) target = file->size;
  // Position and eof change only after the back end has moved.
  if (File_Win_Seek(file, target) != 0) return -1;
  file->position = target;
  file->eof = 0;
  return 0;
}

size_t PlainFile_Read(void* buffer, size_t elementSize, size_t elementCount, void* stream) {
  READ_FILE_WIN* file = File(stream);
  if (elementSize == 0 || elementCount == 0) return 0;
  // Size 10, position 8, elementSize 4: left 2, 2 / 4 = 0, so nothing is read and eof is set. A
  // zero-size request returns earlier without setting eof.
  if (file->position < file->size) {
    uint64_t left = static_cast<uint64_t>(file->size - file->position);
    size_t count = elementCount;
    // Whole elements only: a partial element at the end is not delivered.
    if (count > left / elementSize) count = static_cast<size_t>(left / elementSize);
    if (count > 0) {
      size_t bytes = File_Win_Read(buffer, elementSize, count, file);
      // Position moves by the bytes the back end reports, while the return counts only the whole
      // elements among them.
      file->position += static_cast<int64_t>(bytes);
      return bytes / elementSize;
    }
  }
  file->eof = 1;
  return 0;
}

// Returns -1 rather than 1; callers test for non-zero.
int PlainFile_Eof(void* stream) { return File(stream)->eof ? -1 : 0; }

int PlainFile_IdleCheck(void* stream) { return File_Win_IdleCheck(File(stream)); }

int PlainFile_IsArchiveFile(void*) { return 0; }

int PlainFile_ChangeDir(const char16_t* path) {
  // The back end's result is not checked, so this always returns 0.
  File_Win_SetCurrentDir(path);
  return 0;
}

int PlainFile_GetDir(char16_t* buffer) { return File_Win_GetCurrentDir(buffer, FILE_PATH_MAX_UNITS * sizeof(char16_t)); }

int PlainFile_GetDirWithSize(char16_t* buffer, size_t bufferBytes) { return File_Win_GetCurrentDir(buffer, bufferBytes); }

intptr_t PlainFile_FindFirst(const char16_t* pattern, FILE_FIND_INFO* info) {
  FIND_FILE_WIN* find = static_cast<FIND_FILE_WIN*>(TrackedAllocZero(sizeof(FIND_FILE_WIN), __FILE__, __LINE__));
  if (!find) return -1;
  if (File_Win_FindFirst(find, pattern, info) != 0) {
    TrackedFree(find);
    return -1;
  }
  return reinterpret_cast<intptr_t>(find);
}

int PlainFile_FindNext(intptr_t findHandle, FILE_FIND_INFO* info) {
  // 0 and -1, the values FindFirst's failure and a null record would give, are refused before the
  // back end is reached.
  if (findHandle == -1 || findHandle == 0) return -1;
  return File_Win_FindNext(reinterpret_cast<FIND_FILE_WIN*>(findHandle), info);
}

int PlainFile_FindClose(intptr_t findHandle) {
  if (findHandle == -1 || findHandle == 0) return -1;
  FIND_FILE_WIN* find = reinterpret_cast<FIND_FILE_WIN*>(findHandle);
  // The record is freed whatever the back end returns, so the handle is invalid afterwards.
  int result = File_Win_FindClose(find);
  TrackedFree(find);
  return result;
}
