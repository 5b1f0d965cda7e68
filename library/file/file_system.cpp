/*
 * Keeps the installed file-system table, the built-in plain set, an optionally registered
 * archive-aware set with the archive mode, and the two built-in stream sets.
 * SetFileSystemFunctions, SetUseArchive and RegisterArchiveFileSystemFunctions all write
 * InstalledFunctions. The last two replace it only when it matched the mode's built-in set just
 * before the change, so a program's own table survives mode switches and registration. The
 * StreamForward_ and Stream wrappers read the installed slot on every call, and the forwarding
 * stream set is made of those wrappers, so a table change reaches the next call.
 */
#include "library/file/file_system.h"

#include "library/file/plain_file_system.h"

#include <cstring>
#include <vector>

namespace {

// Positional initialisation must follow the FILE_SYSTEM_FUNCTIONS field order. Slots of the same
// type, such as Close, Eof and IdleCheck, would take a swapped entry without a compile error.
constexpr FILE_SYSTEM_FUNCTIONS kPlainSet = {
    PlainFile_Open,          PlainFile_Close,     PlainFile_Tell,      PlainFile_Seek,
    PlainFile_Read,          PlainFile_Eof,       PlainFile_IdleCheck, PlainFile_IsArchiveFile,
    PlainFile_ChangeDir,     PlainFile_GetDir,    PlainFile_GetDirWithSize,
    PlainFile_FindFirst,     PlainFile_FindNext,  PlainFile_FindClose,
};

// The tables are plain module data: they change on the main thread before files are opened, and loads on
// worker threads call through copies made when they were queued.
constinit FILE_SYSTEM_FUNCTIONS InstalledFunctions = kPlainSet;
// Only the pointer is kept, not a copy. BuiltInSet copies from it each time the set is installed,
// so a registered table must stay valid while it is registered.
constinit const FILE_SYSTEM_FUNCTIONS* ArchiveFunctions = nullptr;
// 1 means archive use is off; SetUseArchive stores the inverse of its flag. Starting at 0 means
// archive mode.
constinit int NoArchiveFlag = 0;

// Not const so ResetBuiltInStreamFunctions can refill it. STREAM_FUNCTIONS puts Close last, unlike
// FILE_SYSTEM_FUNCTIONS.
constinit STREAM_FUNCTIONS ForwardStreamFunctions = {
    StreamForward_Tell, StreamForward_Seek, StreamForward_Read,
    StreamForward_Eof,  StreamForward_IdleCheck, StreamForward_Close,
};
constinit STREAM_FUNCTIONS MemStreamFunctions = {
    MemStream_Tell, MemStream_Seek, MemStream_Read, MemStream_Eof, MemStream_IdleCheck, MemStream_Close,
};

// The built-in set of a mode; the plain set stands in for the archive-aware one until that is registered.
const FILE_SYSTEM_FUNCTIONS& BuiltInSet(int noArchive) {
  // With archive mode on and nothing registered, this also returns the plain set, so both modes
  // share one built-in set until registration.
  if (noArchive || !ArchiveFunctions) return kPlainSet;
  return *ArchiveFunctions;
}

// Compares 12 of the 14 slots, leaving out IdleCheck and IsArchiveFile. A table that differs from
// the built-in set only in IdleCheck still counts as default, so SetUseArchive or a registration
// replaces it whole.
bool SameCoreSlots(const FILE_SYSTEM_FUNCTIONS& a, const FILE_SYSTEM_FUNCTIONS& b) {
  return a.Open == b.Open && a.Close == b.Close && a.Tell == b.Tell && a.Seek == b.Seek && a.Read == b.Read &&
         a.Eof == b.Eof && a.ChangeDir == b.ChangeDir && a.GetDir == b.GetDir &&
         a.GetDirWithSize == b.GetDirWithSize && a.FindFirst == b.FindFirst && a.FindNext == b.FindNext &&
         a.FindClose == b.FindClose;
}

}  // namespace

int SetFileSystemFunctions(const FILE_SYSTEM_FUNCTIONS* table) {
  // The table is copied by value, so the caller's table need not outlive this call.
  InstalledFunctions = table ? *table : BuiltInSet(NoArchiveFlag);
  return 0;
}

int IsDefaultFileSystemFunctions() { return SameCoreSlots(InstalledFunctions, BuiltInSet(NoArchiveFlag)) ? 1 : 0; }

