// The plain file-system set: files on disk, read through the file back end (library/file/windows/file_win.h).
// Its streams are READ_FILE_WIN records; its find handles are small find records.
#pragma once

#include "library/file/file_system.h"

void* PlainFile_Open(const char16_t* path, int useCacheFlag, int blockReadFlag, int asyncReadFlag);
int PlainFile_Close(void* stream);
int64_t PlainFile_Tell(void* stream);
// An origin other than 0, 1, 2 fails with -1; the target is clamped to 0..size.
int PlainFile_Seek(void* stream, int64_t offset, int origin);
// Whole elements only: a partial element at the end is not delivered.
size_t PlainFile_Read(void* buffer, size_t elementSize, size_t elementCount, void* stream);
// -1 when the end-of-file flag is set, else 0.
int PlainFile_Eof(void* stream);
int PlainFile_IdleCheck(void* stream);
// Always 0: a plain file is never inside an archive.
int PlainFile_IsArchiveFile(void* stream);
int PlainFile_ChangeDir(const char16_t* path);
// The destination must hold FILE_PATH_MAX_UNITS units.
int PlainFile_GetDir(char16_t* buffer);
int PlainFile_GetDirWithSize(char16_t* buffer, size_t bufferBytes);
intptr_t PlainFile_FindFirst(const char16_t* pattern, FILE_FIND_INFO* info);
int PlainFile_FindNext(intptr_t findHandle, FILE_FIND_INFO* info);
int PlainFile_FindClose(intptr_t findHandle);
