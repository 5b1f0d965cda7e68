#include "library/file/plain_file_system.h"

// Placeholder bodies until the back end lands.
void* PlainFile_Open(const char16_t*, int, int, int) { return nullptr; }
int PlainFile_Close(void*) { return -1; }
int64_t PlainFile_Tell(void*) { return 0; }
int PlainFile_Seek(void*, int64_t, int) { return -1; }
size_t PlainFile_Read(void*, size_t, size_t, void*) { return 0; }
int PlainFile_Eof(void*) { return 0; }
int PlainFile_IdleCheck(void*) { return 1; }
int PlainFile_IsArchiveFile(void*) { return 0; }
int PlainFile_ChangeDir(const char16_t*) { return 0; }
int PlainFile_GetDir(char16_t* buffer) { if (buffer) buffer[0] = 0; return 0; }
int PlainFile_GetDirWithSize(char16_t* buffer, size_t bytes) { if (buffer && bytes >= 2) buffer[0] = 0; return 0; }
intptr_t PlainFile_FindFirst(const char16_t*, FILE_FIND_INFO*) { return -1; }
int PlainFile_FindNext(intptr_t, FILE_FIND_INFO*) { return -1; }
int PlainFile_FindClose(intptr_t) { return -1; }
