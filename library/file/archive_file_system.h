// The archive-aware file-system set: a path whose folder part names an archive file (the folder's path, a dot
// and the archive extension) is served from inside that archive, so that a game folder shipped as packed
// archives is read with ordinary paths. With priority 0 the archive is tried before the disk, with any other
// priority after it. Its stream values are open-file slots with the top four bits set (ARCHIVE_STREAM_TAG);
// its find handles are ARCHIVE_FILE_FIND records. The current directory is always the process's: archives are
// never entered as the current directory.
#pragma once

#include "library/file/file_system.h"

#include <cstddef>
#include <cstdint>

// The set, in slot order; InitializeArchive and the archive settings hand it to the file layer.
const FILE_SYSTEM_FUNCTIONS* GetArchiveFileSystemFunctions();

// Null when the open-file table is full (logged), an entry cannot be allocated (logged), or neither an archive
// nor the disk has the file.
void* ArchiveFile_Open(const char16_t* path, int useCacheFlag, int blockReadFlag, int asyncReadFlag);
// 0, or -1 for an unknown stream.
int ArchiveFile_Close(void* stream);
// -1 for an unknown stream.
int64_t ArchiveFile_Tell(void* stream);
int ArchiveFile_Seek(void* stream, int64_t offset, int origin);
// Archive file: elementSize x elementCount bytes are asked for and the bytes delivered / elementSize returned,
// so a partial element at the end is delivered but not counted (10 bytes left, 4 x 3: 10 bytes, result 2).
// Disk file: the plain set's Read. 0 for an unknown stream or an element size of 0.
size_t ArchiveFile_Read(void* buffer, size_t elementSize, size_t elementCount, void* stream);
// -1 when the end-of-file flag is set, else 0 (after finishing pending work); -1 for an unknown stream.
int ArchiveFile_Eof(void* stream);
int ArchiveFile_IdleCheck(void* stream);
// 1 inside an archive, 0 on disk, -1 for an unknown stream.
int ArchiveFile_IsArchiveFile(void* stream);
int ArchiveFile_ChangeDir(const char16_t* path);
// The destination holds FILE_PATH_MAX_UNITS units. 0.
int ArchiveFile_GetDir(char16_t* buffer);
int ArchiveFile_GetDirWithSize(char16_t* buffer, size_t bufferBytes);
// Lists inside the archive that the pattern resolves into, or on disk; the side tried first follows the
// priority, and the other side is tried when the first has no match. -1 when nothing matches.
intptr_t ArchiveFile_FindFirst(const char16_t* pattern, FILE_FIND_INFO* info);
// 0, or -1 at the end or for an unknown find handle.
int ArchiveFile_FindNext(intptr_t findHandle, FILE_FIND_INFO* info);
// 0, or -1 for an unknown find handle.
int ArchiveFile_FindClose(intptr_t findHandle);

// Closes every file and find still open through the set (the end of the archive layer; the cache's lock is
// held by the caller).
void ArchiveFile_CloseAll();
