// The installed table of file-system operations through which every file the library reads is opened, and the
// six-operation stream interface that image, sound and movie loaders read through (a file via the forwarding
// set, or a block of memory via the memory-stream set).
//
// Streams are opaque pointer-sized values: a memory stream is a MEMORY_STREAM*, a plain file a READ_FILE_WIN*,
// an archive-aware stream an open-file slot number with its top bits set. A stream must be used with the table
// that opened it. Paths are UTF-16; positions and sizes are 64-bit.
#pragma once

#include "library/file/file_path.h"
#include "library/file/memory_stream.h"

#include <cstddef>
#include <cstdint>

// Find results (library/file/file_find_info.h).
struct FILE_FIND_INFO;
struct FILE_FIND_INFO_NARROW;

// The 14 operations, in this order (the image loaders copy the table whole into their load parameters).
struct FILE_SYSTEM_FUNCTIONS {
  // Null on failure.
  void* (*Open)(const char16_t* path, int useCacheFlag, int blockReadFlag, int asyncReadFlag);
  // 0, or -1.
  int (*Close)(void* stream);
  int64_t (*Tell)(void* stream);
  // Origin 0 from the start, 1 from the position, 2 from the end. 0, or -1.
  int (*Seek)(void* stream, int64_t offset, int origin);
  // The number of whole elements read.
  size_t (*Read)(void* buffer, size_t elementSize, size_t elementCount, void* stream);
  // Non-zero once a read has run into the end.
  int (*Eof)(void* stream);
  // 1 when no asynchronous read is pending, 0 while one is.
  int (*IdleCheck)(void* stream);
  // 1 inside an archive, 0 a plain file, -1 an unknown stream.
  int (*IsArchiveFile)(void* stream);
  int (*ChangeDir)(const char16_t* path);
  // The destination has no size; callers give at least FILE_PATH_MAX_UNITS units.
  int (*GetDir)(char16_t* buffer);
  int (*GetDirWithSize)(char16_t* buffer, size_t bufferBytes);
  // A find handle, or -1 when nothing matches. The record may be null.
  intptr_t (*FindFirst)(const char16_t* pattern, FILE_FIND_INFO* info);
  // 0, or -1 when no further entry.
  int (*FindNext)(intptr_t findHandle, FILE_FIND_INFO* info);
  int (*FindClose)(intptr_t findHandle);
};

// The same operations in the library's narrow format, without IsArchiveFile (13 slots).
struct NARROW_FILE_SYSTEM_FUNCTIONS {
  void* (*Open)(const char* path, int useCacheFlag, int blockReadFlag, int asyncReadFlag);
  int (*Close)(void* stream);
  int64_t (*Tell)(void* stream);
  int (*Seek)(void* stream, int64_t offset, int origin);
  size_t (*Read)(void* buffer, size_t elementSize, size_t elementCount, void* stream);
  int (*Eof)(void* stream);
  int (*IdleCheck)(void* stream);
  int (*ChangeDir)(const char* path);
  int (*GetDir)(char* buffer);
  int (*GetDirWithSize)(char* buffer, size_t bufferBytes);
  intptr_t (*FindFirst)(const char* pattern, FILE_FIND_INFO_NARROW* info);
  int (*FindNext)(intptr_t findHandle, FILE_FIND_INFO_NARROW* info);
  int (*FindClose)(intptr_t findHandle);
};

// Six operations on a stream, in this order.
struct STREAM_FUNCTIONS {
  int64_t (*Tell)(void* stream);
  int (*Seek)(void* stream, int64_t offset, int origin);
  size_t (*Read)(void* buffer, size_t elementSize, size_t elementCount, void* stream);
  int (*Eof)(void* stream);
  int (*IdleCheck)(void* stream);
  int (*Close)(void* stream);
};

// What a loader receives: the operations held by value, then the stream they work on.
struct STREAM_DATA {
  STREAM_FUNCTIONS functions;
  void* stream;
};

// ---- Table management ----

// A table: its 14 slots are copied over the installed ones. Null: the built-in set of the current mode. 0.
int SetFileSystemFunctions(const FILE_SYSTEM_FUNCTIONS* table);
// Null: as SetFileSystemFunctions(null). A table: kept, and the installed slots (all but IsArchiveFile) become
// adapters that convert strings and call it. 0.
int SetFileSystemFunctionsNarrow(const NARROW_FILE_SYSTEM_FUNCTIONS* table);
// 1 when the installed slots (IdleCheck and IsArchiveFile aside) are the built-in set of the current mode.
int IsDefaultFileSystemFunctions();
// Archive use on (flag != 0) or off; a built-in table follows the mode, a program's own table stays. 0.
int SetUseArchive(int flag);
// The installed table itself.
FILE_SYSTEM_FUNCTIONS* GetFileSystemFunctions();
const STREAM_FUNCTIONS* GetForwardStreamFunctions();
const STREAM_FUNCTIONS* GetMemStreamFunctions();
// Fills both built-in stream sets again (file access initialisation does this).
void ResetBuiltInStreamFunctions();

// The plain set: files on disk through the file back end.
const FILE_SYSTEM_FUNCTIONS* GetPlainFileSystemFunctions();
// The archive layer hands its archive-aware set over here. Until it does, the plain set stands in for it as the
// built-in set of archive mode. When the installed table was the built-in set of the current mode, the new
// built-in set is installed at once.
void RegisterArchiveFileSystemFunctions(const FILE_SYSTEM_FUNCTIONS* table);

// ---- Calls through the installed table (each slot is read at the moment of the call) ----

void* StreamForward_Open(const char16_t* path, int useCacheFlag, int blockReadFlag, int asyncReadFlag);
int StreamForward_Close(void* stream);
int64_t StreamForward_Tell(void* stream);
int StreamForward_Seek(void* stream, int64_t offset, int origin);
size_t StreamForward_Read(void* buffer, size_t elementSize, size_t elementCount, void* stream);
int StreamForward_Eof(void* stream);
int StreamForward_IdleCheck(void* stream);
int StreamIsArchiveFile(void* stream);
int StreamChangeDir(const char16_t* path);
// GetDirWithSize when that slot is set, else GetDir (through a buffer of FILE_PATH_MAX_UNITS units, then copied
// within the caller's size).
int StreamGetCurrentDir(char16_t* buffer, size_t bufferBytes);
intptr_t StreamFindFirst(const char16_t* pattern, FILE_FIND_INFO* info);
int StreamFindNext(intptr_t findHandle, FILE_FIND_INFO* info);
int StreamFindClose(intptr_t findHandle);
intptr_t StreamFindFirstNarrow(const char* pattern, FILE_FIND_INFO_NARROW* info);
int StreamFindNextNarrow(intptr_t findHandle, FILE_FIND_INFO_NARROW* info);