int SetUseArchive(int flag) {
  int noArchive = flag == 0 ? 1 : 0;
  // Must be taken before NoArchiveFlag changes, because BuiltInSet depends on the flag. Example:
  // the archive set is registered and installed; SetUseArchive(0) finds wasDefault 1, sets the
  // flag to 1 and installs the plain set.
  int wasDefault = IsDefaultFileSystemFunctions();
  // Asking for the mode already in force changes nothing, not even a non-default table.
  if (noArchive != NoArchiveFlag) {
    NoArchiveFlag = noArchive;
    if (wasDefault) InstalledFunctions = BuiltInSet(NoArchiveFlag);
  }
  return 0;
}

// Writes through this pointer change what the forwarding calls use at once, and what
// IsDefaultFileSystemFunctions compares.
FILE_SYSTEM_FUNCTIONS* GetFileSystemFunctions() { return &InstalledFunctions; }
const STREAM_FUNCTIONS* GetForwardStreamFunctions() { return &ForwardStreamFunctions; }
const STREAM_FUNCTIONS* GetMemStreamFunctions() { return &MemStreamFunctions; }

void ResetBuiltInStreamFunctions() {
  ForwardStreamFunctions = {StreamForward_Tell, StreamForward_Seek,      StreamForward_Read,
                            StreamForward_Eof,  StreamForward_IdleCheck, StreamForward_Close};
  MemStreamFunctions = {MemStream_Tell, MemStream_Seek,      MemStream_Read,
                        MemStream_Eof,  MemStream_IdleCheck, MemStream_Close};
}

const FILE_SYSTEM_FUNCTIONS* GetPlainFileSystemFunctions() { return &kPlainSet; }

void RegisterArchiveFileSystemFunctions(const FILE_SYSTEM_FUNCTIONS* table) {
  // Taken before the pointer changes, for the same reason as in SetUseArchive. A null table makes
  // the plain set the archive-mode built-in set again.
  int wasDefault = IsDefaultFileSystemFunctions();
  ArchiveFunctions = table;
  if (wasDefault) InstalledFunctions = BuiltInSet(NoArchiveFlag);
}

// The forwarding stream set has no Open, so a file is opened here and its stream is then used with
// that set.
void* StreamForward_Open(const char16_t* path, int useCacheFlag, int blockReadFlag, int asyncReadFlag) {
  return InstalledFunctions.Open(path, useCacheFlag, blockReadFlag, asyncReadFlag);
}
int StreamForward_Close(void* stream) { return InstalledFunctions.Close(stream); }
int64_t StreamForward_Tell(void* stream) { return InstalledFunctions.Tell(stream); }
int StreamForward_Seek(void* stream, int64_t offset, int origin) {
  return InstalledFunctions.Seek(stream, offset, origin);
}
size_t StreamForward_Read(void* buffer, size_t elementSize, size_t elementCount, void* stream) {
  return InstalledFunctions.Read(buffer, elementSize, elementCount, stream);
}
int StreamForward_Eof(void* stream) { return InstalledFunctions.Eof(stream); }
int StreamForward_IdleCheck(void* stream) { return InstalledFunctions.IdleCheck(stream); }
int StreamIsArchiveFile(void* stream) { return InstalledFunctions.IsArchiveFile(stream); }
int StreamChangeDir(const char16_t* path) { return InstalledFunctions.ChangeDir(path); }

int StreamGetCurrentDir(char16_t* buffer, size_t bufferBytes) {
  // At least one unit is required; otherwise -1 is returned and nothing is written.
  if (!buffer || bufferBytes < sizeof(char16_t)) return -1;
  if (InstalledFunctions.GetDirWithSize) return InstalledFunctions.GetDirWithSize(buffer, bufferBytes);
  if (!InstalledFunctions.GetDir) {
    buffer[0] = 0;
    return -1;
  }
  // GetDir takes no size: give it a buffer of the longest path and copy what fits.
  std::vector<char16_t> whole(FILE_PATH_MAX_UNITS + 1, 0);
  int result = InstalledFunctions.GetDir(whole.data());
  whole.back() = 0;
  size_t capacity = bufferBytes / sizeof(char16_t);
  size_t n = 0;
  // Copies at most capacity - 1 units, leaving room for the terminator. For example, bufferBytes 9
  // gives capacity 4 and at most 3 units. GetDir's result is returned even when the path was cut.
  while (whole[n] && n + 1 < capacity) {
    buffer[n] = whole[n];
    ++n;
  }
  buffer[n] = 0;
  return result;
}

intptr_t StreamFindFirst(const char16_t* pattern, FILE_FIND_INFO* info) {
  return InstalledFunctions.FindFirst(pattern, info);
}
int StreamFindNext(intptr_t findHandle, FILE_FIND_INFO* info) { return InstalledFunctions.FindNext(findHandle, info); }
int StreamFindClose(intptr_t findHandle) { return InstalledFunctions.FindClose(findHandle); }
