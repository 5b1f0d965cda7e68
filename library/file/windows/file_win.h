// The file back end: reading files through Windows' file functions (reached through the library's function
// table), directly on the caller's thread or through a read-ahead worker thread of the file's own; finds, the
// current directory, files for writing and temporary files.
#pragma once

#include "platform/include/windows_types.h"

#include <cstddef>
#include <cstdint>

struct FILE_FIND_INFO;

// Size of the read-ahead cache of a threaded file.
inline constexpr int64_t FILE_WIN_CACHE_BYTES = 0x20000;
// Units of the path a threaded file keeps for its worker (3072 bytes).
inline constexpr size_t FILE_WIN_PATH_UNITS = 1536;

// Commands a threaded file's worker serves.
enum : int32_t {
  FILE_WIN_COMMAND_OPEN = 0,
  FILE_WIN_COMMAND_CLOSE_FILE = 1,
  FILE_WIN_COMMAND_READ = 2,
  FILE_WIN_COMMAND_SEEK = 3,
  FILE_WIN_COMMAND_EXIT = 4,
};

// A file open for reading; zeroed at creation. The caller and the worker share it: the caller writes a request
// only while the done event is set, the worker reads it only after the command event, and only the worker
// touches the cache and its own file handle.
struct READ_FILE_WIN {
  int32_t eof;          // kept by the plain set
  int64_t position;     // kept by the plain set
  int64_t size;         // taken at open
  int32_t asyncRead;    // reads return before the data has arrived (threaded form)
  HANDLE fileHandle;    // direct form
  int32_t threaded;
  int32_t useCache;
  DWORD threadId;
  HANDLE threadHandle;
  HANDLE workerFileHandle;  // the file as the worker holds it; null before the open and after exit
  HANDLE commandEvent;      // manual reset, starts clear: a command is ready
  HANDLE doneEvent;         // manual reset, starts set: the last command is done
  int32_t command;
  int32_t ended;       // set by the worker as it exits
  int32_t openFailed;  // set by the worker when its open failed
  char16_t path[FILE_WIN_PATH_UNITS];
  // The read request; the worker replaces length with the bytes it delivered.
  void* readDestination;
  int64_t readPosition;
  uint32_t readLength;
  int64_t seekTarget;
  uint8_t* cache;         // FILE_WIN_CACHE_BYTES or null
  int64_t cachePosition;  // file position of the cache's first byte
  int64_t cacheFill;      // valid bytes in the cache
};

// A find in progress.
struct FIND_FILE_WIN {
  HANDLE findHandle;
};

// The form is threaded when useCache or the record's asynchronous flag is set. 0, or -1.
int File_Win_Open(READ_FILE_WIN* file, const char16_t* path, int useCache);
// Bytes delivered. Direct form and threaded form that waits: the bytes really read. Threaded form with
// asynchronous reads: the bytes requested (the read has not happened yet; File_Win_IdleCheck tells when it has).
size_t File_Win_Read(void* destination, size_t elementSize, size_t elementCount, READ_FILE_WIN* file);
// Direct form: moves the file pointer (0, or -1). Threaded form: hands the seek over and returns 0.
int File_Win_Seek(READ_FILE_WIN* file, int64_t position);
// 1 in the direct form or when the worker has finished its command, else 0.
int File_Win_IdleCheck(READ_FILE_WIN* file);
// 0, or -1 when Windows fails to close a direct file. The threaded form ends the worker.
int File_Win_Close(READ_FILE_WIN* file);
// 0, or -1 when SetFilePointer fails with an error code other than 0.
int File_Win_SetFilePointer64(HANDLE file, int64_t position);

// 0, or -1 when nothing matches. info may be null.
int File_Win_FindFirst(FIND_FILE_WIN* find, const char16_t* pattern, FILE_FIND_INFO* info);
int File_Win_FindNext(FIND_FILE_WIN* find, FILE_FIND_INFO* info);
int File_Win_FindClose(FIND_FILE_WIN* find);

// The current directory into buffer (bufferBytes bytes): its length, or 0 (and an empty buffer) when it cannot
// be read or does not fit.
int File_Win_GetCurrentDir(char16_t* buffer, size_t bufferBytes);
// SetCurrentDirectoryW's result.
int File_Win_SetCurrentDir(const char16_t* path);

// Deletes any file of that name, then creates it new for writing (no sharing). The Windows handle, or null.
HANDLE File_Win_WriteOpen(const char16_t* path);
// Writes once; the count written goes to written when given. 0.
int File_Win_Write(HANDLE file, const void* data, size_t size, size_t* written);
// Moves the file pointer by the full 64-bit offset from the start (origin 0 and any unknown origin), the current
// position (1) or the end (2). 0.
int File_Win_WriteSeek(HANDLE file, int64_t offset, int origin);
// Non-zero on success, 0 on failure.
int File_Win_WriteClose(HANDLE file);
// 0.
int File_Win_Delete(const char16_t* path);

// A new empty file opened for writing in the temporary folder, named "tmp" + a number, with "." + extension
// when one is given; its full path goes to destination (when given; destinationBytes bytes). The handle, or null.
HANDLE File_Win_MakeTempFile(char16_t* destination, size_t destinationBytes, const char16_t* extension);
