// "File" handles (handle type 17): a file opened by name through the installed file-system table, read into a
// caller's buffer and closed by deleting the handle (HandleDelete). With the asynchronous-load switch on, the
// open and each read are queued to the loading pool. Also the forwarders for files opened for writing.
#pragma once

#include "library/core/handle.h"
#include "library/file/file_system.h"
#include "platform/include/windows_types.h"

#include <cstddef>
#include <cstdint>

// The record behind a "File" handle.
struct FILE_HANDLE_DATA {
  HANDLE_COMMON_HEAD head;  // loadResult receives a queued open's result (0 / -1) or a queued read's bytes
  int32_t mode;             // always 0: the file is read through its stream
  STREAM_DATA streamData;   // the forwarding stream functions and the stream
  void* fileSystemStream;   // from the installed Open; null before the open and after the close
};

// Registers the handle type and fills the built-in stream sets. 0, or -1 when already done.
int InitializeFileAccess();
// Deletes every File handle and unregisters the type. 0, or -1 when not initialised.
int TerminateFileAccess();

// A File handle for the path (library's narrow format), or 0 on any failure.
int OpenFileHandle(const char* path, int asyncReadFlag);
// The same for a wide path, with the asynchronous-load switch given.
int FileHandle_Create(const char16_t* path, int asyncReadFlag, int asyncLoadSwitch);
// Bytes read from the current position; 0 when the read was queued; -1 for an invalid handle or a failed wait.
int64_t ReadFileHandle(void* buffer, int64_t size, int handle);
int64_t FileHandle_Read(int handle, void* buffer, int64_t size, int asyncLoadSwitch);
// The size of the named file through the installed table (the unpacked size inside an archive); -1 when the
// path cannot be converted or the file cannot be opened.
int64_t GetFileSizeByName(const char* path);

// Files for writing (the image savers and the sound capture use them).
// Deletes any file of that name, then creates it new (no sharing). The Windows handle, or null.
HANDLE WriteFileOpen(const char16_t* path);
// Writes once; the count written goes to written when given. 0.
int WriteFileWrite(HANDLE file, const void* data, size_t size, size_t* written);
// Moves the file pointer by the whole 64-bit offset from the start (origin 0 and any unknown origin), the
// current position (1) or the end (2). 0.
int WriteFileSeek(HANDLE file, int64_t offset, int origin);
// Non-zero on success, 0 on failure.
int WriteFileClose(HANDLE file);
// 0.
int DeleteFileByPath(const char16_t* path);
