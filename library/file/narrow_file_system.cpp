// A program's file-system table in narrow strings: adapters that convert paths and find results between the
// library's wide format and its narrow format, and the narrow find through the installed table.
#include "library/core/char_code.h"
#include "library/file/file_find_info.h"
#include "library/file/file_system.h"

#include <string>
#include <vector>

namespace {

// The program's narrow table, copied by SetFileSystemFunctionsNarrow and read by the adapters at
// each call; all slots are null until then.
constinit NARROW_FILE_SYSTEM_FUNCTIONS NarrowFunctions = {};

// The whole text converted (never cut: a cut path would name another file). False when it cannot be converted.
bool WideToNarrow(const char16_t* text, std::string& out) {
  const int narrow = GetNarrowTextEncoding();
  // Measured first with a null destination, then converted into a zeroed buffer with four spare
  // bytes; out takes the text up to its first zero.
  int need = TranscodeString(text, -1, TEXT_ENCODING_UTF16LE, nullptr, 0, narrow);
  if (need <= 0) return false;
  std::vector<char> buffer(static_cast<size_t>(need) + 4, 0);
  if (TranscodeString(text, -1, TEXT_ENCODING_UTF16LE, buffer.data(), static_cast<int>(buffer.size()), narrow) <= 0) {
    return false;
  }
  out.assign(buffer.data());
  return true;
}

bool NarrowToWide(const char* text, std::u16string& out) {
  const int narrow = GetNarrowTextEncoding();
  int need = TranscodeString(text, -1, narrow, nullptr, 0, TEXT_ENCODING_UTF16LE);
  if (need <= 0) return false;
  // The measured size is taken as bytes and turned into units, with two spare zero units.
  std::vector<char16_t> buffer(static_cast<size_t>(need) / sizeof(char16_t) + 2, 0);
  if (TranscodeString(text, -1, narrow, buffer.data(), static_cast<int>(buffer.size() * sizeof(char16_t)),
                      TEXT_ENCODING_UTF16LE) <= 0) {
    return false;
  }
  out.assign(buffer.data());
  return true;
}

void* Adapter_Open(const char16_t* path, int useCacheFlag, int blockReadFlag, int asyncReadFlag) {
  std::string narrow;
  // A null path or a failed conversion gives null without calling the program's Open.
  if (!path || !WideToNarrow(path, narrow)) return nullptr;
  // The narrow string ends when this call returns, so the program's Open must copy the path if it
  // keeps it.
  return NarrowFunctions.Open(narrow.c_str(), useCacheFlag, blockReadFlag, asyncReadFlag);
}
int Adapter_Close(void* stream) { return NarrowFunctions.Close(stream); }
int64_t Adapter_Tell(void* stream) { return NarrowFunctions.Tell(stream); }
int Adapter_Seek(void* stream, int64_t offset, int origin) { return NarrowFunctions.Seek(stream, offset, origin); }
size_t Adapter_Read(void* buffer, size_t elementSize, size_t elementCount, void* stream) {
  return NarrowFunctions.Read(buffer, elementSize, elementCount, stream);
}
int Adapter_Eof(void* stream) { return NarrowFunctions.Eof(stream); }
int Adapter_IdleCheck(void* stream) { return NarrowFunctions.IdleCheck(stream); }

int Adapter_ChangeDir(const char16_t* path) {
  std::string narrow;
  if (!path || !WideToNarrow(path, narrow)) return -1;
  return NarrowFunctions.ChangeDir(narrow.c_str());
}

// Fetches the narrow directory (through GetDirWithSize when the program gave it, else GetDir) and converts it
// into the caller's buffer of bufferBytes bytes.
int FetchDirectory(char16_t* buffer, size_t bufferBytes) {
  // A buffer too small for one unit returns 0 without writing anything.
  if (!buffer || bufferBytes < sizeof(char16_t)) return 0;
  // Four bytes per unit of the longest path. GetDirWithSize is told 4 bytes fewer, and index size
  // - 4 is zeroed after either call, so the text is always terminated there.
  std::vector<char> narrow(FILE_PATH_MAX_UNITS * 4 + 4, 0);
  int result;
  if (NarrowFunctions.GetDirWithSize) {
    result = NarrowFunctions.GetDirWithSize(narrow.data(), narrow.size() - 4);
  } else if (NarrowFunctions.GetDir) {
    result = NarrowFunctions.GetDir(narrow.data());
  } else {
    buffer[0] = 0;
    return 0;
  }
  narrow[narrow.size() - 4] = 0;
  buffer[0] = 0;
  // TranscodeString takes an int size, so larger buffers are clamped to 0x7FFFFFFF bytes.
  int maxBytes = bufferBytes > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<int>(bufferBytes);
  TranscodeString(narrow.data(), -1, GetNarrowTextEncoding(), buffer, maxBytes, TEXT_ENCODING_UTF16LE);
  return result;
}
// The wide GetDir has no size; its caller gives FILE_PATH_MAX_UNITS units, which is the size used
// here.
int Adapter_GetDir(char16_t* buffer) { return FetchDirectory(buffer, FILE_PATH_MAX_UNITS * sizeof(char16_t)); }
int Adapter_GetDirWithSize(char16_t* buffer, size_t bufferBytes) { return FetchDirectory(buffer, bufferBytes); }

intptr_t Adapter_FindFirst(const char16_t* pattern, FILE_FIND_INFO* info) {
  std::string narrow;
  if (!pattern || !WideToNarrow(pattern, narrow)) return -1;
  FILE_FIND_INFO_NARROW found = {};
  // When the caller passed no record the program gets null too, so it fills nothing.
  intptr_t handle = NarrowFunctions.FindFirst(narrow.c_str(), info ? &found : nullptr);
  // The record is converted only on success; on -1 the caller's record is left untouched.
  if (handle != -1 && info) FindInfoNarrowToWide(&found, info);
  return handle;
}
int Adapter_FindNext(intptr_t findHandle, FILE_FIND_INFO* info) {
  FILE_FIND_INFO_NARROW found = {};
  int result = NarrowFunctions.FindNext(findHandle, info ? &found : nullptr);
  if (result != -1 && info) FindInfoNarrowToWide(&found, info);
  return result;
}
int Adapter_FindClose(intptr_t findHandle) { return NarrowFunctions.FindClose(findHandle); }

}  // namespace

int SetFileSystemFunctionsNarrow(const NARROW_FILE_SYSTEM_FUNCTIONS* table) {
  if (!table) return SetFileSystemFunctions(nullptr);
  NarrowFunctions = *table;
  // Starts from a copy of the installed table, so IsArchiveFile carries over from whatever was
  // installed; the other 13 slots become adapters.
  FILE_SYSTEM_FUNCTIONS adapted = *GetFileSystemFunctions();
  adapted.Open = Adapter_Open;
  adapted.Close = Adapter_Close;
  adapted.Tell = Adapter_Tell;
  adapted.Seek = Adapter_Seek;
  adapted.Read = Adapter_Read;
  adapted.Eof = Adapter_Eof;
  adapted.IdleCheck = Adapter_IdleCheck;
  adapted.ChangeDir = Adapter_ChangeDir;
  adapted.GetDir = Adapter_GetDir;
  adapted.GetDirWithSize = Adapter_GetDirWithSize;
  adapted.FindFirst = Adapter_FindFirst;
  adapted.FindNext = Adapter_FindNext;
  adapted.FindClose = Adapter_FindClose;
  // SetFileSystemFunctions copies adapted, so this local may end here.
  return SetFileSystemFunctions(&adapted);
}

intptr_t StreamFindFirstNarrow(const char* pattern, FILE_FIND_INFO_NARROW* info) {
  std::u16string wide;
  if (!pattern || !NarrowToWide(pattern, wide)) return -1;
  FILE_FIND_INFO found = {};
  // The find goes through the installed table, which may itself be the narrow adapters, converting
  // back again. A wide record is always passed, and it is turned into narrow only when the caller
  // gave one.
  intptr_t handle = StreamFindFirst(wide.c_str(), &found);
  if (handle != -1 && info) FindInfoWideToNarrow(&found, info);
  return handle;
}

int StreamFindNextNarrow(intptr_t findHandle, FILE_FIND_INFO_NARROW* info) {
  FILE_FIND_INFO found = {};
  // A record is always passed to the installed FindNext even when info is null.
  int result = StreamFindNext(findHandle, &found);
  if (result != -1 && info) FindInfoWideToNarrow(&found, info);
  return result;
}
